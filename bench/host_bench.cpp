// What the board host adds: the simulated board at zero latency called
// directly, and the same board served by a THostServer over loopback to the
// remote table Vorlo uses. Every figure beside its direct baseline of the same
// run; the idle vorlo-host process's resident memory beside a bare process's.
#include <benchmark/benchmark.h>

#include "bench_table.h"
#include "driver_loader.h"
#include "driver_remote.h"
#include "host_server.h"
#include "net.h"
#include "serial_poll.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Passed to posix_spawn so each child starts with this process's environment, including the
// simulator settings and state folder that main sets before any benchmark runs.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace net = vorlo::platform::net;

// Both addresses match the two instruments written into bench.yaml in main; the one at kTalker is
// the one given a "LONG?" dialogue.
constexpr std::uint8_t kPolled = 22; // an instrument that answers serial polls
constexpr std::uint8_t kTalker = 18; // one whose "LONG?" answers 65,535 bytes
constexpr std::size_t kLongAnswer = 65535;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The simulated board (loaded as the program loads a driver), a host serving
// it on 127.0.0.1 from a thread of its own, and Vorlo's remote table.
struct Boards {
    vorlo::driver::LoadResult direct;
    std::unique_ptr<vorlo::host::THostServer> host;
    std::thread serving;
    std::atomic<bool> stop{false};
    std::unique_ptr<vorlo::driver::TQoRemoteDriver> remote;
    std::string error;

    // The order matters: the host's table comes from the directly loaded library, so loading must
    // succeed first, and the remote side can only connect once the host listens. Any failure
    // leaves its reason in `error` for main to print.
    bool Up() {
        direct = vorlo::driver::LoadDriverFile(SIM_LIBRARY);
        if (!direct.library) {
            error = direct.error;
            return false;
        }
        if (!net::Startup(error))
            return false;
        vorlo::host::HostConfig config;
        // Port 0 lets the system pick a free port; the real one is read back from Port() below.
        auto endpoints = net::Resolve("127.0.0.1", 0, true, error);
        if (endpoints.empty())
            return false;
        config.listen = endpoints.front();
        config.table = &direct.library->Table();
        config.driverName = direct.library->Location();
        // The host's log is discarded so it does not mix with the benchmark report.
        config.log = std::fopen("/dev/null", "w");
        host = std::make_unique<vorlo::host::THostServer>(config);
        if (!host->Start(error))
            return false;
        // The thread runs Run until `stop` turns true; it captures `this`, which stays valid
        // because `boards` is a global.
        serving = std::thread([this] { host->Run([this] { return stop.load(); }); });
        vorlo::driver::RemoteOptions options;
        options.hostPort = "127.0.0.1:" + std::to_string(host->Port());
        remote = vorlo::driver::TQoRemoteDriver::Connect(options, error);
        return remote != nullptr;
    }
    // Reverse order of Up: the client goes first, then the stop flag lets Run return, and the
    // thread is joined before the server it uses is destroyed.
    void Down() {
        remote.reset();
        stop = true;
        if (serving.joinable())
            serving.join();
        host.reset();
    }
    const TQoGPIBlink &Direct() const { return direct.library->Table(); }
    const TQoGPIBlink &Remote() const { return remote->Table(); }
};
// Global because the registered benchmark functions take only their State; main brings it up
// before any benchmark runs and down after all have run.
Boards boards;

// Picks the direct library's table or the remote one, so each benchmark body runs unchanged
// against both.
const TQoGPIBlink &Table(bool throughHost) {
    return throughHost ? boards.Remote() : boards.Direct();
}

// --- serial poll: median and p99 per call ----------------------------------------

void SerialPoll(benchmark::State &state, bool throughHost) {
    const TQoGPIBlink &drv = Table(throughHost);
    // Reserving max_iterations, fixed at 20,000 by the registration below, keeps vector growth out
    // of the timed calls.
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(state.max_iterations));
    std::int16_t flag = 0;
    std::int16_t worst = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(drv.qogspef(kPolled, &flag));
        samples.push_back(Seconds(Clock::now() - start));
        // Holds the last non-zero flag, so one failed poll anywhere in the run skips the whole
        // figure.
        worst = flag != 0 ? flag : worst;
    }
    if (worst != 0) {
        state.SkipWithError("the serial poll failed");
        return;
    }
    std::sort(samples.begin(), samples.end());
    // With 20,000 sorted samples the median is sample 10,000 and the p99 is sample 19,800.
    state.counters["median_us"] = samples[samples.size() / 2] * 1e6;
    state.counters["p99_us"] = samples[samples.size() * 99 / 100] * 1e6;
}
void SerialPollDirect(benchmark::State &state) {
    SerialPoll(state, false);
}
void SerialPollHost(benchmark::State &state) {
    SerialPoll(state, true);
}
BENCHMARK(SerialPollDirect)->Iterations(20000)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(SerialPollHost)->Iterations(20000)->Repetitions(5)->DisplayAggregatesOnly(true);

