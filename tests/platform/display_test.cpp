#include "display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {
// Sets or clears an environment variable for one scope.
class EnvVar {
public:
    EnvVar(const char *name, const char *value) : name_(name) {
        if (const char *old = std::getenv(name))
            old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~EnvVar() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    const char *name_;
    std::optional<std::string> old_;
};
} // namespace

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
        EnvVar p("QT_QPA_PLATFORM", c.platform), d("DISPLAY", c.display),
            w("WAYLAND_DISPLAY", c.wayland);
        const auto reason = vorlo::platform::MissingDisplayReason("/opt/vorlo/Vorlo");
        ASSERT_EQ(reason.has_value(), c.missing)
            << (c.platform ? c.platform : "-") << " " << (c.display ? c.display : "-");
        if (reason) {
            EXPECT_NE(reason->find("xvfb-run -a /opt/vorlo/Vorlo"), std::string::npos) << *reason;
            EXPECT_EQ(reason->find('\n'), std::string::npos) << "one line";
        }
    }
}
