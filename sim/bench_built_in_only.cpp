// The bench for builds without a bench file reader (the Windows library: no
// YAML parser is built for it): always the built-in one. A bench file asked
// for cannot be honoured, and is reported like a file that could not be used,
// so nobody mistakes the default instruments for theirs.
#include <cstdlib>
#include <string>

#include "bench_loader.h"
#include "built_in_bench.h"

namespace vorlo::sim {

LoadedBench LoadBenchFromEnvironment() {
    LoadedBench result;
    const char *file = std::getenv("VORLO_SIM_BENCH");
    if (file != nullptr && *file != '\0') {
        result.error =
            std::string(file) +
            ": this build of the simulated board reads no bench files (VORLO_SIM_BENCH); "
            "unset it for the built-in bench";
        return result;
    }
    result.bench = BuiltInBench();
    return result;
}

} // namespace vorlo::sim