// --- the OPC page's loop: polls per second -----------------------------------------

// One click's loop as the page runs it: a command, then serial polls until the
// time-out. The tick counter moves 1 ms per look, so a run is 20,000 polls
// whatever the speed.
void OpcLoop(benchmark::State &state, bool throughHost) {
    const TQoGPIBlink &drv = Table(throughHost);
    // Five bytes: the four letters and their terminating zero.
    const std::vector<QByteArray> commands = {QByteArray("*CLS", 5)};
    double polls = 0;
    double seconds = 0;
    bool right = true;
    for (auto _ : state) {
        quint32 tick = 0;
        const Clock::time_point start = Clock::now();
        // The tick counter returns 0 for the start, then 1, 2, … at each look; with a 20-second
        // time-out (20,000 ms) looks 1 through 19,999 each poll once and the look that returns
        // 20,000 ends the run, so a run is 19,999 polls. Mask 0x01 makes a status with bit 0 set
        // end the run early.
        const auto run = vorlo::app::RunSerialPoll(
            drv, kPolled, commands, 0x01, 20, [&tick] { return tick++; }, [] { return false; });
        const double took = Seconds(Clock::now() - start);
        // With UseManualTime the reported time is only this loop's, measured here.
        state.SetIterationTime(took);
        seconds += took;
        polls += static_cast<double>(run.statuses.size());
        // A run that stopped before its time-out, through an error or a set bit, polled fewer
        // times and would skew polls per second.
        right = right && run.timedOut && run.statuses.size() >= 19999;
    }
    if (!right) {
        state.SkipWithError("the loop did not poll to its time-out");
        return;
    }
    state.counters["polls_per_s"] = polls / seconds;
}
void OpcLoopDirect(benchmark::State &state) {
    OpcLoop(state, false);
}
void OpcLoopHost(benchmark::State &state) {
    OpcLoop(state, true);
}
BENCHMARK(OpcLoopDirect)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->DisplayAggregatesOnly(true);
BENCHMARK(OpcLoopHost)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->DisplayAggregatesOnly(true);

// --- a 65,535-byte answer ---------------------------------------------------------

void LongAnswer(benchmark::State &state, bool throughHost) {
    const TQoGPIBlink &drv = Table(throughHost);
    std::size_t size = 0;
    for (auto _ : state) {
        // One command and its full answer per iteration; only the last iteration's length is
        // checked after the loop.
        drv.qogout(kTalker, "LONG?", 1);
        size = std::strlen(drv.qoginp(kTalker, 0, 0));
    }
    if (size != kLongAnswer)
        state.SkipWithError(("the answer had " + std::to_string(size) + " bytes").c_str());
}
void LongAnswerDirect(benchmark::State &state) {
    LongAnswer(state, false);
}
void LongAnswerHost(benchmark::State &state) {
    LongAnswer(state, true);
}
BENCHMARK(LongAnswerDirect)
    ->Repetitions(5)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->DisplayAggregatesOnly(true);
BENCHMARK(LongAnswerHost)
    ->Repetitions(5)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->DisplayAggregatesOnly(true);

// --- the idle host's resident memory ----------------------------------------------

// VmRSS of `pid` in KiB, 0 when unknown.
double ResidentKiB(pid_t pid) {
    // Yields nothing, and so 0, when the process has gone or /proc is not mounted.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // rfind at position 0 is a prefix test; strtod then skips the spaces after the six-character
    // label and stops at the unit.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr);
    return 0;
}

