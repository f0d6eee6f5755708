/*
 * Checks when MissingDisplayReason reports a missing display, across combinations of
 * QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY. A Wayland display or the offscreen platform always
 * means no reason; an empty or unserved X display counts as missing. A reason must be one line
 * that suggests xvfb-run with the program path.
 */
#include "display.h"
#include "env_var.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

TEST(Display, ReasonOnlyWhenNoDisplayAndNoDisplaylessPlatform) {
    struct Case {
        const char *platform, *display, *wayland;
        bool missing;
    };
    // ":55" names a display nobody serves here: it must count as missing.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, true},      {"", "", "", true},
        {"xcb", nullptr, nullptr, true},        {nullptr, ":55", nullptr, true},
        {"xcb", ":55", nullptr, true},          {nullptr, nullptr, "wayland-0", false},
        {"offscreen", nullptr, nullptr, false}, {"offscreen", ":55", nullptr, false},
    };
    for (const Case &c : cases) {
        // Declared inside the loop body, so each variable's setting lasts for one case only.
        EnvVar p("QT_QPA_PLATFORM", c.platform), d("DISPLAY", c.display),
            w("WAYLAND_DISPLAY", c.wayland);
        const auto reason = vorlo::platform::MissingDisplayReason("/opt/vorlo/Vorlo");
        // The trace prints "-" for an absent variable, since a null char pointer cannot be
        // streamed.
        ASSERT_EQ(reason.has_value(), c.missing)
            << (c.platform ? c.platform : "-") << " " << (c.display ? c.display : "-");
        if (reason) {
            EXPECT_NE(reason->find("xvfb-run -a /opt/vorlo/Vorlo"), std::string::npos) << *reason;
            EXPECT_EQ(reason->find('\n'), std::string::npos) << "one line";
        }
    }
}
