#include "display.h"

#include <dlfcn.h>

#include <cstdlib>

namespace vorlo::platform {

namespace {
bool IsSet(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

using Connect = void *(*)(const char *, int *);
using HasError = int (*)(void *);
using Disconnect = void (*)(void *);

// Asks the X server that DISPLAY names whether it takes a connection. A stale
// DISPLAY (a closed virtual display, an ended ssh -X session) would otherwise
// make the toolkit abort with a core dump. Without the X client library there
// is nothing to ask, and the toolkit decides. An answering connection is
// handed back in `connection` (with the library that made it).
bool XServerAnswers(void *&library, void *&connection) {
    void *xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (xcb == nullptr)
        return true;
    const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    if (connect == nullptr || hasError == nullptr || disconnect == nullptr) {
        dlclose(xcb);
        return true;
    }
    // A failed connect still returns an object, marked with the error.
    void *made = connect(nullptr, nullptr);
    const bool answers = made != nullptr && hasError(made) == 0;
    if (answers) {
        library = xcb;
        connection = made;
        return true;
    }
    if (made != nullptr)
        disconnect(made);
    dlclose(xcb);
    return false;
}

std::optional<std::string> Check(std::string_view programPath, void *&library, void *&connection) {
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    const std::string_view chosen = platform != nullptr ? platform : "";
    // An explicitly chosen platform other than the two display servers needs
    // no display (offscreen, vnc, eglfs...); let the toolkit judge it.
    if (!chosen.empty() && !chosen.starts_with("xcb") && !chosen.starts_with("wayland"))
        return std::nullopt;
    const std::string howToRun = "; to run it without one: xvfb-run -a " +
                                 std::string(programPath) + " (Debian packages xvfb and xauth)";
    if (IsSet("DISPLAY")) {
        if (XServerAnswers(library, connection))
            return std::nullopt;
        return "Vorlo cannot open a window: the display DISPLAY=" +
               std::string(std::getenv("DISPLAY")) + " does not answer" + howToRun;
    }
    if (IsSet("WAYLAND_DISPLAY"))
        return std::nullopt;
    return "Vorlo needs a graphical display and none is set (DISPLAY and WAYLAND_DISPLAY are "
           "empty)" +
           howToRun;
}
} // namespace

std::optional<std::string> MissingDisplayReason(std::string_view programPath) {
    return TDisplayProbe(programPath).MissingReason();
}

TDisplayProbe::TDisplayProbe(std::string_view programPath)
    : reason_(Check(programPath, library_, connection_)) {}

TDisplayProbe::~TDisplayProbe() {
    Release();
}

void TDisplayProbe::Release() {
    if (connection_ != nullptr) {
        if (const auto disconnect = reinterpret_cast<Disconnect>(dlsym(library_, "xcb_disconnect")))
            disconnect(connection_);
        connection_ = nullptr;
    }
    if (library_ != nullptr) {
        dlclose(library_);
        library_ = nullptr;
    }
}

} // namespace vorlo::platform
