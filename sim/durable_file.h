#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace vorlo::sim {

// Why a durable replace failed: the step ("writing", "renaming the temporary
// file", ...) and the system's error.
struct FileFailure {
    std::string step;
    std::error_code error;
};

// Replaces `file` with `size` bytes so that a crash or a power cut leaves
// either the old content or the new one: write a temporary file beside it,
// flush it to the disk, rename it over the old one. The folder must exist.
std::optional<FileFailure> ReplaceDurably(const std::filesystem::path &file,
                                          const unsigned char *data, std::size_t size);

// The folder this user's application state goes in when XDG_STATE_HOME
// names none: ~/.local/state, or %LOCALAPPDATA% on Windows. Nothing when the
// system gives no absolute folder.
std::optional<std::filesystem::path> UserStateFolder();

} // namespace vorlo::sim
