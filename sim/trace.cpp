/*
 * Writes the trace file. Open appends a power-up header stamped with local wall-clock time. Each
 * Line prefixes its text with the time since origin_, read from the shared Clock, and flushes.
 * Quoted renders raw bus bytes as an escaped printable literal for those lines. Line writes
 * nothing unless Open succeeded.
 */
#include "trace.h"

#include <cstdio>
#include <ctime>
#include <ostream>

namespace vorlo::sim {

void Trace::Open(const std::filesystem::path &file, std::ostream &diag) {
    out_.open(file, std::ios::app);
    if (!out_) {
        diag << "qoGPIBlink (simulated board): cannot open the trace file " << file.string()
             << "; tracing is off\n";
        return;
    }
    // The stamp stays "?" when local time cannot be worked out.
    char stamp[64] = "?";
    const std::time_t t = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    // localtime_s on Windows takes (tm*, time_t*) and returns 0 on success; POSIX localtime_r
    // takes the reverse order and returns null on failure.
    const bool known = localtime_s(&local, &t) == 0;
#else
    const bool known = localtime_r(&t, &local) != nullptr;
#endif
    if (known)
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S %z", &local);
    out_ << "# simulated board powered up " << stamp << '\n';
    out_.flush();
}

void Trace::Line(std::string_view text) {
    if (!out_.is_open())
        return;
    const long long us = (clock_.Now() - origin_).count();
    char stamp[32];
    // Example: us = 1234567 prints "[    1.234567] ": seconds padded to five places, microseconds
    // to six.
    std::snprintf(stamp, sizeof stamp, "[%5lld.%06lld] ", us / 1000000, us % 1000000);
    out_ << stamp << text << '\n';
    out_.flush();
}

std::string Quoted(std::string_view bytes) {
    std::string out = "\"";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            // Any other byte, including CP932 bytes of 0x80 and above, is hex-escaped: 0x1b
            // becomes "\x1b".
            if (c >= 0x20 && c < 0x7F) {
                out += static_cast<char>(c);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            }
        }
    }
    out += '"';
    return out;
}

} // namespace vorlo::sim
