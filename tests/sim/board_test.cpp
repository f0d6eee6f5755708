// The board as the driver functions see it, over a bench built in the test
// and a hand-moved clock: waits and time-outs cost no real time.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "bench_loader.h"
#include "board.h"
#include "settings_block.h"
#include "temp_dir.h"

namespace vorlo::sim {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Builds an instrument whose identity reply is "DEV" plus its address, so Device(22) answers
// "DEV22"; replies such as "DEV22\n" in the cases below show which instrument spoke.
InstrumentConfig Device(int address) {
    InstrumentConfig c;
    c.address = address;
    c.idn = "DEV" + std::to_string(address);
    return c;
}

// The board is built on the first board() call from whatever bench holds then, so tests edit bench
// first. PowerCycle drops it, and the next call builds a new one over the same eeprom file in dir,
// so stored settings carry over.
class BoardTest : public ::testing::Test {
protected:
    BoardTest() {
        // With no latency, only waits and time-outs move the clock. bench.instruments[0] is
        // address 22 and [1] is 18, as the tests index them.
        bench.board.latency = Micros(0);
        bench.instruments = {Device(22), Device(18)};
    }

    Board &board() {
        if (!board_)
            board_ =
                std::make_unique<Board>(bench, EepromStore(dir / "eeprom.bin", diag), clock, diag);
        return *board_;
    }
    // Only the board object goes; eeprom.bin in dir stays and is read again on the next board()
    // call.
    void PowerCycle() { board_.reset(); }

    ErrorCode Send(std::uint8_t address, const char *text) { return board().Send(address, text); }
    // A null text pointer comes back as "(null)", so a time-out that left "" in text can be told
    // from one that set nothing; a mismatched code fails the test but the text is still returned.
    std::string Receive(std::uint8_t address, ErrorCode expected = ErrorCode::kOk) {
        const char *text = nullptr;
        EXPECT_EQ(board().Receive(address, text), expected);
        return text == nullptr ? "(null)" : text;
    }
    std::uint8_t Poll(std::uint8_t address) {
        // Starts at 0xEE rather than 0, so a poll that never wrote the status cannot pass for an
        // idle instrument.
        std::uint8_t status = 0xEE;
        EXPECT_EQ(board().SerialPoll(address, status), ErrorCode::kOk);
        return status;
    }
    // Reads the whole block, changes one byte and writes it all back, so every other setting keeps
    // its value. A failed ASSERT here only leaves this helper; the test goes on.
    void SetSetting(std::size_t index, std::uint8_t value) {
        qoTRByt61 block{};
        ASSERT_EQ(board().ReadSettings(block), ErrorCode::kOk);
        block.bt[index] = value;
        ASSERT_EQ(board().WriteSettings(block), ErrorCode::kOk);
    }

