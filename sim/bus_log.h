#pragma once

#include <array>
#include <cstdint>

#include "qoGPIBlink.h"

namespace vorlo::sim {

// Control lines as the bus log records them, 1 = asserted.
namespace line {
inline constexpr std::uint8_t kIfc = 0x80;
inline constexpr std::uint8_t kRen = 0x40;
inline constexpr std::uint8_t kAtn = 0x20;
inline constexpr std::uint8_t kDav = 0x10;
inline constexpr std::uint8_t kNrfd = 0x08;
inline constexpr std::uint8_t kNdac = 0x04;
inline constexpr std::uint8_t kEoi = 0x02;
inline constexpr std::uint8_t kSrq = 0x01;
} // namespace line

// The last four bytes the board received, each with the control lines as
// they stood when the board latched it. Entry 0 is the most recent.
class BusLog {
public:
    void Push(std::uint8_t lines, std::uint8_t data) {
        for (std::size_t i = kEntries - 1; i > 0; --i)
            entries_[i] = entries_[i - 1];
        entries_[0] = {lines, data};
    }

    // Bytes 0-3: line states of entries 0-3; bytes 4-7: their data bytes.
    qoTRByt61 Block() const {
        qoTRByt61 block{};
        for (std::size_t i = 0; i < kEntries; ++i) {
            block.bt[i] = entries_[i].lines;
            block.bt[kEntries + i] = entries_[i].data;
        }
        return block;
    }

private:
    static constexpr std::size_t kEntries = 4;
    struct Entry {
        std::uint8_t lines = 0;
        std::uint8_t data = 0;
    };
    std::array<Entry, kEntries> entries_{};
};

} // namespace vorlo::sim
