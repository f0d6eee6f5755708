#include "driver_loader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using vorlo::driver::LoadDriver;

namespace {
std::filesystem::path MakeTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorlo-loader-XXXXXX").string();
    const char *made = mkdtemp(pattern.data());
    return made != nullptr ? std::filesystem::path(made) : std::filesystem::path{};
}
} // namespace

TEST(DriverLoader, MissingLibraryIsNamed) {
    const auto dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    const auto result = LoadDriver(dir, "libqoGPIBlink_absent.so");
    EXPECT_EQ(result.library, nullptr);
    EXPECT_NE(result.error.find("libqoGPIBlink_absent.so"), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("not found"), std::string::npos) << result.error;
    std::filesystem::remove_all(dir);
}

TEST(DriverLoader, FileBesideProgramThatIsNoLibraryIsRefusedNotSkipped) {
    const auto dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    std::ofstream(dir / "libqoGPIBlink.so") << "not a shared library";
    const auto result = LoadDriver(dir);
    EXPECT_EQ(result.library, nullptr);
    EXPECT_NE(result.error.find((dir / "libqoGPIBlink.so").string()), std::string::npos)
        << result.error;
    EXPECT_NE(result.error.find("cannot be loaded"), std::string::npos) << result.error;
    std::filesystem::remove_all(dir);
}

TEST(DriverLoader, LibraryLackingOneFunctionIsRefusedWhole) {
    const auto result = LoadDriver(INCOMPLETE_DIR, INCOMPLETE_NAME);
    EXPECT_EQ(result.library, nullptr);
    EXPECT_NE(result.error.find("lacks the function qogifc"), std::string::npos) << result.error;
}

TEST(DriverLoader, SimulatedBoardBindsAllFunctions) {
#ifndef SIM_DIR
    GTEST_SKIP() << "the simulated board is not part of this build";
#else
    const auto result = LoadDriver(SIM_DIR, SIM_NAME);
    ASSERT_NE(result.library, nullptr) << result.error;
    const TQoGPIBlink &t = result.library->Table();
#define CHECK_BOUND(name) EXPECT_NE(t.name, nullptr) << #name;
    QOGPIB_FUNCTIONS(CHECK_BOUND)
#undef CHECK_BOUND
    EXPECT_EQ(result.library->Location(), std::string(SIM_DIR) + "/" + SIM_NAME);
#endif
}
