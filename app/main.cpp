// Program entry of Vorlo.
#include "code_page.h"
#include "command_line.h"
#include "display.h"
#include "driver_loader.h"
#include "driver_remote.h"
#include "driver_trace.h"
#include "message_boxes.h"
#include "program_dir.h"
#include "qoGpibEValMain_v001.h"
#include "termination.h"
#include "tick_counter.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <optional>
#include <thread>

namespace {
// Platforms with nobody watching: a modal box there would wait forever.
bool SomeoneCanSeeTheScreen() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}
} // namespace

int main(int argc, char **argv) {
    if (const auto exitCode = vorlo::app::HandleCommandLine(argc, argv, stdout, stderr))
        return *exitCode;

    // Asking the X server whether it answers is a round trip to another
    // process; meanwhile this thread checks the code page and binds the
    // driver, which need no display. Both only read the environment.
    std::optional<vorlo::platform::TDisplayProbe> display;
    std::thread probing(
        [&display, program = argc > 0 ? argv[0] : "Vorlo"] { display.emplace(program); });
    // Every text to and from the board goes through the driver's code page;
    // without its converter all of them would silently become empty.
    // VORLO_BOARD=HOST:PORT: a board host serves the driver instead of a library here.
    const auto missingCodePage = vorlo::platform::MissingCodePageReason();
    auto remote = missingCodePage ? vorlo::driver::RemoteFromEnvironment{}
                                  : vorlo::driver::ConnectFromEnvironment();
    const auto driver = missingCodePage || remote.requested
                            ? vorlo::driver::LoadResult{}
                            : vorlo::driver::LoadDriver(vorlo::platform::ProgramDirectory());
    probing.join();
    if (const auto &reason = display->MissingReason()) {
        std::fprintf(stderr, "%s\n", reason->c_str());
        return 1;
    }

    QApplication app(argc, argv);
    // The toolkit holds its own connection now.
    display->Release();

    if (missingCodePage) {
        std::fprintf(stderr, "Vorlo: %s\n", missingCodePage->c_str());
        if (SomeoneCanSeeTheScreen())
            TQoScreenMessageBoxes().ErrorBox(QString::fromStdString(*missingCodePage));
        return 1;
    }
    if (remote.requested ? !remote.driver : !driver.library) {
        const std::string &why = remote.requested ? remote.error : driver.error;
        std::fprintf(stderr, "Vorlo: %s\n", why.c_str());
        if (SomeoneCanSeeTheScreen())
            TQoScreenMessageBoxes().ErrorBox(QString::fromStdString(why));
        return 1;
    }
    const TQoGPIBlink &bound = remote.driver ? remote.driver->Table() : driver.library->Table();
    const std::string boundName =
        remote.driver ? remote.driver->Location() : driver.library->Location();
    // VORLO_TRACE=FILE: every driver call is logged there; unset, the bound table is used as is.
    const auto traced = vorlo::driver::TraceFromEnvironment(bound, boundName);
    if (traced.table == nullptr) {
        std::fprintf(stderr, "Vorlo: %s\n", traced.error.c_str());
        if (SomeoneCanSeeTheScreen())
            TQoScreenMessageBoxes().ErrorBox(QString::fromStdString(traced.error));
        return 1;
    }

    // The window looks the same on every driver; this line says which one it is.
    std::fprintf(stderr, "Vorlo: board driver %s\n", boundName.c_str());

    TQoScreenMessageBoxes boxes;
    TForm1 Form1(*traced.table, boxes, vorlo::platform::SystemTickCount, nullptr,
                 TForm1::TPageBuild::FirstPageFirst);
    vorlo::platform::CloseOnTerminationSignals(&Form1, [&Form1] { Form1.close(); });
    Form1.show();
    return app.exec();
}
