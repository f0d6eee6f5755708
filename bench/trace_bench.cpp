// What the driver trace adds to each call, with a driver that answers at
// once: every traced call is measured beside the same call made directly, in
// one run. The trace goes to a real file in the system's temporary folder.
#include "driver_trace.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

const char *const kAnswer = "VORLO,SIM-DMM,0,1.0\n";

uint8_t Poll(uint8_t, int16_t *flag) {
    *flag = 0;
    return 16;
}
void Send(uint8_t, const char *, int16_t *flag, uint8_t) {
    *flag = 0;
}
const char *Read(uint8_t, int16_t *flag, uint8_t, uint8_t) {
    *flag = 0;
    return kAnswer;
}
qoTRByt61 Settings(uint8_t) {
    return qoTRByt61{};
}

TQoGPIBlink ZeroLatencyDriver() {
    TQoGPIBlink t;
    t.qogspef = Poll;
    t.qogoutf = Send;
    t.qoginpf = Read;
    t.qoredrom61 = Settings;
    return t;
}

std::filesystem::path g_dir;

// The table under test: the driver's own, or a trace over it writing to a
// fresh file that is removed afterwards.
class Subject {
public:
    Subject(benchmark::State &state, bool traced) : state_(state), direct_(ZeroLatencyDriver()) {
        if (!traced)
            return;
        file_ = g_dir / "trace.txt";
        std::string error;
        trace_ = vorlo::driver::TQoDriverTrace::Open(file_.string(), direct_, "bench", error);
        if (!trace_)
            state.SkipWithError(error.c_str());
    }
    ~Subject() {
        if (trace_ && trace_->Stopped())
            state_.SkipWithError("the trace stopped");
        trace_.reset();
        if (!file_.empty()) {
            state_.counters["trace_bytes_per_call"] =
                benchmark::Counter(static_cast<double>(std::filesystem::file_size(file_)),
                                   benchmark::Counter::kAvgIterations);
            std::filesystem::remove(file_);
        }
    }
    const TQoGPIBlink &Table() const { return trace_ ? trace_->Table() : direct_; }

private:
    benchmark::State &state_;
    TQoGPIBlink direct_;
    std::unique_ptr<vorlo::driver::TQoDriverTrace> trace_;
    std::filesystem::path file_;
};

// The OPC page's poll: one serial poll and its flag.
void SerialPoll(benchmark::State &state) {
    Subject subject(state, state.range(0) != 0);
    const TQoGPIBlink *d = &subject.Table();
    int16_t flag = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(d);
        benchmark::DoNotOptimize(d->qogspef(22, &flag));
    }
}
BENCHMARK(SerialPoll)->ArgName("traced")->Arg(0)->Arg(1);

// A command sent: the text is quoted and escaped into the line.
void SendCommand(benchmark::State &state) {
    Subject subject(state, state.range(0) != 0);
    const TQoGPIBlink *d = &subject.Table();
    int16_t flag = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(d);
        d->qogoutf(22, "*RST;*OPC?", &flag, 1);
    }
}
BENCHMARK(SendCommand)->ArgName("traced")->Arg(0)->Arg(1);

// An answer read back, with its terminator escaped.
void ReadAnswer(benchmark::State &state) {
    Subject subject(state, state.range(0) != 0);
    const TQoGPIBlink *d = &subject.Table();
    int16_t flag = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(d);
        benchmark::DoNotOptimize(d->qoginpf(22, &flag, 0, 0));
    }
}
BENCHMARK(ReadAnswer)->ArgName("traced")->Arg(0)->Arg(1);

// The longest fixed field: a 61-byte record as 122 hex digits.
void ReadSettings(benchmark::State &state) {
    Subject subject(state, state.range(0) != 0);
    const TQoGPIBlink *d = &subject.Table();
    for (auto _ : state) {
        benchmark::DoNotOptimize(d);
        benchmark::DoNotOptimize(d->qoredrom61(0));
    }
}
BENCHMARK(ReadSettings)->ArgName("traced")->Arg(0)->Arg(1);

// The floor under any trace that hands each line to the system as the call
// returns: the same-sized line appended and flushed, with no driver and no
// formatting. On a VM the system call alone can cost most of a microsecond.
void AppendLineOnly(benchmark::State &state) {
    const auto file = g_dir / "line.txt";
    std::FILE *out = std::fopen(file.c_str(), "a");
    if (out == nullptr) {
        state.SkipWithError("cannot open the file");
        return;
    }
    static const char kLine[] = "0.123456\t0.035\tqogspef\taddress=22\t16\t0\n";
    for (auto _ : state) {
        if (std::fwrite(kLine, 1, sizeof kLine - 1, out) != sizeof kLine - 1 ||
            std::fflush(out) != 0)
            state.SkipWithError("write failed");
    }
    std::fclose(out);
    std::filesystem::remove(file);
}
BENCHMARK(AppendLineOnly);

} // namespace

int main(int argc, char **argv) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vorlo-trace-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    g_dir = pattern;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_dir);
    return 0;
}
