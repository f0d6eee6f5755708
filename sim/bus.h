#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench_config.h"
#include "bus_log.h"
#include "clock.h"
#include "error_code.h"
#include "instrument.h"
#include "trace.h"

namespace vorlo::sim {

// What ends a message the board reads (its terminator setting).
struct ReadEnd {
    bool lf = false;
    bool crlf = false;
    bool eoi = false;
};

// The GPIB bus with its instruments, seen from the controller's side. It
// knows nothing of USB or settings: the board decides what to send and how
// long to wait, the bus carries it and records what came back.
class Bus {
public:
    Bus(const std::vector<InstrumentConfig> &instruments, Clock &clock, Trace &trace);

    // The powered instrument at `address` (0 to 30), or nothing.
    Instrument *At(std::uint8_t address) const {
        return address < by_address_.size() ? by_address_[address] : nullptr;
    }
    // Devices that load the lines with their terminations (the board's own included).
    std::size_t Loads() const { return powered_.size() + 1; }

    // Each addressed transaction answers kNoListener when At(address) is empty.
    ErrorCode Write(std::uint8_t address, std::string_view bytes, bool eoi_on_last);
    // Reads until `end`; when it has not come by `deadline` the bytes so far
    // stand in `out` and the answer is kTimeout.
    ErrorCode Read(std::uint8_t address, ReadEnd end, Micros deadline, std::string &out);
    ErrorCode SerialPoll(std::uint8_t address, std::uint8_t &status);
    ErrorCode SelectedDeviceClear(std::uint8_t address);
    ErrorCode GoToLocal(std::uint8_t address);
    ErrorCode LocalLockout(std::uint8_t address);
    ErrorCode Trigger(std::uint8_t address);
    void DeviceClear();
    void InterfaceClear();
    void SetRen(bool asserted);
    bool ren() const { return ren_; }
    bool Srq(); // any instrument requesting service now

    qoTRByt61 LogBlock() const { return log_.Block(); }

private:
    Instrument *Listener(std::uint8_t address);
    std::uint8_t ReceivedLines(bool eoi, bool srq) const;
    void Note(const std::string &text) {
        if (trace_.enabled())
            trace_.Line("bus  " + text);
    }

    Clock &clock_;
    Trace &trace_;
    std::vector<std::unique_ptr<Instrument>> instruments_;
    std::vector<Instrument *> powered_;
    std::array<Instrument *, 31> by_address_{};
    bool ren_ = false;
    BusLog log_;
};

} // namespace vorlo::sim
