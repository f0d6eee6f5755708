#pragma once

#include <cstddef>
#include <cstdint>

#include "qoGPIBlink.h"

namespace vorlo::sim {

// Byte positions and bits of the settings block the board keeps in its EEPROM.
namespace settings {

inline constexpr std::size_t kOwnAddress = 0;
inline constexpr std::size_t kOnResistance = 1; // ohm, of the MOS FET that pulls REN down
inline constexpr std::size_t kTerminator = 2;
inline constexpr std::size_t kFirmwareMajor = 3;
inline constexpr std::size_t kTimeout = 4; // seconds
inline constexpr std::size_t kFirmwareMinor = 5;
inline constexpr std::size_t kPortMode = 6;
inline constexpr std::size_t kErrorDialogOff = 7;
inline constexpr std::size_t kMonitorAddress = 8;

inline constexpr std::uint8_t kTermLf = 0x01;
inline constexpr std::uint8_t kTermCrLf = 0x02;
inline constexpr std::uint8_t kTermEoi = 0x04;

inline constexpr std::uint8_t kPortController = 1; // any other value: all ports input

inline constexpr std::uint8_t kDialogOffWithoutFlag = 0x01;
inline constexpr std::uint8_t kDialogOffWithFlag = 0x02;

// The firmware this simulated board runs; it is not taken from a written block.
inline constexpr std::uint8_t kFirmwareMajorVersion = 1;
inline constexpr std::uint8_t kFirmwareMinorVersion = 4;

} // namespace settings

// What a new board holds and what qowrtdef restores.
qoTRByt61 FactorySettings();

} // namespace vorlo::sim
