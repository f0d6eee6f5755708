// vorlo-host as an operator starts it: its options, what it refuses at start,
// and its start line, serving the simulated board to a client on 127.0.0.1.
#include "driver_remote.h"
#include "host_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <regex>

extern char **environ;

namespace {

using namespace vorlo::host::testing;
using vorlo::driver::RemoteOptions;
using vorlo::driver::TQoRemoteDriver;

// The path of the built program comes from the build as a macro; it is both the file that
// posix_spawn runs and the argv[0] the program sees.
constexpr const char *kProgram = VORLO_HOST_PROGRAM;
constexpr const char *kSimulatedBoard = SIM_LIBRARY;

// The program, started with `args` and the simulated board's settings kept in
// the test's own folder.
class Program {
public:
    // Builds argv and a filtered environment, then spawns the program with its stdout and stderr
    // going into two pipes. If a pipe cannot be made, the constructor returns with pid_ still -1,
    // so Started() is false.
    Program(const std::vector<std::string> &args, const std::string &stateDir) {
        int out[2];
        int err[2];
        // O_CLOEXEC means only the copies that dup2 places on descriptors 1 and 2 survive into the
        // program. The test's own ends of the pipes are not inherited by it.
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<std::string> env;
        for (char **e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            // rfind(prefix, 0) == 0 is a starts-with test. Every VORLO_ variable and any existing
            // XDG_STATE_HOME are dropped, so the caller's environment cannot steer the program
            // under test.
            if (entry.rfind("VORLO_", 0) != 0 && entry.rfind("XDG_STATE_HOME=", 0) != 0)
                env.push_back(entry);
        }
        // The program's state folder becomes the folder the test passes in, so settings it keeps
        // land there.
        env.push_back("XDG_STATE_HOME=" + stateDir);
        // const_cast is needed because posix_spawn takes non-const char pointers. These vectors
        // and the strings they point into stay alive until posix_spawn has returned.
        std::vector<char *> argv{const_cast<char *>(kProgram)};
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char *> envp;
        for (auto &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        // When posix_spawn fails, pid_ is set to -1 so that Started() reports false and the
        // destructor sends no signal.
        if (posix_spawn(&pid_, kProgram, &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    // If the program is still running (pid_ above 0), it is killed and reaped so that no child
    // outlives the test. After a successful Finish, pid_ is -1 and only the pipes are closed.
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    bool Started() const { return pid_ > 0; }

    // The first line it writes on stderr.
    std::string ErrLine() {
        // Keeps reading until a newline is buffered or Fill gives up. Then it cuts off the first
        // line and the newline after it. For example, with "a\nb" buffered it returns "a" and
        // leaves "b".
        while (err_text_.find('\n') == std::string::npos && Fill(err_, err_text_)) {
        }
        const auto end = err_text_.find('\n');
        const std::string line = err_text_.substr(0, end);
        // With no newline at all, erasing up to npos empties the buffer, and the whole remainder
        // was returned as the line.
        err_text_.erase(0, end == std::string::npos ? end : end + 1);
        return line;
    }
    void Signal(int sig) { ::kill(pid_, sig); }

    // Reads both streams to their end and waits for the exit code (-1: it
    // did not end by itself and was killed).
    int Finish() {
        // The loop goes on while either stream yields data. Because || short-circuits, stderr is
        // read only once stdout has nothing more. At end of file poll returns at once and read
        // gives 0, so a program that has ended is drained quickly.
        while (Fill(out_, out_text_) || Fill(err_, err_text_)) {
        }
        int status = 0;
        // Checks for the exit every 10 ms for about kPatienceMs in all. With a patience of 2000
        // ms, for instance, that is 200 checks.
        for (int i = 0; i < kPatienceMs / 10; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                // An end by a signal gives -1, the same value as a program that never ended.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // pid_ stays set here, so the destructor still kills the program.
        return -1;
    }
    const std::string &Out() const { return out_text_; }
    const std::string &Err() const { return err_text_; }

private:
    // Appends what `fd` has; false at its end (or when nothing came for long).
    static bool Fill(int fd, std::string &text) {
        // Waits up to kPatienceMs for input. A timeout or a poll error returns false, as does a
        // read of 0 at end of file.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kPatienceMs) <= 0)
            return false;
        // Only one read is done per call, so callers loop until Fill returns false.
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        text.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    // -1 means the program was never started or has already been reaped.
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string out_text_;
    std::string err_text_;
};

class HostProgramTest : public ::testing::Test {
protected:
    // The host serving the simulated board on 127.0.0.1, on a port the
    // system picks, asking for `token`.
    std::unique_ptr<Program> Serve(const std::string &token) {
        // The token is written with a trailing newline into the fixture's own temp folder.
        const std::string tokenFile = WriteFile(dir, "token", token + "\n");
        return std::make_unique<Program>(std::vector<std::string>{"--listen", "127.0.0.1:0",
                                                                  "--token-file", tokenFile,
                                                                  "--driver", kSimulatedBoard},
                                         dir.path().string());
    }

    TempDir dir;
};

TEST_F(HostProgramTest, OptionsThatEndItAtOnce) {
    // The token here is 31 characters long, one short of the 32 that the expected message names.
    const std::string shortToken = WriteFile(dir, "short", std::string(31, 't') + "\n");
    // These permissions leave the file readable by group and others, which the host refuses at
    // start with a "chmod 600" hint.
    const std::string readable =
        WriteFile(dir, "readable", std::string(40, 't') + "\n",
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                      std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    // The path points into a folder that does not exist, and the expected error line must quote
    // this path.
    const std::string missingDriver = (dir.path() / "nowhere" / "libqoGPIBlink.so").string();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out; // a part of what it prints on stdout
        std::string err; // a part of its one stderr line
    };
    // Exit code 0 is for --version and --help, 2 for argument errors, and 1 for settings refused
    // at start.
    const std::vector<Case> cases = {
        {{"--version"}, 0, "vorlo-host " VORLO_VERSION "\n", ""},
        {{"--help"}, 0, "Usage: vorlo-host", ""},
        {{"--bogus"}, 2, "", "unknown argument \"--bogus\""},
        {{"--listen"}, 2, "", "--listen needs a value"},
        {{"--listen", "0.0.0.0:0"},
         1,
         "",
         "0.0.0.0:0, which is not a loopback address, needs "
         "--token-file"},
        {{"--listen", "127.0.0.1:0", "--token-file", shortToken, "--driver", kSimulatedBoard},
         1,
         "",
         "has 31 characters; it needs at least 32"},
        {{"--listen", "127.0.0.1:0", "--token-file", readable, "--driver", kSimulatedBoard},
         1,
         "",
         "chmod 600"},
        {{"--listen", "127.0.0.1:0", "--driver", missingDriver}, 1, "", missingDriver},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
        Program host(c.args, dir.path().string());
        ASSERT_TRUE(host.Started());
        EXPECT_EQ(host.Finish(), c.exitCode);
        if (c.exitCode == 0) {
            EXPECT_NE(host.Out().find(c.out), std::string::npos) << host.Out();
            EXPECT_EQ(host.Err(), "");
        } else {
            EXPECT_EQ(host.Out(), "");
            EXPECT_NE(host.Err().find(c.err), std::string::npos) << host.Err();
            // Exactly one newline means the refusal is a single line on stderr.
            EXPECT_EQ(std::count(host.Err().begin(), host.Err().end(), '\n'), 1) << host.Err();
            EXPECT_EQ(host.Err().rfind("vorlo-host: ", 0), 0u) << host.Err();
        }
    }
}

// Port 0 asks the system for one: the start line names the one it gave.
TEST_F(HostProgramTest, TheStartLineNamesTheDriverAndTheBoundAddressAndItServes) {
    const std::string token(40, 'q');
    auto host = Serve(token);
    ASSERT_TRUE(host->Started());
    const std::string line = host->ErrLine();
    std::smatch m;
    // regex_match must match the whole line. Group 1 holds the driver path and group 2 the port
    // that was bound.
    ASSERT_TRUE(std::regex_match(line, m,
                                 std::regex(R"(vorlo-host: board driver (.+), listening on )"
                                            R"(127\.0\.0\.1:(\d+))")))
        << line;
    EXPECT_EQ(m[1].str(), kSimulatedBoard);
    const std::string port = m[2].str();
    // Port 0 only asks the system for a port, so the line must name the one that was actually
    // given.
    EXPECT_NE(port, "0");

    std::string error;
    ASSERT_TRUE(net::Startup(error)) << error;
    {
        RemoteOptions options;
        options.hostPort = "127.0.0.1:" + port;
        options.token = token;
        auto remote = TQoRemoteDriver::Connect(options, error);
        ASSERT_NE(remote, nullptr) << error;
        EXPECT_EQ(remote->HostDriver(), kSimulatedBoard);
        EXPECT_NE(remote->Table().qochkusb(), 0);
    }
    host->Signal(SIGTERM);
    // SIGTERM is expected to end the host by itself with code 0 and a "stopped" line.
    EXPECT_EQ(host->Finish(), 0);
    EXPECT_NE(host->Err().find("vorlo-host: stopped"), std::string::npos) << host->Err();
}

// Whatever token the host takes at start, a client holding the same file's
// token can present it.
TEST_F(HostProgramTest, ATokenTheHostTakesIsOneAClientCanPresent) {
    // A 2000-character token is used; the host may take it or refuse it at start, and either
    // outcome is checked.
    const std::string token(2000, 'L');
    auto host = Serve(token);
    ASSERT_TRUE(host->Started());
    const std::string line = host->ErrLine();
    std::smatch m;
    // ".*" accepts any driver text before the address.
    if (!std::regex_match(line, m, std::regex(R"(.*, listening on 127\.0\.0\.1:(\d+))"))) {
        // Refused at start: that is fine too, if it says why.
        EXPECT_EQ(host->Finish(), 1);
        EXPECT_NE(line.find("token"), std::string::npos) << line;
        return;
    }
    std::string error;
    ASSERT_TRUE(net::Startup(error)) << error;
    RemoteOptions options;
    options.hostPort = "127.0.0.1:" + m[1].str();
    options.token = token;
    auto remote = TQoRemoteDriver::Connect(options, error);
    EXPECT_NE(remote, nullptr) << error;
}

} // namespace
