#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench_config.h"
#include "clock.h"
#include "program_message.h"
#include "status_registers.h"

namespace vorlo::sim {

// One data byte on the bus, with the EOI line as it was sent.
struct BusByte {
    std::uint8_t data = 0;
    bool eoi = false;
};

enum class RemoteState { kLocal, kRemote, kLocalLockout, kRemoteLockout };

// An IEEE 488.2 instrument as the bus sees it: it parses what it is sent,
// keeps the 488.2 status model, runs overlapped operations that finish at a
// given time, and queues its replies for the controller to read. It has no
// clock of its own: every entry point is given the time and first brings
// pending operations up to it.
class Instrument {
public:
    Instrument(const InstrumentConfig &config);

    const InstrumentConfig &config() const { return config_; }
    int address() const { return config_.address; }
    bool powered() const { return config_.fault != Fault::kOff; }

    // Completes every operation due by `now`, and what was waiting on it.
    void Advance(Micros now);

    // The controller sends data bytes; the instrument listens.
    void Listen(std::string_view bytes, bool eoi_on_last, Micros now);
    // The instrument is addressed to talk: its next output byte, if any yet.
    std::optional<BusByte> Talk(Micros now);
    // Addressed to talk with nothing to say and nothing coming: 488.2's
    // "query unterminated".
    void NoteUnterminatedRead();
    // When output may appear without more bus traffic (a query waiting on a
    // pending operation); nothing when no such wait is under way.
    std::optional<Micros> NextEventAt() const;

    std::uint8_t SerialPoll(Micros now);
    bool RequestingService(Micros now);
    std::uint8_t StatusByte(Micros now); // with MSS, as *STB? reads it

    void DeviceClear(Micros now); // DCL or SDC
    void Trigger(Micros now);     // GET

    // Remote/local state (IEEE 488.1 RL functions).
    void RemoteEnable(bool asserted);
    void AddressedToListen(bool ren_asserted);
    void LocalLockout(bool ren_asserted);
    void GoToLocal();
    RemoteState remote_state() const { return remote_; }

    // For the trace and tests.
    std::string_view Value(std::string_view name) const;
    bool Busy(Micros now) const { return busy_until_ > now; }

private:
    struct Pending {
        std::vector<MessageUnit> units;
        std::size_t next = 0;
        bool started = false;
        std::vector<std::string> replies;
        bool replies_wait = false; // a query whose answer comes when its operation ends
    };

    void EndOfMessage(Micros now);
    void Run(Micros now);
    void Execute(const MessageUnit &unit, Micros now, Pending &message);
    void ExecuteCommon(const MessageUnit &unit, Micros now, Pending &message);
    void ExecuteDialogue(const Dialogue &d, const MessageUnit *unit, Micros now, Pending &message);
    void RunTrigger(Micros now, Pending &message);
    void StartOperation(Micros now, Micros length);
    void QueueResponse(const std::vector<std::string> &replies);
    std::string Expand(const std::string &reply) const;
    std::optional<std::uint8_t> ByteParameter(const MessageUnit &unit);
    bool RejectParameter(const MessageUnit &unit);
    std::size_t ValueIndex(std::string_view name) const;
    void ResetValues();
    void SyncMav() { status_.SetMav(!output_.empty()); }

    InstrumentConfig config_;
    StatusRegisters status_;
    std::vector<std::string> values_; // parallel to config_.values
    std::string input_;
    bool overrun_ = false;      // the message in input_ overflowed: drop it at its end
    std::deque<Pending> queue_; // messages parsed, not yet finished
    std::deque<BusByte> output_;
    Micros busy_until_{0};
    bool opc_armed_ = false; // *OPC given while busy
    RemoteState remote_ = RemoteState::kLocal;
};

} // namespace vorlo::sim
