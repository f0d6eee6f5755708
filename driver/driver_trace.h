#pragma once

#include "qoGPIBlink_table.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace vorlo::driver {

class TQoDriverLibrary;

// The environment variable that names the trace file. Unset or empty: no trace.
inline constexpr const char *kTraceVariable = "VORLO_TRACE";

// Texts longer than this are cut in the trace; the full byte count is always written.
inline constexpr std::size_t kTraceTextBytes = 80;

// A record of every call into the driver, one line per call, written as the
// call returns. The trace hands out a table of the 22 functions that calls the
// wrapped table and appends a line for each call; results and out-arguments are
// passed back untouched. A failing write stops the trace (one line on stderr)
// and the calls go on as before.
//
// Function pointers carry no context, so the wrappers reach the trace through
// one process-wide slot: only one trace lives at a time.
class TQoDriverTrace {
public:
    // Appends to the file at `path` and writes a header line naming `driverName`.
    // Null, with `error` saying why, when the file cannot be opened or written,
    // or when another trace is live.
    static std::unique_ptr<TQoDriverTrace> Open(const std::string &path, const TQoGPIBlink &inner,
                                                const std::string &driverName, std::string &error);
    // Over a stream already open for writing, taking ownership; no header.
    static std::unique_ptr<TQoDriverTrace> Over(std::FILE *file, const std::string &name,
                                                const TQoGPIBlink &inner, std::string &error);
    ~TQoDriverTrace();
    TQoDriverTrace(const TQoDriverTrace &) = delete;
    TQoDriverTrace &operator=(const TQoDriverTrace &) = delete;

    // The tracing table; valid while this trace lives.
    const TQoGPIBlink &Table() const { return wrappers_; }
    // True once a write failed and tracing stopped.
    bool Stopped() const;

    struct State;

private:
    explicit TQoDriverTrace(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
    TQoGPIBlink wrappers_;
};

// The table the program hands its window: the bound table itself, or a trace
// over it when VORLO_TRACE names a file.
struct TracedDriver {
    std::unique_ptr<TQoDriverTrace> trace; // null when tracing is off or refused
    const TQoGPIBlink *table = nullptr;    // null when the trace file cannot be written
    std::string error;                     // one line: why the program must not start
};
TracedDriver TraceFromEnvironment(const TQoGPIBlink &table, const std::string &driverName);
TracedDriver TraceFromEnvironment(const TQoDriverLibrary &library);

} // namespace vorlo::driver
