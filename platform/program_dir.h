#pragma once

#include <filesystem>

namespace vorlo::platform {

// The folder holding the running program's executable, symlinks resolved.
// Empty when the system will not say.
std::filesystem::path ProgramDirectory();

} // namespace vorlo::platform
