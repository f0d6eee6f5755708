#pragma once

// What the board host's tests share: a board that answers at once (and can be
// told to hang in a call), a host serving it from a thread of the test, and a
// raw client that speaks the frames by hand. Everything talks to 127.0.0.1 on
// a port the system picked.
#include "host_server.h"
#include "net.h"
#include "temp_dir.h"
#include "wire_codec.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vorlo::host::testing {

namespace net = platform::net;
using Clock = std::chrono::steady_clock;

// Every wait of these tests for the other side ends after this long, so that
// a fault shows as a failure and never as a hung test.
inline constexpr int kPatienceMs = 20000;

// -- Files of the test's own ------------------------------------------------------

using vorlo::sim::testing::TempDir;

// Writes `text` to `name` in `dir`, readable as `perms` say (the owner's alone
// unless told otherwise).
inline std::string WriteFile(const TempDir &dir, const std::string &name, const std::string &text,
                             std::filesystem::perms perms = std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_write) {
    const auto file = dir.Write(name, text);
    std::filesystem::permissions(file, perms);
    return file.string();
}

// -- The board behind the host ---------------------------------------------------

// Answers at once: qochkusb 1, qogspef status 0x10, qoginp the text in
// `answer`; qogoutf with the text "HANG" runs `hang` (set by a test) before it
// returns. Counts the calls it gets. Set up before the host starts; read by
// the host's thread only while it serves.
struct FakeBoard {
    std::string answer = "+1.234567E+00\n";
    std::function<void()> hang;
    std::atomic<int> polls{0};
    std::atomic<int> inputs{0};
    std::atomic<int> outputs{0};
};
inline FakeBoard *g_board = nullptr;

template <typename Fn> struct Inert;
template <typename R, typename... A> struct Inert<R(QOGPIB_CALL *)(A...)> {
    static R QOGPIB_CALL Call(A...) {
        if constexpr (std::is_same_v<R, const char *>)
            return "";
        else if constexpr (!std::is_void_v<R>)
            return R{};
    }
};

inline TQoGPIBlink FakeBoardTable() {
    TQoGPIBlink table;
#define VORLO_TEST_INERT(name) table.name = &Inert<decltype(&::name)>::Call;
    QOGPIB_FUNCTIONS(VORLO_TEST_INERT)
#undef VORLO_TEST_INERT
    table.qochkusb = [] { return std::uint8_t{1}; };
    table.qogspef = [](std::uint8_t, std::int16_t *flag) {
        ++g_board->polls;
        *flag = 0;
        return std::uint8_t{0x10};
    };
    table.qoginp = [](std::uint8_t, std::uint8_t, std::uint8_t) {
        ++g_board->inputs;
        return g_board->answer.c_str();
    };
    table.qogoutf = [](std::uint8_t, const char *text, std::int16_t *flag, std::uint8_t) {
        ++g_board->outputs;
        if (text != nullptr && std::strcmp(text, "HANG") == 0 && g_board->hang)
            g_board->hang();
        *flag = 0;
    };
    return table;
}

