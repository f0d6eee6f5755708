/* Preloaded into vorlo-host by the allowed-ranges test: peers at two loopback
 * addresses are reported to the host as coming from elsewhere, so that the
 * gateway's --vxi11-allow rule meets outside peers while every byte stays on
 * 127.0.0.0/8. A peer at 127.0.0.2 becomes 198.51.100.7, one at 127.0.0.3
 * becomes 192.0.2.9 (both documentation ranges); everyone else is untouched. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>

static void Rewrite(struct sockaddr *addr, socklen_t *len) {
    if (addr == NULL || len == NULL || *len < sizeof(struct sockaddr_in) ||
        addr->sa_family != AF_INET)
        return;
    struct sockaddr_in *in = (struct sockaddr_in *)addr;
    const uint32_t from = ntohl(in->sin_addr.s_addr);
    if (from == 0x7F000002u)
        in->sin_addr.s_addr = htonl(0xC6336407u);
    else if (from == 0x7F000003u)
        in->sin_addr.s_addr = htonl(0xC0000209u);
}

int accept(int fd, struct sockaddr *addr, socklen_t *len) {
    int (*real)(int, struct sockaddr *, socklen_t *) =
        (int (*)(int, struct sockaddr *, socklen_t *))dlsym(RTLD_NEXT, "accept");
    const int s = real(fd, addr, len);
    if (s >= 0)
        Rewrite(addr, len);
    return s;
}

int accept4(int fd, struct sockaddr *addr, socklen_t *len, int flags) {
    int (*real)(int, struct sockaddr *, socklen_t *, int) =
        (int (*)(int, struct sockaddr *, socklen_t *, int))dlsym(RTLD_NEXT, "accept4");
    const int s = real(fd, addr, len, flags);
    if (s >= 0)
        Rewrite(addr, len);
    return s;
}
