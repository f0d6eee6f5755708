// The board host and its client over real sockets on 127.0.0.1: ordinary
// calls, and what happens when the host goes, hangs, comes back, or meets a
// client that is wrong in one of the ways a network allows.
#include "driver_remote.h"
#include "host_test_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <regex>

namespace {

using namespace vorlo::host::testing;
using vorlo::driver::RemoteOptions;
using vorlo::driver::TQoRemoteDriver;
using vorlo::host::HostConfig;
namespace wire = vorlo::wire;

// SetUp makes this test's FakeBoard the one g_board names, and the tests then read its counters
// (polls, inputs) after calls through table. TearDown clears g_board again.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(net::Startup(error)) << error;
        g_board = &board;
    }
    void TearDown() override { g_board = nullptr; }

    // A client with short waits: the host is on this machine.
    std::unique_ptr<TQoRemoteDriver> Connect(const RunningHost &host, std::string &error,
                                             const std::string &token = {},
                                             int callTimeoutMs = 5000, int retryPauseMs = 0) {
        // retryPauseMs defaults to 0, so after a lost connection every call tries to reconnect.
        // The 5000 ms connect wait is generous because the host runs on this machine.
        return TQoRemoteDriver::Connect(RemoteOptions{.hostPort = host.HostPort(),
                                                      .token = token,
                                                      .connectTimeoutMs = 5000,
                                                      .callTimeoutMs = callTimeoutMs,
                                                      .retryPauseMs = retryPauseMs},
                                        error);
    }

    // A new client is welcomed and its call goes through.
    void ExpectServed(const RunningHost &host) {
        std::string error;
        auto remote = Connect(host, error);
        ASSERT_NE(remote, nullptr) << error;
        // flag starts at -5, so a call that never writes it would show up. The fake board answers
        // qogspef(22) with 0x10 and a flag of 0.
        std::int16_t flag = -5;
        EXPECT_EQ(remote->Table().qogspef(22, &flag), 0x10);
        EXPECT_EQ(flag, 0);
    }

    // Counts the lines that contain fragment anywhere.
    static int Count(const std::vector<std::string> &lines, const std::string &fragment) {
        int n = 0;
        for (const auto &line : lines)
            n += line.find(fragment) != std::string::npos ? 1 : 0;
        return n;
    }

    FakeBoard board;
    TQoGPIBlink table = FakeBoardTable();
};

TEST_F(HostTest, CallsGoThroughAndTheClientLearnsTheHostsDriver) {
    // An answer of kMaxText characters checks that the longest text survives the round trip
    // unchanged.
    board.answer = std::string(wire::kMaxText, 'A');
    RunningHost host(table);
    ASSERT_TRUE(host.Started()) << host.error;
    std::string error;
    auto remote = Connect(host, error);
    ASSERT_NE(remote, nullptr) << error;
    // The driver path must be the one the host reported in its welcome, not anything on the
    // client's side.
    EXPECT_EQ(remote->HostDriver(), "/opt/board/libqoGPIBlink.so");

    const TQoGPIBlink &drv = remote->Table();
    std::int16_t flag = -5;
    EXPECT_EQ(drv.qogspef(22, &flag), 0x10);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(drv.qochkusb(), 1);
    EXPECT_EQ(std::string(drv.qoginp(18, 0, 0)), board.answer);
    // Each call reaches the board exactly once; nothing is repeated or retried.
    EXPECT_EQ(board.polls, 1);
    EXPECT_EQ(board.inputs, 1);

    // Destroying the client closes its connection, which the host logs as "client left".
    remote.reset(); // the client leaves
    ASSERT_TRUE(host.WaitForLog("client left")) << host.Log();
    const auto lines = host.LogLines();
    // Exactly two lines are expected: the connection and the departure, with nothing in between.
    ASSERT_EQ(lines.size(), 2u) << host.Log();
    EXPECT_TRUE(
        std::regex_match(lines[0], std::regex(R"(vorlo-host: 127\.0\.0\.1:\d+: client connected)")))
        << lines[0];
    EXPECT_TRUE(
        std::regex_match(lines[1], std::regex(R"(vorlo-host: 127\.0\.0\.1:\d+: client left)")))
        << lines[1];
}

