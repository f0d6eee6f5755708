#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "bench_config.h"
#include "bus.h"
#include "clock.h"
#include "eeprom_store.h"
#include "error_code.h"
#include "trace.h"

namespace vorlo::sim {

// The simulated USB-GPIB board as the driver functions see it: its EEPROM
// settings, its ports and REN measurement, and the bus it controls. Each
// public operation is one driver call; the C exports only add the lock.
// Not thread-safe on its own.
class Board {
public:
    // Functions with an error flag and those without are reported under
    // separate switches (byte 7 of the settings).
    enum class CallKind { kWithoutFlag, kWithFlag };

    Board(const BenchConfig &bench, EepromStore store, Clock &clock, std::ostream &diag);

    std::uint8_t CheckUsb() const { return plugged_ ? 1 : 0; }
    std::int32_t DriverVersion() const { return driver_version_; }

    ErrorCode ReadSettings(qoTRByt61 &block) const;
    ErrorCode WriteSettings(const qoTRByt61 &block);
    ErrorCode RestoreFactorySettings();
    ErrorCode ReadBusLog(qoTRByt61 &block) const;
    ErrorCode MeasureRen(std::uint8_t &high, std::uint8_t &low);
    ErrorCode ReadPorts(std::uint8_t &a, std::uint8_t &b);

    // Sends `text` with the terminator of the settings appended.
    ErrorCode Send(std::uint8_t address, const char *text);
    // Reads one message; `text` is the board's own buffer, valid until the next call.
    ErrorCode Receive(std::uint8_t address, const char *&text);
    ErrorCode SerialPoll(std::uint8_t address, std::uint8_t &status);
    ErrorCode SelectedDeviceClear(std::uint8_t address);
    ErrorCode DeviceClear();
    ErrorCode LocalLockout(std::uint8_t address);
    ErrorCode GoToLocal(std::uint8_t address);
    ErrorCode SetRen(bool asserted);
    ErrorCode Trigger(std::uint8_t address);
    ErrorCode InterfaceClear();

    // After a call: reports a failure on the diagnostics stream when the
    // settings ask for it, and traces the call. `describe` ("qogspef(22) = 16")
    // runs only when one of them needs it.
    template <class Describe> void Finish(CallKind kind, ErrorCode code, Describe &&describe) {
        const bool report = code != ErrorCode::kOk && Reports(kind);
        if (!report && !trace_.enabled())
            return;
        Finished(describe(), code, report);
    }

    // Fault injection and inspection for tests.
    void SetPlugged(bool plugged) { plugged_ = plugged; }
    Bus &bus() { return bus_; }
    Trace &trace() { return trace_; }

private:
    ErrorCode BeginTransaction();
    ErrorCode BeginAddressed(std::uint8_t address);
    void ApplyPortMode();
    bool Reports(CallKind kind) const;
    void Finished(const std::string &call, ErrorCode code, bool report);

    Clock &clock_;
    std::ostream &diag_;
    EepromStore store_;
    Trace trace_;
    Bus bus_;
    qoTRByt61 settings_{};
    bool plugged_;
    bool controller_ = true;
    Micros latency_;
    std::int32_t driver_version_;
    std::string received_;
};

} // namespace vorlo::sim
