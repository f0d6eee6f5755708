#pragma once

#include "qoGPIBlink_table.h"
#include "tick_counter.h"

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <vector>

namespace vorlo::app {

// What one run of the serial poll loop saw.
struct TSerialPollRun {
    // Every status byte read without a driver error, in order.
    std::vector<quint8> statuses;
    // 0 when a watched bit was seen; the driver's flag when a command or a
    // poll failed; kTimeoutFlag when the time ran out.
    qint16 flag = 0;
    bool timedOut = false;
    // A termination request ended the run early: the program is closing.
    bool stopped = false;
};

// The loop's own flag for a run that ran out of time.
inline constexpr qint16 kTimeoutFlag = 255;

// Sends each command (zero-terminated bytes) with qogoutf, then serial-polls
// `address` until a status has a bit of `mask` set, the driver reports an
// error, or `timeoutSeconds` have passed on `tickCount` (the time-out is
// tested before every poll; 0 or less polls nothing). Processes no window
// messages; asks `stopRequested` between driver calls.
TSerialPollRun RunSerialPoll(const TQoGPIBlink &driver, quint8 address,
                             const std::vector<QByteArray> &commands, quint8 mask,
                             qint64 timeoutSeconds, const vorlo::platform::TickCounter &tickCount,
                             const std::function<bool()> &stopRequested);

} // namespace vorlo::app
