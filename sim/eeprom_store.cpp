/*
 * Keeps the simulated board's settings block in a file. Save wraps the block in a magic tag, a
 * format byte and a trailing CRC-32, creates the folder and hands the bytes to ReplaceDurably.
 * Load accepts the file only if the size, tag, format and CRC all match. In every other case Load
 * writes a one-line note to diag and returns FactorySettings. DefaultFile takes the folder from an
 * absolute XDG_STATE_HOME, else from UserStateFolder.
 */
#include "eeprom_store.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <system_error>

#include "durable_file.h"
#include "settings_block.h"

namespace vorlo::sim {
namespace {

// File layout: magic, format version, the 61 bytes, CRC-32 of all before it.
constexpr std::array<char, 4> kMagic{'V', 'S', 'E', 'E'};
constexpr std::uint8_t kFormat = 1;
// The body is the tag, the format byte and the block; the file adds 4 CRC bytes. With a 61-byte
// block that gives 66 and 70 bytes.
constexpr std::size_t kBodySize = kMagic.size() + 1 + sizeof(qoTRByt61);
constexpr std::size_t kFileSize = kBodySize + 4;

// Bitwise reflected CRC-32 with an inverted start and end. The mask 0u - (crc & 1u) is all ones
// only when the low bit is set, so the polynomial is XORed in without a branch.
std::uint32_t Crc32(const unsigned char *data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::optional<std::filesystem::path> AbsoluteFromEnv(const char *name) {
    const char *value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    std::filesystem::path p(value);
    // A relative XDG path is to be ignored, not resolved against the current folder.
    if (!p.is_absolute())
        return std::nullopt;
    return p;
}

} // namespace

EepromStore::EepromStore(std::optional<std::filesystem::path> file, std::ostream &diag)
    : file_(std::move(file)), diag_(diag) {}

std::optional<std::filesystem::path> EepromStore::DefaultFile() {
    // A relative or empty XDG_STATE_HOME falls through to the platform folder instead of failing.
    if (auto state = AbsoluteFromEnv("XDG_STATE_HOME"))
        return *state / "vorlo" / "sim-eeprom.bin";
    if (auto state = UserStateFolder())
        return *state / "vorlo" / "sim-eeprom.bin";
    return std::nullopt;
}

qoTRByt61 EepromStore::Load() {
    // With no path the store lives in memory only, so every process starts from factory settings.
    if (!file_) {
        diag_ << "qoGPIBlink (simulated board): no state folder ($XDG_STATE_HOME or $HOME); "
                 "settings start from factory defaults and are not kept\n";
        return FactorySettings();
    }
    std::ifstream in(*file_, std::ios::binary);
    if (!in) {
        diag_ << "qoGPIBlink (simulated board): no saved settings at " << file_->string()
              << "; using factory defaults\n";
        return FactorySettings();
    }
    // The buffer is one byte longer than a valid file, so a longer file reads kFileSize + 1 bytes
    // and fails the size test instead of being silently truncated.
    std::array<unsigned char, kFileSize + 1> raw{};
    in.read(reinterpret_cast<char *>(raw.data()), static_cast<std::streamsize>(raw.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    bool ok = got == kFileSize && std::memcmp(raw.data(), kMagic.data(), kMagic.size()) == 0 &&
              raw[kMagic.size()] == kFormat;
    if (ok) {
        std::uint32_t stored = 0;
        // The CRC is stored low byte first, so it is rebuilt from byte 3 down. For example,
        // 0x11223344 is stored as 44 33 22 11.
        for (int i = 3; i >= 0; --i)
            stored = (stored << 8) | raw[kBodySize + static_cast<std::size_t>(i)];
        ok = stored == Crc32(raw.data(), kBodySize);
    }
    if (!ok) {
        diag_ << "qoGPIBlink (simulated board): saved settings at " << file_->string()
              << " are damaged; using factory defaults\n";
        return FactorySettings();
    }
    qoTRByt61 block{};
    // The block starts just after the tag and the format byte.
    std::memcpy(block.bt, raw.data() + kMagic.size() + 1, sizeof block.bt);
    return block;
}

bool EepromStore::Save(const qoTRByt61 &block) {
    // Returns false without a note, since Load already reported the missing folder.
    if (!file_)
        return false;
    std::array<unsigned char, kFileSize> raw{};
    std::memcpy(raw.data(), kMagic.data(), kMagic.size());
    raw[kMagic.size()] = kFormat;
    std::memcpy(raw.data() + kMagic.size() + 1, block.bt, sizeof block.bt);
    const std::uint32_t crc = Crc32(raw.data(), kBodySize);
    for (std::size_t i = 0; i < 4; ++i)
        raw[kBodySize + i] = static_cast<unsigned char>(crc >> (8 * i));

    auto fail = [&](const std::string &what, const std::error_code &err) {
        diag_ << "qoGPIBlink (simulated board): cannot save settings to " << file_->string() << ": "
              << what << ": " << err.message() << '\n';
        return false;
    };

    std::error_code ec;
    // create_directories does not treat an existing folder as an error, so repeated saves pass
    // here.
    std::filesystem::create_directories(file_->parent_path(), ec);
    if (ec)
        return fail("creating its folder", ec);
    if (auto failure = ReplaceDurably(*file_, raw.data(), raw.size()))
        return fail(failure->step, failure->error);
    return true;
}

} // namespace vorlo::sim