// Starts `argv`, waits for its first stderr line (or, with `waitForLine`
// false, a moment of idleness), reads its resident memory, and ends it.
double IdleResidentKiB(std::vector<std::string> argv, bool waitForLine) {
    int err[2];
    // Close-on-exec keeps the read end out of the child; dup2 onto descriptor 2 gives the child a
    // copy without that flag, so only its stderr reaches the pipe.
    if (::pipe2(err, O_CLOEXEC) != 0)
        return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char *> args;
    for (auto &a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a full path.
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    double kib = 0;
    if (spawned == 0) {
        if (waitForLine) {
            std::string line;
            char c = 0;
            pollfd p{err[0], POLLIN, 0};
            // Reads one byte at a time until a newline, ten seconds without data, end-of-file or a
            // read error, whichever comes first.
            while (line.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0 &&
                   ::read(err[0], &c, 1) == 1)
                line += c;
        }
        // Settled: whatever start-up touched is in by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Read before SIGTERM; waitpid then reaps the child so no zombie is left.
        kib = ResidentKiB(pid);
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    ::close(err[0]);
    return kib;
}

void IdleHostMemory(benchmark::State &state) {
    double kib = 0;
    for (auto _ : state)
        kib = IdleResidentKiB(
            {VORLO_HOST_PROGRAM, "--listen", "127.0.0.1:0", "--driver", SIM_LIBRARY}, true);
    if (kib <= 0) {
        state.SkipWithError("no resident memory read");
        return;
    }
    state.counters["rss_kib"] = kib;
}
void BareProcessMemory(benchmark::State &state) {
    double kib = 0;
    for (auto _ : state)
        kib = IdleResidentKiB({"/bin/sleep", "30"}, false);
    if (kib <= 0) {
        state.SkipWithError("no resident memory read");
        return;
    }
    state.counters["rss_kib"] = kib;
}
BENCHMARK(IdleHostMemory)->Iterations(1)->Repetitions(3)->DisplayAggregatesOnly(true);
BENCHMARK(BareProcessMemory)->Iterations(1)->Repetitions(3)->DisplayAggregatesOnly(true);

// --- the table ------------------------------------------------------------------------

using vorlo::bench::Format;
using vorlo::bench::Median;
using vorlo::bench::Row;
using vorlo::bench::TableReporter;

void PrintRows(const std::map<std::string, Median> &medians) {
    // A benchmark that failed or never ran gives null, and its pair of rows becomes one failure
    // row.
    const auto get = [&](const std::string &name) -> const Median * {
        const auto it = medians.find(name);
        return it == medians.end() || it->second.failed ? nullptr : &it->second;
    };
    const auto pair = [&](const char *what, const char *host, const char *direct,
                          const std::function<void(const Median &, const Median &)> &row) {
        const Median *h = get(host);
        const Median *d = get(direct);
        if (h == nullptr || d == nullptr)
            Row(what, "failed or not run", "failed or not run", "");
        else
            row(*h, *d);
    };
    pair("8. serial poll through the host: median (p99) per call", "SerialPollHost",
         "SerialPollDirect", [](const Median &h, const Median &d) {
             Row("8. serial poll through the host: median (p99) per call",
                 Format("%.1f µs (p99 %.1f µs)", h.counters.at("median_us"),
                        h.counters.at("p99_us")),
                 Format("direct %.2f µs (p99 %.2f µs)", d.counters.at("median_us"),
                        d.counters.at("p99_us")),
                 Format("%.0f ×", h.counters.at("median_us") / d.counters.at("median_us")));
         });
    pair("9. OPC loop through the host, zero latency: polls/s", "OpcLoopHost", "OpcLoopDirect",
         [](const Median &h, const Median &d) {
             Row("9. OPC loop through the host, zero latency: polls/s",
                 Format("%.0f polls/s", h.counters.at("polls_per_s")),
                 Format("direct %.0f polls/s", d.counters.at("polls_per_s")),
                 Format("%.3f ×", h.counters.at("polls_per_s") / d.counters.at("polls_per_s")));
         });
    pair("10. 65,535-byte answer (qogout + qoginp) through the host", "LongAnswerHost",
         "LongAnswerDirect", [](const Median &h, const Median &d) {
             Row("10. 65,535-byte answer (qogout + qoginp) through the host",
                 Format("%.0f µs (+%.0f µs)", h.real * 1e6, (h.real - d.real) * 1e6),
                 Format("direct %.0f µs", d.real * 1e6), Format("%.2f ×", h.real / d.real));
         });
    pair("11. idle vorlo-host: resident memory", "IdleHostMemory", "BareProcessMemory",
         [](const Median &h, const Median &d) {
             Row("11. idle vorlo-host: resident memory",
                 Format("%.2f MiB", h.counters.at("rss_kib") / 1024),
                 Format("bare process (sleep) %.2f MiB", d.counters.at("rss_kib") / 1024),
                 Format("%.2f ×", h.counters.at("rss_kib") / d.counters.at("rss_kib")));
         });
}

} // namespace

int main(int argc, char **argv) {
    // A bench without latency, its settings in a throw-away folder, and one
    // instrument whose answer is as long as a text can be.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vorlo-host-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = pattern;
    // The file contents are written before boards.Up loads the simulator, which reads its settings
    // through VORLO_SIM_BENCH.
    std::ofstream(dir / "bench.yaml") << "board: {latency_ms: 0}\n"
                                         "instruments:\n"
                                         "  - address: 22\n"
                                         "  - address: 18\n"
                                         "    dialogues:\n"
                                         "      - q: \"LONG?\"\n"
                                         "        r: \""
                                      << std::string(kLongAnswer - 1, 'L') << "\"\n";
    ::setenv("VORLO_SIM_BENCH", (dir / "bench.yaml").c_str(), 1);
    ::setenv("XDG_STATE_HOME", dir.c_str(), 1);
    // The boards come up before benchmark::Initialize, so a failure ends the program before any
    // benchmark runs.
    if (!boards.Up()) {
        std::fprintf(stderr, "host_bench: %s\n", boards.error.c_str());
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TableReporter reporter;
    // The full report goes to stderr so stdout holds only the table printed after Down.
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    boards.Down();
    PrintRows(reporter.medians);
    std::fflush(stdout);

    std::error_code ec;
    // The error_code form keeps a failed removal from throwing at exit.
    std::filesystem::remove_all(dir, ec);
    return 0;
}
