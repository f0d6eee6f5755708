#pragma once

#include "bench_config.h"

namespace vorlo::sim {

// The default bench as data, for builds that have no bench file reader (the
// Windows library: no YAML parser is built for it). It is sim/benches/default.yaml
// as the reader makes it; a test compares the two, so edit both together.
BenchConfig BuiltInBench();

} // namespace vorlo::sim
