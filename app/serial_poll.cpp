#include "serial_poll.h"

namespace vorlo::app {

namespace {
// The time-out in milliseconds as the 32-bit tick counter can measure it:
// below 0 counts as 0, and beyond about 49 days as the longest span the
// counter has.
quint32 TimeoutMilliseconds(qint64 seconds) {
    constexpr qint64 kMaxSeconds = 0xFFFFFFFFLL / 1000;
    if (seconds <= 0)
        return 0;
    if (seconds > kMaxSeconds)
        return 0xFFFFFFFFu;
    return static_cast<quint32>(seconds * 1000);
}
} // namespace

TSerialPollRun RunSerialPoll(const TQoGPIBlink &driver, quint8 address,
                             const std::vector<QByteArray> &commands, quint8 mask,
                             qint64 timeoutSeconds, const vorlo::platform::TickCounter &tickCount,
                             const std::function<bool()> &stopRequested) {
    TSerialPollRun run;
    for (const QByteArray &command : commands) {
        if (stopRequested()) {
            run.stopped = true;
            return run;
        }
        driver.qogoutf(address, command.constData(), &run.flag, 1);
        if (run.flag != 0)
            return run;
    }

    // Elapsed time, not a deadline, is compared: the difference of two 32-bit
    // tick counts stays right when the counter wraps round during the run.
    const quint32 start = tickCount();
    const quint32 timeout = TimeoutMilliseconds(timeoutSeconds);
    while (static_cast<quint32>(tickCount() - start) < timeout) {
        if (stopRequested()) {
            run.stopped = true;
            return run;
        }
        const quint8 status = driver.qogspef(address, &run.flag);
        if (run.flag != 0)
            return run;
        run.statuses.push_back(status);
        if ((status & mask) != 0)
            return run;
    }
    run.timedOut = true;
    run.flag = kTimeoutFlag;
    return run;
}

} // namespace vorlo::app
