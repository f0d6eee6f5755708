#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "clock.h"

namespace vorlo::sim {

// A named value of an instrument: what its commands set and its queries show.
// Kept as text, the way it travels on the bus; a value with a range is numeric.
struct ValueConfig {
    std::string name;
    std::string initial; // also what *RST restores
    std::optional<double> min;
    std::optional<double> max;
    bool numeric() const { return min.has_value() || max.has_value(); }
    bool operator==(const ValueConfig &) const = default;
};

// Every text an instrument sends or compares received bytes with (idn,
// terminators, values, queries, replies) is held in the board's code page,
// CP932, as it travels on the bus; the bench loader converts it from UTF-8.

// One thing an instrument understands beyond the common commands.
struct Dialogue {
    // A header ("VOLT:RANG", "MEAS:VOLT?") matches any unit with that header;
    // a text with a blank ("FUNC VOLT") must match the whole unit. Upper case.
    std::string query;
    bool whole_unit = false;
    std::optional<std::string> reply; // "{name}" inserts a value; "{{" and "}}" are braces
    std::string set_from_parameter;   // value that takes the unit's parameter
    std::vector<std::pair<std::string, std::string>> set_constants;
    Micros busy{0}; // a pending operation of this length
    bool operator==(const Dialogue &) const = default;
};

enum class Fault {
    kNone,
    kSilent,   // takes commands, never answers a query (reads time out)
    kHoldsSrq, // asserts SRQ all the time; serial polls never release it
    kOff,      // switched off: not on the bus
};

struct InstrumentConfig {
    int address = 0;
    std::string name;
    std::string idn;
    Micros rst_time{0};
    Fault fault = Fault::kNone;
    std::string input_terminator = "\n"; // EOI ends a message too
    std::string output_terminator = "\n";
    bool output_eoi = true;
    std::vector<ValueConfig> values;
    std::vector<Dialogue> dialogues;
    std::optional<Dialogue> trigger; // what GET and *TRG do
    bool operator==(const InstrumentConfig &) const = default;
};

struct BoardConfig {
    Micros latency{2000}; // per bus transaction, like a USB round trip
    bool unplugged = false;
    std::optional<std::filesystem::path> trace;
    std::int32_t usb_driver_version = 260;
    bool operator==(const BoardConfig &) const = default;
};

struct BenchConfig {
    BoardConfig board;
    std::vector<InstrumentConfig> instruments;
    bool operator==(const BenchConfig &) const = default;
};

} // namespace vorlo::sim
