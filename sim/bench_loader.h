#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "bench_config.h"

namespace vorlo::sim {

struct LoadedBench {
    BenchConfig bench; // with no instruments when the file could not be used
    std::string error; // "<file>:<line>: <problem>", empty when all went well
    bool ok() const { return error.empty(); }
};

// The bench file reader (yaml-cpp) is left out of the Windows library, which
// has only LoadBenchFromEnvironment and the built-in bench.

// `source` names the text in messages; relative paths inside (the trace) are
// taken from `base_dir`.
LoadedBench ParseBench(std::string_view text, const std::string &source,
                       const std::filesystem::path &base_dir);
LoadedBench LoadBenchFile(const std::filesystem::path &file);

// The bench built into the library (sim/benches/default.yaml).
std::string_view DefaultBenchText();

// VORLO_SIM_BENCH when set, else the built-in bench. Without the file reader,
// a VORLO_SIM_BENCH that is set is an error (and no instruments).
LoadedBench LoadBenchFromEnvironment();

} // namespace vorlo::sim
