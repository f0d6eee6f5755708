#pragma once

#include <functional>

class QObject;

namespace vorlo::platform {

// Runs `onTerminate` in the event loop when the process is asked to stop
// (SIGTERM, SIGINT, SIGHUP), so the window closes as if the operator had
// closed it and the program ends normally. `context` owns the hook.
void CloseOnTerminationSignals(QObject *context, std::function<void()> onTerminate);

} // namespace vorlo::platform
