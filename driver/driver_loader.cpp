#include "driver_loader.h"

#include "dynamic_library.h"

#include <system_error>

namespace vorlo::driver {

TQoDriverLibrary::TQoDriverLibrary(std::unique_ptr<platform::DynamicLibrary> library,
                                   const TQoGPIBlink &table)
    : library_(std::move(library)), table_(table) {}

TQoDriverLibrary::~TQoDriverLibrary() = default;

const std::string &TQoDriverLibrary::Location() const {
    return library_->Location();
}

#ifndef VORLO_SIMULATED_BOARD_RELATIVE_DIR
#error "VORLO_SIMULATED_BOARD_RELATIVE_DIR comes from the install layout in CMake"
#endif

std::filesystem::path SimulatedBoardDirectory(const std::filesystem::path &programDir) {
    if (programDir.empty())
        return {};
    return (programDir / VORLO_SIMULATED_BOARD_RELATIVE_DIR).lexically_normal();
}

namespace {
// The dynamic loader's own words for "no such file anywhere on the path"; any
// other failure means a file was there and would not load.
bool NotFoundOnSearchPath(const std::string &why) {
    return why.find("No such file or directory") != std::string::npos;
}

std::string CannotBeLoaded(const std::string &what, const std::string &why) {
    return "The board driver library " + what + " cannot be loaded: " + why;
}
} // namespace

LoadResult LoadDriver(const std::filesystem::path &programDir, const std::string &fileName,
                      const std::filesystem::path &lastResortDir) {
    LoadResult result;
    std::string why;
    std::unique_ptr<platform::DynamicLibrary> lib;

    // A library placed beside the program wins; if one is there but cannot be
    // loaded, say so rather than quietly using another one from the system.
    std::error_code ec;
    const auto beside = programDir.empty() ? std::filesystem::path{} : programDir / fileName;
    const auto lastResort =
        lastResortDir.empty() ? std::filesystem::path{} : lastResortDir / fileName;
    if (!beside.empty() && std::filesystem::exists(beside, ec)) {
        lib = platform::DynamicLibrary::Open(beside.string(), why);
        if (!lib) {
            result.error = CannotBeLoaded(beside.string(), why);
            return result;
        }
    } else if (lib = platform::DynamicLibrary::Open(fileName, why); lib) {
        // A bare name: the dynamic loader searched the system library path only.
    } else if (!NotFoundOnSearchPath(why)) {
        result.error = CannotBeLoaded(fileName + " on the system library path", why);
        return result;
    } else if (!lastResort.empty() && std::filesystem::exists(lastResort, ec)) {
        std::string whyLast;
        lib = platform::DynamicLibrary::Open(lastResort.string(), whyLast);
        if (!lib) {
            result.error = CannotBeLoaded(lastResort.string(), whyLast);
            return result;
        }
    } else {
        result.error =
            "The board driver library " + fileName + " was not found in " +
            (beside.empty() ? std::string("the program's folder") : programDir.string()) +
            " nor on the system library path (" + why + ")" +
            (lastResort.empty() ? std::string() : " nor in " + lastResortDir.string());
        return result;
    }

    TQoGPIBlink table;
#define QOGPIB_BIND(name)                                                                          \
    table.name = reinterpret_cast<decltype(table.name)>(lib->Symbol(#name));                       \
    if (table.name == nullptr) {                                                                   \
        result.error =                                                                             \
            "The board driver library " + lib->Location() + " lacks the function " #name;          \
        return result;                                                                             \
    }
    QOGPIB_FUNCTIONS(QOGPIB_BIND)
#undef QOGPIB_BIND

    result.library = std::make_unique<TQoDriverLibrary>(std::move(lib), table);
    return result;
}

} // namespace vorlo::driver
