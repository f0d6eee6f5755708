/*
 * Checks the program's arguments before the toolkit starts. It answers --version and --help itself
 * and accepts only the toolkit options listed in a table. HandleCommandLine walks argv, strips one
 * or two dashes and any "=value", and looks the name up with FindToolkitOption. It then checks the
 * value's form against the option's Takes. Any mismatch goes through Refuse, which yields exit
 * status 2, and a value for an option with a variable is copied into the environment.
 */
#include "command_line.h"

#include <cstdlib>
#include <string>
#include <string_view>

#ifndef VORLO_VERSION
#error "VORLO_VERSION comes from the project version in CMake"
#endif

namespace vorlo::app {

namespace {

constexpr const char *kHelp =
    "Usage: vorlo [--version] [--help] [Qt options]\n"
    "\n"
    "Vorlo evaluates a USB-to-GPIB (IEEE 488) interface board in one window of eight\n"
    "pages: the board's USB driver version, its EEPROM settings, text sent to and read\n"
    "from an instrument, serial polls, the last bytes on the bus, bus commands and the\n"
    "REN pin. Every action is a call into the board driver library libqoGPIBlink.so,\n"
    "taken from the program's own folder, else from the system library path, else the\n"
    "simulated board installed with Vorlo; one line on stderr at start names it.\n"
    "\n"
    "Options:\n"
    "  --version      print the version and exit\n"
    "  -h, --help     print this help and exit\n"
    "  Qt's standard options (-platform, -style, -display, -geometry, ...) work as in\n"
    "  every Qt program. Any other argument is refused (exit status 2).\n"
    "\n"
    "Environment:\n"
    "  VORLO_SIM_BENCH=FILE  the simulated board's bench of instruments (YAML);\n"
    "                        unset: the built-in bench\n"
    "  XDG_STATE_HOME=DIR    the simulated board keeps its EEPROM settings in\n"
    "                        DIR/vorlo/sim-eeprom.bin (default ~/.local/state)\n"
    "  VORLO_TRACE=FILE      append one line per driver call (time, duration in us,\n"
    "                        function, arguments, result, error flag) to FILE\n"
    "  VORLO_BOARD=HOST:PORT use the board a vorlo-host serves there instead of a\n"
    "                        driver library here (e.g. 127.0.0.1:48488)\n"
    "  VORLO_BOARD_TOKEN_FILE=FILE  the token that host asks for (first line of FILE)\n"
    "\n"
    "Exit status: 0 when the window is closed, 1 when no display, no usable driver\n"
    "library or board host, no CP932 converter or no writable trace file is found,\n"
    "2 for a wrong argument. See vorlo(1) and vorlo-host(1).\n";

// How an option takes its value: none, the next argument, "=value" only, or
// either of the two.
enum class Takes { Nothing, Next, Attached, NextOrAttached };

// Only the platform and display entries name a variable, so only those two options ever change the
// environment.
struct ToolkitOption {
    std::string_view name; // without its dashes
    Takes takes;
    const char *environment = nullptr; // the variable that means the same
};

// The toolkit's standard options and the X11 platform's own, each written with
// one dash or two, and their values as the toolkit reads them.
constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", Takes::Next, "QT_QPA_PLATFORM"},
    {"platformpluginpath", Takes::Next},
    {"platformtheme", Takes::Next},
    {"plugin", Takes::Next},
    {"qwindowgeometry", Takes::Next},
    {"qwindowicon", Takes::Next},
    {"qwindowtitle", Takes::Next},
    {"session", Takes::Next},
    {"style", Takes::NextOrAttached},
    {"stylesheet", Takes::NextOrAttached},
    {"qmljsdebugger", Takes::Attached},
    {"display", Takes::Next, "DISPLAY"},
    {"geometry", Takes::Next},
    {"title", Takes::Next},
    {"icon", Takes::Next},
    {"name", Takes::Next},
    {"visual", Takes::Next},
    {"reverse", Takes::Nothing},
    {"widgetcount", Takes::Nothing},
    {"sync", Takes::Nothing},
    {"nograb", Takes::Nothing},
    {"dograb", Takes::Nothing},
};

// Names compare exactly and case-sensitively, so "-Style" is refused. An empty name, as from "--"
// or "-=x", matches nothing and yields null.
const ToolkitOption *FindToolkitOption(std::string_view name) {
    for (const ToolkitOption &option : kToolkitOptions)
        if (option.name == name)
            return &option;
    return nullptr;
}

// Always returns 2, so callers return its result directly as the exit code. The argument is
// printed by its length, as a string_view needs.
int Refuse(std::FILE *err, const char *what, std::string_view argument) {
    std::fprintf(err, "vorlo: %s '%.*s' (see vorlo --help)\n", what,
                 static_cast<int>(argument.size()), argument.data());
    return 2;
}

} // namespace

std::optional<int> HandleCommandLine(int argc, const char *const *argv, std::FILE *out,
                                     std::FILE *err) {
    // The first argument that ends the program wins: "vorlo --version --bogus" exits 0, while
    // "vorlo --bogus --version" exits 2.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--version") {
            std::fprintf(out, "vorlo %s\n", VORLO_VERSION);
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, out);
            return 0;
        }
        if (arg.size() < 2 || arg[0] != '-')
            return Refuse(err, "unknown argument", arg);
        // "--style" and "-style" both give "style", but "---style" gives "-style", which no entry
        // matches.
        std::string_view name = arg.substr(arg[1] == '-' ? 2 : 1);
        std::optional<std::string_view> value;
        // Only the first '=' splits, so "-stylesheet=a=b" gives the value "a=b".
        if (const auto eq = name.find('='); eq != std::string_view::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        const ToolkitOption *option = FindToolkitOption(name);
        if (option == nullptr)
            return Refuse(err, "unknown argument", arg);
        const bool attachedAllowed =
            option->takes == Takes::Attached || option->takes == Takes::NextOrAttached;
        // "-platform=xcb" is refused here with exit 2, though "-platform xcb" is accepted.
        if (value && !attachedAllowed)
            return Refuse(err, "unknown argument", arg);
        if (option->takes == Takes::Nothing)
            continue;
        if (!value) {
            if (option->takes == Takes::Attached)
                return Refuse(err, "this option needs '=' and a value", arg);
            // The next argument is taken as the value whatever it looks like, so "-platform
            // --help" sets the platform to "--help" instead of printing help.
            if (i + 1 >= argc)
                return Refuse(err, "this option needs a value", arg);
            value = argv[++i];
        }
        // setenv needs a null-terminated copy, and its flag 1 replaces any value already set.
        if (option->environment != nullptr)
            setenv(option->environment, std::string(*value).c_str(), 1);
    }
    // argv is left unchanged, so main hands every accepted option on to QApplication.
    return std::nullopt;
}

} // namespace vorlo::app
