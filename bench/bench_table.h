#pragma once

// The table the benchmark programs print: one row per figure, beside its
// baseline of the same run, from the medians of the repetitions. The full
// Google Benchmark report goes to stderr.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace vorlo::bench {

struct Median {
    double real = 0; // seconds per iteration
    double cpu = 0;
    std::map<std::string, double> counters;
    bool failed = false;
};

// Keeps the medians for the table; the full report goes to stderr.
class TableReporter final : public benchmark::ConsoleReporter {
public:
    // Plain text: the report is kept in a file.
    TableReporter() : ConsoleReporter(OO_Tabular) {}

    std::map<std::string, Median> medians;

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            const std::string name =
                run.run_name.function_name +
                (run.run_name.args.empty() ? std::string() : "/" + run.run_name.args);
            if (run.error_occurred) {
                medians[name].failed = true;
                continue;
            }
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            Median &m = medians[name];
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            m.real = run.GetAdjustedRealTime() / unit;
            m.cpu = run.GetAdjustedCPUTime() / unit;
            for (const auto &[key, counter] : run.counters)
                m.counters[key] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

inline void Row(const char *what, const std::string &now, const std::string &baseline,
                const std::string &ratio) {
    std::printf("| %-62s | %-28s | %-34s | %-12s |\n", what, now.c_str(), baseline.c_str(),
                ratio.c_str());
}

template <typename... Values> std::string Format(const char *format, Values... values) {
    char text[128];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

} // namespace vorlo::bench
