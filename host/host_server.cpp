/*
 * Runs a single-threaded TCP server that gives one client at a time the board's function table,
 * and lets extra services such as the VXI-11 gateway share the same wait. Step builds one poll
 * set: the listener, one entry per connection, then each service's own entries. After the wait it
 * accepts, reads, writes and parses frames for each connection, then applies its deadlines. A new
 * connection must send a valid hello before its handshake deadline. It is then either served or
 * refused. A refused connection gets its refusal frame, has its send side shut down, and is
 * drained for up to a second before it is closed. Requests are handled one at a time, and a new
 * one is read only after the previous reply has been fully sent.
 */
#include "host_server.h"

#include "wire_codec.h"

#include <algorithm>

namespace vorlo::host {

namespace net = platform::net;
using Clock = std::chrono::steady_clock;

namespace {
// For this long after a call, Step keeps polling with a zero timeout instead of blocking in the
// wait.
constexpr auto kSpin = std::chrono::microseconds(50);
} // namespace

// Divides the milliseconds by 1000 and formats the result with %g, which drops trailing zeros: 500
// gives "0.5 s" and 10000 gives "10 s".
std::string Seconds(std::chrono::milliseconds ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(ms.count()) / 1000.0);
    return text;
}

// A length mismatch starts diff at 1, so a prefix of the token never matches. The loop always runs
// over the expected length, and bytes past the end of `given` count as 0. Example: given "ab" and
// expected "abc" gives diff 1 from the sizes, then compares 'a' and 'b', then 0 against 'c', and
// returns false.
bool TokensEqual(const std::string &given, const std::string &expected) {
    // Every byte of the expected token is looked at whatever the guess.
    unsigned diff = given.size() == expected.size() ? 0u : 1u;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0u;
        diff |= g ^ static_cast<unsigned char>(expected[i]);
    }
    return diff == 0;
}

// One accepted TCP client. `in` collects received bytes until a whole frame is there, and `out`
// holds the pending reply, of which `outSent` bytes are already sent.
struct THostServer::Connection {
    // Transitions: kHandshake becomes kServing on a welcome or kRefused on a refusal. kRefused
    // becomes kDraining once the refusal is fully sent. kDraining ends when the peer closes or one
    // second passes.
    enum class State {
        kHandshake, // waiting for the hello
        kServing,   // the one client served
        kRefused,   // a refusal on its way
        kDraining,  // refusal sent: what the peer still sends is read and dropped, so that
                    // closing does not reset the connection before the refusal is read
    };
    net::Socket socket;
    std::string peer;
    State state = State::kHandshake;
    std::vector<std::uint8_t> in;
    std::vector<std::uint8_t> out;
    // `out` is cleared and this reset to 0 only when the whole reply has gone, so a nonempty `out`
    // means a reply is still in flight.
    std::size_t outSent = 0;
    // In kHandshake this is the handshake timeout. In kRefused it is the earliest time the refusal
    // may be sent. In kDraining it is when the socket is closed regardless.
    Clock::time_point deadline;            // handshake by, or the refusal's send time
    // The zero time point means "not stalled". WriteTo sets it on the first would-block and clears
    // it on every successful send, so it measures time without any progress.
    Clock::time_point writeStalledSince{}; // when the reply stopped moving
    bool closed = false;
    // Set when Receive reports the peer closed its side. The connection stays open until
    // everything already received is answered.
    bool peerDone = false; // the peer ended its side
};

THostServer::THostServer(HostConfig config) : config_(std::move(config)) {}
THostServer::~THostServer() = default;

// On failure `listener_` is left invalid and `error` holds the reason from net::Listen.
bool THostServer::Start(std::string &error) {
    listener_ = net::Listen(config_.listen, error);
    return listener_.Valid();
}

std::uint16_t THostServer::Port() const {
    return net::LocalPort(listener_);
}

// Handshake uses this to refuse a second client while one is being served. Closed connections that
// are not yet erased do not count.
bool THostServer::Serving() const {
    return std::any_of(connections_.begin(), connections_.end(), [](const auto &c) {
        return !c->closed && c->state == Connection::State::kServing;
    });
}

// Step is capped at a 200 ms wait, so `stop` is checked at least that often and again after every
// wake.
void THostServer::Run(const std::function<bool()> &stop) {
    while (!stop())
        Step(200);
}

