#pragma once

#include <cstdio>
#include <optional>

namespace vorlo::app {

// Reads the command line before anything else starts. The window itself takes
// no arguments: only --version, --help and the toolkit's own standard options
// (-platform, -style, -display, ...) are accepted. Returns the exit code when
// the program must end now (0 after --version or --help on `out`; 2 after one
// line on `err` for anything else), or nothing to go on.
//
// A -platform or -display option is also put into QT_QPA_PLATFORM or DISPLAY,
// so the display check before the toolkit starts judges the display the
// toolkit will use (the toolkit prefers the option over the variable anyway).
std::optional<int> HandleCommandLine(int argc, const char *const *argv, std::FILE *out,
                                     std::FILE *err);

} // namespace vorlo::app
