#pragma once

#include "net.h"
#include "qoGPIBlink_table.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace vorlo::host {

// Something else the host's loop serves beside Vorlo's clients (the VXI-11
// gateway): it adds its sockets to each wait and handles what became ready.
// Everything runs in the loop's one thread, so every board call, whoever
// asked for it, is made one after the other in the order the loop meets them.
class THostService {
public:
    virtual ~THostService() = default;
    // Appends the sockets to wait for and lowers `waitMs` to its next deadline.
    virtual void Collect(std::vector<platform::net::PollEntry> &entries, int &waitMs) = 0;
    // The entries it appended, in the same order, after the wait.
    virtual void Dispatch(std::span<const platform::net::PollEntry> entries) = 0;
};

struct HostConfig {
    platform::net::Endpoint listen;
    std::string token; // empty: none asked (loopback only; the options see to that)
    const TQoGPIBlink *table = nullptr;
    std::string driverName; // the file the table was bound from, told to clients
    std::FILE *log = stderr;
    // A wrong token is answered this late: guessing costs time.
    std::chrono::milliseconds failedTokenDelay{500};
    // A client that has not said hello by then is dropped.
    std::chrono::milliseconds handshakeTimeout{5000};
    // A client that takes none of its reply for this long is dropped.
    std::chrono::milliseconds stalledReaderTimeout{10000};
    // Connections waiting for their handshake or their refusal, beyond the one served.
    std::size_t maxWaiting = 8;
};

// Serves the bound driver to one client at a time over TCP. One thread: the
// board is called from this loop only, one call after the other, and a call
// runs to its end before anything else happens. Every frame is checked; a bad
// one ends that connection with one line in the log and nothing else.
class THostServer {
public:
    explicit THostServer(HostConfig config);
    ~THostServer();
    THostServer(const THostServer &) = delete;
    THostServer &operator=(const THostServer &) = delete;

    // Binds the listening address. False with `error` when it cannot.
    bool Start(std::string &error);
    // The port bound (the real one when asked for port 0).
    std::uint16_t Port() const;
    // Serves until `stop` says so; it is asked at least every 200 ms and after
    // every call.
    void Run(const std::function<bool()> &stop);
    // Serves `service` in the same loop; it must outlive the server's use.
    void AddService(THostService *service) { services_.push_back(service); }

    struct Connection;

private:
    void Step(int maxWaitMs);
    void Accept();
    void ReadFrom(Connection &c);
    void ProcessFrames(Connection &c);
    void Handle(Connection &c, std::vector<std::uint8_t> &payload);
    void Handshake(Connection &c, std::vector<std::uint8_t> &payload);
    void WriteTo(Connection &c);
    void Drop(Connection &c, const std::string &why);
    bool Serving() const;

    HostConfig config_;
    platform::net::Socket listener_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::vector<THostService *> services_;
    std::chrono::steady_clock::time_point lastCall_{};
};

// "0.5 s", "10 s": a duration for the log.
std::string Seconds(std::chrono::milliseconds ms);

// Equal without telling by its time how much of a guess was right.
bool TokensEqual(const std::string &given, const std::string &expected);

} // namespace vorlo::host
