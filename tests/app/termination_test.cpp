// A termination signal ends the program promptly even while a handler runs
// that never returns to the event loop.
#include "QoEditInt64_v002.h"
#include "driver_remote.h"
#include "form_fixture.h"
#include "net.h"
#include "termination.h"
#include "wire_codec.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

class TerminationTest : public FormTest {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        FormTest::SetUp();
    }

    // Runs a long poll (nothing ever watched, 30 s of polls) or a long command
    // list; the signal arrives at call number `at` of `kind`, and `afterwards`
    // runs in the driver right after it. Exits 3 when the handler stopped
    // there and the window then closed through the event loop.
    void RunAndSignal(bool commandList, int sig, const std::function<void()> &afterwards) {
        vorlo::platform::CloseOnTerminationSignals(form.get(), [this] { form->close(); });
        form->QoEditInt6437->SetfQoInt64(30);
        for (QCheckBox *box : form->findChildren<QCheckBox *>())
            box->setChecked(false);
        if (commandList) {
            QStringList lines;
            for (int i = 0; i < 1000; ++i)
                lines << QStringLiteral("*CLS");
            form->Memo1->setPlainText(lines.join(QLatin1Char('\n')));
        }
        const std::string kind = commandList ? "qogoutf" : "qogspef";
        constexpr int kAt = 10;
        int seen = 0;
        Fake().onCall = [&](const std::string &call) {
            if (call.rfind(kind, 0) == 0 && ++seen == kAt) {
                std::raise(sig);
                afterwards();
            }
        };
        form->Button14Click(form->Button14);
        const bool stoppedThere = seen == kAt;
        const bool closed = QTest::qWaitFor([this] { return !form->isVisible(); }, 5000);
        std::_Exit(stoppedThere && closed ? 3 : 4);
    }
};

} // namespace

TEST_F(TerminationTest, SignalDuringALongHandlerStopsItAndClosesTheWindow) {
    for (const bool commandList : {false, true})
        for (const int sig : {SIGTERM, SIGINT, SIGHUP})
            EXPECT_EXIT(RunAndSignal(commandList, sig, [] {}), ::testing::ExitedWithCode(3), "")
                << (commandList ? "command list" : "poll loop") << " signal " << sig;
}

TEST_F(TerminationTest, DriverCallThatNeverReturnsStillEndsTheProgram) {
    // The handler cannot look at anything while the driver holds it: the
    // program ends by itself a moment later, with the code a closed window
    // gives.
    EXPECT_EXIT(RunAndSignal(false, SIGTERM,
                             [] {
                                 for (;;)
                                     ::pause();
                             }),
                ::testing::ExitedWithCode(0), "");
}

namespace {
// A board host that shakes hands and then never answers a call.
void SilentHost(vorlo::platform::net::Socket &listener) {
    namespace net = vorlo::platform::net;
    for (int i = 0; i < 1000; ++i) {
        net::PollEntry wait{listener.Handle(), true, false};
        net::Poll(std::span(&wait, 1), 10);
        std::string peer;
        net::Socket client = net::Accept(listener, peer);
        if (!client.Valid())
            continue;
        std::vector<std::uint8_t> welcome;
        vorlo::wire::EncodeWelcome(welcome, vorlo::wire::Welcome{.driver = "silent"});
        net::Send(client, welcome.data(), welcome.size());
        for (;;)
            ::pause();
    }
}
} // namespace

TEST_F(TerminationTest, RemoteCallWithoutAReplyStillEndsTheProgram) {
    namespace net = vorlo::platform::net;
    std::string error;
    ASSERT_TRUE(net::Startup(error));
    const auto endpoints = net::Resolve("127.0.0.1", 0, true, error);
    ASSERT_FALSE(endpoints.empty()) << error;
    net::Socket listener = net::Listen(endpoints.front(), error);
    ASSERT_TRUE(listener.Valid()) << error;
    const std::string address = "127.0.0.1:" + std::to_string(net::LocalPort(listener));
    EXPECT_EXIT(
        {
            std::thread host(SilentHost, std::ref(listener));
            host.detach();
            vorlo::driver::RemoteOptions options;
            options.hostPort = address;
            options.callTimeoutMs = 10 * 60 * 1000; // nothing but the signal ends the wait
            std::string why;
            const auto remote = vorlo::driver::TQoRemoteDriver::Connect(options, why);
            if (!remote)
                std::_Exit(5);
            vorlo::platform::CloseOnTerminationSignals(form.get(), [this] { form->close(); });
            std::thread signaller([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                std::raise(SIGTERM);
            });
            signaller.detach();
            std::int16_t flag = 0;
            remote->Table().qogspef(22, &flag);
            std::_Exit(4); // the call returned: the signal did not end the program
        },
        ::testing::ExitedWithCode(0), "");
}
