/*
 * Checks that a TQoDriverTrace sits between the caller and a driver function table without
 * changing any call, and that it writes one tab-separated line per call. The fake table is made of
 * Fake* functions that return fixed values and append what they were handed to g_received. Each
 * case runs the same call on the bare table and on trace->Table(), then compares both what the
 * caller gets back and what the driver recorded. EveryFunction pairs one call per table function
 * with the four fields its trace line should hold. Further tests cover text escaping, write
 * failures, the rules for opening, and the environment switch.
 */
#include "driver_loader.h"
#include "driver_trace.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using vorlo::driver::TQoDriverTrace;

namespace {

// A driver that answers at once with fixed, recognisable values and records
// what it was handed, so a call through the trace can be compared with the
// same call made directly.
std::string g_received;
// The text the fake qoginp returns; tests change it to push chosen results through the trace, and
// SetUp restores it.
std::string g_answer = "VORLO\r\n";

// Sets byte i to i*4+1, giving 1, 5, 9 … 241, so every byte is distinct and nonzero and a shifted
// or zeroed block would not match; 241 still fits in a byte.
qoTRByt61 Numbered() {
    qoTRByt61 r{};
    for (int i = 0; i < 61; ++i)
        r.bt[i] = static_cast<uint8_t>(i * 4 + 1);
    return r;
}

// Two lowercase hex digits per byte, so a 61-byte block becomes 122 characters; Numbered's block
// starts "0105090d".
std::string Hex(const qoTRByt61 &r) {
    std::string s;
    char two[3];
    for (uint8_t b : r.bt) {
        std::snprintf(two, sizeof two, "%02x", b);
        s += two;
    }
    return s;
}

// The ';' after each entry keeps consecutive calls apart, so the comparison also catches an extra
// or repeated call.
void Got(const std::string &what) {
    g_received += what + ";";
}

uint8_t FakeChkusb() {
    Got("chkusb");
    return 1;
}
int32_t FakeGetmver() {
    Got("getmver");
    return -123456;
}
qoTRByt61 FakeRedrom61(uint8_t s) {
    Got("redrom61 " + std::to_string(s));
    return Numbered();
}
void FakeWrtrom61(uint8_t s, qoTRByt61 b) {
    Got("wrtrom61 " + std::to_string(s) + " " + Hex(b));
}
void FakeWrtdef() {
    Got("wrtdef");
}
// Only the first and last bytes are set, so the expected text is "ab", 118 zeros and "ff", which
// shows the trace prints the whole block.
qoTRByt61 FakeGetgrlog() {
    Got("getgrlog");
    qoTRByt61 r{};
    r.bt[0] = 0xAB;
    r.bt[60] = 0xFF;
    return r;
}
void FakeAdc(uint8_t *h, uint8_t *l) {
    Got("adc");
    *h = 3;
    *l = 255;
}
// Writes b only when it is non-null, because EveryFunction passes null there and expects the trace
// line to show b=null.
void FakeGetpot(uint8_t *a, uint8_t *b, uint8_t s) {
    Got("getpot " + std::to_string(s));
    *a = 64;
    if (b != nullptr)
        *b = 7;
}
void FakeGout(uint8_t a, const char *t, uint8_t m) {
    Got("gout " + std::to_string(a) + " " + t + " " + std::to_string(m));
}
const char *FakeGinp(uint8_t a, uint8_t x, uint8_t y) {
    Got("ginp " + std::to_string(a) + " " + std::to_string(x) + " " + std::to_string(y));
    return g_answer.c_str();
}
void FakeGoutf(uint8_t a, const char *t, int16_t *f, uint8_t m) {
    Got("goutf " + std::to_string(a) + " " + t + " " + std::to_string(m));
    *f = 0;
}
// Returns null with a flag of -1 to exercise a null text result; Text turns null into "null" for
// the comparison.
const char *FakeGinpf(uint8_t a, int16_t *f, uint8_t x, uint8_t y) {
    Got("ginpf " + std::to_string(a) + " " + std::to_string(x) + " " + std::to_string(y));
    *f = -1;
    return nullptr;
}
uint8_t FakeGspef(uint8_t a, int16_t *f) {
    Got("gspef " + std::to_string(a));
    *f = 0;
    return 16;
}
// With mask 65 (0x41) the result is 65, which is what the result field of the trace line must
// read.
uint8_t FakeGsbr(uint8_t a, uint8_t m) {
    Got("gsbr " + std::to_string(a) + " " + std::to_string(m));
    return static_cast<uint8_t>(m & 0x41);
}
// 32767 is the largest int16_t, checking that the flag is printed in full as a signed number.
uint8_t FakeGsbrf(uint8_t a, uint8_t m, int16_t *f) {
    Got("gsbrf " + std::to_string(a) + " " + std::to_string(m));
    *f = 32767;
    return 2;
}
void FakeGsdc(uint8_t a) {
    Got("gsdc " + std::to_string(a));
}
void FakeGdcl() {
    Got("gdcl");
}
void FakeGllo(uint8_t a) {
    Got("gllo " + std::to_string(a));
}
void FakeGgtl(uint8_t a) {
    Got("ggtl " + std::to_string(a));
}
void FakeGren(uint8_t l) {
    Got("gren " + std::to_string(l));
}
void FakeGtrg(uint8_t a) {
    Got("gtrg " + std::to_string(a));
}
void FakeGifc() {
    Got("gifc");
}

// Binds each table member to its fake, so the direct and the traced calls both end up in the same
// functions.
TQoGPIBlink FakeTable() {
    TQoGPIBlink t;
    t.qochkusb = FakeChkusb;
    t.qogetmver = FakeGetmver;
    t.qoredrom61 = FakeRedrom61;
    t.qowrtrom61 = FakeWrtrom61;
    t.qowrtdef = FakeWrtdef;
    t.qogetgrlog = FakeGetgrlog;
    t.qoadc = FakeAdc;
    t.qogetpot = FakeGetpot;
    t.qogout = FakeGout;
    t.qoginp = FakeGinp;
    t.qogoutf = FakeGoutf;
    t.qoginpf = FakeGinpf;
    t.qogspef = FakeGspef;
    t.qogsbr = FakeGsbr;
    t.qogsbrf = FakeGsbrf;
    t.qogsdc = FakeGsdc;
    t.qogdcl = FakeGdcl;
    t.qogllo = FakeGllo;
    t.qoggtl = FakeGgtl;
    t.qogren = FakeGren;
    t.qogtrg = FakeGtrg;
    t.qogifc = FakeGifc;
    return t;
}

std::string Text(const char *t) {
    return t == nullptr ? "null" : std::string(t);
}

// One call of each function as a page makes it; returns what the caller gets
// back (result and out-arguments) so direct and traced calls can be compared.
struct Call {
    // The expected arguments, result and flag fields of the call's trace line, with "-" where
    // there is nothing to show. Out-parameters appear in arguments with the values the driver
    // left, e.g. high=3 low=255 for qoadc.
    std::string function, arguments, result, flag;
    // Runs the call on the given table and returns what the caller sees: results and out-values
    // joined by spaces, or an empty string when nothing comes back.
    std::function<std::string(const TQoGPIBlink &)> make;
};

std::vector<Call> EveryFunction() {
    // Built once and captured by value in the qowrtrom61 case, so the block that is sent and the
    // block expected in the arguments field are the same bytes.
    const qoTRByt61 block = Numbered();
    return {
        {"qochkusb", "-", "1", "-", [](auto &d) { return std::to_string(d.qochkusb()); }},
        {"qogetmver", "-", "-123456", "-", [](auto &d) { return std::to_string(d.qogetmver()); }},
        {"qoredrom61", "selector=0", Hex(block), "-", [](auto &d) { return Hex(d.qoredrom61(0)); }},
        {"qowrtrom61", "selector=0 block=" + Hex(block), "-", "-",
         [block](auto &d) {
             d.qowrtrom61(0, block);
             return std::string();
         }},
        {"qowrtdef", "-", "-", "-",
         [](auto &d) {
             d.qowrtdef();
             return std::string();
         }},
        {"qogetgrlog", "-", "ab" + std::string(118, '0') + "ff", "-",
         [](auto &d) { return Hex(d.qogetgrlog()); }},
        {"qoadc", "high=3 low=255", "-", "-",
         [](auto &d) {
             uint8_t h = 0, l = 0;
             d.qoadc(&h, &l);
             return std::to_string(h) + " " + std::to_string(l);
         }},
        {"qogetpot", "a=64 b=null selector=1", "-", "-",
         [](auto &d) {
             uint8_t a = 0;
             d.qogetpot(&a, nullptr, 1);
             return std::to_string(a);
         }},
        {"qogout", "address=18 text=\"*IDN?\"(5) mode=1", "-", "-",
         [](auto &d) {
             d.qogout(18, "*IDN?", 1);
             return std::string();
         }},
        {"qoginp", "address=18 a=0 b=0", "\"VORLO\\r\\n\"(7)", "-",
         [](auto &d) { return Text(d.qoginp(18, 0, 0)); }},
        {"qogoutf", "address=22 text=\"*RST\"(4) mode=1", "-", "0",
         [](auto &d) {
             // Starts at 9 rather than 0 so the test can tell that the driver's 0 reached the
             // caller.
             int16_t f = 9;
             d.qogoutf(22, "*RST", &f, 1);
             return std::to_string(f);
         }},
        {"qoginpf", "address=22 a=0 b=0", "null", "-1",
         [](auto &d) {
             int16_t f = 0;
             const std::string t = Text(d.qoginpf(22, &f, 0, 0));
             return t + " " + std::to_string(f);
         }},
        {"qogspef", "address=255", "16", "0",
         [](auto &d) {
             // Same starting value of 9, so the 0 seen afterwards can only come from the driver.
             int16_t f = 9;
             const int s = d.qogspef(255, &f);
             return std::to_string(s) + " " + std::to_string(f);
         }},
        {"qogsbr", "address=3 mask=65", "65", "-",
         [](auto &d) { return std::to_string(d.qogsbr(3, 65)); }},
        {"qogsbrf", "address=3 mask=64", "2", "32767",
         [](auto &d) {
             int16_t f = 0;
             const int r = d.qogsbrf(3, 64, &f);
             return std::to_string(r) + " " + std::to_string(f);
         }},
        {"qogsdc", "address=7", "-", "-",
         [](auto &d) {
             d.qogsdc(7);
             return std::string();
         }},
        {"qogdcl", "-", "-", "-",
         [](auto &d) {
             d.qogdcl();
             return std::string();
         }},
        {"qogllo", "address=8", "-", "-",
         [](auto &d) {
             d.qogllo(8);
             return std::string();
         }},
        {"qoggtl", "address=9", "-", "-",
         [](auto &d) {
             d.qoggtl(9);
             return std::string();
         }},
        {"qogren", "level=1", "-", "-",
         [](auto &d) {
             d.qogren(1);
             return std::string();
         }},
        {"qogtrg", "address=10", "-", "-",
         [](auto &d) {
             d.qogtrg(10);
             return std::string();
         }},
        {"qogifc", "-", "-", "-",
         [](auto &d) {
             d.qogifc();
             return std::string();
         }},
    };
}

// Splits on tabs only, so spaces inside the arguments field stay within one field.
std::vector<std::string> Fields(const std::string &line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    return fields;
}

std::vector<std::string> Lines(const std::filesystem::path &file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class DriverTrace : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vorlo-trace-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        file = dir / "trace.txt";
        // These globals outlive each test and some tests change g_answer, so both are reset every
        // time.
        g_received.clear();
        g_answer = "VORLO\r\n";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Opens a trace on the fixture's file over a fresh fake table, with "fake driver" as the name
    // recorded in the header. On failure the error is reported but the null is still returned, so
    // callers assert on it.
    std::unique_ptr<TQoDriverTrace> Open() {
        std::string error;
        auto trace = TQoDriverTrace::Open(file.string(), FakeTable(), "fake driver", error);
        EXPECT_NE(trace, nullptr) << error;
        return trace;
    }

    std::filesystem::path dir, file;
};

} // namespace