// Entry 0 is the listener. Entries 1 to own-1 match connections_ in order, and each service's
// slice follows, starting at the index recorded in `starts`.
void THostServer::Step(int maxWaitMs) {
    const auto now = Clock::now();
    std::vector<net::PollEntry> entries;
    entries.push_back({listener_.Handle(), true, false});
    int waitMs = maxWaitMs;
    for (const auto &c : connections_) {
        net::PollEntry e{c->socket.Handle()};
        // A refused connection still inside its delay does not ask for writability; otherwise a
        // writable socket would wake the loop at once and the wait would spin until the delay
        // ends.
        const bool holding = c->state == Connection::State::kRefused && now < c->deadline;
        e.wantWrite = c->outSent < c->out.size() && !holding;
        // One call at a time: the next request is read once the reply is out.
        e.wantRead = !c->peerDone && c->out.empty() && c->state != Connection::State::kRefused;
        // A draining connection always reads, both to discard what the peer still sends and to
        // notice its close.
        if (c->state == Connection::State::kDraining)
            e.wantRead = true;
        // Connections that are not being served have a deadline, so the wait is cut to just past
        // it. Example: a deadline 120.4 ms away truncates to 120, plus 1 gives 121 ms, so the wait
        // ends after the deadline rather than just before it. The clamp keeps the value between 0
        // and the current wait.
        if (c->state != Connection::State::kServing) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(c->deadline - now).count();
            waitMs = std::clamp(static_cast<int>(left) + 1, 0, waitMs);
        }
        entries.push_back(e);
    }
    // Marks where this server's own entries end. Connections accepted later in this step have no
    // entry, and because they are appended at the end, indices 1 to own-1 still match.
    const std::size_t own = entries.size();
    std::vector<std::size_t> starts;
    for (THostService *service : services_) {
        starts.push_back(entries.size());
        // Each service appends its sockets and may shorten `waitMs` to its own next deadline.
        service->Collect(entries, waitMs);
    }
    // Right after a call, the client's next one usually follows within
    // microseconds: looking for it a moment costs less than sleeping in the
    // wait and being woken up.
    int ready = 0;
    // Only right after a call: spins with zero-timeout polls for up to kSpin, then falls back to
    // the normal wait if nothing arrived.
    if (Clock::now() - lastCall_ < kSpin) {
        const auto spinEnd = Clock::now() + kSpin;
        while ((ready = net::Poll(entries, 0)) == 0 && Clock::now() < spinEnd) {
        }
    }
    // Reached when there was no recent call or the spin found nothing. Blocks for up to `waitMs`.
    if (ready == 0)
        ready = net::Poll(entries, waitMs);
    // On a poll error nothing is handled this round. Run calls Step again.
    if (ready < 0)
        return;
    for (std::size_t i = 0; i < services_.size(); ++i) {
        // A service's slice ends where the next one starts, and the last ends at the end of
        // `entries`.
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : entries.size();
        services_[i]->Dispatch(std::span(entries).subspan(starts[i], end - starts[i]));
    }
    // New connections are accepted before the existing ones are handled. Their entries start only
    // in the next Step.
    if (entries[0].readable)
        Accept();
    const auto after = Clock::now();
    for (std::size_t i = 1; i < own; ++i) {
        Connection &c = *connections_[i - 1];
        if (!c.closed && entries[i].readable)
            ReadFrom(c);
        // A refused connection whose delay has run out is written even if it was not polled for
        // writability, because it did not ask for it while holding.
        if (!c.closed && (entries[i].writable ||
                          (c.state == Connection::State::kRefused && after >= c.deadline)))
            WriteTo(c);
        // Runs after the read so that newly completed frames are handled. It is also where a peer
        // that ended its side gets closed.
        if (!c.closed)
            ProcessFrames(c);
        // The drain lasts at most the one second WriteTo set. After that the socket is closed even
        // if the peer never closed its side.
        if (!c.closed && c.state == Connection::State::kDraining && after >= c.deadline) {
            c.socket.Close();
            c.closed = true;
        }
        if (!c.closed && c.state == Connection::State::kHandshake && after >= c.deadline)
            Drop(c, "said no hello within " + Seconds(config_.handshakeTimeout));
        // Drops a client whose reply has made no progress for stalledReaderTimeout. The check
        // applies only while unsent bytes remain.
        if (!c.closed && c.outSent < c.out.size() && c.writeStalledSince != Clock::time_point{} &&
            after - c.writeStalledSince >= config_.stalledReaderTimeout)
            Drop(c, "took none of its reply for " + Seconds(config_.stalledReaderTimeout));
    }
    // Closed connections are removed only after the loop, so the index mapping between entries and
    // connections_ stays valid throughout.
    std::erase_if(connections_, [](const auto &c) { return c->closed; });
}