// The host process dies in the middle of a call: the call fails with the
// failure values, and the next call connects again to a host on that port.
TEST_F(HostTest, AHostKilledMidCallFailsThatCallAndTheNextReconnects) {
    // Through this pipe the child tells the parent two things: first the port as raw bytes, then a
    // single 'E' once the call has reached the board.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // The host runs in a forked process so that it can be SIGKILLed in the middle of a call.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The host, in a process of its own, tells its port, then that the
        // call has arrived, and then waits to be killed.
        ::close(pipeFds[0]);
        const int out = pipeFds[1];
        // The call below carries "HANG" and is the one meant to reach this hook. The hook reports
        // 'E' and then blocks forever, so the call never returns.
        board.hang = [out] {
            const char entered = 'E';
            (void)!::write(out, &entered, 1);
            for (;;)
                ::pause();
        };
        // The child's log goes to /dev/null so that its lines stay out of the test output.
        std::FILE *devNull = std::fopen("/dev/null", "w");
        HostConfig config;
        config.listen = Loopback(0);
        config.table = &table;
        config.log = devNull;
        vorlo::host::THostServer server(config);
        std::string error;
        // _exit skips the atexit handlers and destructors inherited from the test process.
        if (!server.Start(error))
            ::_exit(1);
        // The port goes over the pipe as two raw bytes. Both processes share one machine, so they
        // agree on byte order.
        const std::uint16_t port = server.Port();
        (void)!::write(out, &port, sizeof port);
        // The stop test always answers false, so the server runs until it is killed.
        server.Run([] { return false; });
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    // Waits up to kPatienceMs, then needs the full size in one read. A timeout or a short read
    // gives false.
    const auto readFromChild = [&](void *to, std::size_t size) {
        pollfd p{pipeFds[0], POLLIN, 0};
        return ::poll(&p, 1, kPatienceMs) > 0 &&
               ::read(pipeFds[0], to, size) == static_cast<ssize_t>(size);
    };
    std::uint16_t port = 0;
    // No ASSERT is made yet, so that the child is always killed and reaped before any check can
    // end the test.
    const bool toldPort = readFromChild(&port, sizeof port);
    std::unique_ptr<TQoRemoteDriver> remote;
    std::string error;
    if (toldPort) {
        RemoteOptions options;
        options.hostPort = "127.0.0.1:" + std::to_string(port);
        options.retryPauseMs = 0;
        remote = TQoRemoteDriver::Connect(options, error);
    }
    // The killer waits for 'E', which means the call is inside the board, and then kills the host.
    // If 'E' never comes, it kills after the patience anyway.
    std::thread killer([&] {
        char entered = 0;
        readFromChild(&entered, 1);
        ::kill(child, SIGKILL);
    });
    std::int16_t flag = 0;
    std::uint8_t status = 0xFF;
    if (remote != nullptr)
        remote->Table().qogoutf(22, "HANG", &flag, 1);
    killer.join();
    int childStatus = 0;
    ::waitpid(child, &childStatus, 0);
    ::close(pipeFds[0]);
    ASSERT_TRUE(toldPort);
    ASSERT_NE(remote, nullptr) << error;
    EXPECT_TRUE(WIFSIGNALED(childStatus));
    EXPECT_EQ(flag, wire::kRemoteFailureFlag);

    // A new host is started on the same port. The old client must reach it on its next call
    // without being made again.
    RunningHost again(table, port);
    ASSERT_TRUE(again.Started()) << again.error;
    flag = -5;
    status = remote->Table().qogspef(22, &flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(status, 0x10);
    // Exactly one connection shows that the client reconnected once and did not retry repeatedly.
    EXPECT_EQ(Count(again.LogLines(), "client connected"), 1) << again.Log();
}

// A host that stops answering (a board call that never returns): the call
// gives up after the call time-out with the failure values. The reply that
// comes late must not be taken for the next call's.
TEST_F(HostTest, AHostThatStopsAnsweringFailsTheCallAfterTheTimeOutAndIsUsedAgain) {
    Gate gate;
    // The board call blocks in gate.Hold() until gate.Open() is called.
    board.hang = [&gate] { gate.Hold(); };
    RunningHost host(table);
    ASSERT_TRUE(host.Started()) << host.error;
    std::string error;
    constexpr int kCallTimeoutMs = 300;
    auto remote = Connect(host, error, {}, kCallTimeoutMs);
    ASSERT_NE(remote, nullptr) << error;

    std::int16_t flag = 0;
    const auto start = Clock::now();
    remote->Table().qogoutf(22, "HANG", &flag, 1);
    const auto waited = Clock::now() - start;
    EXPECT_EQ(flag, wire::kRemoteFailureFlag);
    // The call must fail no sooner than the 300 ms call time-out.
    EXPECT_GE(waited, std::chrono::milliseconds(kCallTimeoutMs));

    gate.Open(); // the board returns; its reply goes to a connection the client left
    flag = -5;
    // This call is served on a new connection, as the second "client connected" shows. A polls
    // count of 1 shows it was this call that reached the board.
    EXPECT_EQ(remote->Table().qogspef(22, &flag), 0x10);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(board.polls, 1);
    EXPECT_EQ(Count(host.LogLines(), "client connected"), 2) << host.Log();
}

TEST_F(HostTest, AHostStoppedAndStartedAgainOnItsPortIsUsedAgain) {
    // A unique_ptr lets the test stop the host part way through by calling reset.
    auto first = std::make_unique<RunningHost>(table);
    ASSERT_TRUE(first->Started()) << first->error;
    const std::uint16_t port = first->Port();
    std::string error;
    auto remote = Connect(*first, error);
    ASSERT_NE(remote, nullptr) << error;
    std::int16_t flag = -5;
    EXPECT_EQ(remote->Table().qogspef(22, &flag), 0x10);

    first.reset();
    flag = 0;
    // A return of 0 with the failure flag is what the client gives when it finds the connection
    // gone at this call.
    EXPECT_EQ(remote->Table().qogspef(22, &flag), 0);
    EXPECT_EQ(flag, wire::kRemoteFailureFlag) << "the connection was lost between calls";

    RunningHost second(table, port);
    ASSERT_TRUE(second.Started()) << second.error;
    flag = -5;
    EXPECT_EQ(remote->Table().qogspef(22, &flag), 0x10);
    EXPECT_EQ(flag, 0);
    // Two polls, one before the outage and one after it; no call during the outage reached the
    // board.
    EXPECT_EQ(board.polls, 2);
}

// After a reconnection that failed, calls fail at once for the pause instead
// of each trying the network again, even once a host is back.
TEST_F(HostTest, AFailedReconnectionMakesTheNextCallsFailAtOnce) {
    auto first = std::make_unique<RunningHost>(table);
    ASSERT_TRUE(first->Started()) << first->error;
    const std::uint16_t port = first->Port();
    std::string error;
    // A retry pause of 600000 ms (ten minutes) lasts far longer than the test.
    auto remote = Connect(*first, error, {}, 5000, 600000);
    ASSERT_NE(remote, nullptr) << error;
    first.reset();

    std::int16_t flag = 0;
    remote->Table().qogspef(22, &flag); // finds the connection lost
    EXPECT_EQ(flag, wire::kRemoteFailureFlag);
    flag = 0;
    // This call tries to connect once and fails, which starts the pause.
    remote->Table().qogspef(22, &flag); // tries once, nobody listens
    EXPECT_EQ(flag, wire::kRemoteFailureFlag);

    RunningHost second(table, port);
    ASSERT_TRUE(second.Started()) << second.error;
    flag = 0;
    // The host is back, but the pause is still running, so the call fails without touching the
    // network. That is why board.polls stays at 0.
    remote->Table().qogspef(22, &flag);
    EXPECT_EQ(flag, wire::kRemoteFailureFlag) << "tried again within the pause";
    EXPECT_EQ(board.polls, 0);
}

// -- The handshake ---------------------------------------------------------------

TEST_F(HostTest, NoTokenOrAWrongOneIsRefusedLateWithALineNamingThePeer) {
    const std::string token(40, 'k');
    constexpr auto kDelay = std::chrono::milliseconds(300);
    // failedTokenDelay holds back every token refusal for 300 ms.
    RunningHost host(table, 0, [&](HostConfig &c) {
        c.token = token;
        c.failedTokenDelay = kDelay;
    });
    ASSERT_TRUE(host.Started()) << host.error;
    struct Case {
        const char *name;
        std::string token;
        const char *logged;
    };
    // The cases are: an empty token, the last character changed in case, a 39-character prefix,
    // and a token one character longer.
    for (const Case &c : {Case{"no token", "", "no token"},
                          Case{"one character off", std::string(39, 'k') + "K", "wrong token"},
                          Case{"a prefix", std::string(39, 'k'), "wrong token"},
                          Case{"one character more", token + "k", "wrong token"}}) {
        SCOPED_TRACE(c.name);
        // RawClient speaks frames directly, so the test controls exactly what hello is sent.
        RawClient client(host.Port());
        ASSERT_TRUE(client.Connected());
        const auto start = Clock::now();
        ASSERT_TRUE(client.Send(HelloFrame(c.token)));
        wire::Welcome welcome;
        wire::Refusal refusal;
        ASSERT_EQ(Answer(client.Frame(), welcome, refusal), wire::HostAnswer::kRefusal);
        // The refusal must not come before the configured delay has passed.
        EXPECT_GE(Clock::now() - start, kDelay);
        EXPECT_EQ(refusal.reason, wire::RefusalReason::kToken);
        EXPECT_TRUE(client.Ended());
        // Exactly one log line per peer: the reason and the close.
        EXPECT_EQ(host.LinesOf(client.Peer()),
                  std::vector<std::string>{"vorlo-host: " + client.Peer() + ": " + c.logged +
                                           "; connection closed"});
    }

    std::string error;
    // The client's error must name the refused token and the setting VORLO_BOARD_TOKEN_FILE.
    EXPECT_EQ(Connect(host, error, "not the token"), nullptr);
    EXPECT_NE(error.find("refused the token"), std::string::npos) << error;
    EXPECT_NE(error.find("VORLO_BOARD_TOKEN_FILE"), std::string::npos) << error;
    auto remote = Connect(host, error, token);
    ASSERT_NE(remote, nullptr) << error;
    std::int16_t flag = -5;
    EXPECT_EQ(remote->Table().qogspef(22, &flag), 0x10);
}

TEST_F(HostTest, AClientOfAnotherVersionOrFunctionListIsRefusedSayingWhich) {
    RunningHost host(table);
    ASSERT_TRUE(host.Started()) << host.error;
    struct Case {
        const char *name;
        std::vector<std::uint8_t> hello;
        wire::RefusalReason reason;
        const char *logged;
    };
    // Each case differs from the host in one field only. The refusal carries the host's own
    // version and digest so that the client can report both.
    for (const Case &c :
         {Case{"version 2", HelloFrame({}, 2), wire::RefusalReason::kVersion,
               "speaks protocol version 2"},
          Case{"another digest", HelloFrame({}, wire::kProtocolVersion, 12345),
               wire::RefusalReason::kFunctionList, "another list of driver functions"}}) {
        SCOPED_TRACE(c.name);
        RawClient client(host.Port());
        ASSERT_TRUE(client.Send(c.hello));
        wire::Welcome welcome;
        wire::Refusal refusal;
        ASSERT_EQ(Answer(client.Frame(), welcome, refusal), wire::HostAnswer::kRefusal);
        EXPECT_EQ(refusal.reason, c.reason);
        EXPECT_EQ(refusal.version, wire::kProtocolVersion);
        EXPECT_EQ(refusal.digest, wire::kFunctionListDigest);
        EXPECT_TRUE(client.Ended());
        const auto lines = host.LinesOf(client.Peer());
        ASSERT_EQ(lines.size(), 1u) << host.Log();
        EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
    }
}

// A stand-in host that answers the first hello with `answer` and closes.
class OneAnswerHost {
public:
    // Binds port 0 before the thread starts, so HostPort is valid at once. The thread waits up to
    // kPatienceMs for one connection, reads one whole frame, sends answer, and ends, closing the
    // socket.
    explicit OneAnswerHost(std::vector<std::uint8_t> answer) {
        std::string error;
        listener_ = net::Listen(Loopback(0), error);
        port_ = net::LocalPort(listener_);
        thread_ = std::thread([this, answer] {
            pollfd p{listener_.Handle(), POLLIN, 0};
            if (::poll(&p, 1, kPatienceMs) <= 0)
                return;
            std::string peer;
            net::Socket s = net::Accept(listener_, peer);
            std::vector<std::uint8_t> hello;
            std::uint8_t buffer[4096];
            // Until the header is complete, the first test keeps PayloadLength from reading
            // missing bytes. After that, the loop reads until header plus payload are all in.
            while (hello.size() < wire::kFrameHeader ||
                   hello.size() < wire::kFrameHeader + wire::PayloadLength(hello.data())) {
                pollfd in{s.Handle(), POLLIN, 0};
                const long n = ::poll(&in, 1, kPatienceMs) > 0
                                   ? net::Receive(s, buffer, sizeof buffer)
                                   : net::kFailed;
                // kWouldBlock is retried. A close, a failure or a poll time-out ends the thread
                // without answering.
                if (n == net::kWouldBlock)
                    continue;
                if (n <= 0)
                    return;
                hello.insert(hello.end(), buffer, buffer + n);
            }
            std::size_t sent = 0;
            while (sent < answer.size()) {
                pollfd out{s.Handle(), POLLOUT, 0};
                if (::poll(&out, 1, kPatienceMs) <= 0)
                    return;
                const long n = net::Send(s, answer.data() + sent, answer.size() - sent);
                // A send of 0 bytes loops back to poll for room. Partial sends move sent forward
                // until the whole answer has gone out.
                if (n == net::kFailed)
                    return;
                if (n > 0)
                    sent += static_cast<std::size_t>(n);
            }
        });
    }
    // The thread ends after answering or after a patience time-out, so join returns.
    ~OneAnswerHost() { thread_.join(); }
    std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    net::Socket listener_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

TEST_F(HostTest, AHostOfAnotherVersionIsRefusedByTheClientNamingBothVersions) {
    std::vector<std::uint8_t> welcome2;
    // Neither a welcome at version 2 nor a refusal from version 3 may be accepted. Either way, the
    // error must name the other version, the client's own version 1, and the host's address.
    wire::EncodeWelcome(welcome2, wire::Welcome{.version = 2, .driver = "x"});
    std::vector<std::uint8_t> refusal3;
    wire::EncodeRefusal(refusal3, wire::Refusal{.reason = wire::RefusalReason::kVersion,
                                                .version = 3,
                                                .text = "this host speaks protocol version 3"});
    for (const auto &[answer, other] : {std::pair{welcome2, "2"}, std::pair{refusal3, "3"}}) {
        SCOPED_TRACE(std::string("host version ") + other);
        OneAnswerHost host(answer);
        std::string error;
        RemoteOptions options;
        options.hostPort = host.HostPort();
        auto remote = TQoRemoteDriver::Connect(options, error);
        EXPECT_EQ(remote, nullptr);
        EXPECT_NE(error.find(std::string("protocol version ") + other), std::string::npos) << error;
        EXPECT_NE(error.find("this Vorlo version 1"), std::string::npos) << error;
        EXPECT_NE(error.find(host.HostPort()), std::string::npos) << error;
    }
}

// A stand-in host that welcomes every client and answers each call with the
// next of `replies` (payloads), the last one over and over; it counts the
// connections it got.
class ScriptedHost {
public:
    // Binds before the thread starts, so HostPort is valid at once.
    explicit ScriptedHost(std::vector<std::vector<std::uint8_t>> replies) {
        std::string error;
        listener_ = net::Listen(Loopback(0), error);
        port_ = net::LocalPort(listener_);
        thread_ = std::thread([this, replies] { Serve(replies); });
    }
    // Serve checks stop_ every round of at most 20 ms, so join returns shortly afterwards.
    ~ScriptedHost() {
        stop_ = true;
        thread_.join();
    }
    std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }
    int Connections() const { return connections_; }

private:
    // Serves one client at a time, and a new accept replaces the client before it along with its
    // buffered input. Each complete frame is answered: a hello with a default welcome, anything
    // else with the next framed reply. The index sticks at the last reply; with replies {A, B},
    // calls get A, B, B and so on.
    void Serve(const std::vector<std::vector<std::uint8_t>> &replies) {
        std::vector<std::uint8_t> welcome;
        wire::EncodeWelcome(welcome, wire::Welcome{});
        std::size_t next = 0;
        std::optional<net::Socket> client;
        std::vector<std::uint8_t> in;
        // The round count caps the loop at about kPatienceMs, even if stop_ is never set.
        for (int round = 0; round < kPatienceMs / 20 && !stop_; ++round) {
            pollfd p[2] = {{listener_.Handle(), POLLIN, 0},
                           {client ? client->Handle() : -1, POLLIN, 0}};
            if (::poll(p, 2, 20) <= 0)
                continue;
            // A pending connection is handled first, and the new client is read in a later round.
            if (p[0].revents != 0) {
                std::string peer;
                client = net::Accept(listener_, peer);
                in.clear();
                ++connections_;
                continue;
            }
            std::uint8_t buffer[4096];
            const long n = net::Receive(*client, buffer, sizeof buffer);
            if (n == net::kClosed || n == net::kFailed) {
                client.reset();
                continue;
            }
            if (n > 0)
                in.insert(in.end(), buffer, buffer + n);
            while (in.size() >= wire::kFrameHeader &&
                   in.size() >= wire::kFrameHeader + wire::PayloadLength(in.data())) {
                // The byte after the header holds the message type.
                const bool hello =
                    in[wire::kFrameHeader] == static_cast<std::uint8_t>(wire::MessageType::kHello);
                in.erase(in.begin(),
                         in.begin() + wire::kFrameHeader + wire::PayloadLength(in.data()));
                const auto out =
                    hello ? welcome : Framed(replies[std::min(next++, replies.size() - 1)]);
                // Only one send is made, with no retry.
                net::Send(*client, out.data(), out.size());
            }
        }
    }

    net::Socket listener_;
    std::uint16_t port_ = 0;
    std::thread thread_;
    // Both fields are atomic because the test thread reads them while Serve runs.
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
};

// A reply that does not belong to its call means the two sides no longer
// agree on what the stream holds; the client leaves that connection rather
// than read the next call's reply from it.
TEST_F(HostTest, AReplyThatDoesNotFitItsCallEndsTheConnection) {
    // The first reply is one of another function's, and the second matches the poll reply that the
    // real host gives in the busy-host test.
    const std::vector<std::uint8_t> otherFunction = {5, 13, 0x10}; // qogsbr's
    const std::vector<std::uint8_t> pollReply = {5, 12, 0x10, 1, 0, 0};
    ScriptedHost host({otherFunction, pollReply});
    RemoteOptions options;
    options.hostPort = host.HostPort();
    options.retryPauseMs = 0;
    std::string error;
    auto remote = TQoRemoteDriver::Connect(options, error);
    ASSERT_NE(remote, nullptr) << error;

    std::int16_t flag = 0;
    // The misfit reply fails the call: it returns 0 and sets the failure flag.
    EXPECT_EQ(remote->Table().qogspef(22, &flag), 0);
    EXPECT_EQ(flag, wire::kRemoteFailureFlag);
    flag = -5;
    EXPECT_EQ(remote->Table().qogspef(22, &flag), 0x10);
    EXPECT_EQ(flag, 0);
    // Two connections mean that the client dropped the one that carried the misfit.
    EXPECT_EQ(host.Connections(), 2) << "the call after the misfit used the same connection";
}

// -- What a network can bring -------------------------------------------------------

// Each kind of bad input ends its own connection with one line naming the
// peer, and the next client is served as if nothing had happened.
TEST_F(HostTest, GarbageEndsThatConnectionWithOneLineAndTheHostServesTheNext) {
    RunningHost host(table);
    ASSERT_TRUE(host.Started()) << host.error;
    // The four bytes "GET " read as a little-endian length give 0x20544547 = 542393671, which is
    // the number the log line must show.
    const std::string http = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    struct Case {
        const char *name;
        bool handshakeFirst;
        std::vector<std::uint8_t> bytes;
        const char *logged;
    };
    const std::vector<Case> cases = {
        {"an HTTP request", false, {http.begin(), http.end()}, "sent a frame of 542393671 bytes"},
        {"a frame that is no hello", false, Framed({0xDE, 0xAD, 0xBE, 0xEF}),
         "not a Vorlo client's hello"},
        {"an empty frame", false, {0, 0, 0, 0}, "sent a frame of 0 bytes"},
        {"the longest frame header, closed unread",
         true,
         {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3},
         "sent a frame of 4294967295 bytes (at most 65791)"},
        {"one byte over the frame cap", true, {0x00, 0x01, 0x01, 0x00}, "sent a frame of 65792"},
        {"a call of function 99", true, Framed({4, 99, 0}),
         "sent a bad frame: no function number 99"},
        {"a call cut short", true,
         Framed({4, static_cast<std::uint8_t>(wire::Function::qogspef), 22}),
         "sent a bad frame: malformed arguments of qogspef"},
        {"a second hello", true, HelloFrame(), "sent a bad frame: not a call"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The block closes this client before ExpectServed, so the next client finds the host
            // free.
            RawClient client(host.Port());
            ASSERT_TRUE(client.Connected());
            if (c.handshakeFirst) {
                ASSERT_TRUE(Welcomed(client));
            }
            ASSERT_TRUE(client.Send(c.bytes));
            EXPECT_TRUE(client.Ended());
            auto lines = host.LinesOf(client.Peer());
            if (c.handshakeFirst) {
                // After a handshake, the peer's first line is "client connected". It is removed so
                // that only the error line remains.
                ASSERT_EQ(Count(lines, "client connected"), 1);
                lines.erase(lines.begin());
            }
            ASSERT_EQ(lines.size(), 1u) << host.Log();
            EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
            EXPECT_NE(lines[0].find("connection closed"), std::string::npos) << lines[0];
        }
        ExpectServed(host);
    }
}

TEST_F(HostTest, AClientThatSaysNothingIsClosedAfterTheHandshakeTimeOut) {
    RunningHost host(table, 0,
                     [](HostConfig &c) { c.handshakeTimeout = std::chrono::milliseconds(200); });
    ASSERT_TRUE(host.Started()) << host.error;
    RawClient silent(host.Port());
    ASSERT_TRUE(silent.Connected());
    EXPECT_TRUE(silent.Ended());
    EXPECT_EQ(host.LinesOf(silent.Peer()),
              std::vector<std::string>{"vorlo-host: " + silent.Peer() +
                                       ": said no hello within 0.2 s; connection closed"});
}

TEST_F(HostTest, ASecondClientIsToldTheHostIsBusyAndByWhom) {
    RunningHost host(table);
    ASSERT_TRUE(host.Started()) << host.error;
    auto first = std::make_unique<RawClient>(host.Port());
    ASSERT_TRUE(Welcomed(*first));
    const std::string firstPeer = first->Peer();

    std::string error;
    // The second client is refused while the first holds the host. The error must name the first
    // peer, and the host logs the refusal once.
    EXPECT_EQ(Connect(host, error), nullptr);
    EXPECT_NE(error.find("it is busy"), std::string::npos) << error;
    EXPECT_NE(error.find("serves another client (" + firstPeer + ")"), std::string::npos) << error;
    EXPECT_EQ(Count(host.LogLines(), "refused, busy serving " + firstPeer), 1) << host.Log();

    // The first one goes on being served meanwhile, and once it leaves the
    // host is free.
    ASSERT_TRUE(first->Send(PollCall(22)));
    const auto reply = first->Frame();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, (std::vector<std::uint8_t>{5, 12, 0x10, 1, 0, 0}));
    first->Close();
    // Waiting for the log line makes sure the host has freed itself before the next Connect.
    ASSERT_TRUE(host.WaitForLog(firstPeer + ": client left"));
    auto remote = Connect(host, error);
    EXPECT_NE(remote, nullptr) << error;
}