TEST_F(DriverTrace, EveryFunctionPassesThroughAndWritesOneLineOfSixFields) {
    const auto calls = EveryFunction();
    std::set<std::string> names;
    for (const auto &c : calls)
        names.insert(c.function);
    // A table function with no case in EveryFunction makes this count fall short.
    ASSERT_EQ(names.size(), std::size_t(kQoGPIBFunctionCount)) << "every function has a case";

    const TQoGPIBlink direct = FakeTable();
    auto trace = Open();
    ASSERT_NE(trace, nullptr);
    for (const auto &c : calls) {
        // Each call runs twice, bare and then traced, with g_received cleared before each run so
        // the two records compare exactly.
        g_received.clear();
        const std::string directGives = c.make(direct);
        const std::string driverGotDirect = g_received;
        g_received.clear();
        EXPECT_EQ(c.make(trace->Table()), directGives) << c.function;
        EXPECT_EQ(g_received, driverGotDirect) << c.function;
    }
    // Ends the trace before the file is read, so its lines are all there.
    trace.reset();

    const auto lines = Lines(file);
    // Two header lines, then one line per call in the order the calls were made.
    ASSERT_EQ(lines.size(), 2 + calls.size());
    EXPECT_EQ(lines[0].rfind("# Vorlo driver trace, started ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("driver fake driver"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "# time_s\tduration_us\tfunction\targuments\tresult\tflag");
    // time_s carries six decimals (microseconds) and duration_us three; time may stay equal but
    // must never go back from one line to the next.
    const std::regex seconds(R"(\d+\.\d{6})"), micros(R"(\d+\.\d{3})");
    double previous = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const auto f = Fields(lines[i + 2]);
        ASSERT_EQ(f.size(), 6u) << lines[i + 2];
        EXPECT_TRUE(std::regex_match(f[0], seconds)) << f[0];
        EXPECT_TRUE(std::regex_match(f[1], micros)) << f[1];
        EXPECT_GE(std::stod(f[0]), previous) << "time runs forward";
        previous = std::stod(f[0]);
        EXPECT_EQ(f[2], calls[i].function);
        EXPECT_EQ(f[3], calls[i].arguments) << f[2];
        EXPECT_EQ(f[4], calls[i].result) << f[2];
        EXPECT_EQ(f[5], calls[i].flag) << f[2];
    }
}

TEST_F(DriverTrace, TextsAreQuotedEscapedAndCutWithTheirFullLength) {
    const std::string eighty(80, 'a');
    struct Case {
        std::string sent, shown;
    } cases[] = {
        {"", R"(""(0))"},
        {"say \"hi\" \\ now", R"("say \"hi\" \\ now"(14))"},
        {"\t\r\n\x01\x1b\x7f", R"("\t\r\n\x01\x1b\x7f"(6))"},
        {"\x82\xa0\xff", R"("\x82\xa0\xff"(3))"}, // 8-bit code page bytes
        {eighty, "\"" + eighty + "\"(80)"},
        {eighty + "b", "\"" + eighty + "\"...(81)"},
        {std::string(70, 'c') + std::string(20, '\n'),
         "\"" + std::string(70, 'c') + "\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\"...(90)"},
        {std::string(5000, 'z'), "\"" + std::string(80, 'z') + "\"...(5000)"},
    };
    // The cut counts the text's own characters, not the escaped form: 70 'c' plus 20 newlines is
    // 90 characters, so the first 80 keep ten newlines, shown as ten \n, and the length reads 90.
    auto trace = Open();
    ASSERT_NE(trace, nullptr);
    for (const auto &c : cases) {
        // Each text goes out once as a qogout argument and comes back once as the qoginp result,
        // so both kinds of field are checked against the same expected form.
        trace->Table().qogout(1, c.sent.c_str(), 1); // as an argument
        g_answer = c.sent;
        trace->Table().qoginp(1, 0, 0); // and as a result
    }
    trace.reset();
    const auto lines = Lines(file);
    // Two lines per case after the two header lines.
    ASSERT_EQ(lines.size(), 2 + 2 * std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto sent = Fields(lines[2 + 2 * i]);
        const auto got = Fields(lines[3 + 2 * i]);
        ASSERT_EQ(sent.size(), 6u) << lines[2 + 2 * i];
        ASSERT_EQ(got.size(), 6u) << lines[3 + 2 * i];
        EXPECT_EQ(sent[3], "address=1 text=" + cases[i].shown + " mode=1");
        EXPECT_EQ(got[4], cases[i].shown);
    }
}

TEST_F(DriverTrace, AFailingWriteStopsTheTraceInOneLineAndChangesNoResult) {
    // /dev/full can be opened, but every write to it fails with "No space left on device".
    std::FILE *full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr) << "no /dev/full on this system";
    std::string error;
    // Over wraps a stream that is already open; "/dev/full" here is the name used in messages.
    auto trace = TQoDriverTrace::Over(full, "/dev/full", FakeTable(), error);
    ASSERT_NE(trace, nullptr) << error;

    const TQoGPIBlink direct = FakeTable();
    ::testing::internal::CaptureStderr();
    // Three full rounds keep calling after the first failed write. The single stderr line expected
    // below shows the trace reports once and then stops, while every call still returns what the
    // bare table returns.
    for (int round = 0; round < 3; ++round) {
        for (const auto &c : EveryFunction()) {
            g_received.clear();
            const std::string directGives = c.make(direct);
            const std::string driverGotDirect = g_received;
            g_received.clear();
            EXPECT_EQ(c.make(trace->Table()), directGives) << c.function;
            EXPECT_EQ(g_received, driverGotDirect) << c.function;
        }
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(trace->Stopped());
    EXPECT_EQ(said, "Vorlo: the driver trace to /dev/full stopped: No space left on device\n");
}

TEST_F(DriverTrace, APipeWhoseReaderHasGoneStopsTheTraceNotTheProgram) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]); // the reader went away
    // By default a write to a pipe whose read end is closed raises SIGPIPE, which ends the
    // process; this test expects the call to return normally and the trace to report itself
    // stopped.
    std::FILE *pipe = ::fdopen(ends[1], "w");
    ASSERT_NE(pipe, nullptr);
    std::string error;
    auto trace = TQoDriverTrace::Over(pipe, "a pipe", FakeTable(), error);
    ASSERT_NE(trace, nullptr) << error;
    ::testing::internal::CaptureStderr();
    const TQoGPIBlink direct = FakeTable();
    EXPECT_EQ(trace->Table().qochkusb(), direct.qochkusb());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(trace->Stopped());
    EXPECT_NE(said.find("the driver trace to a pipe stopped"), std::string::npos) << said;
}

