#pragma once

#include <functional>

class QObject;

namespace vorlo::platform {

// Runs `onTerminate` in the event loop when the process is asked to stop
// (SIGTERM, SIGINT, SIGHUP), so the window closes as if the operator had
// closed it and the program ends normally. `context` owns the hook.
// Should the program still be running one second after the signal (a
// handler inside a driver call that does not return, a modal box waiting),
// it ends there and then with exit code 0, as a closed window would.
void CloseOnTerminationSignals(QObject *context, std::function<void()> onTerminate);

// True once a termination signal has arrived. Handlers that run long without
// returning to the event loop (the serial poll loop, a long command list)
// look at it and stop, so the window closes at once.
bool TerminationRequested();

} // namespace vorlo::platform