TEST_F(HostTest, AClientThatEndsItsSideAfterItsCallStillGetsTheReply) {
    RunningHost host(table);
    ASSERT_TRUE(host.Started()) << host.error;
    RawClient client(host.Port());
    // Everything at once, then the end of the client's side.
    std::vector<std::uint8_t> bytes = HelloFrame();
    const auto call = PollCall(22);
    bytes.insert(bytes.end(), call.begin(), call.end());
    ASSERT_TRUE(client.Send(bytes));
    client.ShutdownSend();

    wire::Welcome welcome;
    wire::Refusal refusal;
    ASSERT_EQ(Answer(client.Frame(), welcome, refusal), wire::HostAnswer::kWelcome);
    const auto reply = client.Frame();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, (std::vector<std::uint8_t>{5, 12, 0x10, 1, 0, 0}));
    // Once the reply is out, the host ends the connection, since the client has nothing more to
    // send.
    EXPECT_TRUE(client.Ended());
    EXPECT_EQ(board.polls, 1);
}

TEST_F(HostTest, APeerThatStopsReadingIsDroppedAndTheNextClientServed) {
    // Long answers let a few replies fill the buffers quickly.
    board.answer = std::string(wire::kMaxText, 'R');
    RunningHost host(
        table, 0, [](HostConfig &c) { c.stalledReaderTimeout = std::chrono::milliseconds(300); });
    ASSERT_TRUE(host.Started()) << host.error;
    // The 4096 passed here is meant to be a small receive buffer for this client.
    RawClient reader(host.Port(), 4096);
    ASSERT_TRUE(Welcomed(reader));
    // Many calls, none of whose replies is read.
    ASSERT_TRUE(reader.Send(InputCalls(18, 200)));
    ASSERT_TRUE(host.WaitForLog(reader.Peer() + ": took none of its reply for")) << host.Log();
    ExpectServed(host);
}

