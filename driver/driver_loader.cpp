/*
 * Finds the board driver library, opens it through the platform's dynamic-library wrapper and
 * binds every function of the driver table from it. LoadDriver searches several places in a fixed
 * order, and LoadDriverFile opens one named file. Both hand the opened library to Bind, which
 * looks up each symbol listed by QOGPIB_FUNCTIONS and fails on the first one that is missing. Only
 * a fully bound table is wrapped into a TQoDriverLibrary, which keeps the library object alive
 * beside the table so that the table's function pointers stay usable.
 */
#include "driver_loader.h"

#include "dynamic_library.h"

#include <string_view>
#include <system_error>

namespace vorlo::driver {

// Takes ownership of the opened library. The table's pointers point into it, so the two are kept
// together for the object's lifetime.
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

// Returns an empty path when either the program folder or the configured relative folder is empty.
// Otherwise it joins the two and normalizes the result lexically, so "." and ".." segments are
// folded without touching the file system.
std::filesystem::path SimulatedBoardDirectory(const std::filesystem::path &programDir) {
    // Builds without an installed simulated board (Windows) name no folder.
    if (programDir.empty() || std::string_view(VORLO_SIMULATED_BOARD_RELATIVE_DIR).empty())
        return {};
    return (programDir / VORLO_SIMULATED_BOARD_RELATIVE_DIR).lexically_normal();
}

namespace {
std::string CannotBeLoaded(const std::string &what, const std::string &why) {
    return "The board driver library " + what + " cannot be loaded: " + why;
}
LoadResult Bind(std::unique_ptr<platform::DynamicLibrary> lib);
} // namespace

LoadResult LoadDriver(const std::filesystem::path &programDir, const std::string &fileName,
                      const std::filesystem::path &lastResortDir) {
    LoadResult result;
    std::string why;
    bool notFound = false;
    std::unique_ptr<platform::DynamicLibrary> lib;

    // A library placed beside the program wins; if one is there but cannot be
    // loaded, say so rather than quietly using another one from the system.
    std::error_code ec;
    // An empty program folder or last-resort folder turns that place off. The error_code overloads
    // of exists keep a file-system error from throwing and treat it as not found.
    const auto beside = programDir.empty() ? std::filesystem::path{} : programDir / fileName;
    const auto lastResort =
        lastResortDir.empty() ? std::filesystem::path{} : lastResortDir / fileName;
    if (!beside.empty() && std::filesystem::exists(beside, ec)) {
        lib = platform::DynamicLibrary::Open(beside.string(), why);
        if (!lib) {
            result.error = CannotBeLoaded(beside.string(), why);
            return result;
        }
    } else if (lib = platform::DynamicLibrary::Open(fileName, why, &notFound); lib) {
        // A bare name: the dynamic loader searched the system library path only.
    } else if (!notFound) {
        // The bare name failed for a reason other than absence, so the last-resort folder is not
        // tried: a broken copy on the system path is reported rather than hidden by the simulated
        // board.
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
        // Reached only when nothing was beside the program, the system search reported not found,
        // and the last-resort file is absent or switched off. The message names each place tried
        // and gives the loader's reason for the system path.
        result.error =
            "The board driver library " + fileName + " was not found in " +
            (beside.empty() ? std::string("the program's folder") : programDir.string()) +
            " nor on the system library path (" + why + ")" +
            (lastResort.empty() ? std::string() : " nor in " + lastResortDir.string());
        return result;
    }

    return Bind(std::move(lib));
}

// absolute() resolves against the current directory. A failure there or a missing file gives the
// not-found message, while a file that exists but will not open gives the loader's reason.
LoadResult LoadDriverFile(const std::filesystem::path &file) {
    LoadResult result;
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(file, ec);
    if (ec || !std::filesystem::exists(absolute, ec)) {
        result.error = "The board driver library " + file.string() + " was not found";
        return result;
    }
    std::string why;
    auto lib = platform::DynamicLibrary::Open(absolute.string(), why);
    if (!lib) {
        result.error = CannotBeLoaded(absolute.string(), why);
        return result;
    }
    return Bind(std::move(lib));
}

namespace {
// A missing symbol returns an error naming it, and the library object is destroyed together with
// lib, so no partly bound table ever leaves this function.
LoadResult Bind(std::unique_ptr<platform::DynamicLibrary> lib) {
    LoadResult result;
    TQoGPIBlink table;
#define QOGPIB_BIND(name)                                                                          \
    table.name = reinterpret_cast<decltype(table.name)>(lib->Symbol(#name));                       \
    if (table.name == nullptr) {                                                                   \
        result.error =                                                                             \
            "The board driver library " + lib->Location() + " lacks the function " #name;          \
        return result;                                                                             \
    }
    // Expands to one lookup per function, in list order, each cast to the exact pointer type of
    // its table slot.
    QOGPIB_FUNCTIONS(QOGPIB_BIND)
#undef QOGPIB_BIND

    result.library = std::make_unique<TQoDriverLibrary>(std::move(lib), table);
    return result;
}
} // namespace

} // namespace vorlo::driver
