// The settings file: round trip, atomic replacement, damaged files, and where
// it lives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "eeprom_store.h"
#include "settings_block.h"
#include "temp_dir.h"

namespace vorlo::sim {
namespace {

// Compares all 61 bytes of two settings blocks.
bool Same(const qoTRByt61 &a, const qoTRByt61 &b) {
    return std::equal(std::begin(a.bt), std::end(a.bt), std::begin(b.bt));
}

// Byte i holds i·7+3 modulo 256, e.g. byte 0 is 3 and byte 60 is 423−256 = 167. Since 7 and 256
// share no factor, all 61 bytes differ.
qoTRByt61 Pattern() {
    qoTRByt61 b{};
    for (int i = 0; i < 61; ++i)
        b.bt[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return b;
}

// The "state" folder does not exist before the first Save. A single entry left in it after two
// saves shows the replacement left no temporary file behind.
TEST(EepromStoreTest, SavedBlockSurvivesAReloadAndNoTemporaryIsLeft) {
    testing::TempDir dir;
    const auto file = dir / "state" / "sim-eeprom.bin";
    std::ostringstream diag;
    EXPECT_TRUE(EepromStore(file, diag).Save(Pattern()));
    EXPECT_TRUE(EepromStore(file, diag).Save(Pattern())); // replaces the first
    EXPECT_TRUE(Same(EepromStore(file, diag).Load(), Pattern()));
    EXPECT_EQ(diag.str(), "");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(dir / "state"))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(EepromStoreTest, MissingOrDamagedFileGivesFactorySettingsWithOneNote) {
    testing::TempDir dir;
    const auto file = dir / "sim-eeprom.bin";
    {
        std::ostringstream diag;
        EXPECT_TRUE(Same(EepromStore(file, diag).Load(), FactorySettings()));
        // A missing file loads factory settings and writes a note naming the path.
        EXPECT_NE(diag.str().find("no saved settings at " + file.string()), std::string::npos);
    }
    std::ostringstream good_diag;
    ASSERT_TRUE(EepromStore(file, good_diag).Save(Pattern()));
    const std::string good = testing::ReadFile(file);

    // Each case damages a copy of a good file: cut to 30 bytes, emptied, one byte longer, low bit
    // of byte 20 flipped, top bit of the last byte flipped, first byte changed, and byte 4 set to
    // 2. Every case must load factory settings with exactly one "damaged" line.
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"torn", good.substr(0, 30)},
        {"empty", ""},
        {"longer", good + "x"},
        {"flipped data bit",
         [&] {
             auto s = good;
             s[20] ^= 0x01;
             return s;
         }()},
        {"flipped checksum",
         [&] {
             auto s = good;
             s.back() ^= 0x80;
             return s;
         }()},
        {"other magic",
         [&] {
             auto s = good;
             s[0] = 'X';
             return s;
         }()},
        {"newer format",
         [&] {
             auto s = good;
             s[4] = 2;
             return s;
         }()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("sim-eeprom.bin", c.bytes);
        std::ostringstream diag;
        EXPECT_TRUE(Same(EepromStore(file, diag).Load(), FactorySettings()));
        EXPECT_EQ(diag.str(), "qoGPIBlink (simulated board): saved settings at " + file.string() +
                                  " are damaged; using factory defaults\n");
    }
}

TEST(EepromStoreTest, UnwritableFolderIsReportedAndRefused) {
    testing::TempDir dir;
    // A regular file stands where the folder should be, so the folder cannot be made and Save
    // returns false with a report.
    dir.Write("not-a-folder", "x");
    std::ostringstream diag;
    EXPECT_FALSE(EepromStore(dir / "not-a-folder" / "sim-eeprom.bin", diag).Save(Pattern()));
    EXPECT_NE(diag.str().find("cannot save settings"), std::string::npos) << diag.str();
}

// Sets or, given null, unsets an environment variable for one scope, and restores the earlier
// value or absence when the scope ends. name_ keeps the caller's pointer, so it must outlive the
// object; string literals do.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value) : name_(name) {
        if (const char *old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char *name_;
    std::optional<std::string> old_;
};

// An absolute XDG_STATE_HOME gives <state>/vorlo/sim-eeprom.bin. A relative one falls back to
// $HOME/.local/state. With neither set there is no file: the store loads factory settings, refuses
// to save and notes that settings are "not kept".
TEST(EepromStoreTest, FileLivesInTheUsersStateFolder) {
    {
        ScopedEnv state("XDG_STATE_HOME", "/st");
        ScopedEnv home("HOME", "/home/u");
        EXPECT_EQ(EepromStore::DefaultFile(), std::filesystem::path("/st/vorlo/sim-eeprom.bin"));
    }
    {
        ScopedEnv state("XDG_STATE_HOME", "relative/st"); // relative: ignored
        ScopedEnv home("HOME", "/home/u");
        EXPECT_EQ(EepromStore::DefaultFile(),
                  std::filesystem::path("/home/u/.local/state/vorlo/sim-eeprom.bin"));
    }
    {
        ScopedEnv state("XDG_STATE_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        EXPECT_EQ(EepromStore::DefaultFile(), std::nullopt);
        std::ostringstream diag;
        EepromStore memory_only(std::nullopt, diag);
        EXPECT_TRUE(Same(memory_only.Load(), FactorySettings()));
        EXPECT_FALSE(memory_only.Save(Pattern()));
        EXPECT_NE(diag.str().find("not kept"), std::string::npos);
    }
}

} // namespace
} // namespace vorlo::sim
