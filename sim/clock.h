#pragma once

#include <chrono>

namespace vorlo::sim {

using Micros = std::chrono::microseconds;

// The board's sense of time. The library runs on the steady clock; tests hand
// the model a manual clock, so a 10 s time-out costs them nothing.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Micros Now() = 0;
    // Blocks until `deadline` (no-op when it has passed).
    virtual void SleepUntil(Micros deadline) = 0;
};

class SteadyClock final : public Clock {
public:
    Micros Now() override;
    void SleepUntil(Micros deadline) override;
};

// Time moves only when someone waits or calls Advance.
class ManualClock final : public Clock {
public:
    Micros Now() override { return now_; }
    void SleepUntil(Micros deadline) override {
        if (deadline > now_)
            now_ = deadline;
    }
    void Advance(Micros by) { now_ += by; }

private:
    Micros now_{0};
};

} // namespace vorlo::sim
