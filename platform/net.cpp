// Winsock's headers come before anything that brings in windows.h.
#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>
#endif

#include "net.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#if !defined(_WIN32)
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace vorlo::platform::net {

namespace {

#if defined(_WIN32)
using SockLen = int;
int LastCode() {
    return WSAGetLastError();
}
bool WouldBlock(int code) {
    return code == WSAEWOULDBLOCK;
}
bool InProgress(int code) {
    return code == WSAEWOULDBLOCK || code == WSAEINPROGRESS;
}
#else
using SockLen = socklen_t;
int LastCode() {
    return errno;
}
bool WouldBlock(int code) {
    return code == EAGAIN || code == EWOULDBLOCK;
}
bool InProgress(int code) {
    return code == EINPROGRESS;
}
#endif

std::string TextOf(int code) {
#if defined(_WIN32)
    char text[512] = {};
    const DWORD n =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    std::string s(text, n);
    while (!s.empty() &&
           (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    return s.empty() ? "socket error " + std::to_string(code) : s;
#else
    return std::strerror(code);
#endif
}

std::string AddressText(const sockaddr *sa) {
    char host[INET6_ADDRSTRLEN] = "?";
    std::uint16_t port = 0;
    if (sa->sa_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(sa);
        inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        port = ntohs(in->sin_port);
        return std::string(host) + ":" + std::to_string(port);
    }
    const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(sa);
    inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
    port = ntohs(in6->sin6_port);
    // Appended piece by piece: GCC 12 at -O3 (the Windows release builds)
    // warns falsely about an overlapping copy in "[" + std::string(...).
    std::string text = "[";
    text += host;
    text += "]:";
    text += std::to_string(port);
    return text;
}

bool IsLoopback(const sockaddr *sa) {
    if (sa->sa_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(sa);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(sa);
    static const std::uint8_t kLoop[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return std::memcmp(&in6->sin6_addr, kLoop, 16) == 0;
}

void CloseNative(NativeSocket s) {
#if defined(_WIN32)
    closesocket(static_cast<SOCKET>(s));
#else
    ::close(s);
#endif
}

#if defined(_WIN32)
SOCKET Raw(NativeSocket s) {
    return static_cast<SOCKET>(s);
}
#else
int Raw(NativeSocket s) {
    return s;
}
#endif

} // namespace

bool Startup(std::string &error) {
#if defined(_WIN32)
    WSADATA data;
    if (const int code = WSAStartup(MAKEWORD(2, 2), &data); code != 0) {
        error = "Winsock did not start: " + TextOf(code);
        return false;
    }
#else
    std::signal(SIGPIPE, SIG_IGN);
#endif
    (void)error;
    return true;
}

Socket &Socket::operator=(Socket &&other) noexcept {
    if (this != &other) {
        Close();
        s_ = other.Release();
    }
    return *this;
}

void Socket::Close() {
    if (s_ != kInvalid)
        CloseNative(s_);
    s_ = kInvalid;
}

bool SplitHostPort(const std::string &hostPort, std::string &host, std::uint16_t &port,
                   std::string &error) {
    std::size_t colon = std::string::npos;
    if (!hostPort.empty() && hostPort.front() == '[') {
        const std::size_t close = hostPort.find(']');
        if (close == std::string::npos || close + 1 >= hostPort.size() ||
            hostPort[close + 1] != ':') {
            error = "\"" + hostPort + "\" is not [ADDRESS]:PORT";
            return false;
        }
        host = hostPort.substr(1, close - 1);
        colon = close + 1;
    } else {
        colon = hostPort.rfind(':');
        if (colon == std::string::npos || hostPort.find(':') != colon) {
            error = "\"" + hostPort + "\" is not HOST:PORT (an IPv6 address goes in brackets)";
            return false;
        }
        host = hostPort.substr(0, colon);
    }
    const std::string digits = hostPort.substr(colon + 1);
    unsigned long value = 0;
    bool ok = !digits.empty() && digits.size() <= 5 && !host.empty();
    for (char c : digits) {
        ok = ok && c >= '0' && c <= '9';
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (!ok || value > 65535) {
        error = "\"" + hostPort + "\" is not HOST:PORT with a port from 0 to 65535";
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

std::vector<Endpoint> Resolve(const std::string &host, std::uint16_t port, bool numericOnly,
                              std::string &error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | (numericOnly ? AI_NUMERICHOST | AI_PASSIVE : 0);
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    if (const int code = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); code != 0) {
#if defined(_WIN32)
        error = "\"" + host + "\": " + TextOf(code);
#else
        error = "\"" + host + "\": " + gai_strerror(code);
#endif
        return {};
    }
    std::vector<Endpoint> endpoints;
    for (const addrinfo *a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family != AF_INET && a->ai_family != AF_INET6)
            continue;
        Endpoint e;
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(a->ai_addr);
        e.address.assign(bytes, bytes + a->ai_addrlen);
        e.text = AddressText(a->ai_addr);
        e.loopback = IsLoopback(a->ai_addr);
        endpoints.push_back(std::move(e));
    }
    freeaddrinfo(found);
    if (endpoints.empty())
        error = "\"" + host + "\" has no IPv4 or IPv6 address";
    return endpoints;
}

Socket Listen(const Endpoint &at, std::string &error, bool *inUse) {
    if (inUse != nullptr)
        *inUse = false;
    const auto *sa = reinterpret_cast<const sockaddr *>(at.address.data());
    Socket s(static_cast<NativeSocket>(::socket(sa->sa_family, SOCK_STREAM, IPPROTO_TCP)));
    if (!s.Valid()) {
        error = TextOf(LastCode());
        return {};
    }
    int on = 1;
#if defined(_WIN32)
    // Windows lets a second program bind the same port with SO_REUSEADDR; refuse that.
    setsockopt(Raw(s.Handle()), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
               reinterpret_cast<const char *>(&on), sizeof on);
#else
    // A host started again at once must not wait for the old connections' TIME_WAIT.
    setsockopt(s.Handle(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#endif
    if (sa->sa_family == AF_INET6)
        setsockopt(Raw(s.Handle()), IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char *>(&on),
                   sizeof on);
    if (::bind(Raw(s.Handle()), sa, static_cast<SockLen>(at.address.size())) != 0 ||
        ::listen(Raw(s.Handle()), 16) != 0) {
        const int code = LastCode();
#if defined(_WIN32)
        if (inUse != nullptr)
            *inUse = code == WSAEADDRINUSE;
#else
        if (inUse != nullptr)
            *inUse = code == EADDRINUSE;
#endif
        error = TextOf(code);
        return {};
    }
    if (!SetNonBlocking(s, error))
        return {};
    return s;
}

std::uint16_t LocalPort(const Socket &s) {
    sockaddr_storage addr{};
    SockLen len = sizeof addr;
    if (getsockname(Raw(s.Handle()), reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return 0;
    if (addr.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in *>(&addr)->sin_port);
    return ntohs(reinterpret_cast<const sockaddr_in6 *>(&addr)->sin6_port);
}

Socket Accept(const Socket &listener, std::string &peer, std::vector<std::uint8_t> *peerAddress) {
    sockaddr_storage addr{};
    SockLen len = sizeof addr;
    Socket s(static_cast<NativeSocket>(
        ::accept(Raw(listener.Handle()), reinterpret_cast<sockaddr *>(&addr), &len)));
    if (!s.Valid())
        return {};
    peer = AddressText(reinterpret_cast<const sockaddr *>(&addr));
    if (peerAddress != nullptr) {
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(&addr);
        peerAddress->assign(bytes, bytes + len);
    }
    std::string ignored;
    SetNonBlocking(s, ignored);
    SetNoDelay(s);
    return s;
}

std::string LocalHost(const Socket &s) {
    sockaddr_storage addr{};
    SockLen len = sizeof addr;
    if (getsockname(Raw(s.Handle()), reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return {};
    const std::string text = AddressText(reinterpret_cast<const sockaddr *>(&addr));
    const std::string host = text.substr(0, text.rfind(':'));
    if (!host.empty() && host.front() == '[')
        return host.substr(1, host.size() - 2);
    return host;
}

std::vector<std::uint8_t> AddressBytes(const std::vector<std::uint8_t> &sockaddrBytes) {
    if (sockaddrBytes.size() < sizeof(sockaddr_in))
        return {};
    const auto *sa = reinterpret_cast<const sockaddr *>(sockaddrBytes.data());
    if (sa->sa_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(sa);
        const auto *b = reinterpret_cast<const std::uint8_t *>(&in->sin_addr);
        return {b, b + 4};
    }
    if (sa->sa_family != AF_INET6 || sockaddrBytes.size() < sizeof(sockaddr_in6))
        return {};
    const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(sa);
    const auto *b = reinterpret_cast<const std::uint8_t *>(&in6->sin6_addr);
    static const std::uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(b, kMapped, 12) == 0)
        return {b + 12, b + 16};
    return {b, b + 16};
}

Endpoint Ipv4Endpoint(std::uint32_t address, std::uint16_t port) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    in.sin_addr.s_addr = htonl(address);
    Endpoint e;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(&in);
    e.address.assign(bytes, bytes + sizeof in);
    e.text = AddressText(reinterpret_cast<const sockaddr *>(&in));
    e.loopback = IsLoopback(reinterpret_cast<const sockaddr *>(&in));
    return e;
}

Socket Connect(const Endpoint &to, int timeoutMs, std::string &error) {
    const auto *sa = reinterpret_cast<const sockaddr *>(to.address.data());
    Socket s(static_cast<NativeSocket>(::socket(sa->sa_family, SOCK_STREAM, IPPROTO_TCP)));
    if (!s.Valid() || !SetNonBlocking(s, error)) {
        if (error.empty())
            error = TextOf(LastCode());
        return {};
    }
    if (::connect(Raw(s.Handle()), sa, static_cast<SockLen>(to.address.size())) != 0) {
        const int code = LastCode();
        if (!InProgress(code)) {
            error = TextOf(code);
            return {};
        }
        PollEntry entry{s.Handle(), false, true};
        const int ready = Poll(std::span(&entry, 1), timeoutMs);
        if (ready <= 0) {
            char waited[48];
            std::snprintf(waited, sizeof waited, "no answer within %g s", timeoutMs / 1000.0);
            error = ready == 0 ? std::string(waited) : LastError();
            return {};
        }
        int soError = 0;
        SockLen len = sizeof soError;
        getsockopt(Raw(s.Handle()), SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&soError), &len);
        if (soError != 0) {
            error = TextOf(soError);
            return {};
        }
    }
    SetNoDelay(s);
    return s;
}

bool SetNonBlocking(const Socket &s, std::string &error) {
#if defined(_WIN32)
    u_long on = 1;
    if (ioctlsocket(Raw(s.Handle()), FIONBIO, &on) != 0) {
#else
    const int flags = fcntl(s.Handle(), F_GETFL, 0);
    if (flags < 0 || fcntl(s.Handle(), F_SETFL, flags | O_NONBLOCK) != 0) {
#endif
        error = TextOf(LastCode());
        return false;
    }
    return true;
}

void SetNoDelay(const Socket &s) {
    int on = 1;
    setsockopt(Raw(s.Handle()), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on),
               sizeof on);
}

long Send(const Socket &s, const void *data, std::size_t size) {
#if defined(_WIN32)
    const int n = ::send(Raw(s.Handle()), static_cast<const char *>(data),
                         static_cast<int>(size > 1 << 30 ? 1 << 30 : size), 0);
#else
    const ssize_t n = ::send(s.Handle(), data, size, MSG_NOSIGNAL);
#endif
    if (n >= 0)
        return static_cast<long>(n);
    return WouldBlock(LastCode()) ? kWouldBlock : kFailed;
}

long Receive(const Socket &s, void *data, std::size_t size) {
#if defined(_WIN32)
    const int n = ::recv(Raw(s.Handle()), static_cast<char *>(data),
                         static_cast<int>(size > 1 << 30 ? 1 << 30 : size), 0);
#else
    const ssize_t n = ::recv(s.Handle(), data, size, 0);
#endif
    if (n > 0)
        return static_cast<long>(n);
    if (n == 0)
        return kClosed;
    return WouldBlock(LastCode()) ? kWouldBlock : kFailed;
}

void ShutdownSend(const Socket &s) {
#if defined(_WIN32)
    shutdown(Raw(s.Handle()), SD_SEND);
#else
    shutdown(s.Handle(), SHUT_WR);
#endif
}

int Poll(std::span<PollEntry> entries, int timeoutMs) {
#if defined(_WIN32)
    std::vector<WSAPOLLFD> fds(entries.size());
#else
    std::vector<pollfd> fds(entries.size());
#endif
    for (std::size_t i = 0; i < entries.size(); ++i) {
        fds[i].fd = static_cast<decltype(fds[i].fd)>(entries[i].socket);
        fds[i].events = static_cast<short>((entries[i].wantRead ? POLLIN : 0) |
                                           (entries[i].wantWrite ? POLLOUT : 0));
        fds[i].revents = 0;
    }
#if defined(_WIN32)
    const int n = WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeoutMs);
#else
    const int n = ::poll(fds.data(), fds.size(), timeoutMs);
    if (n < 0 && errno == EINTR)
        return 0;
#endif
    if (n < 0)
        return -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const short r = fds[i].revents;
        entries[i].readable = (r & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
        entries[i].writable = (r & (POLLOUT | POLLERR | POLLHUP)) != 0;
    }
    return n;
}

std::string LastError() {
    return TextOf(LastCode());
}

} // namespace vorlo::platform::net
