#include "settings_block.h"

namespace vorlo::sim {

qoTRByt61 FactorySettings() {
    qoTRByt61 block{};
    block.bt[settings::kOwnAddress] = 0;
    // A small-signal MOS FET: with the default bench the REN pin then reads
    // about 50 mV and the current about 5 mA.
    block.bt[settings::kOnResistance] = 10;
    // Newline with EOI on the last byte: what IEEE 488.2 instruments send and
    // accept, so the default bench talks to a fresh board out of the box.
    block.bt[settings::kTerminator] = settings::kTermLf | settings::kTermEoi;
    block.bt[settings::kFirmwareMajor] = settings::kFirmwareMajorVersion;
    block.bt[settings::kTimeout] = 10;
    block.bt[settings::kFirmwareMinor] = settings::kFirmwareMinorVersion;
    block.bt[settings::kPortMode] = settings::kPortController;
    // Functions that return an error flag stay quiet (the caller sees the flag);
    // the others report, since they have no other way to.
    block.bt[settings::kErrorDialogOff] = settings::kDialogOffWithFlag;
    block.bt[settings::kMonitorAddress] = 30;
    return block;
}

} // namespace vorlo::sim
