/*
 * Carries the controller's traffic to simulated instruments. The bus owns every configured
 * instrument, but only powered ones with an address from 0 to 30 go into by_address_ and powered_,
 * so lookups, SRQ and the broadcast commands reach only those. Addressed commands find their
 * instrument through Listener, which also tells it that it is addressed, with the current REN
 * state. Read pulls bytes from Talk, logs each one in the BusLog with its line states, and moves
 * the clock to the instrument's next event until a terminator arrives or the deadline passes.
 */
#include "bus.h"

#include <cstdio>

namespace vorlo::sim {
namespace {

std::string Hex(std::uint8_t v) {
    char s[8];
    // Two lowercase hex digits after 0x; 64 prints as 0x40.
    std::snprintf(s, sizeof s, "0x%02x", v);
    return s;
}

} // namespace

Bus::Bus(const std::vector<InstrumentConfig> &instruments, Clock &clock, Trace &trace)
    : clock_(clock), trace_(trace) {
    for (const InstrumentConfig &config : instruments) {
        instruments_.push_back(std::make_unique<Instrument>(config));
        Instrument *inst = instruments_.back().get();
        if (inst->powered() && config.address >= 0 &&
            static_cast<std::size_t>(config.address) < by_address_.size()) {
            // When two powered configs share an address, the later one takes the slot, while both
            // stay in powered_.
            by_address_[static_cast<std::size_t>(config.address)] = inst;
            powered_.push_back(inst);
        }
    }
}

Instrument *Bus::Listener(std::uint8_t address) {
    Instrument *inst = At(address);
    if (inst == nullptr) {
        Note(std::to_string(address) + ": nobody there");
        return nullptr;
    }
    inst->AddressedToListen(ren_);
    return inst;
}

std::uint8_t Bus::ReceivedLines(bool eoi, bool srq) const {
    // The moment the board latches a byte: ATN off, DAV on, the board holding
    // NRFD while it takes the byte.
    std::uint8_t lines = line::kDav | line::kNrfd;
    if (ren_)
        lines |= line::kRen;
    if (eoi)
        lines |= line::kEoi;
    if (srq)
        lines |= line::kSrq;
    return lines;
}

bool Bus::Srq() {
    const Micros now = clock_.Now();
    bool srq = false;
    for (Instrument *inst : powered_)
        srq = inst->RequestingService(now) || srq;
    return srq;
}

ErrorCode Bus::Write(std::uint8_t address, std::string_view bytes, bool eoi_on_last) {
    Instrument *inst = Listener(address);
    if (inst == nullptr)
        return ErrorCode::kNoListener;
    if (trace_.enabled())
        Note(std::to_string(address) + " <- " + Quoted(bytes) + (eoi_on_last ? " EOI" : ""));
    // EOI is only passed along when there is a last byte to carry it.
    inst->Listen(bytes, eoi_on_last && !bytes.empty(), clock_.Now());
    return ErrorCode::kOk;
}

ErrorCode Bus::Read(std::uint8_t address, ReadEnd end, Micros deadline, std::string &out) {
    out.clear();
    Instrument *inst = At(address);
    if (inst == nullptr) {
        Note(std::to_string(address) + ": nobody there");
        return ErrorCode::kNoListener;
    }
    // SRQ is sampled once, so every byte of this read logs the same SRQ state.
    const bool srq = Srq();
    Micros now = clock_.Now();
    bool ended = false;
    bool last_eoi = false;
    for (;;) {
        if (const auto b = inst->Talk(now)) {
            out.push_back(static_cast<char>(b->data));
            last_eoi = b->eoi;
            log_.Push(ReceivedLines(b->eoi, srq), b->data);
            const bool lf = b->data == '\n';
            // CR LF needs '\r' just before '\n'; with only that ending enabled, "ab\n" keeps
            // reading.
            ended = (end.eoi && b->eoi) || (end.lf && lf) ||
                    (end.crlf && lf && out.size() >= 2 && out[out.size() - 2] == '\r');
            if (ended)
                break;
            continue;
        }
        const auto next = inst->NextEventAt();
        if (out.empty() && !next)
            inst->NoteUnterminatedRead();
        // The read sleeps to the next event only if it falls by the deadline; otherwise it sleeps
        // to the deadline and ends unterminated.
        if (next && *next <= deadline) {
            clock_.SleepUntil(*next);
            now = clock_.Now();
            continue;
        }
        clock_.SleepUntil(deadline);
        break;
    }
    if (trace_.enabled())
        Note(std::to_string(address) + " -> " + Quoted(out) + (last_eoi ? " EOI" : "") +
             (ended ? "" : " (time-out)"));
    return ended ? ErrorCode::kOk : ErrorCode::kTimeout;
}

ErrorCode Bus::SerialPoll(std::uint8_t address, std::uint8_t &status) {
    status = 0;
    Instrument *inst = At(address);
    if (inst == nullptr) {
        Note(std::to_string(address) + ": nobody there");
        return ErrorCode::kNoListener;
    }
    const bool srq = Srq();
    status = inst->SerialPoll(clock_.Now());
    // The status byte goes into the log like a received data byte, with EOI off.
    log_.Push(ReceivedLines(false, srq), status);
    if (trace_.enabled())
        Note(std::to_string(address) + " serial poll -> " + Hex(status));
    return ErrorCode::kOk;
}

ErrorCode Bus::SelectedDeviceClear(std::uint8_t address) {
    Instrument *inst = Listener(address);
    if (inst == nullptr)
        return ErrorCode::kNoListener;
    Note("SDC " + std::to_string(address));
    inst->DeviceClear(clock_.Now());
    return ErrorCode::kOk;
}

ErrorCode Bus::GoToLocal(std::uint8_t address) {
    Instrument *inst = Listener(address);
    if (inst == nullptr)
        return ErrorCode::kNoListener;
    Note("GTL " + std::to_string(address));
    inst->GoToLocal();
    return ErrorCode::kOk;
}

ErrorCode Bus::LocalLockout(std::uint8_t address) {
    if (Listener(address) == nullptr)
        return ErrorCode::kNoListener;
    // LLO is a universal command: every device on the bus takes it.
    Note("LLO (after addressing " + std::to_string(address) + ")");
    // All powered instruments take the lockout with the current REN state, not only the one that
    // was addressed.
    for (Instrument *inst : powered_)
        inst->LocalLockout(ren_);
    return ErrorCode::kOk;
}

ErrorCode Bus::Trigger(std::uint8_t address) {
    Instrument *inst = Listener(address);
    if (inst == nullptr)
        return ErrorCode::kNoListener;
    Note("GET " + std::to_string(address));
    inst->Trigger(clock_.Now());
    return ErrorCode::kOk;
}

void Bus::DeviceClear() {
    Note("DCL");
    const Micros now = clock_.Now();
    for (Instrument *inst : powered_)
        inst->DeviceClear(now);
}

void Bus::InterfaceClear() {
    // Unaddresses every device; the devices' own state is untouched.
    Note("IFC");
}

void Bus::SetRen(bool asserted) {
    ren_ = asserted;
    Note(asserted ? "REN asserted" : "REN released");
    // Each powered instrument learns the new REN state.
    for (Instrument *inst : powered_)
        inst->RemoteEnable(asserted);
}

} // namespace vorlo::sim