// A call that hangs until the test lets it go (or the gate goes).
class Gate {
public:
    ~Gate() { Open(); }
    // What the board runs in its hanging call.
    void Hold() {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool WaitEntered() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(kPatienceMs),
                                 [this] { return entered_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

// -- The host, served from a thread of the test ---------------------------------

inline net::Endpoint Loopback(std::uint16_t port) {
    std::string error;
    auto endpoints = net::Resolve("127.0.0.1", port, true, error);
    return endpoints.empty() ? net::Endpoint{} : endpoints.front();
}

class RunningHost {
public:
    // `adjust` changes the configuration (times, token) before the start.
    explicit RunningHost(const TQoGPIBlink &table, std::uint16_t port = 0,
                         const std::function<void(HostConfig &)> &adjust = {}) {
        log_ = std::tmpfile();
        std::setvbuf(log_, nullptr, _IONBF, 0); // each line in the file as it is written
        HostConfig config;
        config.listen = Loopback(port);
        config.table = &table;
        config.driverName = "/opt/board/libqoGPIBlink.so";
        config.log = log_;
        if (adjust)
            adjust(config);
        server_ = std::make_unique<THostServer>(config);
        if (!server_->Start(error))
            return;
        port_ = server_->Port();
        thread_ = std::thread([this] { server_->Run([this] { return stop_.load(); }); });
    }
    ~RunningHost() {
        Stop();
        std::fclose(log_);
    }
    RunningHost(const RunningHost &) = delete;
    RunningHost &operator=(const RunningHost &) = delete;

    bool Started() const { return port_ != 0; }
    std::uint16_t Port() const { return port_; }
    std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

    // Stops serving and closes every socket, as a host that ends does.
    void Stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        server_.reset();
    }

    std::string Log() const {
        std::string text;
        char buffer[4096];
        off_t at = 0;
        for (;;) {
            const ssize_t n = ::pread(fileno(log_), buffer, sizeof buffer, at);
            if (n <= 0)
                return text;
            text.append(buffer, static_cast<std::size_t>(n));
            at += n;
        }
    }
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        std::istringstream in(Log());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The lines naming `peer`.
    std::vector<std::string> LinesOf(const std::string &peer) const {
        std::vector<std::string> lines;
        for (const auto &line : LogLines())
            if (line.find(" " + peer + ":") != std::string::npos)
                lines.push_back(line);
        return lines;
    }
    // For what only the log shows (a reader that takes nothing is dropped
    // with its data still queued): looks again every 10 ms, for a while.
    bool WaitForLog(const std::string &fragment) const {
        for (int i = 0; i < kPatienceMs / 10; ++i) {
            if (Log().find(fragment) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::string error;

private:
    std::FILE *log_ = nullptr;
    std::unique_ptr<THostServer> server_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::uint16_t port_ = 0;
};

// -- A client that writes the frames by hand ------------------------------------

inline std::vector<std::uint8_t> Framed(const std::vector<std::uint8_t> &payload) {
    std::vector<std::uint8_t> frame(wire::kFrameHeader);
    const auto size = static_cast<std::uint32_t>(payload.size());
    for (std::size_t i = 0; i < wire::kFrameHeader; ++i)
        frame[i] = static_cast<std::uint8_t>(size >> (8 * i));
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

inline std::vector<std::uint8_t> HelloFrame(const std::string &token = {},
                                            std::uint16_t version = wire::kProtocolVersion,
                                            std::uint64_t digest = wire::kFunctionListDigest) {
    std::vector<std::uint8_t> frame;
    wire::EncodeHello(frame, wire::Hello{.version = version, .digest = digest, .token = token});
    return frame;
}

// qogspef(address, &flag), flag 0 on the way in.
inline std::vector<std::uint8_t> PollCall(std::uint8_t address) {
    return Framed({static_cast<std::uint8_t>(wire::MessageType::kCall),
                   static_cast<std::uint8_t>(wire::Function::qogspef), address, 1, 0, 0});
}
// qoginp(address, 0, 0).
inline std::vector<std::uint8_t> InputCall(std::uint8_t address) {
    return Framed({static_cast<std::uint8_t>(wire::MessageType::kCall),
                   static_cast<std::uint8_t>(wire::Function::qoginp), address, 0, 0});
}

// `count` of them, one after the other.
inline std::vector<std::uint8_t> InputCalls(std::uint8_t address, int count) {
    std::vector<std::uint8_t> calls;
    for (int i = 0; i < count; ++i) {
        const auto call = InputCall(address);
        calls.insert(calls.end(), call.begin(), call.end());
    }
    return calls;
}

// Blocking in spirit, bounded in fact: every wait ends after kPatienceMs.
class RawClient {
public:
    // `receiveBuffer` > 0 sets a small receive buffer before connecting.
    explicit RawClient(std::uint16_t port, int receiveBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0;
    }
    ~RawClient() { Close(); }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    bool Connected() const { return connected_; }
    void Close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    std::string Peer() const {
        sockaddr_in me{};
        socklen_t len = sizeof me;
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&me), &len);
        return "127.0.0.1:" + std::to_string(ntohs(me.sin_port));
    }
    bool Send(const std::vector<std::uint8_t> &bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            if (!Wait(POLLOUT))
                return false;
            const ssize_t n =
                ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN)
                return false;
            if (n > 0)
                sent += static_cast<std::size_t>(n);
        }
        return true;
    }
    void ShutdownSend() { ::shutdown(fd_, SHUT_WR); }

    // The next frame's payload; none when the host closed (or nothing came).
    std::optional<std::vector<std::uint8_t>> Frame() {
        std::uint8_t header[wire::kFrameHeader];
        if (!Read(header, sizeof header))
            return std::nullopt;
        std::vector<std::uint8_t> payload(wire::PayloadLength(header));
        if (payload.size() > wire::kMaxPayload || !Read(payload.data(), payload.size()))
            return std::nullopt;
        return payload;
    }
    // True once the host has closed the connection (its end or a reset);
    // whatever comes before is read and dropped.
    bool Ended() {
        std::uint8_t buffer[65536];
        for (int i = 0; i < 100000; ++i) {
            if (!Wait(POLLIN))
                return false;
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN))
                return true;
        }
        return false;
    }

private:
    bool Wait(short events) {
        pollfd p{fd_, events, 0};
        return ::poll(&p, 1, kPatienceMs) > 0;
    }
    bool Read(std::uint8_t *to, std::size_t size) {
        std::size_t got = 0;
        while (got < size) {
            if (!Wait(POLLIN))
                return false;
            const ssize_t n = ::recv(fd_, to + got, size - got, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN))
                return false;
            if (n > 0)
                got += static_cast<std::size_t>(n);
        }
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
};

inline wire::HostAnswer Answer(const std::optional<std::vector<std::uint8_t>> &payload,
                               wire::Welcome &welcome, wire::Refusal &refusal) {
    if (!payload)
        return wire::HostAnswer::kMalformed;
    return wire::DecodeHostAnswer(*payload, welcome, refusal);
}

// Says hello and reads the answer: true when welcomed.
inline bool Welcomed(RawClient &client) {
    wire::Welcome welcome;
    wire::Refusal refusal;
    return client.Send(HelloFrame()) &&
           Answer(client.Frame(), welcome, refusal) == wire::HostAnswer::kWelcome;
}

} // namespace vorlo::host::testing
