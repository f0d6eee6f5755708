#include "dynamic_library.h"

#include <dlfcn.h>
#include <link.h>

namespace vorlo::platform {

std::unique_ptr<DynamicLibrary> DynamicLibrary::Open(const std::string &location,
                                                     std::string &error) {
    dlerror();
    void *handle = dlopen(location.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *why = dlerror();
        error = why != nullptr ? why : "unknown error";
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