void THostServer::Accept() {
    // Takes every pending connection until net::Accept returns an invalid socket.
    for (;;) {
        std::string peer;
        net::Socket s = net::Accept(listener_, peer);
        if (!s.Valid())
            return;
        // The limit counts the served client too. With maxWaiting 8, the tenth simultaneous
        // connection is not kept and only gets a log line.
        if (connections_.size() >= config_.maxWaiting + 1) {
            std::fprintf(config_.log, "vorlo-host: %s: closed at once, too many connections\n",
                         peer.c_str());
            continue;
        }
        auto c = std::make_unique<Connection>();
        c->socket = std::move(s);
        c->peer = peer;
        // The handshake clock starts at accept time, so a silent peer is dropped after
        // handshakeTimeout (5 s by default).
        c->deadline = Clock::now() + config_.handshakeTimeout;
        connections_.push_back(std::move(c));
    }
}

void THostServer::Drop(Connection &c, const std::string &why) {
    std::fprintf(config_.log, "vorlo-host: %s: %s; connection closed\n", c.peer.c_str(),
                 why.c_str());
    c.socket.Close();
    c.closed = true;
}

void THostServer::ReadFrom(Connection &c) {
    std::uint8_t buffer[16384];
    // One Receive of up to 16 KiB per readiness. Anything more stays in the socket for the next
    // Step.
    const long n = net::Receive(c.socket, buffer, sizeof buffer);
    if (n == net::kWouldBlock)
        return;
    // While draining, received bytes are discarded. Only an end or a failure changes anything, and
    // either one closes the connection.
    if (c.state == Connection::State::kDraining) {
        if (n == net::kFailed || n == net::kClosed) {
            c.socket.Close();
            c.closed = true;
        }
        return;
    }
    if (n == net::kFailed) {
        Drop(c, "connection broke (" + net::LastError() + ")");
        return;
    }
    // The peer's end is only recorded here. ProcessFrames still answers the whole frames already
    // in `in` and then closes.
    if (n == net::kClosed) {
        c.peerDone = true;
        return;
    }
    c.in.insert(c.in.end(), buffer, buffer + n);
}

void THostServer::ProcessFrames(Connection &c) {
    // One request at a time: the next is taken once the reply to this one is
    // out, so a peer that sends calls and reads nothing gets no more run on
    // the board than the socket buffers hold.
    while (!c.closed && c.out.empty() && c.state != Connection::State::kRefused &&
           c.state != Connection::State::kDraining && c.in.size() >= wire::kFrameHeader) {
        // The length comes from the frame header. A zero-length or oversized frame drops the
        // connection before any payload is buffered for it.
        const std::uint32_t size = wire::PayloadLength(c.in.data());
        if (size == 0 || size > wire::kMaxPayload) {
            Drop(c, "sent a frame of " + std::to_string(size) + " bytes (at most " +
                        std::to_string(wire::kMaxPayload) + ")");
            return;
        }
        // The payload is incomplete, so the loop waits for more bytes.
        if (c.in.size() < wire::kFrameHeader + size)
            break;
        std::vector<std::uint8_t> payload(c.in.begin() + wire::kFrameHeader,
                                          c.in.begin() + wire::kFrameHeader + size);
        // Removes the consumed header and payload, so `in` starts at the next frame.
        c.in.erase(c.in.begin(), c.in.begin() + wire::kFrameHeader + size);
        // Handle may switch the state, append a reply, or drop the connection, and each of these
        // ends the loop on the next check.
        Handle(c, payload);
        // Recording the call time lets the next Step spin briefly for the client's follow-up
        // request.
        lastCall_ = Clock::now();
        // Tries to send the reply at once. If it all goes, `out` is empty again and the loop can
        // take the next buffered frame.
        if (!c.closed)
            WriteTo(c);
    }
    // The connection is closed on the peer's end only when nothing is pending and it is neither
    // refused nor draining.
    if (c.closed || !c.peerDone || !c.out.empty() || c.state == Connection::State::kRefused ||
        c.state == Connection::State::kDraining)
        return;
    // The peer has ended its side and everything it sent whole is answered.
    if (!c.in.empty()) {
        // Leftover bytes after the peer's end can only be an incomplete frame.
        Drop(c, "ended its side in the middle of a frame");
        return;
    }
    // Only a served client's departure is logged. A connection that ended before its handshake
    // closes silently.
    if (c.state == Connection::State::kServing)
        std::fprintf(config_.log, "vorlo-host: %s: client left\n", c.peer.c_str());
    c.socket.Close();
    c.closed = true;
}

void THostServer::Handle(Connection &c, std::vector<std::uint8_t> &payload) {
    if (c.state == Connection::State::kHandshake) {
        Handshake(c, payload);
        return;
    }
    std::vector<std::uint8_t> reply;
    std::string why;
    // A payload that wire::Dispatch cannot handle ends the connection, with `why` from the codec
    // in the log.
    if (!wire::Dispatch(*config_.table, payload, reply, why)) {
        Drop(c, "sent a bad frame: " + why);
        return;
    }
    c.out.insert(c.out.end(), reply.begin(), reply.end());
}

