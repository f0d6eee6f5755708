#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace vorlo::platform {

// A shared library opened for this process, closed when the object goes.
class DynamicLibrary {
public:
    // Opens `location`. A name with a slash is opened as that file only; a bare
    // name is looked up on the system library path, never in the current
    // directory: an empty or relative LD_LIBRARY_PATH entry that holds it is
    // refused. On failure returns null and puts the loader's reason in `error`;
    // `notFound`, when given, tells "no such file anywhere it looked" from a
    // file that is there and would not load.
    static std::unique_ptr<DynamicLibrary> Open(const std::string &location, std::string &error,
                                                bool *notFound = nullptr);

    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary &) = delete;
    DynamicLibrary &operator=(const DynamicLibrary &) = delete;

    // The address of an exported symbol, or null when the library has none.
    void *Symbol(const char *name) const;
    // The file opened: `location` itself, or for a bare name the file the
    // system library path supplied.
    const std::string &Location() const { return location_; }

private:
    DynamicLibrary(void *handle, std::string location)
        : handle_(handle), location_(std::move(location)) {}
    void *handle_;
    std::string location_;
};

} // namespace vorlo::platform
