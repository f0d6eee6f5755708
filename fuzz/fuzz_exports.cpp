// The 22 exported functions, called in any order with any arguments the
// program could pass, null pointers included, over one simulated board: what
// they report stays within the interface's codes, and the settings read back
// as written. The board keeps its settings in this process's own scratch
// folder, never in the user's state folder, and runs a bench of its own with
// no latency and no pending operations, so that nothing waits on a clock.
#include "fuzz_support.h"
#include "qoGPIBlink.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr const char *kBench = R"(board:
  latency_ms: 0
  usb_driver_version: 260
instruments:
  - address: 18
    idn: "VORLO,SIM-DMM 6.5,DMM18-0001,1.04"
    values:
      range: {default: 10, min: 0.1, max: 1000}
      volt: "+1.234567E+00"
    dialogues:
      - q: "MEAS:VOLT:DC?"
        r: "{volt}"
      - q: "VOLT:DC:RANG"
        set: range
      - q: "VOLT:DC:RANG?"
        r: "{range}"
    trigger:
      r: "{volt}"
  - address: 22
    idn: "VORLO,SIM-SRC 2200,SRC22-0001,2.10"
    eom: {input: "\r\n", output: "\r\n", eoi: false}
    values:
      volt: {default: 0, min: 0, max: 30}
    dialogues:
      - q: "VOLT"
        set: volt
      - q: "VOLT?"
        r: "{volt}"
  - address: 5
    fault: silent
  - address: 7
    fault: holds_srq
  - address: 9
    fault: off
)";

constexpr int kTimeout = 4; // settings byte: the read time-out in seconds
constexpr int kPortMode = 6;

// Every read finishes at once: a time-out of 0 s.
qoTRByt61 Quick(qoTRByt61 Block) {
    Block.bt[kTimeout] = 0;
    return Block;
}

void CheckFlag(int16_t Flag) {
    VORLO_FUZZ_CHECK(Flag >= 0 && Flag <= 5, "flag " + std::to_string(Flag));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const std::string Dir = vorlo::fuzz::ScratchDir();
    const std::string BenchFile = Dir + "/bench.yaml";
    std::ofstream(BenchFile) << kBench;
    ::setenv("VORLO_SIM_BENCH", BenchFile.c_str(), 1);
    ::setenv("XDG_STATE_HOME", (Dir + "/state").c_str(), 1);
    qoTRByt61 Block = Quick(qoredrom61(0));
    Block.bt[7] |= 3;
    qowrtrom61(0, Block);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Bytes, size_t Size) {
    FuzzedDataProvider Data(Bytes, Size);
    for (int Step = 0; Step < 32 && Data.remaining_bytes() > 0; ++Step) {
        const auto Address = Data.PickValueInArray<uint8_t>({18, 22, 5, 7, 9, 0, 30, 31, 255});
        int16_t Flag = -1;
        int16_t *FlagPointer = Data.ConsumeBool() ? &Flag : nullptr;
        switch (Data.ConsumeIntegralInRange(0, 21)) {
        case 0:
            VORLO_FUZZ_CHECK(qochkusb() == 1, "board not present");
            break;
        case 1:
            VORLO_FUZZ_CHECK(qogetmver() == 260, "driver version");
            break;
        case 2: {
            qoTRByt61 Block{};
            Data.ConsumeData(Block.bt, sizeof Block.bt);
            // Mostly a controller, so that the bus calls get through.
            if (Data.ConsumeBool())
                Block.bt[kPortMode] = 1;
            Block = Quick(Block);
            // Failures are reported through the flags alone: a report line
            // for each would only slow the run down.
            Block.bt[7] |= 3;
            qowrtrom61(Data.ConsumeIntegral<uint8_t>(), Block);
            const qoTRByt61 Read = qoredrom61(0);
            Block.bt[3] = 1; // the firmware's version, never written
            Block.bt[5] = 4;
            VORLO_FUZZ_CHECK(std::memcmp(Read.bt, Block.bt, sizeof Block.bt) == 0,
                             "settings read back differ");
            break;
        }
        case 3:
            qoredrom61(Data.ConsumeIntegral<uint8_t>());
            break;
        case 4: {
            qowrtdef();
            const qoTRByt61 Factory = qoredrom61(0);
            VORLO_FUZZ_CHECK(Factory.bt[kTimeout] == 10 && Factory.bt[kPortMode] == 1,
                             "factory settings");
            qoTRByt61 Block = Quick(Factory);
            Block.bt[7] |= 3;
            qowrtrom61(0, Block);
            break;
        }
        case 5:
            qogetgrlog();
            break;
        case 6: {
            uint8_t High = 0xFF, Low = 0;
            const bool Null = Data.ConsumeBool();
            qoadc(Null ? nullptr : &High, Null ? nullptr : &Low);
            VORLO_FUZZ_CHECK(Null || High <= 3, "more than 10 bits");
            break;
        }
        case 7: {
            uint8_t A = 0, B = 0;
            const bool Null = Data.ConsumeBool();
            qogetpot(Null ? nullptr : &A, Data.ConsumeBool() ? nullptr : &B,
                     Data.ConsumeIntegral<uint8_t>());
            break;
        }
        case 8:
        case 10: {
            const std::string Text = Data.ConsumeRandomLengthString(300);
            const bool Null = Data.ConsumeBool() && Data.ConsumeBool();
            const char *P = Null ? nullptr : Text.c_str();
            const uint8_t Mode = Data.ConsumeIntegral<uint8_t>();
            if (FlagPointer != nullptr) {
                qogoutf(Address, P, FlagPointer, Mode);
                CheckFlag(Flag);
                VORLO_FUZZ_CHECK(!Null || Flag == 5, "null text not refused");
            } else {
                qogout(Address, P, Mode);
            }
            break;
        }
        case 9:
        case 11: {
            const uint8_t A = Data.ConsumeIntegral<uint8_t>(), B = Data.ConsumeIntegral<uint8_t>();
            const char *Text = FlagPointer != nullptr ? qoginpf(Address, FlagPointer, A, B)
                                                      : qoginp(Address, A, B);
            VORLO_FUZZ_CHECK(Text != nullptr, "a read returned null");
            VORLO_FUZZ_CHECK(std::strlen(Text) < (1u << 20), "a read returned too much");
            if (FlagPointer != nullptr)
                CheckFlag(Flag);
            break;
        }
        case 12:
            qogspef(Address, FlagPointer);
            if (FlagPointer != nullptr)
                CheckFlag(Flag);
            break;
        case 13: {
            const uint8_t R = qogsbr(Address, Data.ConsumeIntegral<uint8_t>());
            VORLO_FUZZ_CHECK(R <= 1, "masked poll " + std::to_string(R));
            break;
        }
        case 14: {
            const uint8_t R = qogsbrf(Address, Data.ConsumeIntegral<uint8_t>(), FlagPointer);
            VORLO_FUZZ_CHECK(R <= 1, "masked poll " + std::to_string(R));
            if (FlagPointer != nullptr)
                CheckFlag(Flag);
            break;
        }
        case 15:
            qogsdc(Address);
            break;
        case 16:
            qogdcl();
            break;
        case 17:
            qogllo(Address);
            break;
        case 18:
            qoggtl(Address);
            break;
        case 19:
            qogren(Data.ConsumeIntegral<uint8_t>());
            break;
        case 20:
            qogtrg(Address);
            break;
        default:
            qogifc();
            break;
        }
    }
    return 0;
}
