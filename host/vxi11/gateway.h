#pragma once

// The board as a LAN/GPIB gateway: the VXI-11 core, abort and interrupt
// channels over ONC RPC, and a portmapper for clients to find them. Served in
// the host's one loop, so VXI-11 links and Vorlo's own connection share the
// board one call at a time.

#include "host_server.h"
#include "net.h"
#include "qoGPIBlink_table.h"
#include "vxi11_messages.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlo::host::vxi11 {

// An address range a peer may come from ("192.0.2.0/24", "2001:db8::/32").
struct Cidr {
    std::vector<std::uint8_t> prefix; // 4 or 16 bytes
    int bits = 0;
    static std::optional<Cidr> Parse(const std::string &text);
    bool Contains(const std::vector<std::uint8_t> &address) const;
};

struct GatewayConfig {
    platform::net::Endpoint listen; // the core and abort channels' address (port ignored)
    std::uint16_t corePort = 0;     // 0: any free port
    // The portmapper's port: clients ask port 111; tests give another.
    std::uint16_t portmapperPort = 111;
    bool portmapper = true;
    std::vector<Cidr> allow; // peers outside these and loopback are closed at once
    std::uint8_t inst0Address = 18;
    const TQoGPIBlink *board = nullptr;
    std::FILE *log = stderr;
    // The largest piece of a write the gateway takes in one device_write.
    std::uint32_t maxRecvSize = 16384;
    // How often an instrument with SRQ enabled on a link is serial-polled.
    std::chrono::milliseconds srqPollInterval{20};
    // A client that takes none of a reply for this long is dropped.
    std::chrono::milliseconds stalledReaderTimeout{10000};
};

class TVxi11Gateway final : public THostService {
public:
    explicit TVxi11Gateway(GatewayConfig config);
    ~TVxi11Gateway() override;
    TVxi11Gateway(const TVxi11Gateway &) = delete;
    TVxi11Gateway &operator=(const TVxi11Gateway &) = delete;

    // Binds the channels and finds or becomes the portmapper. False with
    // `error` when the core or abort channel cannot listen; a portmapper that
    // cannot be had is one line in the log, not a failure.
    bool Start(std::string &error);
    // Takes the registration back from a running portmapper.
    void Stop();

    std::uint16_t CorePort() const;
    std::uint16_t AbortPort() const;
    // 0 when it answers no portmapper queries itself.
    std::uint16_t PortmapperPort() const;

    void Collect(std::vector<platform::net::PollEntry> &entries, int &waitMs) override;
    void Dispatch(std::span<const platform::net::PollEntry> entries) override;

    struct Connection;
    struct Link;

private:
    enum class Channel { kCore, kAbort, kPortmapper };
    // What a procedure came to: a reply body, an RPC-level refusal, or not yet
    // (a lock or a message to wait for; the call is tried again at `retryAt`).
    struct Result {
        std::uint32_t stat = 0; // AcceptStat
        bool pending = false;
        std::vector<std::uint8_t> body;
    };
    using Body = Result;

    void Accept(const platform::net::Socket &listener, Channel channel);
    void ReadFrom(Connection &c);
    void Serve(Connection &c, std::vector<std::uint8_t> &message);
    void RunPending(Connection &c);
    void SendReply(Connection &c, std::vector<std::uint8_t> &message);
    void WriteTo(Connection &c);
    void Close(Connection &c, const std::string &why);
    void PollSrq();

    Body Core(Connection &c, std::uint32_t proc, std::span<const std::uint8_t> args,
              std::chrono::steady_clock::time_point started, bool aborted,
              std::chrono::steady_clock::time_point &retryAt);
    Body Portmapper(Connection &c, std::uint32_t vers, std::uint32_t proc,
                    std::span<const std::uint8_t> args);
    std::vector<std::uint8_t> Abort(std::uint32_t lid);

    Body CreateLink(Connection &c, std::span<const std::uint8_t> args,
                    std::chrono::steady_clock::time_point started,
                    std::chrono::steady_clock::time_point &retryAt);
    Body Write(Link &link, const WriteParms &p);
    Body Read(Link &link, const ReadParms &p, std::chrono::steady_clock::time_point started,
              std::chrono::steady_clock::time_point &retryAt);
    std::vector<std::uint8_t> CreateIntrChan(Connection &c, const RemoteFuncParms &p);
    // The most data one device_write may carry (a record holds it and its header).
    std::size_t MaxWriteData() const { return std::max<std::size_t>(config_.maxRecvSize, 65536); }

    std::uint8_t SerialPoll(std::uint8_t address, std::int16_t &flag);
    void NotifySrq(std::uint8_t address);
    void DestroyLink(std::uint32_t lid);
    Link *FindLink(std::uint32_t lid, const Connection *owner);
    bool LockedByOther(const Link &link) const;

    GatewayConfig config_;
    platform::net::Socket core_;
    platform::net::Socket abort_;
    platform::net::Socket portmapper_;
    bool registered_ = false;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::map<std::uint32_t, std::unique_ptr<Link>> links_;
    std::map<std::string, std::uint32_t> locks_;         // device → the link holding its lock
    std::map<std::uint8_t, std::uint8_t> latchedStatus_; // a status byte with RQS not yet read
    std::uint32_t nextLid_ = 1;
    std::uint32_t nextXid_ = 1;
    std::chrono::steady_clock::time_point nextSrqPoll_{};
};

} // namespace vorlo::host::vxi11
