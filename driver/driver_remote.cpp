/*
 * Serves the driver table from a board host over TCP. Connect opens one connection, shakes hands
 * with a token, and checks the protocol version and the function-list digest before building a
 * table whose entries send each call through State::Exchange. State owns the socket and reconnects
 * lazily inside Call, pausing retries after a failure and printing a loss to stderr once until a
 * connection succeeds again. A reply that cannot be paired with its call drops the connection. The
 * g_live flag admits one TQoRemoteDriver per process; the constructor sets it and the destructor
 * clears it.
 */
#include "driver_remote.h"

#include "net.h"
#include "secret_file.h"
#include "wire_codec.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace vorlo::driver {

namespace net = platform::net;
using Clock = std::chrono::steady_clock;

namespace {
// The stubs reach their connection through one process-wide slot: one
// connection may be live at a time.
bool g_live = false;
} // namespace

namespace {

// Gives the milliseconds left until the deadline, for poll(). Once the deadline has passed it
// returns 0, so poll never gets a negative wait.
int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Writes the whole buffer on a non-blocking socket. Partial sends advance the offset, and a
// would-block waits in poll() for writability. Any other send result, or a passed deadline, fails
// with error set.
bool SendAll(const net::Socket &s, const std::vector<std::uint8_t> &data,
             Clock::time_point deadline, std::string &error) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const long n = net::Send(s, data.data() + sent, data.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n != net::kWouldBlock) {
            error = "the connection broke (" + net::LastError() + ")";
            return false;
        }
        net::PollEntry entry{s.Handle(), false, true};
        // When poll() returns 0 at the deadline, the clock check here ends the loop instead of
        // retrying the send forever.
        if (net::Poll(std::span(&entry, 1), MsLeft(deadline)) < 0 || Clock::now() >= deadline) {
            error = "the host took no data in time";
            return false;
        }
    }
    return true;
}

// How long a wait for the reply looks again before it sleeps in poll().
constexpr auto kSpin = std::chrono::microseconds(50);

// Reads exactly size bytes into to before the deadline, or fails. The peer closing, a socket error
// and the deadline each give their own message.
bool ReceiveExact(const net::Socket &s, std::uint8_t *to, std::size_t size,
                  Clock::time_point deadline, std::string &error) {
    std::size_t got = 0;
    const auto spinFrom = Clock::now();
    while (got < size) {
        const long n = net::Receive(s, to + got, size - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n == net::kClosed) {
            error = "the host closed the connection";
            return false;
        }
        if (n != net::kWouldBlock) {
            error = "the connection broke (" + net::LastError() + ")";
            return false;
        }
        if (Clock::now() >= deadline) {
            error = "no reply in time";
            return false;
        }
        // A host on this machine answers within microseconds: looking again
        // for a moment costs less than being put to sleep and woken up.
        if (Clock::now() - spinFrom < kSpin)
            continue;
        // spinFrom is taken once per call, so only the first 50 µs of the whole read spin. After
        // that, every would-block sleeps in poll() until the socket is readable or the deadline
        // passes, and a 0 from poll loops back to the deadline check.
        net::PollEntry entry{s.Handle(), true, false};
        if (net::Poll(std::span(&entry, 1), MsLeft(deadline)) < 0) {
            error = "the connection broke (" + net::LastError() + ")";
            return false;
        }
    }
    return true;
}

// A frame is a fixed header holding the payload length, followed by the payload; both are read
// under one deadline. A length of 0 or above kMaxPayload is refused before resize, so a corrupt
// header cannot make it allocate an arbitrary buffer.
bool ReceiveFrame(const net::Socket &s, std::vector<std::uint8_t> &payload,
                  Clock::time_point deadline, std::string &error) {
    std::uint8_t header[wire::kFrameHeader];
    if (!ReceiveExact(s, header, sizeof header, deadline, error))
        return false;
    const std::uint32_t size = wire::PayloadLength(header);
    if (size == 0 || size > wire::kMaxPayload) {
        error = "the host sent a frame of " + std::to_string(size) + " bytes";
        return false;
    }
    payload.resize(size);
    return ReceiveExact(s, payload.data(), size, deadline, error);
}

// Sixteen zero-padded lowercase hex digits plus the terminator fill the 17 bytes; for example,
// 0x2a becomes 000000000000002a.
std::string HexDigest(std::uint64_t digest) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
    return text;
}

} // namespace

// Shared by the table's callbacks through a void pointer. It holds the options, the socket
// (invalid while disconnected), the driver name the host reported, the earliest time a reconnect
// may be tried, and whether a loss has already been printed.
struct TQoRemoteDriver::State {
    RemoteOptions options;
    net::Socket socket;
    std::string hostDriver;
    Clock::time_point retryNotBefore{};
    bool lossReported = false;

