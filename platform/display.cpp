#include "display.h"

#include <cstdlib>
#include <string_view>

namespace vorlo::platform {

namespace {
bool IsSet(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0';
}
} // namespace

std::optional<std::string> MissingDisplayReason(std::string_view programPath) {
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    const std::string_view chosen = platform != nullptr ? platform : "";
    // An explicitly chosen platform other than the two display servers needs
    // no display (offscreen, vnc, eglfs...); let the toolkit judge it.
    if (!chosen.empty() && !chosen.starts_with("xcb") && !chosen.starts_with("wayland"))
        return std::nullopt;
    if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"))
        return std::nullopt;
    return "Vorlo needs a graphical display and none is set (DISPLAY and WAYLAND_DISPLAY are "
           "empty); to run it without one: xvfb-run -a " +
           std::string(programPath);
}

} // namespace vorlo::platform
