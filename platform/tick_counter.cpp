/*
 * Reads the monotonic clock as milliseconds and keeps only the low 32 bits, so 2^32 ms reads as 0.
 */
#include "tick_counter.h"

#include <ctime>

namespace vorlo::platform {

quint32 SystemTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto ms =
        static_cast<quint64>(now.tv_sec) * 1000u + static_cast<quint64>(now.tv_nsec) / 1000000u;
    return static_cast<quint32>(ms);
}

} // namespace vorlo::platform