    // Connects and shakes hands; on success the socket is ready for calls.
    bool Open(std::string &error) {
        // Any previous socket is closed first, and socket is assigned only after the whole
        // handshake passes, so a failed Open leaves the state disconnected.
        socket.Close();
        std::string host;
        std::uint16_t port = 0;
        if (!net::SplitHostPort(options.hostPort, host, port, error))
            return false;
        const auto endpoints = net::Resolve(host, port, false, error);
        if (endpoints.empty())
            return false;
        // One deadline covers every resolved address, so trying several endpoints never takes
        // longer than connectTimeoutMs in total. error keeps the failure of the last endpoint
        // tried.
        const auto deadline = Clock::now() + std::chrono::milliseconds(options.connectTimeoutMs);
        net::Socket s;
        for (const auto &endpoint : endpoints) {
            s = net::Connect(endpoint, MsLeft(deadline), error);
            if (s.Valid())
                break;
        }
        if (!s.Valid())
            return false;
        std::vector<std::uint8_t> frame;
        wire::EncodeHello(frame, wire::Hello{.token = options.token});
        std::vector<std::uint8_t> payload;
        // The host answers at once; a wrong token takes it half a second.
        const auto answerBy = Clock::now() + std::chrono::milliseconds(options.connectTimeoutMs) +
                              std::chrono::seconds(2);
        // The transport reason is kept and wrapped with a hint that the peer may not be a board
        // host.
        if (!SendAll(s, frame, answerBy, error) || !ReceiveFrame(s, payload, answerBy, error)) {
            error = "no handshake: " + error + " (is it a Vorlo board host?)";
            return false;
        }
        wire::Welcome welcome;
        wire::Refusal refusal;
        switch (wire::DecodeHostAnswer(payload, welcome, refusal)) {
        case wire::HostAnswer::kMalformed:
            error = "its answer is not a board host's handshake (is it a Vorlo board host?)";
            return false;
        case wire::HostAnswer::kRefusal:
            error = Refused(refusal);
            return false;
        case wire::HostAnswer::kWelcome:
            // A welcome still fails when its version or function-list digest differs from this
            // build's. Only a full match lets the socket be kept.
            if (welcome.version != wire::kProtocolVersion) {
                error = "it speaks protocol version " + std::to_string(welcome.version) +
                        ", this Vorlo version " + std::to_string(wire::kProtocolVersion) +
                        ": use a host and a Vorlo of the same release";
                return false;
            }
            if (welcome.digest != wire::kFunctionListDigest) {
                error = "it serves another list of driver functions (" + HexDigest(welcome.digest) +
                        ", this Vorlo " + HexDigest(wire::kFunctionListDigest) +
                        "): use a host and a Vorlo of the same release";
                return false;
            }
            break;
        }
        hostDriver = welcome.driver;
        socket = std::move(s);
        return true;
    }

    // Turns a refusal into one line. kMalformed, and any reason value outside the cases, fall to
    // the generic message with the host's text.
    static std::string Refused(const wire::Refusal &refusal) {
        switch (refusal.reason) {
        case wire::RefusalReason::kToken:
            return "it refused the token (set " + std::string(kBoardTokenVariable) +
                   " to the file holding the host's token): " + refusal.text;
        case wire::RefusalReason::kBusy:
            return "it is busy: " + refusal.text;
        case wire::RefusalReason::kVersion:
            return "it speaks protocol version " + std::to_string(refusal.version) +
                   ", this Vorlo version " + std::to_string(wire::kProtocolVersion) +
                   ": use a host and a Vorlo of the same release";
        case wire::RefusalReason::kFunctionList:
            return "it serves another list of driver functions (" + HexDigest(refusal.digest) +
                   ", this Vorlo " + HexDigest(wire::kFunctionListDigest) +
                   "): use a host and a Vorlo of the same release";
        case wire::RefusalReason::kMalformed:
            break;
        }
        return "it refused the handshake: " + refusal.text;
    }

    // Drops the connection so that the next Call reconnects. The message is printed only for the
    // first loss since the last successful connection.
    void Lost(const std::string &why) {
        socket.Close();
        if (!lossReported)
            std::fprintf(stderr, "Vorlo: board host %s: %s; the call failed\n",
                         options.hostPort.c_str(), why.c_str());
        lossReported = true;
    }