    testing::TempDir dir;
    // Every wait and time-out advances this clock instead of sleeping, so elapsed time can be
    // compared exactly.
    ManualClock clock;
    // Collects the board's error reports and notes for the tests to compare.
    std::ostringstream diag;
    BenchConfig bench;

private:
    std::unique_ptr<Board> board_;
};

TEST_F(BoardTest, DefaultBenchGivesTheOpcPageItsRunOfZerosThenMav) {
    const LoadedBench loaded = ParseBench(DefaultBenchText(), "built-in", {});
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    // Replaces the fixture's two devices with the built-in bench, including its latency, before
    // the board is first built.
    bench = loaded.bench;
    // *RST starts a reset lasting some hundreds of ms, and *OPC? queues "1" only once it is over.
    for (const char *command : {"*CLS", "*RST", "*OPC?"})
        ASSERT_EQ(Send(22, command), ErrorCode::kOk);
    const Micros start = clock.Now();
    int zeros = 0;
    std::uint8_t status = 0;
    // Each poll is one bus transaction, and that latency is what carries the clock past the reset.
    // The loop ends when bit 16 (MAV) or bit 1 shows. The 100000 cap ends it if no answer ever
    // comes.
    while (((status = Poll(22)) & 17) == 0 && zeros < 100000)
        zeros += status == 0 ? 1 : 0;
    EXPECT_EQ(status, 16);
    EXPECT_GT(zeros, 50);                       // ~2 ms per poll over a reset of a few hundred ms
    EXPECT_LT(clock.Now() - start, seconds(5)); // well inside the page's time-out
    EXPECT_EQ(Receive(22), "1\n");

    ASSERT_EQ(Send(18, "*IDN?"), ErrorCode::kOk);
    EXPECT_EQ(Receive(18).rfind("VORLO,SIM-DMM", 0), 0u);
    ASSERT_EQ(Send(18, "MEAS:VOLT:DC?"), ErrorCode::kOk);
    EXPECT_EQ(Receive(18), "+1.234567E+00\n");
}

// One serial poll is one transaction (2 ms); a send plus a receive is two (4 ms). Reading settings
// and measuring REN stay on the board and cost nothing.
TEST_F(BoardTest, LatencyIsChargedPerBusTransaction) {
    bench.board.latency = milliseconds(2);
    Micros t = clock.Now();
    Poll(22);
    EXPECT_EQ(clock.Now() - t, milliseconds(2));
    t = clock.Now();
    ASSERT_EQ(Send(22, "*IDN?"), ErrorCode::kOk);
    Receive(22);
    EXPECT_EQ(clock.Now() - t, milliseconds(4));
    t = clock.Now();
    qoTRByt61 block{};
    std::uint8_t h = 0, l = 0;
    board().ReadSettings(block);
    board().MeasureRen(h, l);
    EXPECT_EQ(clock.Now(), t); // no bus, no wait
}

// As the labels show, board_bits 1 ends on LF, 2 on CR+LF, 4 on EOI, 5 on LF or EOI, and 0 on
// nothing. A failed case still returns what was received, e.g. "DEV22\n" when the board waits for
// CR+LF. If the instrument never sees its own terminator, it never answers and the reply is "".
TEST_F(BoardTest, TerminatorSettingsDecideWhereMessagesEnd) {
    struct Case {
        const char *what;
        std::uint8_t board_bits;
        const char *input; // instrument's input terminator
        const char *output;
        bool output_eoi;
        ErrorCode code;
        const char *reply;
    } cases[] = {
        {"LF+EOI both ways", 5, "\n", "\n", true, ErrorCode::kOk, "DEV22\n"},
        {"EOI only", 4, "\n", "\n", true, ErrorCode::kOk, "DEV22\n"},
        {"LF only", 1, "\n", "\n", true, ErrorCode::kOk, "DEV22\n"},
        {"CR+LF both ways", 2, "\r\n", "\r\n", false, ErrorCode::kOk, "DEV22\r\n"},
        {"board waits for CR+LF, gets LF", 2, "\n", "\n", true, ErrorCode::kTimeout, "DEV22\n"},
        {"no terminator at all", 0, "\n", "\n", true, ErrorCode::kTimeout, ""},
        {"instrument wants CR+LF", 1, "\r\n", "\n", true, ErrorCode::kTimeout, ""},
        {"instrument ends with CR only", 1, "\n", "\r", false, ErrorCode::kTimeout, "DEV22\r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bench.instruments[0].input_terminator = c.input;
        bench.instruments[0].output_terminator = c.output;
        bench.instruments[0].output_eoi = c.output_eoi;
        // The power cycle rebuilds the instrument with this case's terminators. Settings persist
        // through it, so both settings are written again in every case.
        PowerCycle();
        SetSetting(settings::kTerminator, c.board_bits);
        // A setting of 3 is a 3 s time-out, the cost checked below for every failing case; a
        // success costs nothing because latency is zero.
        SetSetting(settings::kTimeout, 3);
        ASSERT_EQ(Send(22, "*IDN?"), ErrorCode::kOk);
        const Micros t = clock.Now();
        EXPECT_EQ(Receive(22, c.code), c.reply);
        EXPECT_EQ(clock.Now() - t, c.code == ErrorCode::kOk ? Micros(0) : seconds(3));
    }
}

// Instrument 22 answers when its 300 ms reset ends, so the read returns at exactly 300 ms.
// Instrument 18's reset runs from 300 ms to 20.3 s. Its read gives up at the 10 s factory
// time-out, at 10.3 s. Advancing 10 s more reaches 20.3 s, and the answer is waiting.
TEST_F(BoardTest, ReadWaitsForAPendingAnswerButNotBeyondTheTimeout) {
    bench.instruments[0].rst_time = milliseconds(300);
    bench.instruments[1].rst_time = seconds(20);
    ASSERT_EQ(Send(22, "*RST;*OPC?"), ErrorCode::kOk);
    EXPECT_EQ(Receive(22), "1\n");
    EXPECT_EQ(clock.Now(), milliseconds(300));

    ASSERT_EQ(Send(18, "*RST;*OPC?"), ErrorCode::kOk);
    EXPECT_EQ(Receive(18, ErrorCode::kTimeout), "");
    EXPECT_EQ(clock.Now(), milliseconds(300) + seconds(10)); // factory time-out
    clock.Advance(seconds(10));
    EXPECT_EQ(Receive(18), "1\n");
}

// A read with no query pending waits the full 10 s factory time-out. The instrument records it as
// error -420, which SYST:ERR? then returns.
TEST_F(BoardTest, ReadingWhenNothingIsComingTimesOutAndIsAQueryError) {
    EXPECT_EQ(Receive(22, ErrorCode::kTimeout), "");
    EXPECT_EQ(clock.Now(), seconds(10));
    ASSERT_EQ(Send(22, "SYST:ERR?"), ErrorCode::kOk);
    EXPECT_EQ(Receive(22), "-420,\"Query UNTERMINATED\"\n");

    // A silent instrument takes the query but never talks, so the read times out even though *IDN?
    // was sent.
    bench.instruments[0].fault = Fault::kSilent;
    PowerCycle();
    ASSERT_EQ(Send(22, "*IDN?"), ErrorCode::kOk);
    EXPECT_EQ(Receive(22, ErrorCode::kTimeout), "");
    EXPECT_EQ(Poll(22) & 16, 0); // serial polls still answer, never with MAV
}

// Address 5 has an instrument that is switched off, and 6 has none. Once the board takes 18 as its
// own address, the instrument there cannot be reached. Every call must fail with kNoListener at
// once, and Receive sets text to "" rather than leaving it null.
TEST_F(BoardTest, AddressesWithoutADeviceHaveNoListener) {
    bench.instruments.push_back(Device(5));
    bench.instruments.back().fault = Fault::kOff;
    SetSetting(settings::kOwnAddress, 18); // the board itself
    for (std::uint8_t address : {5, 6, 18, 31, 200}) {
        SCOPED_TRACE(int(address));
        const char *text = nullptr;
        std::uint8_t status = 0;
        EXPECT_EQ(Send(address, "*IDN?"), ErrorCode::kNoListener);
        EXPECT_EQ(board().Receive(address, text), ErrorCode::kNoListener);
        EXPECT_STREQ(text, "");
        EXPECT_EQ(board().SerialPoll(address, status), ErrorCode::kNoListener);
        EXPECT_EQ(board().SelectedDeviceClear(address), ErrorCode::kNoListener);
        EXPECT_EQ(board().Trigger(address), ErrorCode::kNoListener);
        EXPECT_EQ(board().LocalLockout(address), ErrorCode::kNoListener);
        EXPECT_EQ(board().GoToLocal(address), ErrorCode::kNoListener);
    }
    EXPECT_EQ(clock.Now(), Micros(0)); // nothing waited for a device that is not there
    // A null message is refused as a bad argument even at an address that has a listener.
    EXPECT_EQ(Send(22, nullptr), ErrorCode::kBadArgument);
}

// While unplugged, CheckUsb reports 0 and every call fails with kNoBoard. ReadSettings leaves the
// zero-initialised block untouched, and nothing creates the eeprom file. SetPlugged(true) brings
// the board back without a power cycle.
TEST_F(BoardTest, UnpluggedBoardFailsEveryCallWithNoBoard) {
    bench.board.unplugged = true;
    qoTRByt61 block{};
    std::uint8_t a = 1, b = 1, status = 1;
    const char *text = nullptr;
    EXPECT_EQ(board().CheckUsb(), 0);
    EXPECT_EQ(board().ReadSettings(block), ErrorCode::kNoBoard);
    EXPECT_EQ(block.bt[settings::kTimeout], 0);
    EXPECT_EQ(board().WriteSettings(FactorySettings()), ErrorCode::kNoBoard);
    EXPECT_EQ(board().RestoreFactorySettings(), ErrorCode::kNoBoard);
    EXPECT_EQ(board().ReadBusLog(block), ErrorCode::kNoBoard);
    EXPECT_EQ(board().MeasureRen(a, b), ErrorCode::kNoBoard);
    EXPECT_EQ(board().ReadPorts(a, b), ErrorCode::kNoBoard);
    EXPECT_EQ(Send(22, "*IDN?"), ErrorCode::kNoBoard);
    EXPECT_EQ(board().Receive(22, text), ErrorCode::kNoBoard);
    EXPECT_EQ(board().SerialPoll(22, status), ErrorCode::kNoBoard);
    EXPECT_EQ(board().DeviceClear(), ErrorCode::kNoBoard);
    EXPECT_EQ(board().SetRen(true), ErrorCode::kNoBoard);
    EXPECT_EQ(board().InterfaceClear(), ErrorCode::kNoBoard);
    EXPECT_FALSE(std::filesystem::exists(dir / "eeprom.bin"));

    board().SetPlugged(true);
    EXPECT_EQ(board().CheckUsb(), 1);
    EXPECT_EQ(Send(22, "*IDN?"), ErrorCode::kOk);
}

// Port mode 0 makes the ports inputs, so every call that drives the bus fails with kNotController.
// The setting is stored, so it still holds after the power cycle. Restoring factory settings makes
// the board controller again at once.
TEST_F(BoardTest, PortsSetToInputCannotDriveTheBus) {
    SetSetting(settings::kPortMode, 0);
    std::uint8_t status = 0;
    EXPECT_EQ(Send(22, "*IDN?"), ErrorCode::kNotController);
    EXPECT_EQ(board().SerialPoll(22, status), ErrorCode::kNotController);
    EXPECT_EQ(board().SetRen(true), ErrorCode::kNotController);
    EXPECT_EQ(board().DeviceClear(), ErrorCode::kNotController);
    PowerCycle(); // the stored default applies at power-up too
    EXPECT_EQ(board().SerialPoll(22, status), ErrorCode::kNotController);
    ASSERT_EQ(board().RestoreFactorySettings(), ErrorCode::kOk);
    EXPECT_EQ(board().SerialPoll(22, status), ErrorCode::kOk);
}

TEST_F(BoardTest, BusLogHoldsTheLastFourBytesWithTheirLines) {
    // Instrument 18 holds SRQ, so that line is set in every logged line byte.
    bench.instruments[1].fault = Fault::kHoldsSrq;
    qoTRByt61 log{};
    ASSERT_EQ(board().ReadBusLog(log), ErrorCode::kOk);
    EXPECT_EQ(log.bt[0], 0);
    ASSERT_EQ(board().SetRen(true), ErrorCode::kOk);
    ASSERT_EQ(Send(22, "*CLS;*IDN?"), ErrorCode::kOk);
    EXPECT_EQ(Poll(22), 16);
    EXPECT_EQ(Receive(22), "DEV22\n");
    ASSERT_EQ(board().ReadBusLog(log), ErrorCode::kOk);
    // REN + DAV + NRFD + SRQ (held by 18) = 0x59; the last byte adds EOI.
    const std::uint8_t expected[8] = {0x5B, 0x59, 0x59, 0x59, '\n', '2', '2', 'V'};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(log.bt[i], expected[i]) << "byte " << i;
    for (int i = 8; i < 61; ++i)
        EXPECT_EQ(log.bt[i], 0) << "byte " << i;
}

TEST_F(BoardTest, RenPinReadsLikeAPulledUpLineAndAConductingFet) {
    // Joins the two ADC bytes into a 10-bit count scaled to 5 V; e.g. h=2, l=179 gives 691·5/1023
    // ≈ 3.377 V. Bit 6 of port a follows REN: 1 released, 0 asserted.
    auto measure = [&] {
        std::uint8_t h = 0, l = 0, a = 0, b = 0;
        EXPECT_EQ(board().MeasureRen(h, l), ErrorCode::kOk);
        EXPECT_EQ(board().ReadPorts(a, b), ErrorCode::kOk);
        // As the ADC page computes it.
        const double volts = (h * 256 + l) * 5.0 / 1023;
        return std::pair{volts, (a >> 6) & 1};
    };
    auto [released, port_released] = measure();
    EXPECT_EQ(port_released, 1);
    EXPECT_GT(released, 3.0);
    EXPECT_LT(released, 3.6);

    ASSERT_EQ(board().SetRen(true), ErrorCode::kOk);
    for (std::uint8_t ohms : {10, 47, 100}) {
        SCOPED_TRACE(int(ohms));
        SetSetting(settings::kOnResistance, ohms);
        auto [volts, port] = measure();
        EXPECT_EQ(port, 0);
        // The current is set by the bus loads (three standard loads here), not the FET.
        EXPECT_NEAR(volts / ohms, 3.37 / (2022.0 / 3 + ohms), 0.0006);
    }
    // With zero on-resistance the pin reads exactly 0 V. Releasing REN then gives back the
    // released reading bit for bit.
    SetSetting(settings::kOnResistance, 0);
    EXPECT_EQ(measure().first, 0.0);
    ASSERT_EQ(board().SetRen(false), ErrorCode::kOk);
    EXPECT_EQ(measure(), std::pair(released, 1));
}

// Going by the cases, bit value 1 in off_bits silences kWithoutFlag calls and 2 silences kWithFlag
// calls. 0xFF silences both, and 0xFC has neither bit, so it reports. Send to 5, where nothing
// listens, gives kNoListener, error 2 in the report. The second Finish, with kOk, must add
// nothing, so diag holds at most one line.
TEST_F(BoardTest, ErrorReportsFollowTheSettingsSwitches) {
    struct Case {
        std::uint8_t off_bits;
        Board::CallKind kind;
        bool reported;
    } cases[] = {
        {0, Board::CallKind::kWithoutFlag, true},     {0, Board::CallKind::kWithFlag, true},
        {1, Board::CallKind::kWithoutFlag, false},    {1, Board::CallKind::kWithFlag, true},
        {2, Board::CallKind::kWithoutFlag, true},     {2, Board::CallKind::kWithFlag, false},
        {0xFF, Board::CallKind::kWithoutFlag, false}, {0xFC, Board::CallKind::kWithFlag, true},
    };
    for (const Case &c : cases) {
        // Labels each case as off_bits·10 plus the kind's value, e.g. 21 for bits 2 with the
        // second kind.
        SCOPED_TRACE(int(c.off_bits) * 10 + int(c.kind));
        SetSetting(settings::kErrorDialogOff, c.off_bits);
        // Empties diag so each case sees only its own report.
        diag.str("");
        const ErrorCode code = Send(5, "*IDN?");
        board().Finish(c.kind, code, [] { return std::string("qogout(5, \"*IDN?\", 1)"); });
        board().Finish(c.kind, ErrorCode::kOk, [] { return std::string("qochkusb() = 1"); });
        EXPECT_EQ(diag.str(), c.reported ? "qoGPIBlink: qogout(5, \"*IDN?\", 1): no device at "
                                           "the address (error 2)\n"
                                         : "");
    }
}

// With 2 ms latency, the send finishes at 0.002 s, and Finish adds no bus time, so the call has
// the same stamp. The reply comes at 0.004 s. The failed send to 9 still costs one transaction,
// giving 0.006 s and "error 2". "<-" marks bytes to a device and "->" bytes from one.
TEST_F(BoardTest, TraceRecordsCallsAndBusTraffic) {
    bench.board.trace = dir / "trace.log";
    bench.board.latency = milliseconds(2);
    ASSERT_EQ(Send(22, "*IDN?"), ErrorCode::kOk);
    board().Finish(Board::CallKind::kWithFlag, ErrorCode::kOk,
                   [] { return std::string("qogoutf(22, \"*IDN?\", 1)"); });
    Receive(22);
    Send(9, "x");
    board().Finish(Board::CallKind::kWithFlag, ErrorCode::kNoListener,
                   [] { return std::string("qogoutf(9, \"x\", 1)"); });
    PowerCycle(); // closes the file
    const std::string trace = testing::ReadFile(dir / "trace.log");
    EXPECT_EQ(trace.rfind("# simulated board powered up ", 0), 0u) << trace;
    EXPECT_NE(trace.find("\n[    0.002000] bus  22 <- \"*IDN?\\n\" EOI\n"
                         "[    0.002000] call qogoutf(22, \"*IDN?\", 1)\n"
                         "[    0.004000] bus  22 -> \"DEV22\\n\" EOI\n"
                         "[    0.006000] call qogoutf(9, \"x\", 1) error 2\n"),
              std::string::npos)
        << trace;
}

// Writes 100+i into each byte, but sets port mode 1 explicitly instead of its pattern value. After
// a power cycle every byte reads back as written except the two firmware bytes. These read fixed
// values, byte 3 reading 1 and the other 4.
TEST_F(BoardTest, SettingsSurviveAPowerCycleExceptTheFirmwareVersion) {
    qoTRByt61 block{};
    for (int i = 0; i < 61; ++i)
        block.bt[i] = static_cast<std::uint8_t>(100 + i);
    block.bt[settings::kPortMode] = 1;
    ASSERT_EQ(board().WriteSettings(block), ErrorCode::kOk);
    PowerCycle();
    qoTRByt61 read{};
    ASSERT_EQ(board().ReadSettings(read), ErrorCode::kOk);
    for (int i = 0; i < 61; ++i) {
        const bool firmware = i == settings::kFirmwareMajor || i == settings::kFirmwareMinor;
        EXPECT_EQ(read.bt[i], firmware ? (i == 3 ? 1 : 4) : block.bt[i]) << "byte " << i;
    }
    ASSERT_EQ(board().RestoreFactorySettings(), ErrorCode::kOk);
    PowerCycle();
    ASSERT_EQ(board().ReadSettings(read), ErrorCode::kOk);
    const qoTRByt61 factory = FactorySettings();
    // After a restore and another power cycle, the stored block equals FactorySettings() byte for
    // byte.
    EXPECT_TRUE(std::equal(std::begin(read.bt), std::end(read.bt), std::begin(factory.bt)));
}

TEST_F(BoardTest, InterfaceMessagesReachTheRightInstruments) {
    // Set before the first board() call, so the board's instrument 22 is built with this trigger
    // reply.
    bench.instruments[0].trigger = Dialogue{"", false, "TRIGGERED", "", {}, Micros(0)};
    Instrument &dev22 = *board().bus().At(22);
    Instrument &dev18 = *board().bus().At(18);

    ASSERT_EQ(Send(22, "*IDN?"), ErrorCode::kOk);
    // Being addressed while REN is released leaves the instrument local.
    EXPECT_EQ(dev22.remote_state(), RemoteState::kLocal); // REN not asserted
    ASSERT_EQ(board().SetRen(true), ErrorCode::kOk);
    // Local lockout reaches every instrument. 22, addressed with REN asserted, goes to remote
    // lockout; 18, never addressed, goes to local lockout. GTL then moves 22 to local lockout, and
    // releasing REN returns it to local.
    ASSERT_EQ(board().LocalLockout(22), ErrorCode::kOk);
    EXPECT_EQ(dev22.remote_state(), RemoteState::kRemoteLockout);
    EXPECT_EQ(dev18.remote_state(), RemoteState::kLocalLockout);
    ASSERT_EQ(board().GoToLocal(22), ErrorCode::kOk);
    EXPECT_EQ(dev22.remote_state(), RemoteState::kLocalLockout);
    ASSERT_EQ(board().SetRen(false), ErrorCode::kOk);
    EXPECT_EQ(dev22.remote_state(), RemoteState::kLocal);

    // SDC clears one instrument's reply, DCL every instrument's.
    ASSERT_EQ(Send(18, "*IDN?"), ErrorCode::kOk);
    ASSERT_EQ(board().SelectedDeviceClear(22), ErrorCode::kOk);
    EXPECT_EQ(Poll(22) & 16, 0);
    EXPECT_EQ(Poll(18) & 16, 16);
    ASSERT_EQ(board().DeviceClear(), ErrorCode::kOk);
    EXPECT_EQ(Poll(18) & 16, 0);

    // The trigger queues the "TRIGGERED" reply, which reads back with the LF output terminator.
    ASSERT_EQ(board().Trigger(22), ErrorCode::kOk);
    EXPECT_EQ(Receive(22), "TRIGGERED\n");
    EXPECT_EQ(board().InterfaceClear(), ErrorCode::kOk);
}

} // namespace
} // namespace vorlo::sim
