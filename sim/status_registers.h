#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace vorlo::sim {

// The IEEE 488.2 status reporting of one instrument: status byte, standard
// event status register with its enable, service request enable, the request
// for service (RQS) a serial poll reads and clears, and an SCPI-style error
// queue that feeds bit 2 of the status byte.
class StatusRegisters {
public:
    // Standard event status register bits.
    static constexpr std::uint8_t kOpc = 0x01;
    static constexpr std::uint8_t kQye = 0x04; // query error
    static constexpr std::uint8_t kDde = 0x08; // device-dependent error
    static constexpr std::uint8_t kExe = 0x10; // execution error
    static constexpr std::uint8_t kCme = 0x20; // command error
    static constexpr std::uint8_t kPon = 0x80; // power on

    // Status byte bits.
    static constexpr std::uint8_t kEav = 0x04; // error queue not empty
    static constexpr std::uint8_t kMav = 0x10; // message available
    static constexpr std::uint8_t kEsb = 0x20; // ESR & ESE
    static constexpr std::uint8_t kRqs = 0x40; // RQS in a serial poll, MSS in *STB?

    static constexpr std::size_t kErrorQueueSize = 10;

    StatusRegisters(); // power-on: ESR holds PON

    void SetEvent(std::uint8_t bits);
    std::uint8_t ReadEsr(); // *ESR?: reading clears it
    std::uint8_t ese() const { return ese_; }
    void SetEse(std::uint8_t v);
    std::uint8_t sre() const { return sre_; }
    void SetSre(std::uint8_t v); // bit 6 cannot be enabled
    void SetMav(bool mav);

    // Queues an error ("-113,\"Undefined header\"") and sets its ESR bit.
    void PushError(int code, std::string_view message);
    std::string PopError(); // "0,\"No error\"" when empty

    void Clear(); // *CLS: event register and error queue

    std::uint8_t Summary() const; // the status byte without bit 6
    std::uint8_t StbWithMss() const;
    // Status byte with RQS; a serial poll clears RQS (unless held).
    std::uint8_t SerialPoll();
    bool RequestingService() const { return rqs_ || hold_srq_; }
    void HoldSrq(bool hold) { hold_srq_ = hold; }

private:
    void Update();

    std::uint8_t esr_ = kPon;
    std::uint8_t ese_ = 0;
    std::uint8_t sre_ = 0;
    bool mav_ = false;
    bool rqs_ = false;
    bool hold_srq_ = false;
    std::uint8_t service_ = 0; // STB & SRE last time we looked, for the rising edge
    std::deque<std::string> errors_;
};

} // namespace vorlo::sim
