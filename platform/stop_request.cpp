#include "stop_request.h"

#include <atomic>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#endif

namespace vorlo::platform {

namespace {
std::atomic<bool> g_stop{false};

#if defined(_WIN32)
BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        g_stop = true;
        // For a console close Windows ends the process when this returns; give
        // the loop the moment it needs to finish the call in progress.
        if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
            Sleep(1000);
        return TRUE;
    default:
        return FALSE;
    }
}
#else
extern "C" void OnStopSignal(int) {
    g_stop = true;
}
#endif
} // namespace

void WatchStopRequests() {
#if defined(_WIN32)
    SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait in poll() returns at once and the loop sees the flag.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
#endif
}

bool StopRequested() {
    return g_stop.load();
}

} // namespace vorlo::platform
