// The simulated board's hot paths, through the exported functions: the OPC
// page polls as fast as qogspef returns, so a zero-latency serial poll must
// cost well under a microsecond.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "qoGPIBlink.h"

namespace {

void SerialPoll(benchmark::State &state) {
    int16_t flag = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(qogspef(22, &flag));
    if (flag != 0)
        state.SkipWithError("serial poll failed");
}
BENCHMARK(SerialPoll);

void QueryRoundTrip(benchmark::State &state) {
    int16_t flag = 0;
    for (auto _ : state) {
        qogoutf(18, "*IDN?", &flag, 1);
        benchmark::DoNotOptimize(qoginpf(18, &flag, 0, 0));
    }
    if (flag != 0)
        state.SkipWithError("query failed");
}
BENCHMARK(QueryRoundTrip);

} // namespace

int main(int argc, char **argv) {
    // A bench without latency, and settings kept in a throw-away folder so the
    // run leaves the user's own simulated board alone.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vorlo-sim-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = pattern;
    std::ofstream(dir / "bench.yaml") << "board: {latency_ms: 0}\n"
                                         "instruments:\n"
                                         "  - {address: 18, idn: \"VORLO,SIM-DMM,0,1.0\"}\n"
                                         "  - {address: 22}\n";
    ::setenv("VORLO_SIM_BENCH", (dir / "bench.yaml").c_str(), 1);
    ::setenv("XDG_STATE_HOME", dir.c_str(), 1);
    qochkusb(); // make the board (and say its one line about settings) before timing

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
