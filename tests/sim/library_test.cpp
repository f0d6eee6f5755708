// The library as the program sees it: loaded by name into a process of its
// own, configured only through its environment, driven through the 22
// functions. Each run is a fresh board, as each start of the program is.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "temp_dir.h"

// The parent's environment, copied into each probe's environment after two variables are replaced.
extern char **environ;

namespace {

using vorlo::sim::testing::ReadFile;
using vorlo::sim::testing::TempDir;

// What one probe run left behind: the raw wait status, which stays -1 when the probe never
// started, and everything it wrote to stdout and stderr.
struct ProbeRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Counts occurrences of what in text, overlapping ones included, because each search resumes one
// byte past the last hit: Count("aaa", "aa") is 2.
std::size_t Count(const std::string &text, const std::string &what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class LibraryTest : public ::testing::Test {
protected:
    // Runs the probe with `bench` (empty: the built-in one) and the state
    // folder inside the test's own temporary folder.
    ProbeRun Probe(const std::vector<std::string> &calls, const std::string &bench = {}) {
        std::vector<std::string> env;
        // Copies the inherited environment minus any bench or state-folder setting, so the host's
        // own values cannot reach the library; rfind with position 0 matches only at the start of
        // the entry.
        for (char **e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (entry.rfind("VORLO_SIM_BENCH=", 0) != 0 && entry.rfind("XDG_STATE_HOME=", 0) != 0)
                env.push_back(entry);
        }
        // Every run within one test shares this state folder, which is what lets settings written
        // in one run be read in the next.
        env.push_back("XDG_STATE_HOME=" + (dir_ / "state").string());
        if (!bench.empty())
            env.push_back("VORLO_SIM_BENCH=" + bench);

        // The probe path comes first as argv[0], then one argument per call, which the probe runs
        // in order.
        std::vector<std::string> args{VORLO_SIM_PROBE};
        args.insert(args.end(), calls.begin(), calls.end());
        // Builds the null-terminated char* array that posix_spawn wants. The pointers point into
        // the strings of v, so args and env must stay alive and unchanged until the spawn returns.
        auto pointers = [](std::vector<std::string> &v) {
            std::vector<char *> p;
            for (auto &s : v)
                p.push_back(s.data());
            p.push_back(nullptr);
            return p;
        };
        std::vector<char *> argv = pointers(args);
        std::vector<char *> envp = pointers(env);

        const std::string out = (dir_ / "out.txt").string();
        const std::string err = (dir_ / "err.txt").string();
        // The probe's stdout and stderr go to files that each run truncates, so a run never sees a
        // previous run's output.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        pid_t pid = 0;
        ProbeRun run;
        // posix_spawn reports failure by its return value rather than errno, hence strerror(rc);
        // on failure the run comes back with status -1 and empty texts.
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(rc);
            return run;
        }
        // Waiting for the child first means both files are complete before they are read.
        waitpid(pid, &run.status, 0);
        run.out = ReadFile(out);
        run.err = ReadFile(err);
        // A crash or a nonzero exit fails the test and shows the probe's stderr.
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err;
        return run;
    }

    // Writes the bench as bench.yaml in the temporary folder, replacing any earlier one, and
    // returns its path for Probe.
    std::filesystem::path Bench(const std::string &yaml) const {
        return dir_.Write("bench.yaml", yaml);
    }

    // A fresh folder for each test, removed when the fixture is destroyed.
    TempDir dir_;
};

// The program's OPC page and text page on a fast bench: commands, a run of
// polls reading 0 until *OPC? has its answer, then the answer itself.
TEST_F(LibraryTest, OpcPageFlowThroughTheDriverFunctions) {
    // A latency of 0 keeps the long poll loop fast; the test expects the relative trace path to
    // land beside the bench file, where it is read back below.
    const auto bench = Bench(R"(
board: {latency_ms: 0, trace: trace.log}
instruments:
  - address: 22
    rst_ms: 5
  - address: 18
    idn: "ACME,DMM,1,1.0"
)");
    // Mask 17 stops the poll loop at the first reading that has bit 16 or bit 1 set: a reading of
    // 16 gives 16 & 17 = 16.
    const ProbeRun run = Probe({"chkusb", "goutf:22:*CLS", "goutf:22:*RST", "goutf:22:*OPC?",
                                "opcloop:22:17:100000000", "sbr:22:48", "sbr:22:32", "ginpf:22",
                                "grlog", "sbrf:22:16", "gout:18:*IDN?", "ginp:18"},
                               bench.string());
    EXPECT_NE(run.out.find("chkusb 1\ngoutf 0\ngoutf 0\ngoutf 0\nopcloop zeros="),
              std::string::npos)
        << run.out;
    // At least one poll must have read 0 before the answer was ready.
    EXPECT_EQ(run.out.find("opcloop zeros=0 "), std::string::npos) << run.out;
    // The loop ended on a reading of 16 and no error flag.
    EXPECT_NE(run.out.find(" last=16 flag=0\n"), std::string::npos) << run.out;
    // Any watched bit set (MAV under 48) reads 1; none (32) reads 0.
    EXPECT_NE(run.out.find(" last=16 flag=0\nsbr 1\nsbr 0\n"), std::string::npos) << run.out;
    // The answer is "1" plus a line feed, shown escaped by the probe.
    EXPECT_NE(run.out.find("ginpf 0 1\\n\n"), std::string::npos) << run.out;
    // Bus log, newest first: LF with EOI, "1", then the last two polls (both 16).
    // Lines: DAV+NRFD = 24, +EOI = 26.
    EXPECT_NE(run.out.find("grlog 26 24 24 24 10 49 16 16\n"), std::string::npos) << run.out;
    // Once the answer has been read, a mask of 16 is expected to find no bit set.
    EXPECT_NE(run.out.find("sbrf 0 0\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("ginp ACME,DMM,1,1.0\\n\n"), std::string::npos) << run.out;

    const std::string trace = ReadFile(dir_ / "trace.log");
    // The trace holds both the driver call with its arguments and the bytes put on the bus,
    // including the line feed and EOI that follow the command.
    EXPECT_NE(trace.find("] call qogoutf(22, \"*RST\", 1)\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("] bus  22 <- \"*RST\\n\" EOI\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("] call qogspef(22) = 16\n"), std::string::npos) << trace;
}

TEST_F(LibraryTest, SettingsPersistAcrossRunsAndFirmwareVersionStays) {
    // Ten bytes are written and the rest of the 61 stay zero; this first run finds no settings
    // file and must say so exactly once.
    const ProbeRun first = Probe({"wrrom:5,20,3,99,7,99,1,1,9,42"});
    EXPECT_EQ(Count(first.err, "no saved settings"), 1u) << first.err;
    EXPECT_TRUE(std::filesystem::exists(dir_ / "state" / "vorlo" / "sim-eeprom.bin"));

    const ProbeRun second = Probe({"rdrom"});
    // A starts-with check. The 99s at positions 3 and 5 come back as 1 and 4, the values those
    // positions hold in the wrtdef line below; the other bytes read back as written, and a run
    // that finds the file writes nothing to stderr.
    EXPECT_EQ(second.out.rfind("rdrom 5 20 3 1 7 4 1 1 9 42 0", 0), 0u) << second.out;
    EXPECT_EQ(second.err, "");

    const ProbeRun third = Probe({"wrtdef", "rdrom"});
    // wrtdef's values are visible to a read later in the same run.
    EXPECT_EQ(third.out.rfind("wrtdef\nrdrom 0 10 5 1 10 4 1 2 30 0", 0), 0u) << third.out;
}

TEST_F(LibraryTest, DamagedSettingsFileMeansFactoryDefaultsSaidOnce) {
    std::filesystem::create_directories(dir_ / "state" / "vorlo");
    dir_.Write("state/vorlo/sim-eeprom.bin", "VSEE\x01 half a block");
    const ProbeRun run = Probe({"rdrom", "rdrom"});
    // Each read gives the factory values, but the damage is reported only once per run.
    EXPECT_EQ(Count(run.out, "rdrom 0 10 5 1 10 4 1 2 30 0"), 2u) << run.out;
    EXPECT_EQ(Count(run.err, "damaged"), 1u) << run.err;
}

TEST_F(LibraryTest, UnpluggedBoardFailsEveryCallWithNoBoard) {
    const auto bench = Bench("board: {unplugged: true}\ninstruments: [{address: 22}]\n");
    const ProbeRun run =
        Probe({"chkusb", "goutf:22:*IDN?", "spoll:22", "ginpf:22", "gout:22:*IDN?", "adc", "rdrom"},
              bench.string());
    // A starts-with check: chkusb reads 0, each flag-taking call sets its flag to 1, ginpf returns
    // an empty text, and adc and rdrom give zeros.
    EXPECT_EQ(run.out.rfind("chkusb 0\ngoutf 1\nspoll 0 1\nginpf 1 \ngout\nadc 0 0\nrdrom 0 0", 0),
              0u)
        << run.out;
    // With the factory settings only the functions without a flag report.
    EXPECT_NE(run.err.find("qoGPIBlink: qogout(22, \"*IDN?\", 1): no board answers on USB "
                           "(error 1)"),
              std::string::npos)
        << run.err;
    // qogoutf failed too, yet it must not appear in stderr at all.
    EXPECT_EQ(run.err.find("qogoutf"), std::string::npos) << run.err;
}

TEST_F(LibraryTest, BadBenchIsNamedAndLeavesAnEmptyBus) {
    const auto bench = Bench("instruments:\n  - address: 22\n  - address: 31\n");
    const ProbeRun run = Probe({"chkusb", "goutf:22:*IDN?", "goutfnull:22"}, bench.string());
    EXPECT_NE(run.err.find(bench.string() + ":3: address 31 is outside 0 to 30"), std::string::npos)
        << run.err;
    // The whole bench is refused, not only the bad entry: even address 22 gives flag 2, a null
    // text gives flag 5, and chkusb still reads 1.
    EXPECT_EQ(run.out, "chkusb 1\ngoutf 2\ngoutfnull 5\n");
}

// The program sends CP932 and reads CP932 (電圧 is 0x93 'd' 0x88 0xB3); a bench
// text the code page lacks is a bench error, not other bytes on the bus.
TEST_F(LibraryTest, JapaneseTravelsInTheBoardsCodePage) {
    const auto bench = Bench(R"(
board: {latency_ms: 0}
instruments:
  - address: 5
    idn: "VORLO,電圧計,1,1.0"
    dialogues:
      - q: "電圧?"
        r: "電圧"
)");
    const ProbeRun run =
        Probe({"goutf:5:\x93\x64\x88\xB3?", "ginpf:5", "goutf:5:*IDN?", "ginpf:5"}, bench.string());
    // Escaped prints bytes from 0x80 up as lowercase \xHH and the printable d as itself, which is
    // why the answer's bytes read \x93d\x88\xb3.
    EXPECT_EQ(run.out, "goutf 0\nginpf 0 \\x93d\\x88\\xb3\\n\n"
                       "goutf 0\nginpf 0 VORLO,\\x93d\\x88\\xb3\\x8cv,1,1.0\\n\n")
        << run.out;

    const auto emoji = Bench("instruments:\n  - address: 5\n    idn: \"A,\U0001F642,1,1\"\n");
    // The bench is refused with its file, line and code point named, and the bus is left empty as
    // with a bad address, hence flag 2.
    const ProbeRun bad = Probe({"goutf:5:*IDN?"}, emoji.string());
    EXPECT_NE(bad.err.find(emoji.string() + ":3: idn has U+1F642"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.out, "goutf 2\n");
}

TEST_F(LibraryTest, BuiltInBenchAnswersOnTheProgramsStartUpAddresses) {
    // Without a bench the library's built-in one is used; only the start of each identification
    // answer and the version are checked.
    const ProbeRun run =
        Probe({"goutf:18:*IDN?", "ginpf:18", "goutf:22:*IDN?", "ginpf:22", "mver"});
    EXPECT_NE(run.out.find("ginpf 0 VORLO,SIM-DMM"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("ginpf 0 VORLO,SIM-SRC"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("mver 260\n"), std::string::npos) << run.out;
}

} // namespace
