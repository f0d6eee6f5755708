#pragma once

#include "qoGPIBlink_table.h"

#include <filesystem>
#include <memory>
#include <string>

namespace vorlo::platform {
class DynamicLibrary;
}

namespace vorlo::driver {

// The file name of the board driver library on this system.
#if defined(_WIN32)
inline constexpr const char *kDriverFileName = "qoGPIBlink.dll";
#else
inline constexpr const char *kDriverFileName = "libqoGPIBlink.so";
#endif

// A driver library bound in full. The table stays valid while this lives.
class TQoDriverLibrary {
public:
    TQoDriverLibrary(std::unique_ptr<platform::DynamicLibrary> library, const TQoGPIBlink &table);
    ~TQoDriverLibrary();
    const TQoGPIBlink &Table() const { return table_; }
    // The file the library was loaded from.
    const std::string &Location() const;

private:
    std::unique_ptr<platform::DynamicLibrary> library_;
    TQoGPIBlink table_;
};

struct LoadResult {
    std::unique_ptr<TQoDriverLibrary> library; // null on failure
    std::string error;                         // why, naming the library or the function
};

// Where an installed Vorlo keeps its simulated board, relative to the
// program's folder: a folder of its own, so that a real driver on the system
// library path is found before it.
std::filesystem::path SimulatedBoardDirectory(const std::filesystem::path &programDir);

// Binds `fileName` from `programDir` first, then from the system library path,
// then from `lastResortDir` (when not empty); never from the current
// directory. A file that is found but cannot be loaded is an error, not a
// reason to try the next place. All 22 functions or nothing.
LoadResult LoadDriver(const std::filesystem::path &programDir, const std::string &fileName,
                      const std::filesystem::path &lastResortDir);

// Binds exactly `file` (relative to the current directory when not absolute):
// the operator named it.
LoadResult LoadDriverFile(const std::filesystem::path &file);

// The program's search: its own folder, the system library path, then the
// simulated board installed with it.
inline LoadResult LoadDriver(const std::filesystem::path &programDir,
                             const std::string &fileName = kDriverFileName) {
    return LoadDriver(programDir, fileName, SimulatedBoardDirectory(programDir));
}

} // namespace vorlo::driver
