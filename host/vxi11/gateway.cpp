/*
 * Implements a VXI-11 server over ONC RPC records on TCP that turns core-channel calls into calls
 * on the board's function table. Abort and portmapper calls are answered on their own listeners.
 * It plugs into the host loop through Collect and Dispatch. Incoming records queue per connection,
 * and each connection has at most one pending call. A call that must wait for a lock or for a
 * message is kept in Pending and retried by RunPending at its retry time. Links map a link id to a
 * device address and the connection that created it. Locks are keyed by device, and a closed
 * connection's links and locks are destroyed before the connection is freed. Service requests come
 * from serial polls: a status byte with RQS set is latched and announced on the client's interrupt
 * channel, and reading the status byte re-arms the link.
 */
#include "gateway.h"

#include "rpc.h"
#include "vxi11_messages.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <functional>

namespace vorlo::host::vxi11 {

namespace net = platform::net;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// The ONC RPC portmapper's program number, used both for the portmapper served here and in calls
// to the machine's own portmapper.
constexpr std::uint32_t kPortmapProgram = 100000;
// The IP protocol number of TCP, as portmapper mappings name it.
constexpr std::uint32_t kProtocolTcp = 6;
// Status-byte bits in the IEEE 488.2 layout: message available (MAV) and request service (RQS).
constexpr std::uint8_t kStatusMav = 0x10;
constexpr std::uint8_t kStatusRqs = 0x40;
// A message is held until its END up to the longest text the board's pages
// send (and Vorlo's own protocol carries); a longer one is refused, not cut.
constexpr std::size_t kMaxHeldWrite = 65535;
// CreateLink answers out of resources once this many links exist.
constexpr std::size_t kMaxLinks = 256;
// Accept refuses further peers once this many connections are open, across all three channels.
constexpr std::size_t kMaxConnections = 64;
// Calls a connection may have received behind the one being served before it
// is read no further.
constexpr std::size_t kMaxQueuedCalls = 8;
// Reply bytes a connection has not taken yet, beyond which it is read and
// served no further until it catches up: a client that sends calls and reads
// no replies cannot make the host hold them without bound.
constexpr std::size_t kMaxReplyBacklog = 256 * 1024;
// How often a waiting call looks again (for a lock, or for a message).
constexpr milliseconds kLockRetry{5};
// The upper bound on the gap between status polls while a read waits for a message.
constexpr milliseconds kMaxPollGap{20};

// The reply body of procedures whose result is just an error code.
std::vector<std::uint8_t> ErrorOnly(std::uint32_t error) {
    std::vector<std::uint8_t> body;
    XdrWriter(body).U32(error);
    return body;
}

// IPv4 counts as loopback for any 127.x.y.z. IPv6 counts only as ::1.
bool IsLoopback(const std::vector<std::uint8_t> &address) {
    if (address.size() == 4)
        return address[0] == 127;
    static const std::uint8_t kLoop[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return address.size() == 16 && std::equal(address.begin(), address.end(), kLoop);
}

// The device a link names: an instrument's primary address, or the interface.
struct DeviceName {
    // kNoError means the name was recognised, and then `key` is set.
    std::uint32_t error = kNoError;
    int address = -1; // -1: the interface itself
    std::string key;  // what locks are held on
};
// Matching ignores case. "gpib0" is the interface, "inst0" is primary address inst0, and "gpib0,N"
// takes N from 0 to 30 in one or two digits. Example: "GPIB0,07" becomes "gpib0,07", giving
// address 7 and key "gpib0,7", the same key as "gpib0,7", so both names share one lock. With the
// default inst0 of 18, "inst0" shares its key with "gpib0,18".
DeviceName ParseDevice(std::string name, std::uint8_t inst0) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    DeviceName d;
    if (name == "gpib0") {
        d.key = name;
        return d;
    }
    if (name == "inst0") {
        d.address = inst0;
        d.key = "gpib0," + std::to_string(inst0);
        return d;
    }
    // Any name without the "gpib0," prefix is not a device this gateway knows.
    if (name.rfind("gpib0,", 0) != 0) {
        d.error = kDeviceNotAccessible;
        return d;
    }
    const std::string number = name.substr(6);
    if (number.empty() || number.size() > 2 ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoi(number) > 30) {
        d.error = kInvalidAddress; // a secondary address, or no primary address 0 to 30
        return d;
    }
    d.address = std::stoi(number);
    d.key = "gpib0," + std::to_string(d.address);
    return d;
}

// The board appends its own terminator: the client's own line end would make
// an empty message after the one meant.
std::string WithoutLineEnd(std::string text) {
    // Strips every trailing CR and LF: "*IDN?\r\n" becomes "*IDN?".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace

// -- Address ranges --------------------------------------------------------------

namespace {
// Four decimal parts from 0 to 255, nothing else. The resolver also takes
// "10.1" (10.0.0.1), a single number and octal or hexadecimal parts, each of
// which would let in another range than the one the operator wrote.
bool IsDottedQuad(const std::string &text) {
    int parts = 0;
    std::size_t begin = 0;
    for (;;) {
        const auto end = std::min(text.find('.', begin), text.size());
        const std::string part = text.substr(begin, end - begin);
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0') ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoi(part) > 255)
            return false;
        ++parts;
        if (end == text.size())
            return parts == 4;
        begin = end + 1;
    }
}
} // namespace

std::optional<Cidr> Cidr::Parse(const std::string &text) {
    const auto slash = text.find('/');
    const std::string host = text.substr(0, slash);
    if (host.find(':') == std::string::npos && !IsDottedQuad(host))
        return std::nullopt;
    std::string error;
    const auto endpoints = net::Resolve(host, 0, true, error);
    if (endpoints.size() != 1)
        return std::nullopt;
    Cidr c;
    c.prefix = net::AddressBytes(endpoints.front().address);
    const int max = static_cast<int>(c.prefix.size() * 8);
    c.bits = max;
    if (slash != std::string::npos) {
        const std::string bits = text.substr(slash + 1);
        if (bits.empty() || bits.size() > 3 ||
            !std::all_of(bits.begin(), bits.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
            return std::nullopt;
        c.bits = std::stoi(bits);
        // The bit count is limited to the family's address length: 32 for IPv4, 128 for IPv6.
        if (c.bits > max)
            return std::nullopt;
    }
    return c;
}

bool Cidr::Contains(const std::vector<std::uint8_t> &address) const {
    if (address.size() != prefix.size())
        return false;
    for (int i = 0; i < bits; ++i) {
        const auto byte = static_cast<std::size_t>(i / 8);
        const int bit = 7 - i % 8;
        if (((address[byte] >> bit) & 1) != ((prefix[byte] >> bit) & 1))
            return false;
    }
    return true;
}

// -- State ------------------------------------------------------------------------

struct TVxi11Gateway::Connection {
    net::Socket socket;
    std::string peer;
    std::vector<std::uint8_t> peerAddress; // 4 or 16 bytes
    // Decides which RPC program Serve accepts on this connection.
    Channel channel = Channel::kCore;
    // Splits the byte stream into records. Records longer than the limit given at construction
    // fail Feed, which closes the connection.
    RecordReader reader;
    // Records wait here while a call is pending or the reply backlog is full, and are served in
    // arrival order.
    std::deque<std::vector<std::uint8_t>> waiting; // calls received behind a pending one
    std::vector<std::uint8_t> out;
    std::size_t outSent = 0;
    Clock::time_point writeStalledSince{};
    bool closed = false;
    bool peerDone = false;

    // A call whose reply is deferred. It keeps its own copy of the arguments because the received
    // record is gone by the time it is retried.
    struct Pending {
        std::uint32_t xid = 0;
        std::uint32_t proc = 0;
        std::vector<std::uint8_t> args;
        // The call's first arrival time. Lock and I/O timeouts are measured from here across every
        // retry.
        Clock::time_point started;
        Clock::time_point retryAt;
        // Set by a device_abort naming this link or by the client going away. The next retry then
        // finishes the call at once.
        bool aborted = false;
    };
    std::optional<Pending> pending;

    net::Socket intr; // the client's interrupt channel, once established

    explicit Connection(std::size_t maxRecord) : reader(maxRecord) {}
    // True once 256 KiB or more of reply bytes are unsent. Reading and serving then stop until the
    // client catches up.
    bool Backlogged() const { return out.size() - outSent >= kMaxReplyBacklog; }
};

struct TVxi11Gateway::Link {
    std::uint32_t lid = 0;
    // A plain pointer. Dispatch destroys a closed connection's links before erasing the
    // connection, so it never outlives what it points to.
    Connection *owner = nullptr;
    int address = -1; // -1: the interface
    // The device's lock key from ParseDevice. Links to the same device share it.
    std::string key;
    // Write data arrives in pieces until one carries END. It is capped at kMaxHeldWrite.
    std::string held;        // a write waiting for its END
    // A message already read from the instrument but not yet handed out. Later reads take from it
    // before polling the bus again.
    std::string unread;      // the rest of the last message read
    bool unreadEnds = false; // `unread` runs to the end of that message
    bool srqEnabled = false;
    std::vector<std::uint8_t> srqHandle;
    // Cleared when a service request is sent and set again by device_readstb or device_enable_srq,
    // so one request is announced only once.
    bool srqArmed = true; // one interrupt until the client reads the status byte
};

TVxi11Gateway::TVxi11Gateway(GatewayConfig config) : config_(std::move(config)) {}

// Stop only acts once, so both this and main calling it is harmless.
TVxi11Gateway::~TVxi11Gateway() {
    Stop();
}

// -- Start and stop -------------------------------------------------------------------

namespace {
constexpr std::uint32_t kPmapSet = 1;
constexpr std::uint32_t kPmapUnset = 2;
constexpr std::uint32_t kPmapGetPort = 3;

// One call to the portmapper on this machine, waited for at most a second:
// the first word of its results.
std::optional<std::uint32_t> AskLocalPortmapper(std::uint32_t proc,
                                                std::span<const std::uint8_t> args,
                                                std::uint16_t port, std::string &error) {
    const auto to = net::Ipv4Endpoint(0x7F000001, port);
    net::Socket s = net::Connect(to, 1000, error);
    if (!s.Valid())
        return std::nullopt;
    std::vector<std::uint8_t> call;
    // Transaction id 1, portmapper version 2. The reply is accepted only if it carries the same id
    // 1.
    EncodeCall(call, 1, kPortmapProgram, 2, proc, args);
    std::vector<std::uint8_t> record;
    AppendRecord(record, call);
    const auto deadline = Clock::now() + milliseconds(1000);
    std::size_t sent = 0;
    // A would-block waits up to 50 ms for writability and retries. Any other failure stops
    // sending, and the missing reply is reported below.
    while (sent < record.size() && Clock::now() < deadline) {
        const long n = net::Send(s, record.data() + sent, record.size() - sent);
        if (n > 0)
            sent += static_cast<std::size_t>(n);
        else if (n != net::kWouldBlock)
            break;
        else {
            net::PollEntry e{s.Handle(), false, true};
            net::Poll(std::span(&e, 1), 50);
        }
    }
    RecordReader reader(4096);
    std::vector<std::vector<std::uint8_t>> records;
    // Reads until one whole record arrives or the deadline passes. The reader refuses records over
    // 4096 bytes.
    while (records.empty() && Clock::now() < deadline) {
        net::PollEntry e{s.Handle(), true, false};
        net::Poll(std::span(&e, 1), 50);
        std::uint8_t buffer[512];
        const long n = net::Receive(s, buffer, sizeof buffer);
        if (n == net::kClosed || n == net::kFailed)
            break;
        if (n > 0 && !reader.Feed(std::span(buffer, static_cast<std::size_t>(n)), records, error))
            return std::nullopt;
    }
    std::span<const std::uint8_t> body;
    if (records.empty() || !ParseSuccessReply(records.front(), 1, body)) {
        error = "no answer from the portmapper";
        return std::nullopt;
    }
    XdrReader r(body);
    const std::uint32_t result = r.U32();
    if (!r.Ok()) {
        error = "the portmapper's answer is cut short";
        return std::nullopt;
    }
    return result;
}

// SET and UNSET: true when the portmapper did it.
bool CallLocalPortmapper(std::uint32_t proc, std::span<const std::uint8_t> args, std::uint16_t port,
                         std::string &error) {
    // The portmapper's answer 1 means done. Any other answer sets `error`, and an unanswered call
    // keeps the error from AskLocalPortmapper.
    const auto answer = AskLocalPortmapper(proc, args, port, error);
    if (answer && *answer != 1)
        error = "the portmapper refused";
    return answer == 1u;
}

// The four-word mapping argument: program, version, protocol and port.
std::vector<std::uint8_t> Mapping(std::uint32_t prog, std::uint16_t port) {
    std::vector<std::uint8_t> args;
    XdrWriter w(args);
    w.U32(prog);
    w.U32(kVxiVersion);
    w.U32(kProtocolTcp);
    w.U32(port);
    return args;
}

// Maps the core channel with the portmapper on this machine. The portmapper
// refuses a program already mapped, and a host that ended without taking its
// mapping back (killed, or the machine reset) leaves one behind: it is taken
// away when nothing answers at its port any more. A living host's stays.
bool Register(std::uint16_t portmapperPort, std::uint16_t corePort,
              const std::function<bool(std::uint16_t)> &answers, std::string &error) {
    // A first SET that works settles it. Otherwise a GETPORT finds the existing mapping. A port of
    // 0 or above 65535 gives up with SET's error. A server still answering there keeps the old
    // mapping. Otherwise the stale mapping is unset and SET is tried once more.
    if (CallLocalPortmapper(kPmapSet, Mapping(kCoreProgram, corePort), portmapperPort, error))
        return true;
    std::string why;
    const auto old =
        AskLocalPortmapper(kPmapGetPort, Mapping(kCoreProgram, 0), portmapperPort, why);
    if (!old || *old == 0 || *old > 65535)
        return false;
    const auto oldPort = static_cast<std::uint16_t>(*old);
    if (answers(oldPort)) {
        error += " (it maps the core channel to port " + std::to_string(oldPort) +
                 ", where a server answers)";
        return false;
    }
    // The UNSET's result is not checked. The second SET decides the outcome.
    CallLocalPortmapper(kPmapUnset, Mapping(kCoreProgram, oldPort), portmapperPort, why);
    // Clears the earlier refusal so `error` reflects only the final SET.
    error.clear();
    return CallLocalPortmapper(kPmapSet, Mapping(kCoreProgram, corePort), portmapperPort, error);
}
} // namespace

bool TVxi11Gateway::Start(std::string &error) {
    auto at = config_.listen;
    // Strips the port and any IPv6 brackets from the listen text and resolves again with the new
    // port. Example: "[::1]:0" gives "::1". If resolving fails, the unchanged endpoint is used.
    auto withPort = [&](std::uint16_t port) {
        std::string host = at.text.substr(0, at.text.rfind(':'));
        if (!host.empty() && host.front() == '[')
            host = host.substr(1, host.size() - 2);
        std::string why;
        const auto endpoints = net::Resolve(host, port, true, why);
        return endpoints.empty() ? at : endpoints.front();
    };
    core_ = net::Listen(withPort(config_.corePort), error);
    if (!core_.Valid()) {
        error = "the VXI-11 core channel cannot listen on " + withPort(config_.corePort).text +
                ": " + error;
        return false;
    }
    // Port 0 lets the system choose. Clients learn the abort port from each create_link reply and
    // from the portmapper served here.
    abort_ = net::Listen(withPort(0), error);
    if (!abort_.Valid()) {
        error = "the VXI-11 abort channel cannot listen: " + error;
        return false;
    }
    // Without the portmapper option, the two channels alone are enough.
    if (!config_.portmapper)
        return true;
    bool inUse = false;
    std::string why;
    portmapper_ = net::Listen(withPort(config_.portmapperPort), why, &inUse);
    if (portmapper_.Valid())
        return true;
    // When the port is already taken, the gateway registers with the portmapper running there
    // instead of serving its own.
    if (inUse) {
        // Someone answers on that port already: a running rpcbind takes our mapping.
        std::string setWhy;
        // The old mapping counts as alive if a connection succeeds at its port, either on loopback
        // or on the gateway's own listen address.
        auto answers = [&](std::uint16_t port) {
            std::string ignored;
            return net::Connect(net::Ipv4Endpoint(0x7F000001, port), 1000, ignored).Valid() ||
                   net::Connect(withPort(port), 1000, ignored).Valid();
        };
        registered_ = Register(config_.portmapperPort, CorePort(), answers, setWhy);
        if (registered_) {
            std::fprintf(config_.log,
                         "vorlo-host: VXI-11 core channel registered with the portmapper on "
                         "port %u\n",
                         static_cast<unsigned>(config_.portmapperPort));
            return true;
        }
        why += "; registering with the portmapper running there failed: " + setWhy;
    }
    // Start still succeeds: the gateway works on its core port, which clients must then be given
    // directly.
    std::fprintf(config_.log,
                 "vorlo-host: no portmapper on port %u (%s): VXI-11 clients must be given the "
                 "core channel's port %u\n",
                 static_cast<unsigned>(config_.portmapperPort), why.c_str(),
                 static_cast<unsigned>(CorePort()));
    return true;
}

// Unregisters only a mapping that Register made, and clears the flag so a second call does
// nothing.
void TVxi11Gateway::Stop() {
    if (registered_) {
        std::string why;
        CallLocalPortmapper(kPmapUnset, Mapping(kCoreProgram, CorePort()), config_.portmapperPort,
                            why);
        registered_ = false;
    }
}

std::uint16_t TVxi11Gateway::CorePort() const {
    return net::LocalPort(core_);
}
std::uint16_t TVxi11Gateway::AbortPort() const {
    return net::LocalPort(abort_);
}
// 0 when this gateway runs no portmapper of its own, including when it registered with another
// one.
std::uint16_t TVxi11Gateway::PortmapperPort() const {
    return portmapper_.Valid() ? net::LocalPort(portmapper_) : 0;
}

// -- The loop -------------------------------------------------------------------------

void TVxi11Gateway::Collect(std::vector<net::PollEntry> &entries, int &waitMs) {
    const auto now = Clock::now();
    // The order is core, abort, the optional portmapper, then two entries per connection (socket,
    // then interrupt channel). Dispatch reads them back in exactly this order.
    entries.push_back({core_.Handle(), true, false});
    entries.push_back({abort_.Handle(), true, false});
    if (portmapper_.Valid())
        entries.push_back({portmapper_.Handle(), true, false});
    // Unlike the host server, no millisecond is added, so the wait may end just before `at`. The
    // retry check then finds it not yet due, and the next Collect waits again.
    auto lower = [&](Clock::time_point at) {
        const auto left = std::chrono::duration_cast<milliseconds>(at - now).count();
        waitMs = std::clamp(static_cast<int>(left), 0, waitMs);
    };
    bool srq = false;
    for (const auto &c : connections_) {
        net::PollEntry e{c->socket.Handle()};
        e.wantWrite = c->outSent < c->out.size();
        // Read on while a call waits, if only to see the client go away.
        e.wantRead = !c->peerDone && c->waiting.size() < kMaxQueuedCalls && !c->Backlogged();
        entries.push_back(e);
        // An interrupt-channel entry is appended even when there is no channel, so the pairs stay
        // aligned. It asks for reading only when the channel exists.
        entries.push_back(
            {c->intr.Valid() ? c->intr.Handle() : net::Socket::kInvalid, c->intr.Valid(), false});
        // A pending call wakes the loop at its retry time. Queued calls that can be served now
        // make the wait zero.
        if (c->pending)
            lower(c->pending->retryAt);
        else if (!c->waiting.empty() && !c->Backlogged())
            waitMs = 0;
    }
    // Service-request polling sets a deadline only when some armed, enabled link has an interrupt
    // channel.
    for (const auto &[lid, link] : links_)
        srq = srq || (link->srqEnabled && link->srqArmed && link->owner->intr.Valid());
    if (srq)
        lower(nextSrqPoll_);
}

void TVxi11Gateway::Dispatch(std::span<const net::PollEntry> entries) {
    // Reads the listener entries in the order Collect wrote them. The portmapper slot exists only
    // while it is listening.
    std::size_t i = 0;
    if (entries[i++].readable)
        Accept(core_, Channel::kCore);
    if (entries[i++].readable)
        Accept(abort_, Channel::kAbort);
    if (portmapper_.Valid() && entries[i++].readable)
        Accept(portmapper_, Channel::kPortmapper);
    // Connections accepted just above come after those Collect listed. The bound on `entries`
    // stops the loop before them, so they are first polled in the next round.
    const std::size_t known = connections_.size();
    const std::size_t first = i;
    for (std::size_t k = 0; k < known && first + 2 * k + 1 < entries.size(); ++k) {
        Connection &c = *connections_[k];
        const auto &e = entries[first + 2 * k];
        const auto &intr = entries[first + 2 * k + 1];
        // Whatever the client's interrupt server sends is read and discarded. Its end or a failure
        // closes only the interrupt channel.
        if (!c.closed && intr.readable && c.intr.Valid()) {
            // The client's interrupt server may answer; its answers are not needed.
            std::uint8_t drop[256];
            const long n = net::Receive(c.intr, drop, sizeof drop);
            if (n == net::kClosed || n == net::kFailed)
                c.intr.Close();
        }
        if (!c.closed && e.readable)
            ReadFrom(c);
        if (!c.closed && e.writable)
            WriteTo(c);
        // Closes a client that has taken none of its reply for stalledReaderTimeout.
        if (!c.closed && c.outSent < c.out.size() && c.writeStalledSince != Clock::time_point{} &&
            Clock::now() - c.writeStalledSince >= config_.stalledReaderTimeout)
            Close(c, "took none of its reply for " + Seconds(config_.stalledReaderTimeout));
    }
    // Every open connection gets its turn to retry a due pending call or serve queued ones,
    // including connections that were not ready this round.
    for (auto &c : connections_)
        if (!c->closed)
            RunPending(*c);
    // Runs after the calls, so a read that just took a message sees the latest status before the
    // next poll.
    PollSrq();
    // A closed connection's links go before the connection is freed, releasing their locks. The
    // scan restarts from the beginning after each removal because erasing invalidates the
    // iterator.
    for (auto &c : connections_)
        if (c->closed)
            for (auto it = links_.begin(); it != links_.end();)
                it = it->second->owner == c.get() ? (DestroyLink(it->first), links_.begin())
                                                  : std::next(it);
    std::erase_if(connections_, [](const auto &c) { return c->closed; });
}

void TVxi11Gateway::Accept(const net::Socket &listener, Channel channel) {
    for (;;) {
        std::string peer;
        std::vector<std::uint8_t> sockaddrBytes;
        net::Socket s = net::Accept(listener, peer, &sockaddrBytes);
        if (!s.Valid())
            return;
        const auto address = net::AddressBytes(sockaddrBytes);
        // Loopback peers are always allowed. Other peers must fall in an --vxi11-allow range, on
        // every channel.
        const bool allowed =
            IsLoopback(address) || std::any_of(config_.allow.begin(), config_.allow.end(),
                                               [&](const Cidr &c) { return c.Contains(address); });
        if (!allowed) {
            std::fprintf(config_.log,
                         "vorlo-host: VXI-11 %s: refused, not in the allowed ranges "
                         "(--vxi11-allow)\n",
                         peer.c_str());
            continue;
        }
        if (connections_.size() >= kMaxConnections) {
            std::fprintf(config_.log, "vorlo-host: VXI-11 %s: refused, too many connections\n",
                         peer.c_str());
            continue;
        }
        // The record limit leaves 4096 bytes beyond the largest write payload for the RPC and
        // device_write headers.
        auto c = std::make_unique<Connection>(MaxWriteData() + 4096);
        c->socket = std::move(s);
        c->peer = peer;
        c->peerAddress = address;
        c->channel = channel;
        connections_.push_back(std::move(c));
    }
}

void TVxi11Gateway::Close(Connection &c, const std::string &why) {
    // An empty `why` closes silently, as for a client that simply finished.
    if (!why.empty())
        std::fprintf(config_.log, "vorlo-host: VXI-11 %s: %s; connection closed\n", c.peer.c_str(),
                     why.c_str());
    c.socket.Close();
    c.intr.Close();
    c.closed = true;
}

void TVxi11Gateway::ReadFrom(Connection &c) {
    std::uint8_t buffer[16384];
    const long n = net::Receive(c.socket, buffer, sizeof buffer);
    if (n == net::kWouldBlock)
        return;
    if (n == net::kFailed) {
        Close(c, "connection broke (" + net::LastError() + ")");
        return;
    }
    // An end in the middle of a record closes the connection. If a call is pending it is aborted,
    // so its reply can still be sent. Otherwise the connection closes now when nothing is left to
    // send, or WriteTo closes it once the rest is sent.
    if (n == net::kClosed) {
        c.peerDone = true;
        if (c.reader.Partial())
            Close(c, "ended its side in the middle of a record");
        else if (c.pending)
            // Nobody is left to wait for it: a read without an end would
            // otherwise poll the bus and keep its link's lock for ever.
            c.pending->aborted = true;
        else if (c.out.empty())
            Close(c, "");
        return;
    }
    std::vector<std::vector<std::uint8_t>> records;
    std::string why;
    if (!c.reader.Feed(std::span(buffer, static_cast<std::size_t>(n)), records, why)) {
        Close(c, "sent " + why);
        return;
    }
    // Records are queued first, then served in order until one pends, the backlog fills, or the
    // connection closes.
    for (auto &record : records)
        c.waiting.push_back(std::move(record));
    while (!c.closed && !c.pending && !c.waiting.empty() && !c.Backlogged()) {
        auto message = std::move(c.waiting.front());
        c.waiting.pop_front();
        Serve(c, message);
    }
}

// Only the unsent tail is kept before the new record is appended with record marking, and sending
// is tried at once.
void TVxi11Gateway::SendReply(Connection &c, std::vector<std::uint8_t> &message) {
    // What was sent goes, or a client that always leaves a little unread
    // would grow the buffer for ever.
    c.out.erase(c.out.begin(), c.out.begin() + static_cast<std::ptrdiff_t>(c.outSent));
    c.outSent = 0;
    AppendRecord(c.out, message);
    WriteTo(c);
}

void TVxi11Gateway::Serve(Connection &c, std::vector<std::uint8_t> &message) {
    RpcCall call;
    std::vector<std::uint8_t> reply;
    // A record that is not a call closes the connection. An RPC version mismatch or bad
    // credentials get the standard rejection and the connection stays open.
    switch (ParseCall(message, call)) {
    case CallCheck::kNotACall:
        Close(c, "sent a record that is not an RPC call");
        return;
    case CallCheck::kRpcMismatch:
        ReplyRpcMismatch(reply, call.xid);
        SendReply(c, reply);
        return;
    case CallCheck::kBadAuth:
        ReplyAuthError(reply, call.xid, AuthStat::kBadCred);
        SendReply(c, reply);
        return;
    case CallCheck::kOk:
        break;
    }
    // Each listener serves one program. The portmapper accepts versions 2 to 4, and the VXI-11
    // channels accept only kVxiVersion.
    const std::uint32_t program = c.channel == Channel::kCore    ? kCoreProgram
                                  : c.channel == Channel::kAbort ? kAbortProgram
                                                                 : kPortmapProgram;
    const std::uint32_t low = c.channel == Channel::kPortmapper ? 2 : kVxiVersion;
    const std::uint32_t high = c.channel == Channel::kPortmapper ? 4 : kVxiVersion;
    Result result;
    if (call.prog != program) {
        result.stat = static_cast<std::uint32_t>(AcceptStat::kProgUnavail);
    } else if (call.vers < low || call.vers > high) {
        // A version out of range is answered with the supported range.
        ReplyAccepted(reply, call.xid, AcceptStat::kProgMismatch, low, high);
        SendReply(c, reply);
        return;
    } else if (call.proc == 0) {
        if (!ParseVoid(call.args))
            result.stat = static_cast<std::uint32_t>(AcceptStat::kGarbageArgs);
    } else if (c.channel == Channel::kPortmapper) {
        result = Portmapper(c, call.vers, call.proc, call.args);
    } else if (c.channel == Channel::kAbort) {
        // The abort channel serves only device_abort. Its argument is a link id from any
        // connection, and Abort looks the link up without checking the owner.
        if (call.proc != kDeviceAbort)
            result.stat = static_cast<std::uint32_t>(AcceptStat::kProcUnavail);
        else if (const auto lid = ParseLink(call.args))
            result.body = Abort(*lid);
        else
            result.stat = static_cast<std::uint32_t>(AcceptStat::kGarbageArgs);
    } else {
        Clock::time_point retryAt;
        const auto now = Clock::now();
        // The first attempt carries the arrival time. If it must wait, the arguments are copied
        // and no reply is sent until RunPending finishes the call.
        result = Core(c, call.proc, call.args, now, false, retryAt);
        if (result.pending) {
            c.pending = Connection::Pending{
                call.xid, call.proc, std::vector<std::uint8_t>(call.args.begin(), call.args.end()),
                now, retryAt};
            return;
        }
    }
    // A nonzero stat is an RPC-level rejection such as garbage arguments. Otherwise the body is a
    // successful reply.
    if (result.stat != 0)
        ReplyAccepted(reply, call.xid, static_cast<AcceptStat>(result.stat));
    else
        ReplySuccess(reply, call.xid, result.body);
    SendReply(c, reply);
}

// A pending call runs when its retry time has come, or at once if it was aborted. Once it
// finishes, queued calls are served until one pends, the backlog fills, or the queue is empty.
void TVxi11Gateway::RunPending(Connection &c) {
    while (!c.closed) {
        if (c.pending) {
            auto &p = *c.pending;
            if (!p.aborted && Clock::now() < p.retryAt)
                break;
            Clock::time_point retryAt;
            Result result = Core(c, p.proc, p.args, p.started, p.aborted, retryAt);
            if (result.pending) {
                p.retryAt = retryAt;
                break;
            }
            std::vector<std::uint8_t> reply;
            ReplySuccess(reply, p.xid, result.body);
            c.pending.reset();
            SendReply(c, reply);
            continue;
        }
        if (c.waiting.empty() || c.Backlogged())
            break;
        auto message = std::move(c.waiting.front());
        c.waiting.pop_front();
        Serve(c, message);
    }
    // A client that ended its side is closed once nothing is pending or left to send.
    if (!c.closed && !c.pending && c.peerDone && c.out.empty())
        Close(c, "");
}

void TVxi11Gateway::WriteTo(Connection &c) {
    while (c.outSent < c.out.size()) {
        const long n = net::Send(c.socket, c.out.data() + c.outSent, c.out.size() - c.outSent);
        if (n == net::kWouldBlock) {
            if (c.writeStalledSince == Clock::time_point{})
                c.writeStalledSince = Clock::now();
            return;
        }
        if (n <= 0) {
            Close(c, "connection broke (" + net::LastError() + ")");
            return;
        }
        c.outSent += static_cast<std::size_t>(n);
        c.writeStalledSince = {};
    }
    c.out.clear();
    c.outSent = 0;
    // Closes as soon as the last reply to a departed client has gone out.
    if (c.peerDone && !c.pending)
        Close(c, "");
}

// -- The board ------------------------------------------------------------------------

std::uint8_t TVxi11Gateway::SerialPoll(std::uint8_t address, std::int16_t &flag) {
    flag = 0;
    // A nonzero `flag` from the board marks a failed poll, and the status is then ignored.
    const std::uint8_t status = config_.board->qogspef(address, &flag);
    if (flag == 0 && (status & kStatusRqs) != 0) {
        // The poll took the request away from the instrument: keep it for the
        // links that will ask for the status byte, and tell those that asked
        // to be told.
        latchedStatus_[address] = status;
        NotifySrq(address);
    }
    return status;
}

void TVxi11Gateway::NotifySrq(std::uint8_t address) {
    // Only links to this address that are enabled, armed and have an interrupt channel are told.
    // Each then stays disarmed until it reads the status byte.
    for (auto &[lid, link] : links_) {
        if (link->address != address || !link->srqEnabled || !link->srqArmed ||
            !link->owner->intr.Valid())
            continue;
        std::vector<std::uint8_t> args;
        XdrWriter(args).Opaque(link->srqHandle);
        std::vector<std::uint8_t> call;
        // The interrupt call carries the handle the client gave in device_enable_srq. Each call
        // takes a new transaction id.
        EncodeCall(call, nextXid_++, kInterruptProgram, kVxiVersion, kDeviceIntrSrq, args);
        std::vector<std::uint8_t> record;
        AppendRecord(record, call);
        // Small and one-way. A client that cannot take it whole now has an
        // interrupt stream cut inside a record: it is closed rather than left
        // to be misread.
        if (net::Send(link->owner->intr, record.data(), record.size()) !=
            static_cast<long>(record.size())) {
            std::fprintf(config_.log,
                         "vorlo-host: VXI-11 %s: service request not delivered; interrupt "
                         "channel closed\n",
                         link->owner->peer.c_str());
            link->owner->intr.Close();
        }
        // Disarmed even if sending failed, so a failing channel is not retried on every poll.
        link->srqArmed = false;
    }
}

void TVxi11Gateway::PollSrq() {
    // Polls at most once per srqPollInterval. The interval restarts only when something was
    // polled.
    const auto now = Clock::now();
    if (now < nextSrqPoll_)
        return;
    std::vector<std::uint8_t> addresses;
    for (auto &[lid, link] : links_)
        if (link->address >= 0 && link->srqEnabled && link->srqArmed && link->owner->intr.Valid() &&
            !link->owner->closed)
            addresses.push_back(static_cast<std::uint8_t>(link->address));
    if (addresses.empty())
        return;
    nextSrqPoll_ = now + config_.srqPollInterval;
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    // Each address is polled once even if several links watch it. An address with a latched byte
    // is announced again without polling, because the instrument's RQS was already cleared.
    for (const std::uint8_t address : addresses) {
        if (latchedStatus_.count(address) != 0) {
            NotifySrq(address);
            continue;
        }
        std::int16_t flag = 0;
        SerialPoll(address, flag);
    }
}

// -- Links ------------------------------------------------------------------------------

TVxi11Gateway::Link *TVxi11Gateway::FindLink(std::uint32_t lid, const Connection *owner) {
    // A null `owner` accepts a link of any connection, which is what the abort channel needs.
    const auto it = links_.find(lid);
    if (it == links_.end() || (owner != nullptr && it->second->owner != owner))
        return nullptr;
    return it->second.get();
}

// True when the device's lock is held by a different link. An unlocked device or a device locked
// by this link gives false.
bool TVxi11Gateway::LockedByOther(const Link &link) const {
    const auto it = locks_.find(link.key);
    return it != locks_.end() && it->second != link.lid;
}

// Also releases the device lock if this link held it. An unknown lid is ignored.
void TVxi11Gateway::DestroyLink(std::uint32_t lid) {
    const auto it = links_.find(lid);
    if (it == links_.end())
        return;
    const auto lock = locks_.find(it->second->key);
    if (lock != locks_.end() && lock->second == lid)
        locks_.erase(lock);
    links_.erase(it);
}

std::vector<std::uint8_t> TVxi11Gateway::Abort(std::uint32_t lid) {
    Link *link = FindLink(lid, nullptr);
    if (link == nullptr)
        return ErrorOnly(kInvalidLink);
    Connection &owner = *link->owner;
    // The link id is the first word of every link call's arguments. Only a pending call on this
    // same link is marked aborted. The reply is no error even when nothing was pending.
    if (owner.pending && owner.pending->args.size() >= 4) {
        XdrReader r(owner.pending->args);
        if (r.U32() == lid)
            owner.pending->aborted = true;
    }
    return ErrorOnly(kNoError);
}

TVxi11Gateway::Body TVxi11Gateway::CreateLink(Connection &c, std::span<const std::uint8_t> args,
                                              Clock::time_point started,
                                              Clock::time_point &retryAt) {
    Result result;
    // Arguments that do not parse are rejected at the RPC level.
    const auto p = ParseCreateLink(args);
    if (!p) {
        result.stat = static_cast<std::uint32_t>(AcceptStat::kGarbageArgs);
        return result;
    }
    // The create_link reply: error, link id, abort port, and the largest write the client may
    // send.
    auto respond = [&](std::uint32_t error, std::uint32_t lid) {
        XdrWriter w(result.body);
        w.U32(error);
        w.U32(lid);
        w.U32(AbortPort());
        w.U32(config_.maxRecvSize);
        return result;
    };
    const DeviceName device = ParseDevice(p->device, config_.inst0Address);
    if (device.error != kNoError)
        return respond(device.error, 0);
    // The limit counts links of all connections together.
    if (links_.size() >= kMaxLinks)
        return respond(kOutOfResources, 0);
    // A lock is requested only when create_link asks for one, so creating an unlocked link to a
    // locked device succeeds. The lock wait is measured from `started`. Example: a lockTimeout of
    // 100 ms retries every 5 ms until 100 ms have passed, then answers locked by another. A
    // timeout of 0 answers that at once.
    if (p->lockDevice && locks_.count(device.key) != 0) {
        if (Clock::now() - started < milliseconds(p->lockTimeout)) {
            result.pending = true;
            retryAt = Clock::now() + kLockRetry;
            return result;
        }
        return respond(kLockedByAnother, 0);
    }
    auto link = std::make_unique<Link>();
    // Link ids come from a running counter.
    link->lid = nextLid_++;
    link->owner = &c;
    link->address = device.address;
    link->key = device.key;
    if (p->lockDevice)
        locks_[device.key] = link->lid;
    const std::uint32_t lid = link->lid;
    links_[lid] = std::move(link);
    return respond(kNoError, lid);
}

TVxi11Gateway::Body TVxi11Gateway::Write(Link &link, const WriteParms &p) {
    Result result;
    auto respond = [&](std::uint32_t error, std::uint32_t size) {
        XdrWriter w(result.body);
        w.U32(error);
        w.U32(size);
        return result;
    };
    const std::string data(p.data.begin(), p.data.end());
    // A NUL, or growth past kMaxHeldWrite, discards everything held on the link and fails this
    // write. The held text is never truncated.
    if (data.find('\0') != std::string::npos || link.held.size() + data.size() > kMaxHeldWrite) {
        link.held.clear();
        return respond(kParameterError, 0); // the driver's texts end at a NUL
    }
    link.held += data;
    // Without END the data is only held. The client is told it was all accepted.
    if ((p.flags & kEnd) == 0)
        return respond(kNoError, static_cast<std::uint32_t>(data.size()));
    // Example: "VOLT " sent without END, then "5\n" with END, is held as "VOLT 5\n" and goes to
    // the board as "VOLT 5".
    const std::string text = WithoutLineEnd(std::move(link.held));
    link.held.clear();
    std::int16_t flag = 0;
    config_.board->qogoutf(static_cast<std::uint8_t>(link.address), text.c_str(), &flag, 1);
    if (flag != 0)
        return respond(kIoError, 0);
    // The count reported covers this call's data only, not the held text sent with it.
    return respond(kNoError, static_cast<std::uint32_t>(data.size()));
}

TVxi11Gateway::Body TVxi11Gateway::Read(Link &link, const ReadParms &p, Clock::time_point started,
                                        Clock::time_point &retryAt) {
    Result result;
    auto respond = [&](std::uint32_t error, std::uint32_t reason, const std::string &data) {
        XdrWriter w(result.body);
        w.U32(error);
        w.U32(reason);
        w.Opaque(data.data(), data.size());
        return result;
    };
    const auto address = static_cast<std::uint8_t>(link.address);
    // The bus is touched only when no earlier message remains to hand out.
    if (link.unread.empty() && !link.unreadEnds) {
        // Wait for the instrument to have a message (MAV) before reading it, so
        // that the read takes no longer than the client's io_timeout even
        // where the board's own read time-out is longer.
        std::int16_t flag = 0;
        const std::uint8_t status = SerialPoll(address, flag);
        if (flag != 0)
            return respond(kIoError, 0, {});
        if ((status & kStatusMav) == 0) {
            const auto waited = Clock::now() - started;
            if (waited >= milliseconds(p.ioTimeout))
                return respond(kIoTimeout, 0, {});
            // Polls again after a quarter of the time waited so far, kept between 1 and 20 ms and
            // never past the io_timeout. Example: after 40 ms it waits 10 ms; after 200 ms the
            // quarter is 50, clamped to 20.
            const auto gap = std::clamp(std::chrono::duration_cast<milliseconds>(waited / 4),
                                        milliseconds(1), kMaxPollGap);
            result.pending = true;
            retryAt = std::min(Clock::now() + gap, started + milliseconds(p.ioTimeout));
            return result;
        }
        // The whole message is fetched in one call and kept in `unread`. A null text becomes an
        // empty message.
        const char *text = config_.board->qoginpf(address, &flag, 0, 0);
        if (flag != 0)
            return respond(kIoError, 0, {});
        link.unread = text != nullptr ? text : "";
        link.unreadEnds = true;
    }
    // Hands out at most requestSize bytes. With a term char set, it stops right after the first
    // occurrence inside that span. Example: unread "1.23\n4", requestSize 100 and term char '\n'
    // give n 5 with CHR, and "4" stays unread.
    std::size_t n = std::min<std::size_t>(p.requestSize, link.unread.size());
    std::uint32_t reason = 0;
    if ((p.flags & kTermCharSet) != 0) {
        const auto at = link.unread.find(static_cast<char>(p.termChar));
        if (at != std::string::npos && at < n) {
            n = at + 1;
            reason |= kReasonChr;
        }
    }
    const std::string data = link.unread.substr(0, n);
    link.unread.erase(0, n);
    // END is reported only with the message's last byte, and it ends the message, so the next read
    // polls the bus again.
    if (link.unread.empty() && link.unreadEnds) {
        reason |= kReasonEnd;
        link.unreadEnds = false;
    }
    // REQCNT is reported only when the request size, not an END or term char, limited the read.
    if (n == p.requestSize && (reason & (kReasonEnd | kReasonChr)) == 0)
        reason |= kReasonReqCnt;
    return respond(kNoError, reason, data);
}

std::vector<std::uint8_t> TVxi11Gateway::CreateIntrChan(Connection &c, const RemoteFuncParms &p) {
    // A connection has at most one interrupt channel until device_destroy_intr_chan closes it.
    if (c.intr.Valid())
        return ErrorOnly(kChannelAlreadyEstablished);
    // Only the VXI-11 interrupt program over TCP at the current version, with a real port, is
    // accepted.
    if (p.progFamily != 0 || p.progNum != kInterruptProgram || p.progVers != kVxiVersion ||
        p.hostPort == 0 || p.hostPort > 65535)
        return ErrorOnly(kParameterError);
    // The channel goes back to the client that asked for it, never elsewhere:
    // otherwise any client could make the gateway connect to any address.
    std::vector<std::uint8_t> asked{
        static_cast<std::uint8_t>(p.hostAddr >> 24), static_cast<std::uint8_t>(p.hostAddr >> 16),
        static_cast<std::uint8_t>(p.hostAddr >> 8), static_cast<std::uint8_t>(p.hostAddr)};
    // The requested IPv4 address must be the client's own. A loopback request from a loopback
    // peer, including ::1, also passes.
    if (asked != c.peerAddress && !(IsLoopback(asked) && IsLoopback(c.peerAddress)))
        return ErrorOnly(kParameterError);
    std::string why;
    // Connects with a 2000 ms timeout, and only then is the reply produced.
    c.intr = net::Connect(net::Ipv4Endpoint(p.hostAddr, static_cast<std::uint16_t>(p.hostPort)),
                          2000, why);
    if (!c.intr.Valid()) {
        std::fprintf(config_.log, "vorlo-host: VXI-11 %s: interrupt channel not established: %s\n",
                     c.peer.c_str(), why.c_str());
        return ErrorOnly(kChannelNotEstablished);
    }
    return ErrorOnly(kNoError);
}

TVxi11Gateway::Body TVxi11Gateway::Core(Connection &c, std::uint32_t proc,
                                        std::span<const std::uint8_t> args,
                                        Clock::time_point started, bool aborted,
                                        Clock::time_point &retryAt) {
    Result result;
    auto garbage = [&] {
        result.stat = static_cast<std::uint32_t>(AcceptStat::kGarbageArgs);
        return result;
    };
    auto error = [&](std::uint32_t code) {
        result.body = ErrorOnly(code);
        return result;
    };
    // Link creation and the interrupt-channel procedures name no link and are handled before the
    // link lookup.
    if (proc == kCreateLink)
        return CreateLink(c, args, started, retryAt);
    if (proc == kCreateIntrChan) {
        const auto p = ParseRemoteFunc(args);
        if (!p)
            return garbage();
        result.body = CreateIntrChan(c, *p);
        return result;
    }
    if (proc == kDestroyIntrChan) {
        if (!ParseVoid(args))
            return garbage();
        if (!c.intr.Valid())
            return error(kChannelNotEstablished);
        c.intr.Close();
        return error(kNoError);
    }

    // Every other procedure names a link first, and the rest of its record
    // must check out before anything is done.
    std::uint32_t lid = 0;
    std::uint32_t flags = 0;
    std::uint32_t lockTimeout = 0;
    bool checksLock = true;
    std::optional<WriteParms> write;
    std::optional<ReadParms> read;
    std::optional<EnableSrqParms> srq;
    std::optional<DocmdParms> docmd;
    switch (proc) {
    case kDeviceWrite:
        write = ParseWrite(args, MaxWriteData());
        if (!write)
            return garbage();
        lid = write->lid, flags = write->flags, lockTimeout = write->lockTimeout;
        break;
    case kDeviceRead:
        read = ParseRead(args);
        if (!read)
            return garbage();
        lid = read->lid, flags = read->flags, lockTimeout = read->lockTimeout;
        break;
    case kDeviceReadStb:
    case kDeviceTrigger:
    case kDeviceClear:
    case kDeviceRemote:
    case kDeviceLocal: {
        const auto p = ParseGeneric(args);
        if (!p)
            return garbage();
        lid = p->lid, flags = p->flags, lockTimeout = p->lockTimeout;
        break;
    }
    case kDeviceLock: {
        const auto p = ParseLock(args);
        if (!p)
            return garbage();
        lid = p->lid, flags = p->flags, lockTimeout = p->lockTimeout;
        checksLock = false;
        break;
    }
    case kDeviceUnlock:
    case kDestroyLink: {
        const auto p = ParseLink(args);
        if (!p)
            return garbage();
        lid = *p;
        checksLock = false;
        break;
    }
    case kDeviceEnableSrq:
        srq = ParseEnableSrq(args);
        if (!srq)
            return garbage();
        lid = srq->lid;
        checksLock = false;
        break;
    case kDeviceDocmd:
        docmd = ParseDocmd(args, 1024);
        if (!docmd)
            return garbage();
        lid = docmd->lid, flags = docmd->flags, lockTimeout = docmd->lockTimeout;
        break;
    default:
        result.stat = static_cast<std::uint32_t>(AcceptStat::kProcUnavail);
        return result;
    }

    // The reply's shape beyond the error code, for the procedures that have one.
    auto failed = [&](std::uint32_t code) {
        XdrWriter w(result.body);
        w.U32(code);
        if (proc == kDeviceWrite || proc == kDeviceReadStb)
            w.U32(0);
        else if (proc == kDeviceRead) {
            w.U32(0);
            w.U32(0);
        } else if (proc == kDeviceDocmd)
            w.U32(0);
        return result;
    };

    // A link can be used only on the connection that created it. Another connection's lid answers
    // as an invalid link.
    Link *link = FindLink(lid, &c);
    if (link == nullptr)
        return failed(kInvalidLink);
    // An aborted call ends here, before any lock wait or board call.
    if (aborted)
        return failed(kAbort);
    const bool waitForLock = (flags & kWaitLock) != 0;
    // Waits only with the WAITLOCK flag and while lockTimeout has not run out since the call's
    // first arrival. Otherwise it answers locked by another.
    auto lockWait = [&]() -> std::optional<Result> {
        if (Clock::now() - started < milliseconds(lockTimeout) && waitForLock) {
            result.pending = true;
            retryAt = Clock::now() + kLockRetry;
            return result;
        }
        return failed(kLockedByAnother);
    };
    // Lock, unlock, destroy and enable-SRQ calls skip this check, so a link can always manage its
    // own lock and close itself.
    if (checksLock && LockedByOther(*link))
        return *lockWait();

    const bool device = link->address >= 0;
    const auto address = static_cast<std::uint8_t>(link->address);
    // The calls without an error flag: the one failure they can show is a
    // missing board, so ask for it first rather than report success blindly.
    auto boardThere = [&] { return config_.board->qochkusb() != 0; };

    switch (proc) {
    case kDeviceWrite:
        return device ? Write(*link, *write) : failed(kNotSupported);
    case kDeviceRead:
        return device ? Read(*link, *read, started, retryAt) : failed(kNotSupported);
    case kDeviceReadStb: {
        if (!device)
            return failed(kNotSupported);
        std::uint8_t status = 0;
        // A latched byte is handed out once and removed. Only without one is the instrument polled
        // now. Either way the link is re-armed for the next service request.
        if (const auto latched = latchedStatus_.find(address); latched != latchedStatus_.end()) {
            status = latched->second;
            latchedStatus_.erase(latched);
        } else {
            std::int16_t flag = 0;
            status = config_.board->qogspef(address, &flag);
            if (flag != 0)
                return failed(kIoError);
        }
        link->srqArmed = true;
        XdrWriter w(result.body);
        w.U32(kNoError);
        w.U32(status);
        return result;
    }
    case kDeviceTrigger:
        if (!device)
            return failed(kNotSupported);
        if (!boardThere())
            return failed(kIoError);
        config_.board->qogtrg(address);
        return error(kNoError);
    case kDeviceClear:
        // A device link sends selective device clear, and the interface link clears the whole bus.
        // Both discard the link's held and unread text.
        if (!boardThere())
            return failed(kIoError);
        if (device)
            config_.board->qogsdc(address);
        else
            config_.board->qogdcl();
        link->held.clear();
        link->unread.clear();
        link->unreadEnds = false;
        return error(kNoError);
    case kDeviceRemote:
        if (!boardThere())
            return failed(kIoError);
        // The same qogren(1) call is made whatever the link's address, because remote enable is a
        // bus-wide line.
        config_.board->qogren(1);
        return error(kNoError);
    case kDeviceLocal:
        if (!boardThere())
            return failed(kIoError);
        if (device)
            config_.board->qoggtl(address);
        else
            config_.board->qogren(0);
        return error(kNoError);
    case kDeviceLock: {
        const auto held = locks_.find(link->key);
        if (held == locks_.end()) {
            // The lock is taken at once when the device is free. A holder other than this link
            // leads to the lock wait.
            locks_[link->key] = link->lid;
            return error(kNoError);
        }
        if (held->second == link->lid)
            return error(kLockedByAnother);
        return *lockWait();
    }
    case kDeviceUnlock: {
        const auto held = locks_.find(link->key);
        // Only the holding link can unlock.
        if (held == locks_.end() || held->second != link->lid)
            return error(kNoLockHeld);
        locks_.erase(held);
        return error(kNoError);
    }
    case kDestroyLink:
        DestroyLink(lid);
        return error(kNoError);
    case kDeviceEnableSrq: {
        link->srqEnabled = srq->enable;
        link->srqHandle = srq->handle;
        link->srqArmed = true;
        return error(kNoError);
    }
    case kDeviceDocmd: {
        if (device)
            return failed(kNotSupported);
        // Only the interface link accepts commands. The REN value is two bytes whose order follows
        // networkOrder. Example: {0, 1} in network order gives 1, so remote enable is asserted.
        if (docmd->cmd == kCmdRenControl) {
            if (docmd->dataIn.size() != 2)
                return failed(kParameterError);
            const int value = docmd->networkOrder ? (docmd->dataIn[0] << 8 | docmd->dataIn[1])
                                                  : (docmd->dataIn[1] << 8 | docmd->dataIn[0]);
            if (!boardThere())
                return failed(kIoError);
            config_.board->qogren(value != 0 ? 1 : 0);
        } else if (docmd->cmd == kCmdIfcControl) {
            if (!boardThere())
                return failed(kIoError);
            config_.board->qogifc();
        } else {
            return failed(kNotSupported);
        }
        // A successful docmd returns an empty data-out field after the error code.
        XdrWriter w(result.body);
        w.U32(kNoError);
        w.Opaque(nullptr, 0);
        return result;
    }
    default:
        break;
    }
    result.stat = static_cast<std::uint32_t>(AcceptStat::kProcUnavail);
    return result;
}

// -- Portmapper -----------------------------------------------------------------------------

TVxi11Gateway::Body TVxi11Gateway::Portmapper(Connection &c, std::uint32_t vers, std::uint32_t proc,
                                              std::span<const std::uint8_t> args) {
    // Handles portmapper calls as seen from this gateway: version 2 GETPORT and DUMP, refused SET
    // and UNSET, and GETADDR for versions 3 and 4. Only the core and abort programs are known.
    Result result;
    XdrReader r(args);
    XdrWriter w(result.body);
    auto garbage = [&] {
        result.body.clear();
        result.stat = static_cast<std::uint32_t>(AcceptStat::kGarbageArgs);
        return result;
    };
    if (vers == 2 && proc == 3) { // GETPORT
        const std::uint32_t prog = r.U32(), progVers = r.U32(), prot = r.U32();
        // The fourth word, a port, is read only to check that the arguments are complete.
        r.U32();
        if (!r.Ok() || !r.AtEnd())
            return garbage();
        std::uint32_t port = 0;
        // Other programs, protocols or versions get port 0, which means "not registered".
        if (prot == kProtocolTcp && progVers == kVxiVersion)
            port = prog == kCoreProgram ? CorePort() : prog == kAbortProgram ? AbortPort() : 0;
        w.U32(port);
        return result;
    }
    if (vers == 2 && proc == 4) { // DUMP
        if (!ParseVoid(args))
            return garbage();
        // Lists the two mappings as an XDR linked list: each entry is preceded by true, and the
        // list ends with false.
        for (const auto &[prog, port] :
             {std::pair<std::uint32_t, std::uint16_t>{kCoreProgram, CorePort()},
              {kAbortProgram, AbortPort()}}) {
            w.Bool(true);
            w.U32(prog);
            w.U32(kVxiVersion);
            w.U32(kProtocolTcp);
            w.U32(port);
        }
        w.Bool(false);
        return result;
    }
    if (vers == 2 && (proc == 1 || proc == 2)) { // SET, UNSET: not taken here
        // SET and UNSET arguments are still checked for shape before the refusal.
        r.U32(), r.U32(), r.U32(), r.U32();
        if (!r.Ok() || !r.AtEnd())
            return garbage();
        w.Bool(false);
        return result;
    }
    if (vers >= 3 && proc == 3) { // GETADDR: a universal address, "h1.h2.h3.h4.p1.p2"
        const std::uint32_t prog = r.U32(), progVers = r.U32();
        const std::string netid = r.String(64);
        r.String(256);
        r.String(256);
        if (!r.Ok() || !r.AtEnd())
            return garbage();
        std::string address;
        std::uint16_t port = 0;
        // Only the tcp and tcp6 netids are answered. An empty address means not registered.
        if ((netid == "tcp" || netid == "tcp6") && progVers == kVxiVersion)
            port = prog == kCoreProgram ? CorePort() : prog == kAbortProgram ? AbortPort() : 0;
        if (port != 0)
            address = net::LocalHost(c.socket) + "." + std::to_string(port >> 8) + "." +
                      std::to_string(port & 0xFF);
        w.String(address);
        return result;
    }
    result.stat = static_cast<std::uint32_t>(AcceptStat::kProcUnavail);
    return result;
}

} // namespace vorlo::host::vxi11
