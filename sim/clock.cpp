/*
 * Implements the real clock on std::chrono::steady_clock, reading and sleeping in microseconds
 * since that clock's epoch.
 */
#include "clock.h"

#include <thread>

namespace vorlo::sim {

Micros SteadyClock::Now() {
    return std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now().time_since_epoch());
}

void SteadyClock::SleepUntil(Micros deadline) {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(deadline));
}

} // namespace vorlo::sim
