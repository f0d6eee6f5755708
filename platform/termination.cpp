#include "termination.h"

#include <QObject>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace vorlo::platform {

namespace {
// Signal handlers may only do async-signal-safe work: write one byte into a
// socket that the event loop watches.
int gSignalSocket[2] = {-1, -1};
volatile std::sig_atomic_t gTerminationRequested = 0;

// How long the program may take to close after a termination request.
constexpr unsigned kGraceSeconds = 1;

void OnWatchdog(int) {
    ::_exit(0);
}

void OnSignal(int) {
    if (gTerminationRequested == 0) {
        gTerminationRequested = 1;
        ::alarm(kGraceSeconds);
    }
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(gSignalSocket[0], &byte, 1);
}
} // namespace

void CloseOnTerminationSignals(QObject *context, std::function<void()> onTerminate) {
    if (gSignalSocket[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalSocket) != 0)
        return;
    auto *notifier = new QSocketNotifier(gSignalSocket[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context,
                     [onTerminate = std::move(onTerminate)] {
                         char byte;
                         [[maybe_unused]] const auto got = ::read(gSignalSocket[1], &byte, 1);
                         onTerminate();
                     });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
    struct sigaction watchdog {};
    watchdog.sa_handler = OnWatchdog;
    sigemptyset(&watchdog.sa_mask);
    sigaction(SIGALRM, &watchdog, nullptr);
}

bool TerminationRequested() {
    return gTerminationRequested != 0;
}

} // namespace vorlo::platform
