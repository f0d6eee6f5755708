#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>

#include "qoGPIBlink.h"

namespace vorlo::sim {

// The board's EEPROM, kept in a small file so the settings outlive the
// process as they would outlive a power cycle. Without a file (no home
// directory) it lives in memory only.
class EepromStore {
public:
    // `diag` receives the one-line notes about a missing, damaged or unwritable file.
    EepromStore(std::optional<std::filesystem::path> file, std::ostream &diag);

    // $XDG_STATE_HOME/vorlo/sim-eeprom.bin, else ~/.local/state/vorlo/sim-eeprom.bin
    // (%LOCALAPPDATA%\vorlo\sim-eeprom.bin on Windows); nothing when neither
    // variable gives an absolute folder.
    static std::optional<std::filesystem::path> DefaultFile();

    // The stored block, or factory settings when the file is missing or damaged.
    qoTRByt61 Load();
    // Writes through a temporary file and a rename, so a crash leaves either the
    // old block or the new one, never a torn one. False (and a note) on failure.
    bool Save(const qoTRByt61 &block);

    const std::optional<std::filesystem::path> &file() const { return file_; }

private:
    std::optional<std::filesystem::path> file_;
    std::ostream &diag_;
};

} // namespace vorlo::sim
