/*
 * Keeps the status model consistent by passing every change to ESR, ESE, SRE, MAV and the error
 * queue through Update. Update recomputes the status byte summary and raises the request for
 * service on a rising edge of STB & SRE. SerialPoll reads that request and clears it. StbWithMss
 * reports the same summary with bit 6 computed from SRE, leaving the request untouched.
 */
#include "status_registers.h"

namespace vorlo::sim {

StatusRegisters::StatusRegisters() {
    Update();
}

void StatusRegisters::SetEvent(std::uint8_t bits) {
    esr_ |= bits;
    Update();
}

std::uint8_t StatusRegisters::ReadEsr() {
    const std::uint8_t v = esr_;
    esr_ = 0;
    Update();
    return v;
}

void StatusRegisters::SetEse(std::uint8_t v) {
    ese_ = v;
    Update();
}

void StatusRegisters::SetSre(std::uint8_t v) {
    // Bit 6 is masked off so that RQS itself never counts as a reason for service: *SRE 255 stores
    // 0xBF.
    sre_ = v & static_cast<std::uint8_t>(~kRqs);
    Update();
}

void StatusRegisters::SetMav(bool mav) {
    if (mav == mav_)
        return;
    mav_ = mav;
    Update();
}

void StatusRegisters::PushError(int code, std::string_view message) {
    std::uint8_t bit = 0;
    // Example: -113 sets CME (0x20). Codes outside -100 to -499 set no ESR bit but are still
    // queued.
    if (code <= -100 && code > -200)
        bit = kCme;
    else if (code <= -200 && code > -300)
        bit = kExe;
    else if (code <= -300 && code > -400)
        bit = kDde;
    else if (code <= -400 && code > -500)
        bit = kQye;
    esr_ |= bit;
    std::string entry = std::to_string(code) + ",\"" + std::string(message) + '"';
    if (errors_.size() < kErrorQueueSize)
        errors_.push_back(std::move(entry));
    else
        errors_.back() = "-350,\"Queue overflow\"";
    Update();
}

std::string StatusRegisters::PopError() {
    if (errors_.empty())
        return "0,\"No error\"";
    std::string e = std::move(errors_.front());
    errors_.pop_front();
    // Popping the last entry clears EAV, which can withdraw the request for service through
    // Update.
    Update();
    return e;
}

void StatusRegisters::Clear() {
    esr_ = 0;
    errors_.clear();
    Update();
}

std::uint8_t StatusRegisters::Summary() const {
    std::uint8_t stb = 0;
    if (!errors_.empty())
        stb |= kEav;
    if (mav_)
        stb |= kMav;
    if ((esr_ & ese_) != 0)
        stb |= kEsb;
    return stb;
}

std::uint8_t StatusRegisters::StbWithMss() const {
    const std::uint8_t stb = Summary();
    return (stb & sre_) != 0 ? static_cast<std::uint8_t>(stb | kRqs) : stb;
}

std::uint8_t StatusRegisters::SerialPoll() {
    const std::uint8_t stb = Summary();
    const bool rqs = RequestingService();
    // rqs_ is cleared even while hold_srq_ is set; RequestingService still ORs in the hold, so the
    // next poll reports RQS again.
    rqs_ = false;
    return rqs ? static_cast<std::uint8_t>(stb | kRqs) : stb;
}

void StatusRegisters::Update() {
    // A request for service is raised by a new reason (a bit of STB & SRE
    // going to 1) and withdrawn when no reason is left.
    const std::uint8_t service = Summary() & sre_;
    // Example: with SRE 0x10, MAV going from 0 to 1 gives service 0x10 against service_ 0, so RQS
    // is set. After a poll clears it, more output while MAV stays 1 raises nothing new. An empty
    // output queue gives service 0 and withdraws the request.
    if ((service & ~service_) != 0)
        rqs_ = true;
    if (service == 0)
        rqs_ = false;
    service_ = service;
}

} // namespace vorlo::sim