    // Sends one request and reads one reply frame. A disconnected state tries Open once, unless
    // the retry pause from an earlier failure has not ended; in that case the call fails without
    // touching the network. For example, with retryPauseMs at 1000, a failed reconnect at time t
    // makes every call before t + 1 s return false at once.
    bool Call(const std::vector<std::uint8_t> &request, std::vector<std::uint8_t> &reply) {
        if (!socket.Valid()) {
            if (Clock::now() < retryNotBefore)
                return false;
            std::string why;
            if (!Open(why)) {
                retryNotBefore = Clock::now() + std::chrono::milliseconds(options.retryPauseMs);
                if (!lossReported)
                    std::fprintf(stderr, "Vorlo: board host %s: %s\n", options.hostPort.c_str(),
                                 why.c_str());
                lossReported = true;
                return false;
            }
            // A reconnect is announced only if a failure was printed before. Resetting the flag
            // means the next loss is reported again.
            if (lossReported)
                std::fprintf(stderr, "Vorlo: board host %s: connected again\n",
                             options.hostPort.c_str());
            lossReported = false;
        }
        // Each call gets its own deadline of callTimeoutMs from now, shared by the send and the
        // reply.
        const auto deadline = Clock::now() + std::chrono::milliseconds(options.callTimeoutMs);
        std::string why;
        if (!SendAll(socket, request, deadline, why) ||
            !ReceiveFrame(socket, reply, deadline, why)) {
            Lost(why);
            return false;
        }
        return true;
    }

    // Plain-function trampolines for the wire table; context is the State pointer handed over in
    // the constructor.
    static bool Exchange(void *context, const std::vector<std::uint8_t> &request,
                         std::vector<std::uint8_t> &reply) {
        return static_cast<State *>(context)->Call(request, reply);
    }
    // A reply that does not belong to its call: later replies cannot be
    // paired with their calls either, so the connection is given up.
    static void Mismatch(void *context) {
        static_cast<State *>(context)->Lost("the host's reply does not fit the call");
    }
};

// state_ is declared before table_, so it is already set when state_.get() is passed as the
// callbacks' context.
TQoRemoteDriver::TQoRemoteDriver(std::unique_ptr<State> state)
    : state_(std::move(state)),
      table_(wire::RemoteTable(&State::Exchange, state_.get(), &State::Mismatch)) {
    g_live = true;
}

// Calls RemoteTable with no callback and no context, then frees the process-wide slot that Connect
// checks.
TQoRemoteDriver::~TQoRemoteDriver() {
    wire::RemoteTable(nullptr, nullptr);
    g_live = false;
}

const std::string &TQoRemoteDriver::HostPort() const {
    return state_->options.hostPort;
}

const std::string &TQoRemoteDriver::HostDriver() const {
    return state_->hostDriver;
}

std::string TQoRemoteDriver::Location() const {
    return state_->hostDriver + " on board host " + state_->options.hostPort;
}

// The checks run in this order: the one-connection slot, network start-up, the token length limit,
// then the handshake. Each failure returns null with error set. The private constructor is reached
// through new because make_unique cannot call it.
std::unique_ptr<TQoRemoteDriver> TQoRemoteDriver::Connect(const RemoteOptions &options,
                                                          std::string &error) {
    if (g_live) {
        error = "another board host connection is already in use in this process";
        return nullptr;
    }
    std::string why;
    if (!net::Startup(why)) {
        error = why;
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->options = options;
    if (options.token.size() > wire::kMaxToken) {
        error = "The board host's token has " + std::to_string(options.token.size()) +
                " characters; at most " + std::to_string(wire::kMaxToken) + " can be presented";
        return nullptr;
    }
    if (!state->Open(why)) {
        error = "The board host " + options.hostPort + " (" + kBoardVariable +
                ") cannot be used: " + why;
        return nullptr;
    }
    return std::unique_ptr<TQoRemoteDriver>(new TQoRemoteDriver(std::move(state)));
}

// When VORLO_BOARD is unset or empty, requested stays false, with no driver and no error. An unset
// or empty token-file variable means no token, while a token file that cannot be read fails before
// any connection is tried.
RemoteFromEnvironment ConnectFromEnvironment() {
    RemoteFromEnvironment result;
    const char *board = std::getenv(kBoardVariable);
    if (board == nullptr || *board == '\0')
        return result;
    result.requested = true;
    RemoteOptions options;
    options.hostPort = board;
    if (const char *tokenFile = std::getenv(kBoardTokenVariable);
        tokenFile != nullptr && *tokenFile != '\0') {
        std::string why;
        if (!platform::ReadSecretFile(tokenFile, options.token, why)) {
            result.error = std::string("The board host's token file (") + kBoardTokenVariable +
                           ") cannot be used: " + why;
            return result;
        }
    }
    result.driver = TQoRemoteDriver::Connect(options, result.error);
    return result;
}

} // namespace vorlo::driver
