#pragma once

// For programs without an event loop (the board host): the operator's request
// to stop (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl+C, Ctrl+Break and closing
// the console) sets a flag that the program's own loop looks at.

namespace vorlo::platform {

void WatchStopRequests();
bool StopRequested();

} // namespace vorlo::platform
