/*
 * Tests HandleCommandLine by running it on an argument list with the program name prepended,
 * capturing its output in two temporary files, and checking its result. --version and --help
 * return 0 and refused input returns 2; no value means start-up should go on. The cases cover
 * toolkit options that must pass, malformed forms that must be refused with one line pointing to
 * --help, and -platform and --display being written to the environment.
 */
#include "command_line.h"
#include "env_var.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using vorlo::app::HandleCommandLine;

namespace {
// Runs the command line handling on `args` (the program name added) and keeps
// what it wrote.
struct Outcome {
    std::optional<int> exitCode;
    std::string out, err;
};

// The handler leaves the position after what it wrote, hence the rewind. The file is closed here,
// so each FILE* can be read back only once.
std::string ReadBack(std::FILE *file) {
    std::string text;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

// args is taken by value, so prepending the program name leaves the caller's list alone;
// args.data() serves as argv.
Outcome RunWith(std::vector<const char *> args) {
    args.insert(args.begin(), "vorlo");
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    Outcome o;
    // exitCode is nullopt when the handler lets the program carry on.
    o.exitCode = HandleCommandLine(static_cast<int>(args.size()), args.data(), out, err);
    o.out = ReadBack(out);
    o.err = ReadBack(err);
    return o;
}
} // namespace

TEST(CommandLine, VersionAndHelpPrintAndEndWithZero) {
    const Outcome version = RunWith({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("vorlo ") + VORLO_VERSION + "\n");
    EXPECT_EQ(version.err, "");

    for (const char *help : {"--help", "-h"}) {
        const Outcome o = RunWith({help});
        EXPECT_EQ(o.exitCode, 0) << help;
        // rfind with position 0 tests that the text starts with "Usage: vorlo".
        EXPECT_EQ(o.out.rfind("Usage: vorlo", 0), 0u) << o.out;
        for (const char *mentioned : {"--version", "libqoGPIBlink.so", "VORLO_SIM_BENCH",
                                      "XDG_STATE_HOME", "VORLO_TRACE", "Exit status"})
            EXPECT_NE(o.out.find(mentioned), std::string::npos) << mentioned;
        EXPECT_EQ(o.err, "");
    }
}

TEST(CommandLine, ToolkitOptionsPassAndAnythingElseIsRefusedInOneLine) {
    struct Case {
        std::vector<const char *> args;
        bool refused;
    };
    // In a refused case the handler must return 2 with a one-line error. In every other case it
    // must return nothing and write nothing.
    const Case cases[] = {
        {{}, false},
        {{"-style", "fusion"}, false},
        {{"-style=fusion"}, false},
        {{"--style", "fusion", "-reverse"}, false},
        {{"-qwindowgeometry", "600x400+0+0", "-qwindowtitle", "Bench 3"}, false},
        {{"-stylesheet=a.qss", "-widgetcount", "-session", "s1"}, false},
        {{"-qmljsdebugger=port:1234"}, false},
        {{"bench.yaml"}, true},
        {{"--verbose"}, true},
        {{"-"}, true},
        {{"--"}, true},
        {{"-version"}, true},
        {{"-style"}, true},          // its value is missing
        {{"-reverse=1"}, true},      // takes no value
        {{"-qwindowtitle=x"}, true}, // the toolkit reads this value only as the next argument
        {{"-qmljsdebugger"}, true},  // the toolkit reads this value only after '='
        {{"-style", "fusion", "x"}, true},
        {{"x", "--version"}, true}, // the first wrong argument ends it
    };
    for (const Case &c : cases) {
        std::string shown;
        for (const char *a : c.args)
            shown += std::string(a) + " ";
        const Outcome o = RunWith(c.args);
        EXPECT_EQ(o.out, "") << shown;
        if (!c.refused) {
            EXPECT_EQ(o.exitCode, std::nullopt) << shown;
            EXPECT_EQ(o.err, "") << shown;
            continue;
        }
        EXPECT_EQ(o.exitCode, 2) << shown;
        ASSERT_FALSE(o.err.empty()) << shown;
        // The only newline must be the last character, so the error is exactly one line.
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
        EXPECT_NE(o.err.find("--help"), std::string::npos) << o.err;
    }
}

TEST(CommandLine, PlatformAndDisplayOptionsReachTheDisplayCheck) {
    // QT_QPA_PLATFORM starts unset and DISPLAY starts at ":0", so the values checked below can
    // only come from -platform and --display.
    EnvVar platform("QT_QPA_PLATFORM", nullptr), display("DISPLAY", ":0");
    const Outcome o = RunWith({"-platform", "offscreen", "--display", ":7"});
    EXPECT_EQ(o.exitCode, std::nullopt) << o.err;
    EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");
    EXPECT_STREQ(std::getenv("DISPLAY"), ":7");
}