// One call at a time: a request is taken only once the reply before it is
// out. A peer that queues requests and reads nothing can then have no more of
// them run on the board than the replies the sockets' buffers take, however
// many it sends, and the host holds no more than one reply for it.
TEST_F(HostTest, APeerThatQueuesCallsAndReadsNoneGetsNoMoreRunThanTheBuffersHold) {
    board.answer = std::string(wire::kMaxText, 'R');
    RunningHost host(
        table, 0, [](HostConfig &c) { c.stalledReaderTimeout = std::chrono::milliseconds(300); });
    ASSERT_TRUE(host.Started()) << host.error;
    constexpr int kReceiveBuffer = 4096;
    RawClient reader(host.Port(), kReceiveBuffer);
    ASSERT_TRUE(Welcomed(reader));

    // The most a host's send buffer can grow to, plus the reader's buffer
    // (which the system doubles), in replies, and the one being written.
    long sendMax = 0;
    // tcp_wmem holds three numbers (minimum, default, maximum). Reading three times keeps the last
    // one, the maximum.
    std::ifstream("/proc/sys/net/ipv4/tcp_wmem") >> sendMax >> sendMax >> sendMax;
    ASSERT_GT(sendMax, 0);
    const long replySize = static_cast<long>(wire::kFrameHeader + 5 + wire::kMaxText);
    // For example, with sendMax 4194304 and a 10000-byte reply, the bound is (4194304 + 8192) /
    // 10000 + 2 = 420 + 2 = 422 replies.
    const long bound = (sendMax + 2 * kReceiveBuffer) / replySize + 2;
    const int sent = 1800; // 16,200 bytes of requests
    // If the buffers could hold a reply to every request, the limit being tested would never come
    // into play.
    ASSERT_GT(sent, bound) << "this machine's buffers hold every reply: nothing to see";

    ASSERT_TRUE(reader.Send(InputCalls(18, sent)));
    ASSERT_TRUE(host.WaitForLog(reader.Peer() + ": took none of its reply for")) << host.Log();
    // board.inputs counts the requests actually run on the board.
    EXPECT_LE(board.inputs, bound) << "of " << sent << " requests";
}

TEST_F(HostTest, ConnectionsBeyondTheWaitingRoomAreClosedAtOnce) {
    // With maxWaiting 1, one client is served and one waits; any more connections are turned away.
    RunningHost host(table, 0, [](HostConfig &c) { c.maxWaiting = 1; });
    ASSERT_TRUE(host.Started()) << host.error;
    // Accepted in the order they came: the served place and the one waiting
    // place are taken before the third.
    RawClient one(host.Port());
    RawClient two(host.Port());
    RawClient three(host.Port());
    ASSERT_TRUE(one.Connected() && two.Connected() && three.Connected());
    // The third connection is closed at once with a single log line, without ever reaching the
    // handshake.
    EXPECT_TRUE(three.Ended());
    EXPECT_EQ(host.LinesOf(three.Peer()),
              std::vector<std::string>{"vorlo-host: " + three.Peer() +
                                       ": closed at once, too many connections"});
}

} // namespace
