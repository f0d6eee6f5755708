// The 22 functions of the board driver library, over one simulated board per
// process. The board is made on the first call, from the bench that
// VORLO_SIM_BENCH names (else the built-in one) and the settings kept under
// the user's state folder.
#include <iostream>
#include <mutex>
#include <string>

#include "qoGPIBlink.h"

#include "bench_loader.h"
#include "board.h"
#include "clock.h"
#include "eeprom_store.h"
#include "trace.h"

namespace {

using vorlo::sim::Board;
using vorlo::sim::ErrorCode;
using Kind = Board::CallKind;

// The loader's bench is returned even on failure, so the board is always built. The two notes go
// to stderr, the second saying that this bench answers nothing.
vorlo::sim::BenchConfig BenchFromEnvironment() {
    vorlo::sim::LoadedBench loaded = vorlo::sim::LoadBenchFromEnvironment();
    if (!loaded.ok())
        std::cerr << "qoGPIBlink (simulated board): " << loaded.error
                  << "\nqoGPIBlink (simulated board): the bench is empty: no instrument answers\n";
    return std::move(loaded.bench);
}

// clock is declared before board, so it is constructed first and already exists when it is passed
// to board's constructor. Swapping the two would hand board an unconstructed object.
struct Driver {
    vorlo::sim::SteadyClock clock;
    Board board;
    std::mutex mutex;

    // The settings store uses the default file. Without a state folder it keeps settings in
    // memory, and its notes go to stderr like the bench's.
    Driver()
        : board(BenchFromEnvironment(),
                vorlo::sim::EepromStore(vorlo::sim::EepromStore::DefaultFile(), std::cerr), clock,
                std::cerr) {}
};

// A function-local static, so the board, its bench and its saved settings are built on the first
// export called. C++ runs that construction once even if two threads reach it together.
Driver &TheDriver() {
    static Driver driver;
    return driver;
}

// The program has one thread; the lock only keeps a second one from
// corrupting the board.
template <class F> auto Locked(F &&f) {
    // Every export runs its body here, so the board sees one call at a time, and Finish also runs
    // under the lock. The body's result is passed back unchanged.
    Driver &d = TheDriver();
    std::lock_guard<std::mutex> lock(d.mutex);
    return f(d.board);
}

// The masked status reads answer whether any watched bit is set: 1 or 0, as
// the program's status page describes its result.
uint8_t MaskedResult(uint8_t status, uint8_t mask) {
    // For example, status 65 with mask 64 gives 1, and with mask 2 gives 0. A mask of 0 always
    // gives 0.
    return (status & mask) != 0 ? 1 : 0;
}

// A null flag pointer is skipped; the error code still reaches Finish.
void SetFlag(int16_t *flag, ErrorCode code) {
    if (flag != nullptr)
        *flag = static_cast<int16_t>(code);
}

// A null pointer is traced as a bare null; any real text, even an empty one, goes through Quoted.
std::string Text(const char *text) {
    return text == nullptr ? std::string("null") : vorlo::sim::Quoted(text);
}

// Only the first nine bytes are written out, followed by "...".
std::string Block(const qoTRByt61 &b) {
    std::string s = "[";
    for (int i = 0; i < 9; ++i) {
        if (i > 0)
            s += ' ';
        s += std::to_string(b.bt[i]);
    }
    return s + " ...]";
}

} // namespace

