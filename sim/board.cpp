/*
 * Implements each driver call on the simulated board. Every bus operation first passes
 * BeginTransaction, which checks that the board is plugged in and is controller and then waits out
 * the configured latency. Addressed calls also pass BeginAddressed, which rejects the board's own
 * address and any address with no instrument, before the Bus does the work. The settings block in
 * settings_ is loaded from the EepromStore at construction and saved back on each write or factory
 * restore, and each of those ends with ApplyPortMode so that controller_ follows the port-mode
 * byte. Finished reports failures on the diagnostics stream and writes one trace line per call.
 */
#include "board.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "settings_block.h"

namespace vorlo::sim {
namespace {

// IEEE 488.1 standard load: 3 kOhm to 5 V and 6.2 kOhm to ground on every
// line of every device. One device is a 3.37 V source behind 2.02 kOhm.
constexpr double kLoadOpenVolts = 5.0 * 6.2 / (3.0 + 6.2);
constexpr double kLoadOhms = 3000.0 * 6200.0 / (3000.0 + 6200.0);
// The ADC maps 0 to 5 V onto counts 0 to 1023, so one count is about 4.89 mV.
constexpr double kAdcFullScale = 5.0;
constexpr int kAdcMax = 1023; // 10 bits

} // namespace

Board::Board(const BenchConfig &bench, EepromStore store, Clock &clock, std::ostream &diag)
    : clock_(clock), diag_(diag), store_(std::move(store)), trace_(clock, clock.Now()),
      bus_(bench.instruments, clock, trace_), plugged_(!bench.board.unplugged),
      latency_(bench.board.latency), driver_version_(bench.board.usb_driver_version) {
    if (bench.board.trace)
        trace_.Open(*bench.board.trace, diag_);
    settings_ = store_.Load();
    // The firmware version bytes are forced after loading, so a stored image can never report
    // another version.
    settings_.bt[settings::kFirmwareMajor] = settings::kFirmwareMajorVersion;
    settings_.bt[settings::kFirmwareMinor] = settings::kFirmwareMinorVersion;
    // Run at construction so controller_ follows the stored port mode rather than its default of
    // true.
    ApplyPortMode();
}

void Board::ApplyPortMode() {
    // The firmware sets its ports from the stored default whenever it
    // (re)reads its settings: at power-up and after each write.
    controller_ = settings_.bt[settings::kPortMode] == settings::kPortController;
    // Leaving controller mode with REN asserted releases REN on the bus.
    if (!controller_ && bus_.ren())
        bus_.SetRen(false);
}

ErrorCode Board::ReadSettings(qoTRByt61 &block) const {
    if (!plugged_) {
        // An unplugged board hands back an all-zero block along with kNoBoard.
        block = qoTRByt61{};
        return ErrorCode::kNoBoard;
    }
    block = settings_;
    return ErrorCode::kOk;
}

ErrorCode Board::WriteSettings(const qoTRByt61 &block) {
    if (!plugged_)
        return ErrorCode::kNoBoard;
    settings_ = block;
    // The version is the firmware's, not something a settings block can change.
    settings_.bt[settings::kFirmwareMajor] = settings::kFirmwareMajorVersion;
    settings_.bt[settings::kFirmwareMinor] = settings::kFirmwareMinorVersion;
    // The block is saved with the forced version bytes, and ApplyPortMode then runs on the same
    // settings.
    store_.Save(settings_);
    ApplyPortMode();
    return ErrorCode::kOk;
}

ErrorCode Board::RestoreFactorySettings() {
    if (!plugged_)
        return ErrorCode::kNoBoard;
    settings_ = FactorySettings();
    store_.Save(settings_);
    ApplyPortMode();
    return ErrorCode::kOk;
}

ErrorCode Board::ReadBusLog(qoTRByt61 &block) const {
    if (!plugged_) {
        block = qoTRByt61{};
        return ErrorCode::kNoBoard;
    }
    // The last four bytes the bus received, with their line states, in the BusLog layout.
    block = bus_.LogBlock();
    return ErrorCode::kOk;
}

ErrorCode Board::MeasureRen(std::uint8_t &high, std::uint8_t &low) {
    high = low = 0;
    if (!plugged_)
        return ErrorCode::kNoBoard;
    // Released, the pin sits at the open-circuit voltage of the bus loads;
    // asserted, the MOS FET pulls it down and the pin divides that voltage
    // between its ON resistance and the loads.
    const double thevenin_ohms = kLoadOhms / static_cast<double>(bus_.Loads());
    // Released example: 3.3696 V × 1023 / 5 ≈ 689.4, which rounds to 689, giving high = 2 and low
    // = 177.
    double volts = kLoadOpenVolts;
    if (bus_.ren()) {
        const double on_ohms = settings_.bt[settings::kOnResistance];
        // Asserted example: an ON-resistance byte of 50 gives 3.3696 × 50 / 724 ≈ 0.233 V, which
        // is count 48 (high 0, low 48).
        volts = kLoadOpenVolts * on_ohms / (on_ohms + thevenin_ohms);
    }
    // The clamp keeps the count in 0..1023, so high only ever holds bits 8 and 9.
    const long count =
        std::clamp(std::lround(volts * kAdcMax / kAdcFullScale), 0L, static_cast<long>(kAdcMax));
    high = static_cast<std::uint8_t>(count >> 8);
    low = static_cast<std::uint8_t>(count & 0xFF);
    return ErrorCode::kOk;
}

ErrorCode Board::ReadPorts(std::uint8_t &a, std::uint8_t &b) {
    a = b = 0;
    if (!plugged_)
        return ErrorCode::kNoBoard;
    // Pin levels, 1 = high. The bus is active low, so an asserted REN or SRQ
    // reads 0; the data lines idle high.
    a = 0xFF;
    // Bit 6 of port A is REN and bit 0 is SRQ; with only REN asserted, a reads 0xBF.
    if (bus_.ren())
        a &= static_cast<std::uint8_t>(~0x40);
    if (bus_.Srq())
        a &= static_cast<std::uint8_t>(~0x01);
    b = 0xFF;
    return ErrorCode::kOk;
}

ErrorCode Board::BeginTransaction() {
    if (!plugged_)
        return ErrorCode::kNoBoard;
    if (!controller_)
        return ErrorCode::kNotController;
    // Each transaction, including failed address checks, costs this delay; the built-in bench's 2
    // ms advances the clock by 2 ms per call.
    if (latency_ > Micros(0))
        clock_.SleepUntil(clock_.Now() + latency_);
    return ErrorCode::kOk;
}

ErrorCode Board::BeginAddressed(std::uint8_t address) {
    // The plug and controller checks come before the address check, so an unplugged board answers
    // kNoBoard even for a bad address.
    if (const ErrorCode code = BeginTransaction(); code != ErrorCode::kOk)
        return code;
    // The board cannot address itself, and 31 and up are no addresses.
    if (address == settings_.bt[settings::kOwnAddress] || bus_.At(address) == nullptr)
        return ErrorCode::kNoListener;
    return ErrorCode::kOk;
}

ErrorCode Board::Send(std::uint8_t address, const char *text) {
    // A null text is rejected before any latency is spent.
    if (text == nullptr)
        return ErrorCode::kBadArgument;
    if (const ErrorCode code = BeginAddressed(address); code != ErrorCode::kOk)
        return code;
    const std::uint8_t term = settings_.bt[settings::kTerminator];
    std::string bytes(text);
    // CR LF is tested first, so when both terminator bits are set, CR LF is appended rather than
    // LF.
    if (term & settings::kTermCrLf)
        bytes += "\r\n";
    else if (term & settings::kTermLf)
        bytes += '\n';
    return bus_.Write(address, bytes, (term & settings::kTermEoi) != 0);
}

ErrorCode Board::Receive(std::uint8_t address, const char *&text) {
    received_.clear();
    // Before any check, text points at an empty buffer, so a caller sees "" when the call fails
    // early.
    text = received_.c_str();
    if (const ErrorCode code = BeginAddressed(address); code != ErrorCode::kOk)
        return code;
    const std::uint8_t term = settings_.bt[settings::kTerminator];
    // Each terminator bit that is set becomes one way for the read to end; whichever comes first
    // ends it.
    const ReadEnd end{(term & settings::kTermLf) != 0, (term & settings::kTermCrLf) != 0,
                      (term & settings::kTermEoi) != 0};
    // The byte is whole seconds; 0 gives a deadline of now, so only output that is ready without
    // waiting is read.
    const Micros timeout = std::chrono::seconds(settings_.bt[settings::kTimeout]);
    const ErrorCode code = bus_.Read(address, end, clock_.Now() + timeout, received_);
    // The pointer is taken again because Read may have grown the buffer; after kTimeout it shows
    // the partial message.
    text = received_.c_str();
    return code;
}

ErrorCode Board::SerialPoll(std::uint8_t address, std::uint8_t &status) {
    status = 0;
    if (const ErrorCode code = BeginAddressed(address); code != ErrorCode::kOk)
        return code;
    return bus_.SerialPoll(address, status);
}

ErrorCode Board::SelectedDeviceClear(std::uint8_t address) {
    if (const ErrorCode code = BeginAddressed(address); code != ErrorCode::kOk)
        return code;
    return bus_.SelectedDeviceClear(address);
}

ErrorCode Board::DeviceClear() {
    if (const ErrorCode code = BeginTransaction(); code != ErrorCode::kOk)
        return code;
    bus_.DeviceClear();
    return ErrorCode::kOk;
}

ErrorCode Board::LocalLockout(std::uint8_t address) {
    if (const ErrorCode code = BeginAddressed(address); code != ErrorCode::kOk)
        return code;
    return bus_.LocalLockout(address);
}

ErrorCode Board::GoToLocal(std::uint8_t address) {
    if (const ErrorCode code = BeginAddressed(address); code != ErrorCode::kOk)
        return code;
    return bus_.GoToLocal(address);
}

ErrorCode Board::SetRen(bool asserted) {
    if (const ErrorCode code = BeginTransaction(); code != ErrorCode::kOk)
        return code;
    bus_.SetRen(asserted);
    return ErrorCode::kOk;
}

ErrorCode Board::Trigger(std::uint8_t address) {
    if (const ErrorCode code = BeginAddressed(address); code != ErrorCode::kOk)
        return code;
    return bus_.Trigger(address);
}

ErrorCode Board::InterfaceClear() {
    if (const ErrorCode code = BeginTransaction(); code != ErrorCode::kOk)
        return code;
    bus_.InterfaceClear();
    return ErrorCode::kOk;
}

bool Board::Reports(CallKind kind) const {
    const std::uint8_t off = settings_.bt[settings::kErrorDialogOff];
    const std::uint8_t bit = kind == CallKind::kWithFlag ? settings::kDialogOffWithFlag
                                                         : settings::kDialogOffWithoutFlag;
    // A set bit turns the dialog off, so a report happens only while the matching bit is clear.
    return (off & bit) == 0;
}

void Board::Finished(const std::string &call, ErrorCode code, bool report) {
    if (report)
        diag_ << "qoGPIBlink: " << call << ": " << Describe(code) << " (error "
              << static_cast<int>(code) << ")\n"
              << std::flush;
    if (trace_.enabled())
        trace_.Line("call " + call +
                    (code == ErrorCode::kOk ? std::string()
                                            : " error " + std::to_string(static_cast<int>(code))));
}

} // namespace vorlo::sim