TEST_F(DriverTrace, OpenAppendsAndRefusesWhatCannotBeWritten) {
    // The line written beforehand checks that Open appends: afterwards the file holds it, the two
    // header lines and the qogdcl line, four lines in all.
    std::ofstream(file) << "earlier run\n";
    {
        auto trace = Open();
        ASSERT_NE(trace, nullptr);
        trace->Table().qogdcl();

        // One live trace at a time: the wrappers share one slot.
        std::string error;
        EXPECT_EQ(TQoDriverTrace::Open((dir / "second").string(), FakeTable(), "x", error),
                  nullptr);
        EXPECT_NE(error.find("already running"), std::string::npos) << error;
        // The refused second trace must not leave a file behind.
        EXPECT_FALSE(std::filesystem::exists(dir / "second"));
    }
    const auto lines = Lines(file);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "earlier run");
    EXPECT_EQ(Fields(lines[3]).at(2), "qogdcl");

    // Each path fails for a different reason, and the error is expected to be exactly the system's
    // message; /dev/full opens but fails once it is written to.
    struct Case {
        std::string path, why;
    } refused[] = {
        {dir.string(), "Is a directory"},
        {(dir / "absent" / "trace.txt").string(), "No such file or directory"},
        {"/dev/full", "No space left on device"},
    };
    for (const auto &c : refused) {
        std::string error;
        EXPECT_EQ(TQoDriverTrace::Open(c.path, FakeTable(), "x", error), nullptr) << c.path;
        EXPECT_EQ(error, c.why) << c.path;
    }
    // A refused trace leaves the slot free.
    EXPECT_NE(Open(), nullptr);
}

