// Bench files: any YAML text either gives a bench that keeps the format's
// rules (addresses 0-30 once each, values within their ranges) and whose
// instruments answer, or an error "file:line: problem" and no instruments.
#include "bench_loader.h"
#include "clock.h"
#include "fuzz_support.h"
#include "instrument.h"

#include <set>
#include <string>

namespace {

using namespace vorlo::sim;

// Each instrument of a bench that loaded takes a reset and a query.
void Exercise(const InstrumentConfig &Config) {
    Instrument I(Config);
    Micros Now{0};
    I.Listen("*RST;*IDN?;*OPC?" + Config.input_terminator, true, Now);
    Now += Config.rst_time + Micros(1);
    I.Advance(Now);
    for (int N = 0; N < 4096 && I.Talk(Now); ++N) {
    }
    for (const Dialogue &D : Config.dialogues) {
        I.Listen(D.query + Config.input_terminator, true, Now);
        Now += D.busy + Micros(1);
        for (int N = 0; N < 4096 && I.Talk(Now); ++N) {
        }
    }
    for (const ValueConfig &V : Config.values)
        if (V.numeric()) {
            const std::optional<double> X = ParseDecimal(I.Value(V.name));
            VORLO_FUZZ_CHECK(X && (!V.min || *X >= *V.min) && (!V.max || *X <= *V.max),
                             V.name + " = " + std::string(I.Value(V.name)));
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Bytes, size_t Size) {
    const std::string_view Text(reinterpret_cast<const char *>(Bytes), Size);
    const LoadedBench Loaded = ParseBench(Text, "fuzz.yaml", vorlo::fuzz::ScratchDir());
    if (!Loaded.ok()) {
        VORLO_FUZZ_CHECK(Loaded.bench.instruments.empty(), Loaded.error);
        VORLO_FUZZ_CHECK(Loaded.error.rfind("fuzz.yaml:", 0) == 0, Loaded.error);
        return 0;
    }
    std::set<int> Addresses;
    for (const InstrumentConfig &I : Loaded.bench.instruments) {
        VORLO_FUZZ_CHECK(I.address >= 0 && I.address <= 30, std::to_string(I.address));
        VORLO_FUZZ_CHECK(Addresses.insert(I.address).second,
                         "address " + std::to_string(I.address) + " twice");
        VORLO_FUZZ_CHECK(!I.output_terminator.empty() || I.output_eoi, "a reply never ends");
        for (const ValueConfig &V : I.values)
            if (V.numeric()) {
                const std::optional<double> X = ParseDecimal(V.initial);
                VORLO_FUZZ_CHECK(X && (!V.min || *X >= *V.min) && (!V.max || *X <= *V.max),
                                 V.name + " = " + V.initial);
            }
        Exercise(I);
    }
    return 0;
}
