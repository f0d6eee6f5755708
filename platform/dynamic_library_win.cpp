/*
 * Loads, queries and frees a Windows DLL behind DynamicLibrary. Open picks the search rule from
 * whether the location names a folder and silences critical-error boxes only around the load. On
 * failure it turns the code into system text with hints. On success it records the module's full
 * path. The destructor frees the module.
 */
#include "dynamic_library.h"

#include <windows.h>

namespace vorlo::platform {

namespace {
// Trailing newline, carriage return and space are trimmed; an empty message falls back to the
// number, as in "system error 126".
std::string SystemText(DWORD code) {
    char text[512] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, text, sizeof text, nullptr);
    std::string s(text, n);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s.empty() ? "system error " + std::to_string(code) : s;
}

// A backslash, slash or drive colon, as in "C:x.dll", counts as a folder.
bool HasFolder(const std::string &location) {
    return location.find_first_of("\\/:") != std::string::npos;
}
} // namespace

std::unique_ptr<DynamicLibrary> DynamicLibrary::Open(const std::string &location,
                                                     std::string &error, bool *notFound) {
    if (notFound != nullptr)
        *notFound = false;
    // A bare name: the program's folder, System32 and folders added for the
    // process, never the current directory nor PATH. A path: that file only.
    const DWORD search =
        HasFolder(location) ? LOAD_WITH_ALTERED_SEARCH_PATH : LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    // No "insert the disk" boxes for a path on a missing drive.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryExA(location.c_str(), nullptr, search);
    // The code is taken right after the load, before the error mode is restored.
    const DWORD code = module == nullptr ? GetLastError() : 0;
    SetErrorMode(oldMode);
    if (module == nullptr) {
        error = SystemText(code);
        if (code == ERROR_BAD_EXE_FORMAT)
            error += " (built for another processor: a 32-bit driver needs the 32-bit program)";
        if (notFound != nullptr)
            *notFound = code == ERROR_MOD_NOT_FOUND || code == ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    char file[MAX_PATH * 4] = {};
    // When n is zero the call failed, and the requested location stands instead.
    const DWORD n = GetModuleFileNameA(module, file, sizeof file);
    return std::unique_ptr<DynamicLibrary>(
        new DynamicLibrary(module, n > 0 ? std::string(file, n) : location));
}

DynamicLibrary::~DynamicLibrary() {
    FreeLibrary(static_cast<HMODULE>(handle_));
}

void *DynamicLibrary::Symbol(const char *name) const {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

} // namespace vorlo::platform
