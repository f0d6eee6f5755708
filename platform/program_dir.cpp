/*
 * Finds the running program's folder on Linux through the /proc/self/exe link, or an empty path
 * when that link cannot be read.
 */
#include "program_dir.h"

#include <system_error>

namespace vorlo::platform {

std::filesystem::path ProgramDirectory() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return exe.parent_path();
}

} // namespace vorlo::platform
