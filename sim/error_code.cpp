/*
 * Maps each ErrorCode to the fixed text used in reports and traces. A value outside the
 * enumerators, possible after a cast from an integer, falls through to "unknown error".
 */
#include "error_code.h"

namespace vorlo::sim {

const char *Describe(ErrorCode code) {
    switch (code) {
    case ErrorCode::kOk:
        return "no error";
    case ErrorCode::kNoBoard:
        return "no board answers on USB";
    case ErrorCode::kNoListener:
        return "no device at the address";
    case ErrorCode::kTimeout:
        return "time-out: the device did not answer in time";
    case ErrorCode::kNotController:
        return "the board's ports are set to all input; it cannot drive the bus";
    case ErrorCode::kBadArgument:
        return "null text pointer";
    }
    return "unknown error";
}

} // namespace vorlo::sim
