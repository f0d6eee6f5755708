#pragma once

#include <QtGlobal>
#include <functional>

namespace vorlo::platform {

// Milliseconds since system start as a 32-bit unsigned count: it wraps after
// about 49.7 days, like the counter the serial-poll deadline was designed for.
using TickCounter = std::function<quint32()>;

quint32 SystemTickCount();

} // namespace vorlo::platform
