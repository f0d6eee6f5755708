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
inline constexpr const char *kDriverFileName = "libqoGPIBlink.so";

// A driver library bound in full. The table stays valid while this lives.
class TQoDriverLibrary {
public:
    TQoDriverLibrary(std::unique_ptr<platform::DynamicLibrary> library, const TQoGPIBlink &table);
    ~TQoDriverLibrary();
    const TQoGPIBlink &Table() const { return table_; }
    // Where the library was found: a path, or the bare name when the system
    // library path supplied it.
    const std::string &Location() const;

private:
    std::unique_ptr<platform::DynamicLibrary> library_;
    TQoGPIBlink table_;
};

struct LoadResult {
    std::unique_ptr<TQoDriverLibrary> library; // null on failure
    std::string error;                         // why, naming the library or the function
};

// Binds `fileName` from `programDir` first, then from the system library path;
// never from the current directory. All 22 functions or nothing.
LoadResult LoadDriver(const std::filesystem::path &programDir,
                      const std::string &fileName = kDriverFileName);

} // namespace vorlo::driver