TEST_F(DriverTrace, EnvironmentChoosesTheBoundTableOrATraceOverIt) {
#ifndef SIM_DIR
    GTEST_SKIP() << "the simulated board is not part of this build";
#else
    // The simulated board keeps its settings in the test's folder, never the user's.
    ::setenv("XDG_STATE_HOME", dir.c_str(), 1);
    const auto driver = vorlo::driver::LoadDriver(SIM_DIR, SIM_NAME);
    ASSERT_NE(driver.library, nullptr) << driver.error;
    // The current value is saved so that it can be restored at the end of the test.
    const char *saved = std::getenv(vorlo::driver::kTraceVariable);
    const std::string savedValue = saved != nullptr ? saved : "";

    // Off: the window gets the bound table itself, not a copy or a layer.
    for (const char *off : {static_cast<const char *>(nullptr), ""}) {
        if (off == nullptr)
            ::unsetenv(vorlo::driver::kTraceVariable);
        else
            ::setenv(vorlo::driver::kTraceVariable, off, 1);
        const auto traced = vorlo::driver::TraceFromEnvironment(*driver.library);
        EXPECT_EQ(traced.table, &driver.library->Table());
        EXPECT_EQ(traced.trace, nullptr);
        EXPECT_TRUE(traced.error.empty());
    }

    ::setenv(vorlo::driver::kTraceVariable, file.c_str(), 1);
    {
        // The traced table belongs to traced.trace, so the call and the end of the trace both
        // happen inside this block, before the file is read.
        const auto traced = vorlo::driver::TraceFromEnvironment(*driver.library);
        ASSERT_NE(traced.trace, nullptr) << traced.error;
        EXPECT_EQ(traced.table, &traced.trace->Table());
        traced.table->qogdcl();
    }
    const auto lines = Lines(file);
    ASSERT_EQ(lines.size(), 3u);
    // The header names the driver by the loaded library's location.
    EXPECT_NE(lines[0].find(driver.library->Location()), std::string::npos) << lines[0];
    EXPECT_EQ(Fields(lines[2]).at(2), "qogdcl");

    const std::string unwritable = (dir / "absent" / "t").string();
    ::setenv(vorlo::driver::kTraceVariable, unwritable.c_str(), 1);
    // A path that cannot be written gives no table at all, not the untraced one, and the error
    // names the variable.
    const auto refused = vorlo::driver::TraceFromEnvironment(*driver.library);
    EXPECT_EQ(refused.table, nullptr);
    EXPECT_EQ(refused.error, "cannot write the driver trace file " + unwritable +
                                 " (VORLO_TRACE): No such file or directory");

    if (saved != nullptr)
        ::setenv(vorlo::driver::kTraceVariable, savedValue.c_str(), 1);
    else
        ::unsetenv(vorlo::driver::kTraceVariable);
#endif
}
