#include "dynamic_library.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vorlo::platform {

namespace {
// The dynamic loader reads an empty or relative entry of LD_LIBRARY_PATH
// against the current directory. When such an entry holds `name`, the loader
// would take the library from there: name the entry instead of loading it.
std::string CurrentDirectoryEntryHolding(const std::string &name) {
    const char *path = std::getenv("LD_LIBRARY_PATH");
    if (path == nullptr || *path == '\0')
        return {};
    const std::string entries = path;
    std::size_t begin = 0;
    while (begin <= entries.size()) {
        std::size_t end = entries.find_first_of(":;", begin);
        if (end == std::string::npos)
            end = entries.size();
        const std::string entry = entries.substr(begin, end - begin);
        std::error_code ec;
        if ((entry.empty() || entry.front() != '/') &&
            std::filesystem::exists(std::filesystem::path(entry.empty() ? "." : entry) / name, ec))
            return "\"" + entry + "\"";
        begin = end + 1;
    }
    return {};
}
} // namespace

std::unique_ptr<DynamicLibrary> DynamicLibrary::Open(const std::string &location,
                                                     std::string &error, bool *notFound) {
    if (notFound != nullptr)
        *notFound = false;
    if (location.find('/') == std::string::npos) {
        const std::string entry = CurrentDirectoryEntryHolding(location);
        if (!entry.empty()) {
            error = "the LD_LIBRARY_PATH entry " + entry +
                    ", relative to the current directory, holds " + location +
                    "; a library is never taken from the current directory (name the folder "
                    "with an absolute path)";
            return nullptr;
        }
    }
    dlerror();
    void *handle = dlopen(location.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *why = dlerror();
        error = why != nullptr ? why : "unknown error";
        // The dynamic loader's own words for "no such file anywhere on the path".
        if (notFound != nullptr)
            *notFound = error.find("No such file or directory") != std::string::npos;
        return nullptr;
    }
    // A bare name was found by the dynamic loader somewhere on its search path:
    // keep the file it chose, which is what the operator needs to know.
    std::string file = location;
    const link_map *map = nullptr;
    if (location.find('/') == std::string::npos && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 &&
        map != nullptr && map->l_name != nullptr && *map->l_name != '\0')
        file = map->l_name;
    return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle, std::move(file)));
}

DynamicLibrary::~DynamicLibrary() {
    dlclose(handle_);
}

void *DynamicLibrary::Symbol(const char *name) const {
    dlerror();
    return dlsym(handle_, name);
}

} // namespace vorlo::platform
