/*
 * Asks Windows for the executable's path, doubling the buffer from MAX_PATH while the result fills
 * it (a cut-off path), and returns its folder, or an empty path on failure.
 */
#include "program_dir.h"

#include <windows.h>

#include <vector>

namespace vorlo::platform {

std::filesystem::path ProgramDirectory() {
    std::vector<wchar_t> file(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
        if (n == 0)
            return {};
        if (n < file.size())
            return std::filesystem::path(std::wstring(file.data(), n)).parent_path();
        file.resize(file.size() * 2);
    }
}

} // namespace vorlo::platform
