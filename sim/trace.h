#pragma once

#include <filesystem>
#include <fstream>
#include <iosfwd>
#include <string>
#include <string_view>

#include "clock.h"

namespace vorlo::sim {

// A timestamped record of every driver call and bus transaction, for the
// engineer who wants to see what the program did to the bus. Off unless the
// bench names a file; each line is flushed so a crash keeps what led to it.
class Trace {
public:
    Trace(Clock &clock, Micros origin) : clock_(clock), origin_(origin) {}

    // Appends to `file`; a note on `diag` when it cannot be opened.
    void Open(const std::filesystem::path &file, std::ostream &diag);
    bool enabled() const { return out_.is_open(); }
    // "[    1.234567] text": seconds since the board powered up.
    void Line(std::string_view text);

private:
    Clock &clock_;
    Micros origin_;
    std::ofstream out_;
};

// Bytes as a quoted C-like literal: "1\r\n", "\x1b".
std::string Quoted(std::string_view bytes);

} // namespace vorlo::sim
