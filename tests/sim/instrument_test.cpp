// The IEEE 488.2 instrument model, driven byte by byte with a hand-moved clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <clocale>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "bench_loader.h"
#include "instrument.h"
#include "program_message.h"

namespace vorlo::sim {
namespace {

using std::chrono::milliseconds;

// The instrument is built on first use from config, so each test can edit config before its first
// inst() call.
class InstrumentTest : public ::testing::Test {
protected:
    InstrumentTest() {
        config.address = 22;
        config.idn = "ACME,SRC,1,1.0";
        config.rst_time = milliseconds(300);
    }

    Instrument &inst() {
        if (!inst_)
            inst_ = std::make_unique<Instrument>(config);
        return *inst_;
    }
    // Appends LF and marks the last byte with EOI, so a message ends under either terminator rule.
    void Send(const std::string &message) { inst().Listen(message + "\n", true, now); }
    // Everything the instrument has to say right now.
    std::string Read() {
        std::string s;
        while (auto b = inst().Talk(now))
            s.push_back(static_cast<char>(b->data));
        return s;
    }
    std::string Query(const std::string &message) {
        Send(message);
        return Read();
    }
    int Poll() { return inst().SerialPoll(now); }
    // What a fresh instrument of `config` answers to `message`, then to SYST:ERR?.
    std::pair<std::string, std::string> FreshExchange(const std::string &message) {
        Instrument fresh(config);
        auto exchange = [&](const std::string &m) {
            fresh.Listen(m + "\n", true, now);
            std::string s;
            while (auto b = fresh.Talk(now))
                s.push_back(static_cast<char>(b->data));
            return s;
        };
        std::string reply = exchange(message);
        return {reply, exchange("SYST:ERR?")};
    }

