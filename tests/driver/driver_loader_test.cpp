/*
 * Tests how LoadDriver finds, opens and checks a driver library, and what error text it returns.
 * Each case builds its own folders with MakeTempDir, plants files there or uses folders the build
 * supplies, then inspects the result's library pointer and error. The cases expect one search
 * order: the program's folder, then the system library path, then an optional last-resort folder.
 * A file that exists but will not load is reported rather than passed over, and empty or relative
 * LD_LIBRARY_PATH entries are refused.
 */
#include "driver_loader.h"
#include "env_var.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using vorlo::driver::LoadDriver;

namespace {
// Makes a fresh folder under the system temp directory. mkdtemp rewrites the six X's inside the
// string's own buffer, which is why a mutable std::string is passed. On failure it returns an
// empty path, and each caller checks for that with ASSERT_FALSE before use.
std::filesystem::path MakeTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorlo-loader-XXXXXX").string();
    const char *made = mkdtemp(pattern.data());
    return made != nullptr ? std::filesystem::path(made) : std::filesystem::path{};
}
} // namespace

TEST(DriverLoader, MissingLibraryIsNamed) {
    const auto dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    // The folder is empty, so the error should quote the requested name back and say it was not
    // found.
    const auto result = LoadDriver(dir, "libqoGPIBlink_absent.so");
    EXPECT_EQ(result.library, nullptr);
    EXPECT_NE(result.error.find("libqoGPIBlink_absent.so"), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("not found"), std::string::npos) << result.error;
    std::filesystem::remove_all(dir);
}

TEST(DriverLoader, FileBesideProgramThatIsNoLibraryIsRefusedNotSkipped) {
    const auto dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    // A plain text file under the default library name; the call with no name argument is expected
    // to report its full path as unloadable rather than move on to other places.
    std::ofstream(dir / "libqoGPIBlink.so") << "not a shared library";
    const auto result = LoadDriver(dir);
    EXPECT_EQ(result.library, nullptr);
    EXPECT_NE(result.error.find((dir / "libqoGPIBlink.so").string()), std::string::npos)
        << result.error;
    EXPECT_NE(result.error.find("cannot be loaded"), std::string::npos) << result.error;
    std::filesystem::remove_all(dir);
}

TEST(DriverLoader, LibraryLackingOneFunctionIsRefusedWhole) {
    // INCOMPLETE_DIR and INCOMPLETE_NAME come from the build and point at the library made from
    // incomplete_driver.c, which defines no qogifc.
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
// Expands once per table function through QOGPIB_FUNCTIONS, so a function added to that list is
// checked here without editing the test.
#define CHECK_BOUND(name) EXPECT_NE(t.name, nullptr) << #name;
    QOGPIB_FUNCTIONS(CHECK_BOUND)
#undef CHECK_BOUND
    EXPECT_EQ(result.library->Location(), std::string(SIM_DIR) + "/" + SIM_NAME);
#endif
}

TEST(DriverLoader, LastResortFolderServesOnlyWhenNeitherProgramFolderNorSystemHasOne) {
#ifndef SIM_DIR
    GTEST_SKIP() << "the simulated board is not part of this build";
#else
    const auto empty = MakeTempDir();
    const auto broken = MakeTempDir();
    ASSERT_FALSE(empty.empty());
    ASSERT_FALSE(broken.empty());
    // A non-library under the real name, so that this folder can serve as a last resort that
    // exists but cannot load.
    std::ofstream(broken / SIM_NAME) << "not a shared library";

    // The failures first: once a library of this name is loaded, the dynamic
    // loader answers the bare name with it.
    // A last resort that is there but will not load is named, not skipped.
    const auto bad = LoadDriver(empty, SIM_NAME, broken);
    EXPECT_EQ(bad.library, nullptr);
    EXPECT_NE(bad.error.find((broken / SIM_NAME).string() + " cannot be loaded"), std::string::npos)
        << bad.error;

    // Found nowhere: every place searched is named.
    const auto none = LoadDriver(empty, SIM_NAME, empty / "lib");
    EXPECT_EQ(none.library, nullptr);
    for (const std::string &place :
         {empty.string(), std::string("system library path"), (empty / "lib").string()})
        EXPECT_NE(none.error.find(place), std::string::npos) << none.error;

    // Nothing beside the program, nothing on the system path: the last resort.
    const auto fallback = LoadDriver(empty, SIM_NAME, SIM_DIR);
    ASSERT_NE(fallback.library, nullptr) << fallback.error;
    EXPECT_EQ(fallback.library->Location(), std::string(SIM_DIR) + "/" + SIM_NAME);

    // One beside the program wins; the last resort is not even opened.
    const auto beside = LoadDriver(SIM_DIR, SIM_NAME, broken);
    ASSERT_NE(beside.library, nullptr) << beside.error;

    std::filesystem::remove_all(empty);
    std::filesystem::remove_all(broken);
#endif
}

TEST(DriverLoader, LibraryPathEntriesRelativeToTheCurrentDirectoryAreNeverUsed) {
    const auto cwd = MakeTempDir();
    const auto program = MakeTempDir();
    ASSERT_FALSE(cwd.empty());
    ASSERT_FALSE(program.empty());
    // The planted name is put both directly in cwd and in cwd/lib, so both "." style entries and
    // relative ones like "lib" would find a file if they were searched.
    std::filesystem::create_directory(cwd / "lib");
    // A planted file would run its code when loaded; whether it is a real
    // library does not matter for the refusal.
    std::ofstream(cwd / "libqoGPIBlink_planted.so") << "planted";
    std::ofstream(cwd / "lib" / "libqoGPIBlink_planted.so") << "planted";
    const auto oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(cwd);
    // Each value holds an empty entry, which the dynamic loader reads as the current directory, or
    // a relative one; the last puts a semicolon between a missing absolute folder and lib. Since
    // the planted name exists nowhere else, any success would mean the current directory was
    // searched.
    for (const char *path : {":", "/usr/lib:", "::/usr/lib", ".", "lib", "/nowhere;lib"}) {
        EnvVar libraryPath("LD_LIBRARY_PATH", path);
        // program is empty and {} gives no last-resort folder, so only the library path could
        // supply the name.
        const auto result = LoadDriver(program, "libqoGPIBlink_planted.so", {});
        EXPECT_EQ(result.library, nullptr) << path;
        EXPECT_NE(result.error.find("never taken from the current directory"), std::string::npos)
            << path << ": " << result.error;
    }
    // Goes back to the old working directory before deleting cwd, so the process is not left
    // inside a removed folder.
    std::filesystem::current_path(oldCwd);
    std::filesystem::remove_all(cwd);
    std::filesystem::remove_all(program);
}
