#pragma once

// TCP over the platform's sockets (POSIX or Winsock), just what the board host
// and its clients need: numeric or named endpoints, a listener, non-blocking
// sockets and a poll over several of them. No Qt, so the host builds without it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorlo::platform::net {

#if defined(_WIN32)
using NativeSocket = std::uintptr_t;
#else
using NativeSocket = int;
#endif

// Once per process before any other call: Winsock's start-up on Windows, and on
// POSIX a write to a closed peer fails with an error instead of ending the
// process by its signal.
bool Startup(std::string &error);

// One socket, closed when the object goes.
class Socket {
public:
    Socket() = default;
    explicit Socket(NativeSocket s) : s_(s) {}
    ~Socket() { Close(); }
    Socket(Socket &&other) noexcept : s_(other.Release()) {}
    Socket &operator=(Socket &&other) noexcept;
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    bool Valid() const { return s_ != kInvalid; }
    NativeSocket Handle() const { return s_; }
    void Close();
    NativeSocket Release() {
        const NativeSocket s = s_;
        s_ = kInvalid;
        return s;
    }

#if defined(_WIN32)
    static constexpr NativeSocket kInvalid = ~NativeSocket{0};
#else
    static constexpr NativeSocket kInvalid = -1;
#endif

private:
    NativeSocket s_ = kInvalid;
};

// An address to listen on or connect to.
struct Endpoint {
    std::vector<std::uint8_t> address; // a sockaddr_in or sockaddr_in6
    std::string text;                  // "127.0.0.1:48488", "[::1]:48488"
    bool loopback = false;
};

// Splits "HOST:PORT" or "[V6]:PORT". False with `error` when it is not that.
bool SplitHostPort(const std::string &hostPort, std::string &host, std::uint16_t &port,
                   std::string &error);
// The addresses `host` names: numeric only when `numericOnly` (a listener),
// otherwise names are looked up too (a client).
std::vector<Endpoint> Resolve(const std::string &host, std::uint16_t port, bool numericOnly,
                              std::string &error);

// `inUse`, when given, tells "another program has that port" apart.
Socket Listen(const Endpoint &at, std::string &error, bool *inUse = nullptr);
// The port a socket is bound to (a listener bound to port 0 learns its own).
std::uint16_t LocalPort(const Socket &s);
// A waiting connection, non-blocking, with its peer as text (and, when asked,
// as a sockaddr's bytes); invalid when none.
Socket Accept(const Socket &listener, std::string &peer,
              std::vector<std::uint8_t> *peerAddress = nullptr);
// The address a connected socket was reached at, without the port
// ("127.0.0.1", "::1"): what to tell a client that asks where a service is.
std::string LocalHost(const Socket &s);
// The raw address bytes (4 for IPv4, 16 for IPv6) of a sockaddr's bytes;
// an IPv4 address mapped into IPv6 comes back as its 4 bytes.
std::vector<std::uint8_t> AddressBytes(const std::vector<std::uint8_t> &sockaddrBytes);
// The sockaddr for an IPv4 address (host byte order) and port.
Endpoint Ipv4Endpoint(std::uint32_t address, std::uint16_t port);
// Connects within `timeoutMs`; the socket comes back blocking-free (non-blocking).
Socket Connect(const Endpoint &to, int timeoutMs, std::string &error);

bool SetNonBlocking(const Socket &s, std::string &error);
// No small-write delay: a call and its reply are one write each.
void SetNoDelay(const Socket &s);

// Non-blocking I/O: bytes moved (> 0), kWouldBlock, kClosed (the peer ended
// its side; a receive only), or kFailed.
inline constexpr long kWouldBlock = -1;
inline constexpr long kClosed = 0;
inline constexpr long kFailed = -2;
long Send(const Socket &s, const void *data, std::size_t size);
long Receive(const Socket &s, void *data, std::size_t size);
// Stops sending; the peer reads the end of the stream.
void ShutdownSend(const Socket &s);

struct PollEntry {
    NativeSocket socket;
    bool wantRead = false;
    bool wantWrite = false;
    bool readable = false; // data, the peer's end, or an error: a read tells which
    bool writable = false;
};
// Waits up to `timeoutMs` (-1: without end). The count of ready entries, or
// -1 on failure (an interrupted wait counts as 0).
int Poll(std::span<PollEntry> entries, int timeoutMs);

// The system's text for the last socket error of this thread.
std::string LastError();

} // namespace vorlo::platform::net