    InstrumentConfig config;
    // The hand-moved clock: tests set it directly to reach a moment.
    Micros now{0};

private:
    std::unique_ptr<Instrument> inst_;
};

// The reset runs 300 ms, so the *OPC? answer is absent 1 µs before and present at exactly 300 ms.
// NextEventAt names that moment, and reading the reply clears MAV.
TEST_F(InstrumentTest, OpcQueryAnswersWhenTheResetIsOver) {
    Send("*CLS");
    Send("*RST");
    Send("*OPC?");
    EXPECT_EQ(Poll(), 0);
    now = milliseconds(300) - Micros(1);
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(inst().NextEventAt(), milliseconds(300));
    now = milliseconds(300);
    EXPECT_EQ(Poll(), StatusRegisters::kMav);
    EXPECT_EQ(Read(), "1\n");
    EXPECT_EQ(Poll(), 0);
}

TEST_F(InstrumentTest, SerialPollClearsRqsWhileStbKeepsMss) {
    // *ESE 1 passes the OPC event into ESB (0x20), and *SRE 32 turns ESB into a service request.
    // The first poll gives 0x60 and clears RQS, leaving 0x20. *STB? still reports 96 because it
    // reads MSS, which polling does not clear.
    Send("*CLS;*ESE 1;*SRE 32;*OPC"); // OPC event -> ESB -> service request
    EXPECT_TRUE(inst().RequestingService(now));
    EXPECT_EQ(Poll(), 0x60);
    EXPECT_EQ(Poll(), 0x20);
    EXPECT_FALSE(inst().RequestingService(now));
    EXPECT_EQ(Query("*STB?"), "96\n");
    EXPECT_EQ(Query("*STB?"), "96\n");
    // Reading the event register withdraws the reason; a new one raises RQS again.
    EXPECT_EQ(Query("*ESR?"), "1\n");
    EXPECT_EQ(Poll(), 0);
    Send("*OPC");
    EXPECT_EQ(Poll(), 0x60);
}

TEST_F(InstrumentTest, EventRegisterReadClearsIt) {
    EXPECT_EQ(Query("*ESR?"), "128\n"); // power on
    EXPECT_EQ(Query("*ESR?"), "0\n");
    EXPECT_EQ(Query("*ESE 20;*ESE?"), "20\n");
}

// *TST? arrives while the *IDN? reply is unread, so that reply is discarded and only "0" comes
// out. The event register then reads 4, EAV shows in the status byte, and the queue holds a single
// -410.
TEST_F(InstrumentTest, NewMessageBeforeTheReplyIsReadLosesItWithQueryError) {
    Send("*CLS");
    Send("*IDN?");
    Send("*TST?");
    EXPECT_EQ(Read(), "0\n");
    EXPECT_EQ(Poll(), StatusRegisters::kEav);
    EXPECT_EQ(Query("*ESR?"), "4\n");
    EXPECT_EQ(Query("SYST:ERR?"), "-410,\"Query INTERRUPTED\"\n");
    EXPECT_EQ(Query("SYST:ERR?"), "0,\"No error\"\n");
}

// The half-received "*ESE 0" is thrown away with the pending reply, so *ESE? still reads 36. The
// enable registers survive the clear.
TEST_F(InstrumentTest, DeviceClearEmptiesBuffersButKeepsStatusRegisters) {
    Send("*ESE 36;*SRE 16");
    Send("*IDN?");
    inst().Listen("*ESE 0", false, now); // unfinished: no terminator yet
    EXPECT_EQ(Poll() & StatusRegisters::kMav, StatusRegisters::kMav);
    inst().DeviceClear(now);
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(Query("*ESE?;*SRE?"), "36;16\n");

    // A query waiting on an operation is dropped too.
    Send("*RST;*OPC?");
    inst().DeviceClear(now);
    now = milliseconds(400);
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(Read(), "");
}

// *RST sets volt back to its default "0" at once, while *WAI holds VOLT 5 until the reset ends at
// 300 ms. At 299 ms nothing has changed. At 300 ms *ESR? shows the OPC bit and VOLT 5 has run.
TEST_F(InstrumentTest, WaiHoldsLaterCommandsAndOpcFlagsTheEnd) {
    config.values = {{"volt", "0", 0.0, 30.0}};
    config.dialogues = {{"VOLT", false, std::nullopt, "volt", {}, Micros(0)}};
    Send("*CLS;VOLT 3");
    Send("*RST;*OPC;*WAI;VOLT 5");
    EXPECT_EQ(inst().Value("volt"), "0"); // *RST ran, VOLT 5 waits
    now = milliseconds(299);
    EXPECT_EQ(inst().StatusByte(now), 0);
    EXPECT_EQ(inst().Value("volt"), "0");
    now = milliseconds(300);
    EXPECT_EQ(Query("*ESR?"), "1\n");
    EXPECT_EQ(inst().Value("volt"), "5");
}

TEST_F(InstrumentTest, DialoguesSetAndShowValuesAndReportErrors) {
    config.values = {{"volt", "0", 0.0, 30.0}, {"mode", "A", std::nullopt, std::nullopt}};
    config.dialogues = {
        {"VOLT", false, std::nullopt, "volt", {}, Micros(0)},
        {"VOLT?", false, "{volt} V", "", {}, Micros(0)},
        {"MODE B", true, std::nullopt, "", {{"mode", "B"}}, Micros(0)},
        {"MODE?", false, "{{{mode}}}", "", {}, Micros(0)},
        {"*OPT?", false, "NONE", "", {}, Micros(0)},
    };
    // Case by case: values outside 0..30 are refused and leave the old value. Headers match
    // regardless of case and of a leading colon. Doubled braces are literal, so "{{{mode}}}" gives
    // "{A}". A fixed command like "MODE B" matches only that parameter. Replies to several queries
    // are joined with ';'.
    struct Case {
        const char *message;
        const char *reply;
        const char *error;
    } cases[] = {
        {"VOLT 12.5;VOLT?", "12.5 V\n", "0,\"No error\""},
        {":volt 30;:volt?", "30 V\n", "0,\"No error\""},
        {"VOLT 31;VOLT?", "0 V\n", "-222,\"Data out of range\""},
        {"VOLT ten", "", "-104,\"Data type error\""},
        {"VOLT", "", "-109,\"Missing parameter\""},
        {"VOLT? 3", "", "-108,\"Parameter not allowed\""},
        {"VOLTS 3", "", "-113,\"Undefined header\""},
        {"mode b;MODE?", "{B}\n", "0,\"No error\""},
        {"MODE C;MODE?", "{A}\n", "-113,\"Undefined header\""},
        {"*OPT?;*IDN?", "NONE;ACME,SRC,1,1.0\n", "0,\"No error\""},
        {"*ESE 256", "", "-222,\"Data out of range\""},
        {"*CLS 1", "", "-108,\"Parameter not allowed\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        const auto [reply, error] = FreshExchange(c.message);
        EXPECT_EQ(reply, c.reply);
        EXPECT_EQ(error, std::string(c.error) + "\n");
    }
}

// Commands arrive in CP932 and replies leave in it (電圧 is 0x93 'd' 0x88 0xB3,
// ボ 0x83 '{', ヂ 0x83 'a', ア 0x83 'A'): Japanese in a command matches the
// bench's dialogue byte for byte, and a second byte that has a letter's or a
// brace's value is neither folded to upper case nor read as a brace.
TEST_F(InstrumentTest, JapaneseCommandsAndRepliesTravelInCp932) {
    const LoadedBench loaded = ParseBench(R"(
instruments:
  - address: 5
    values:
      label: "電圧"
      mode: "交流"
    dialogues:
      - q: "電圧:meas?"
        r: "ボ{label}"
      - q: "ヂ?"
        r: "ヂ"
      - q: "LABEL"
        set: label
      - q: "LABEL?"
        r: "{label}"
      - q: "mode 直流"
        set: {mode: "直流"}
      - q: "MODE?"
        r: "{mode}"
)",
                                          "b.yaml", {});
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    config = loaded.bench.instruments.at(0);
    struct Case {
        const char *message;
        const char *reply;
        const char *error;
    } cases[] = {
        {"\x93\x64\x88\xB3:meas?", "\x83\x7B\x93\x64\x88\xB3\n", "0,\"No error\""},
        {"\x83\x61?", "\x83\x61\n", "0,\"No error\""},
        {"\x83\x41?", "", "-113,\"Undefined header\""},
        {"\x93\x44\x88\xB3:MEAS?", "", "-113,\"Undefined header\""},
        {"label \x83\x89\x83\x78\x83\x8B;label?", "\x83\x89\x83\x78\x83\x8B\n", "0,\"No error\""},
        {"MODE \x92\xBC\x97\xAC;MODE?", "\x92\xBC\x97\xAC\n", "0,\"No error\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        const auto [reply, error] = FreshExchange(c.message);
        EXPECT_EQ(reply, c.reply);
        EXPECT_EQ(error, std::string(c.error) + "\n");
    }
}

// The program runs in the user's locale (the toolkit sets it at start-up); the
// instrument's syntax and the bench file must read the same in every one.
// Where the machine has no such locale installed, compiles the first one asked
// for into a private folder (glibc's localedef, with the sources of Debian's
// "locales" package), so the test runs on a bare machine too.
bool CompileLocale(const std::string &name) {
    static const std::string folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vorlo-locale-XXXXXX").string();
        const char *made = mkdtemp(pattern.data());
        return std::string(made != nullptr ? made : "");
    }();
    const auto dot = name.find('.');
    if (folder.empty() || dot == std::string::npos)
        return false;
    const std::string command = "localedef -i " + name.substr(0, dot) + " -f " +
                                name.substr(dot + 1) + " '" + folder + "/" + name +
                                "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return false;
    setenv("LOCPATH", folder.c_str(), 1);
    return true;
}

// Saves the current LC_ALL name and tries each candidate in turn. When none is installed, it
// compiles the first candidate. The destructor puts the saved locale back.
class ScopedLocale {
public:
    explicit ScopedLocale(std::initializer_list<const char *> names)
        : old_(std::setlocale(LC_ALL, nullptr)) {
        for (const char *name : names)
            if (std::setlocale(LC_ALL, name) != nullptr) {
                active_ = true;
                return;
            }
        const char *first = *names.begin();
        active_ = CompileLocale(first) && std::setlocale(LC_ALL, first) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, old_.c_str()); }
    bool active() const { return active_; }

private:
    std::string old_;
    bool active_ = false;
};

TEST_F(InstrumentTest, NumbersAndHeadersReadTheSameInEveryLocale) {
    config.values = {{"volt", "0", 0.0, 30.0}};
    config.dialogues = {{"VOLT", false, std::nullopt, "volt", {}, Micros(0)},
                        {"VOLT?", false, "{volt}", "", {}, Micros(0)}};
    struct Case {
        std::initializer_list<const char *> locales;
        const char *message;
        const char *reply;
    } cases[] = {
        // A decimal comma: "12.5" must not stop at the point.
        {{"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}, "VOLT 12.5;VOLT?", "12.5\n"},
        // Turkish: 'i' has no single-byte upper case there.
        {{"tr_TR.UTF-8", "tr_TR.utf8"}, "*idn?", "ACME,SRC,1,1.0\n"},
    };
    int ran = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        const ScopedLocale locale(c.locales);
        // A case whose locale cannot be had is skipped; if every case is skipped, the whole test
        // is reported as skipped.
        if (!locale.active())
            continue;
        ++ran;
        Instrument fresh(config);
        fresh.Listen(std::string(c.message) + "\n", true, now);
        std::string reply;
        while (auto b = fresh.Talk(now))
            reply.push_back(static_cast<char>(b->data));
        EXPECT_EQ(reply, c.reply);
        // Parses the built-in bench under the same locale, so a decimal comma or Turkish case
        // folding would show there too.
        const LoadedBench built_in = ParseBench(DefaultBenchText(), "built-in", {});
        EXPECT_TRUE(built_in.ok()) << built_in.error;
    }
    if (ran == 0)
        GTEST_SKIP() << "no German, French or Turkish locale installed";
}

// A message of over 300 KiB is dropped whole, *IDN? included, with a single -363. The next
// SYST:ERR? finds the queue empty.
TEST_F(InstrumentTest, OverlongMessageIsDroppedWholeWithOneOverrunError) {
    Send("*IDN?;" + std::string(300 * 1024, 'A'));
    EXPECT_EQ(Read(), "");
    EXPECT_EQ(Query("SYST:ERR?"), "-363,\"Input buffer overrun\"\n");
    EXPECT_EQ(Query("SYST:ERR?"), "0,\"No error\"\n"); // its tail was not run as a message
    EXPECT_EQ(Query("*TST?"), "0\n");
}

// *RST brings volt back to its configured "0". MEAS? takes 10 ms, so nothing is readable at 0 and
// "0" arrives at 10 ms.
TEST_F(InstrumentTest, ResetRestoresValuesAndSlowQueryAnswersWhenDone) {
    config.values = {{"volt", "0", std::nullopt, std::nullopt}};
    config.dialogues = {{"VOLT", false, std::nullopt, "volt", {}, Micros(0)},
                        {"MEAS?", false, "{volt}", "", {}, milliseconds(10)}};
    config.rst_time = Micros(0);
    Send("VOLT 7;*RST");
    EXPECT_EQ(Query("MEAS?"), "");
    now = milliseconds(10);
    EXPECT_EQ(Read(), "0\n");
}

TEST_F(InstrumentTest, TriggerQueuesItsReading) {
    config.values = {{"volt", "1.5", std::nullopt, std::nullopt}};
    config.trigger = Dialogue{"", false, "{volt}", "", {}, Micros(0)};
    inst().Trigger(now);
    EXPECT_EQ(Read(), "1.5\n");
    // *TRG queues the same reading as a bus trigger, and its reply joins *OPC?'s with ';'.
    EXPECT_EQ(Query("*TRG;*OPC?"), "1.5;1\n");
}

// Twelve bad headers overflow a ten-entry queue. Nine -113 entries are followed by a -350 mark in
// the tenth place, and then the queue is empty.
TEST_F(InstrumentTest, ErrorQueueKeepsTenAndMarksTheOverflow) {
    for (int i = 0; i < 12; ++i)
        Send("NOPE");
    std::string last;
    for (int i = 0; i < 10; ++i)
        last = Query("SYST:ERR?");
    EXPECT_EQ(last, "-350,\"Queue overflow\"\n");
    EXPECT_EQ(Query("SYST:ERR?"), "0,\"No error\"\n");
}

// With a CR+LF input terminator, a bare LF leaves the message open; the device clear discards it.
// output_eoi is false, so even the first byte has no EOI. A message with no terminator still ends
// when its last byte carries EOI.
TEST_F(InstrumentTest, MessageEndsOnItsInputTerminatorOrEoi) {
    config.input_terminator = "\r\n";
    config.output_terminator = "\r\n";
    config.output_eoi = false;
    inst().Listen("*IDN?\n", false, now);
    EXPECT_EQ(Read(), ""); // a bare LF does not end this instrument's messages
    inst().DeviceClear(now);
    inst().Listen("*IDN?\r\n", false, now);
    const auto first = inst().Talk(now);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->data, 'A');
    EXPECT_FALSE(first->eoi);
    EXPECT_EQ(Read(), "CME,SRC,1,1.0\r\n");
    inst().Listen("*TST?", true, now); // EOI alone ends it
    EXPECT_EQ(Read(), "0\r\n");
}

// A silent instrument never talks and polls as 0. One that holds SRQ polls 0x40 every time,
// because polling does not clear its request.
TEST_F(InstrumentTest, FaultsSilentAndHeldSrq) {
    config.fault = Fault::kSilent;
    {
        Instrument silent(config);
        silent.Listen("*IDN?\n", true, now);
        EXPECT_FALSE(silent.Talk(now).has_value());
        EXPECT_EQ(silent.SerialPoll(now), 0);
    }
    config.fault = Fault::kHoldsSrq;
    Instrument holding(config);
    EXPECT_EQ(holding.SerialPoll(now), 0x40);
    EXPECT_EQ(holding.SerialPoll(now), 0x40);
    EXPECT_TRUE(holding.RequestingService(now));
}

// Being addressed makes the instrument remote, and lockout adds on top. GTL keeps the lockout but
// goes local, and re-addressing returns to remote lockout. Dropping REN ends every state back at
// local.
TEST_F(InstrumentTest, RemoteLocalStates) {
    Instrument &i = inst();
    i.AddressedToListen(false);
    EXPECT_EQ(i.remote_state(), RemoteState::kLocal);
    i.AddressedToListen(true);
    EXPECT_EQ(i.remote_state(), RemoteState::kRemote);
    i.LocalLockout(true);
    EXPECT_EQ(i.remote_state(), RemoteState::kRemoteLockout);
    i.GoToLocal();
    EXPECT_EQ(i.remote_state(), RemoteState::kLocalLockout);
    i.AddressedToListen(true);
    EXPECT_EQ(i.remote_state(), RemoteState::kRemoteLockout);
    i.RemoteEnable(false);
    EXPECT_EQ(i.remote_state(), RemoteState::kLocal);
}

TEST(ProgramMessageTest, SplitsUnitsOutsideQuotes) {
    // Units are split on semicolons outside quotes, and empty units are skipped. Surrounding
    // blanks and a leading colon are removed and headers are upper-cased. NormalizeUnit also folds
    // runs of spaces into one.
    const auto units = SplitMessage(" :syst:err? ;DISP:TEXT \"a;b\" ;; *rst;");
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0].header, "SYST:ERR?");
    EXPECT_EQ(units[0].parameter, "");
    EXPECT_EQ(units[1].header, "DISP:TEXT");
    EXPECT_EQ(units[1].parameter, "\"a;b\"");
    EXPECT_EQ(units[2].text, "*RST");
    EXPECT_EQ(NormalizeUnit("  func   volt "), "FUNC VOLT");
}

// Only a full decimal number is accepted. Overflow, inf, nan, an empty text, a lone or doubled
// sign, a decimal comma and trailing units all give no value.
TEST(ProgramMessageTest, DecimalNumbers) {
    struct Case {
        const char *text;
        std::optional<double> value;
    } cases[] = {
        {"12.5", 12.5}, {"+1.234567E+00", 1.234567},
        {"-3", -3.0},   {".5", 0.5},
        {"1e400", {}},  {"inf", {}},
        {"nan", {}},    {"", {}},
        {"+", {}},      {"+-1", {}},
        {"1,5", {}},    {"12.5V", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;
}

} // namespace
} // namespace vorlo::sim