extern "C" {

QOGPIB_API uint8_t QOGPIB_CALL qochkusb(void) {
    return Locked([](Board &b) {
        const uint8_t present = b.CheckUsb();
        // The trace text is passed as a lambda, so it is built only when Finish calls it.
        // kWithoutFlag is used by every export that gives the caller no flag pointer.
        b.Finish(Kind::kWithoutFlag, ErrorCode::kOk,
                 [&] { return "qochkusb() = " + std::to_string(present); });
        return present;
    });
}

QOGPIB_API int32_t QOGPIB_CALL qogetmver(void) {
    return Locked([](Board &b) {
        const int32_t v = b.DriverVersion();
        b.Finish(Kind::kWithoutFlag, ErrorCode::kOk,
                 [&] { return "qogetmver() = " + std::to_string(v); });
        return v;
    });
}

// selector is never passed to the board; it only appears in the trace. The block starts zeroed, so
// if ReadSettings leaves it alone the caller gets all zeros.
QOGPIB_API qoTRByt61 QOGPIB_CALL qoredrom61(uint8_t selector) {
    return Locked([&](Board &b) {
        qoTRByt61 block{};
        const ErrorCode code = b.ReadSettings(block);
        b.Finish(Kind::kWithoutFlag, code,
                 [&] { return "qoredrom61(" + std::to_string(selector) + ") = " + Block(block); });
        return block;
    });
}

QOGPIB_API void QOGPIB_CALL qowrtrom61(uint8_t selector, qoTRByt61 block) {
    Locked([&](Board &b) {
        // selector again reaches only the trace. The write's error code is not returned to the
        // caller, only passed to Finish.
        const ErrorCode code = b.WriteSettings(block);
        b.Finish(Kind::kWithoutFlag, code, [&] {
            return "qowrtrom61(" + std::to_string(selector) + ", " + Block(block) + ")";
        });
    });
}

QOGPIB_API void QOGPIB_CALL qowrtdef(void) {
    Locked([](Board &b) {
        const ErrorCode code = b.RestoreFactorySettings();
        b.Finish(Kind::kWithoutFlag, code, [] { return std::string("qowrtdef()"); });
    });
}

QOGPIB_API qoTRByt61 QOGPIB_CALL qogetgrlog(void) {
    return Locked([](Board &b) {
        qoTRByt61 block{};
        const ErrorCode code = b.ReadBusLog(block);
        // This trace shows eight bytes of the returned block, not the nine that Block prints.
        b.Finish(Kind::kWithoutFlag, code, [&] {
            std::string s = "qogetgrlog() = [";
            for (int i = 0; i < 8; ++i) {
                if (i > 0)
                    s += ' ';
                s += std::to_string(block.bt[i]);
            }
            return s + "]";
        });
        return block;
    });
}

QOGPIB_API void QOGPIB_CALL qoadc(uint8_t *high, uint8_t *low) {
    // Either output pointer may be null. The measured pair is still traced, and the code goes only
    // to Finish.
    Locked([&](Board &b) {
        uint8_t h = 0, l = 0;
        const ErrorCode code = b.MeasureRen(h, l);
        if (high != nullptr)
            *high = h;
        if (low != nullptr)
            *low = l;
        b.Finish(Kind::kWithoutFlag, code,
                 [&] { return "qoadc() = " + std::to_string(h) + ", " + std::to_string(l); });
    });
}

QOGPIB_API void QOGPIB_CALL qogetpot(uint8_t *a, uint8_t *b, uint8_t selector) {
    // The second port's parameter is called b, so the lambda calls the board board to avoid the
    // clash.
    Locked([&](Board &board) {
        uint8_t pa = 0, pb = 0;
        const ErrorCode code = board.ReadPorts(pa, pb);
        if (a != nullptr)
            *a = pa;
        if (b != nullptr)
            *b = pb;
        board.Finish(Kind::kWithoutFlag, code, [&] {
            return "qogetpot(" + std::to_string(selector) + ") = " + std::to_string(pa) + ", " +
                   std::to_string(pb);
        });
    });
}

QOGPIB_API void QOGPIB_CALL qogout(uint8_t address, const char *text, uint8_t mode) {
    // mode only reaches the trace. Without a flag, the caller never sees the send's error code.
    Locked([&](Board &b) {
        const ErrorCode code = b.Send(address, text);
        b.Finish(Kind::kWithoutFlag, code, [&] {
            return "qogout(" + std::to_string(address) + ", " + Text(text) + ", " +
                   std::to_string(mode) + ")";
        });
    });
}

QOGPIB_API const char *QOGPIB_CALL qoginp(uint8_t address, uint8_t a, uint8_t b) {
    // text starts as an empty string, so the caller gets "" rather than null if Receive does not
    // set it. a and b only reach the trace.
    return Locked([&](Board &board) {
        const char *text = "";
        const ErrorCode code = board.Receive(address, text);
        board.Finish(Kind::kWithoutFlag, code, [&] {
            return "qoginp(" + std::to_string(address) + ", " + std::to_string(a) + ", " +
                   std::to_string(b) + ") = " + Text(text);
        });
        return text;
    });
}

QOGPIB_API void QOGPIB_CALL qogoutf(uint8_t address, const char *text, int16_t *flag,
                                    uint8_t mode) {
    Locked([&](Board &b) {
        const ErrorCode code = b.Send(address, text);
        // Same as qogout, but the code is written to the flag before Finish runs, and the call is
        // marked kWithFlag.
        SetFlag(flag, code);
        b.Finish(Kind::kWithFlag, code, [&] {
            return "qogoutf(" + std::to_string(address) + ", " + Text(text) + ", " +
                   std::to_string(mode) + ")";
        });
    });
}

QOGPIB_API const char *QOGPIB_CALL qoginpf(uint8_t address, int16_t *flag, uint8_t a, uint8_t b) {
    return Locked([&](Board &board) {
        const char *text = "";
        const ErrorCode code = board.Receive(address, text);
        SetFlag(flag, code);
        board.Finish(Kind::kWithFlag, code, [&] {
            return "qoginpf(" + std::to_string(address) + ", " + std::to_string(a) + ", " +
                   std::to_string(b) + ") = " + Text(text);
        });
        return text;
    });
}

QOGPIB_API uint8_t QOGPIB_CALL qogspef(uint8_t address, int16_t *flag) {
    return Locked([&](Board &b) {
        // status starts at 0, so a poll that fails without setting it returns the same 0 as a
        // clear status byte. Only the flag tells the two apart.
        uint8_t status = 0;
        const ErrorCode code = b.SerialPoll(address, status);
        SetFlag(flag, code);
        b.Finish(Kind::kWithFlag, code, [&] {
            return "qogspef(" + std::to_string(address) + ") = " + std::to_string(status);
        });
        return status;
    });
}

QOGPIB_API uint8_t QOGPIB_CALL qogsbr(uint8_t address, uint8_t mask) {
    return Locked([&](Board &b) {
        uint8_t status = 0;
        const ErrorCode code = b.SerialPoll(address, status);
        // The mask is applied to whatever SerialPoll left in status. The poll's code goes only to
        // Finish.
        const uint8_t result = MaskedResult(status, mask);
        b.Finish(Kind::kWithoutFlag, code, [&] {
            return "qogsbr(" + std::to_string(address) + ", " + std::to_string(mask) +
                   ") = " + std::to_string(result);
        });
        return result;
    });
}

QOGPIB_API uint8_t QOGPIB_CALL qogsbrf(uint8_t address, uint8_t mask, int16_t *flag) {
    return Locked([&](Board &b) {
        uint8_t status = 0;
        const ErrorCode code = b.SerialPoll(address, status);
        // Same as qogsbr, with the code written to the flag before the mask is applied.
        SetFlag(flag, code);
        const uint8_t result = MaskedResult(status, mask);
        b.Finish(Kind::kWithFlag, code, [&] {
            return "qogsbrf(" + std::to_string(address) + ", " + std::to_string(mask) +
                   ") = " + std::to_string(result);
        });
        return result;
    });
}

QOGPIB_API void QOGPIB_CALL qogsdc(uint8_t address) {
    Locked([&](Board &b) {
        // The clear runs while Finish's arguments are evaluated, so it happens before Finish, and
        // its code goes straight in.
        b.Finish(Kind::kWithoutFlag, b.SelectedDeviceClear(address),
                 [&] { return "qogsdc(" + std::to_string(address) + ")"; });
    });
}

QOGPIB_API void QOGPIB_CALL qogdcl(void) {
    Locked([](Board &b) {
        b.Finish(Kind::kWithoutFlag, b.DeviceClear(), [] { return std::string("qogdcl()"); });
    });
}

QOGPIB_API void QOGPIB_CALL qogllo(uint8_t address) {
    Locked([&](Board &b) {
        b.Finish(Kind::kWithoutFlag, b.LocalLockout(address),
                 [&] { return "qogllo(" + std::to_string(address) + ")"; });
    });
}

QOGPIB_API void QOGPIB_CALL qoggtl(uint8_t address) {
    Locked([&](Board &b) {
        b.Finish(Kind::kWithoutFlag, b.GoToLocal(address),
                 [&] { return "qoggtl(" + std::to_string(address) + ")"; });
    });
}

QOGPIB_API void QOGPIB_CALL qogren(uint8_t level) {
    Locked([&](Board &b) {
        // Any nonzero level asserts REN; zero releases it.
        b.Finish(Kind::kWithoutFlag, b.SetRen(level != 0),
                 [&] { return "qogren(" + std::to_string(level) + ")"; });
    });
}

QOGPIB_API void QOGPIB_CALL qogtrg(uint8_t address) {
    Locked([&](Board &b) {
        b.Finish(Kind::kWithoutFlag, b.Trigger(address),
                 [&] { return "qogtrg(" + std::to_string(address) + ")"; });
    });
}

QOGPIB_API void QOGPIB_CALL qogifc(void) {
    Locked([](Board &b) {
        // Like qogdcl, it takes no address and reports only through Finish.
        b.Finish(Kind::kWithoutFlag, b.InterfaceClear(), [] { return std::string("qogifc()"); });
    });
}

} // extern "C"