// The checks run in order and the first failure decides the refusal. Decoding comes first, then
// protocol version, then function-list digest, then token, then whether another client is served.
// `logged` stays empty only when every check passes.
void THostServer::Handshake(Connection &c, std::vector<std::uint8_t> &payload) {
    wire::Hello hello;
    wire::Refusal refusal;
    std::string logged;
    auto refuse = [&](wire::RefusalReason reason, std::string text, std::string why) {
        refusal.reason = reason;
        refusal.text = std::move(text);
        logged = std::move(why);
    };
    if (!wire::DecodeHello(payload, hello)) {
        refuse(wire::RefusalReason::kMalformed, "this is a Vorlo board host",
               "not a Vorlo client's hello");
    } else if (hello.version != wire::kProtocolVersion) {
        refuse(wire::RefusalReason::kVersion,
               "this host speaks protocol version " + std::to_string(wire::kProtocolVersion),
               "speaks protocol version " + std::to_string(hello.version));
    } else if (hello.digest != wire::kFunctionListDigest) {
        refuse(wire::RefusalReason::kFunctionList,
               "this host serves another list of driver functions",
               "knows another list of driver functions (another release)");
    } else if (!config_.token.empty() && !TokensEqual(hello.token, config_.token)) {
        refuse(wire::RefusalReason::kToken, "wrong or missing token",
               hello.token.empty() ? "no token" : "wrong token");
    } else if (Serving()) {
        // Serving just returned true, so this search finds a served connection and dereferencing
        // `served` is valid.
        const auto served = std::find_if(connections_.begin(), connections_.end(), [](auto &o) {
            return !o->closed && o->state == Connection::State::kServing;
        });
        refuse(wire::RefusalReason::kBusy,
               "the board host serves another client (" + (*served)->peer +
                   ") and takes one at a time",
               "refused, busy serving " + (*served)->peer);
    }
    std::vector<std::uint8_t> frame;
    if (logged.empty()) {
        wire::EncodeWelcome(frame, wire::Welcome{.driver = config_.driverName});
        c.state = Connection::State::kServing;
        std::fprintf(config_.log, "vorlo-host: %s: client connected\n", c.peer.c_str());
    } else {
        wire::EncodeRefusal(frame, refusal);
        c.state = Connection::State::kRefused;
        // The deadline is used as the send time. Only token refusals are delayed, by
        // failedTokenDelay (500 ms by default), so that each wrong guess costs that much.
        c.deadline = Clock::now();
        if (refusal.reason == wire::RefusalReason::kToken)
            c.deadline += config_.failedTokenDelay;
        std::fprintf(config_.log, "vorlo-host: %s: %s; connection closed\n", c.peer.c_str(),
                     logged.c_str());
        // Anything the peer sent after its hello is discarded. Later bytes are ignored in kRefused
        // and discarded in kDraining.
        c.in.clear();
    }
    c.out.insert(c.out.end(), frame.begin(), frame.end());
}

void THostServer::WriteTo(Connection &c) {
    // A refusal is held back until its delay has passed.
    if (c.state == Connection::State::kRefused && Clock::now() < c.deadline)
        return;
    while (c.outSent < c.out.size()) {
        const long n = net::Send(c.socket, c.out.data() + c.outSent, c.out.size() - c.outSent);
        if (n == net::kWouldBlock) {
            if (c.writeStalledSince == Clock::time_point{})
                c.writeStalledSince = Clock::now();
            return;
        }
        // Zero or any failure code other than would-block counts as a broken connection.
        if (n <= 0) {
            // Refused peers that left before their answer are not worth a line.
            if (c.state == Connection::State::kRefused) {
                c.socket.Close();
                c.closed = true;
            } else {
                Drop(c, "connection broke (" + net::LastError() + ")");
            }
            return;
        }
        c.outSent += static_cast<std::size_t>(n);
        // Any progress resets the stall clock, so only a full stalledReaderTimeout without a
        // single sent byte drops the client.
        c.writeStalledSince = {};
    }
    // Emptying `out` lets Step ask to read again and lets ProcessFrames take the next frame.
    c.out.clear();
    c.outSent = 0;
    // Once the refusal is fully sent, only the send side is shut down, so the peer sees the end
    // after the refusal. Then the connection drains for at most one second.
    if (c.state == Connection::State::kRefused) {
        net::ShutdownSend(c.socket);
        c.state = Connection::State::kDraining;
        c.deadline = Clock::now() + std::chrono::seconds(1);
    }
}

} // namespace vorlo::host
