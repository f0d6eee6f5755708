// The simulated instruments of the built-in bench, driven by any sequence of
// bus events on a manual clock: a numeric value never leaves its range, and
// the status byte's MAV bit says exactly whether there is output to read.
#include "bench_loader.h"
#include "clock.h"
#include "fuzz_support.h"
#include "instrument.h"

#include <memory>
#include <string>

namespace {

using namespace vorlo::sim;

// The default bench is parsed once, on first use; if it fails to parse, the run fails with the
// parser's error.
const BenchConfig &Bench() {
    static const BenchConfig Config = [] {
        LoadedBench Loaded = ParseBench(DefaultBenchText(), "default.yaml", ".");
        VORLO_FUZZ_CHECK(Loaded.ok(), Loaded.error);
        return Loaded.bench;
    }();
    return Config;
}

// The text of each numeric value must parse as a decimal and lie within whichever of min and max
// the configuration gives; values that are not numeric go unchecked.
void CheckValues(const Instrument &I) {
    for (const ValueConfig &V : I.config().values) {
        if (!V.numeric())
            continue;
        const std::string_view Text = I.Value(V.name);
        const std::optional<double> X = ParseDecimal(Text);
        VORLO_FUZZ_CHECK(X.has_value(), V.name + " = " + std::string(Text));
        VORLO_FUZZ_CHECK((!V.min || *X >= *V.min) && (!V.max || *X <= *V.max),
                         V.name + " = " + std::string(Text));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Bytes, size_t Size) {
    FuzzedDataProvider Data(Bytes, Size);
    const auto &Configs = Bench().instruments;
    // Each input drives one instrument, chosen among the bench's configurations by index.
    Instrument I(Configs.at(Data.ConsumeIntegralInRange<std::size_t>(0, Configs.size() - 1)));
    // Time starts at zero and moves only when the input asks, so timed behaviour depends on the
    // input alone.
    Micros Now{0};
    for (int Step = 0; Step < 64 && Data.remaining_bytes() > 0; ++Step) {
        switch (Data.ConsumeIntegralInRange(0, 11)) {
        // Two cases listen, so writes come twice as often as any other single event.
        case 0:
        case 1: {
            const bool Eoi = Data.ConsumeBool();
            I.Listen(Data.ConsumeRandomLengthString(200), Eoi, Now);
            break;
        }
        case 2:
            // Reads up to 256 bytes. Before each read, bit 0x10 of the status byte must be set
            // exactly when Talk then yields a byte, and the loop stops at the first read that
            // yields nothing.
            for (int N = 0; N < 256; ++N) {
                const bool Mav = (I.StatusByte(Now) & 0x10) != 0;
                const std::optional<BusByte> B = I.Talk(Now);
                VORLO_FUZZ_CHECK(Mav == B.has_value(), "MAV says otherwise");
                if (!B)
                    break;
            }
            break;
        case 3:
            I.SerialPoll(Now);
            break;
        case 4:
            I.DeviceClear(Now);
            break;
        case 5:
            I.Trigger(Now);
            break;
        case 6:
            I.RemoteEnable(Data.ConsumeBool());
            break;
        case 7:
            I.AddressedToListen(Data.ConsumeBool());
            break;
        case 8:
            I.LocalLockout(Data.ConsumeBool());
            break;
        case 9:
            I.GoToLocal();
            break;
        case 10:
            I.NoteUnterminatedRead();
            break;
        default:
            // Moves the clock on by up to two seconds and lets the instrument catch up to the new
            // time.
            Now += Micros(Data.ConsumeIntegralInRange<std::int64_t>(0, 2'000'000));
            I.Advance(Now);
            break;
        }
        // Values are checked after every event, not only at the end.
        CheckValues(I);
    }
    return 0;
}
