#pragma once

#include <cstdint>

namespace vorlo::sim {

// The error flag the driver writes. One code per cause, the same in every
// function, so a caller can tell "nobody there" from "too slow" from "no board".
enum class ErrorCode : std::int16_t {
    kOk = 0,
    kNoBoard = 1,       // the board is unplugged (qochkusb answers 0)
    kNoListener = 2,    // no powered device at the address, or an address above 30,
                        // or the board's own address
    kTimeout = 3,       // a device is there but did not finish within the time-out setting
    kNotController = 4, // the board's ports are set to "all input": it cannot drive the bus
    kBadArgument = 5,   // a null text pointer
};

// One line of text for reports and the trace ("no listener at the address").
const char *Describe(ErrorCode code);

} // namespace vorlo::sim
