#include "dynamic_library.h"

#include <dlfcn.h>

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
    return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle, location));
}

DynamicLibrary::~DynamicLibrary() {
    dlclose(handle_);
}

void *DynamicLibrary::Symbol(const char *name) const {
    dlerror();
    return dlsym(handle_, name);
}

} // namespace vorlo::platform
