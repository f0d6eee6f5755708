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

LoadResult LoadDriver(const std::filesystem::path &programDir, const std::string &fileName) {
    LoadResult result;
    std::string why;
    std::unique_ptr<platform::DynamicLibrary> lib;

    // A library placed beside the program wins; if one is there but cannot be
    // loaded, say so rather than quietly using another one from the system.
    std::error_code ec;
    const auto beside = programDir.empty() ? std::filesystem::path{} : programDir / fileName;
    if (!beside.empty() && std::filesystem::exists(beside, ec)) {
        lib = platform::DynamicLibrary::Open(beside.string(), why);
        if (!lib) {
            result.error =
                "The board driver library " + beside.string() + " cannot be loaded: " + why;
            return result;
        }
    } else {
        // A bare name: the dynamic loader searches the system library path only.
        lib = platform::DynamicLibrary::Open(fileName, why);
        if (!lib) {
            result.error =
                "The board driver library " + fileName + " was not found in " +
                (beside.empty() ? std::string("the program's folder") : programDir.string()) +
                " nor on the system library path (" + why + ")";
            return result;
        }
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
