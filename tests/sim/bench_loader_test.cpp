// Reading bench files: the built-in bench, the whole format, and bad files
// named by file, line and problem.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "bench_loader.h"
#include "built_in_bench.h"
#include "temp_dir.h"
#include "trace.h"

namespace vorlo::sim {
namespace {

using std::chrono::milliseconds;

// The built-in text is parsed with an empty base folder; only the start-up addresses and a bounded
// reset time of the second instrument are pinned, so the bench can change within those bounds.
TEST(BenchLoaderTest, BuiltInBenchServesTheProgramsStartUpAddresses) {
    const LoadedBench loaded = ParseBench(DefaultBenchText(), "built-in", {});
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    const BenchConfig &bench = loaded.bench;
    EXPECT_EQ(bench.board.latency, milliseconds(2));
    EXPECT_FALSE(bench.board.unplugged);
    EXPECT_FALSE(bench.board.trace.has_value());
    ASSERT_EQ(bench.instruments.size(), 2u);
    EXPECT_EQ(bench.instruments[0].address, 18);
    EXPECT_GE(bench.instruments[0].dialogues.size(), 4u);
    EXPECT_EQ(bench.instruments[1].address, 22);
    EXPECT_GE(bench.instruments[1].rst_time, milliseconds(200));
    EXPECT_LE(bench.instruments[1].rst_time, milliseconds(900));
}

// Every field of a bench, one per line, so that a difference shows as a diff.
std::string Describe(const BenchConfig &bench) {
    // Both sides print through the same order and format, so a mismatch shows as differing lines
    // rather than one failed comparison.
    std::ostringstream out;
    const auto dialogue = [&](const Dialogue &d) {
        // Absent optionals print as "-" here and as -1 for min and max below, so an absent bound
        // and a bound of -1 look alike.
        out << "  q=" << d.query << " whole=" << d.whole_unit << " r=" << d.reply.value_or("-")
            << " set=" << d.set_from_parameter << " busy=" << d.busy.count();
        for (const auto &[name, text] : d.set_constants)
            out << " " << name << ":=" << text;
        out << "\n";
    };
    out << "latency=" << bench.board.latency.count() << " unplugged=" << bench.board.unplugged
        << " trace=" << bench.board.trace.value_or("-").string()
        << " version=" << bench.board.usb_driver_version << "\n";
    for (const InstrumentConfig &i : bench.instruments) {
        // The fault is cast to int so the enum prints as a number; the two terminators and the EOI
        // flag share one line.
        out << i.address << " " << i.name << " idn=" << i.idn << " rst=" << i.rst_time.count()
            << " fault=" << static_cast<int>(i.fault) << " eom=" << Quoted(i.input_terminator)
            << Quoted(i.output_terminator) << i.output_eoi << "\n";
        for (const ValueConfig &v : i.values)
            out << "  " << v.name << "=" << v.initial << " [" << v.min.value_or(-1) << ", "
                << v.max.value_or(-1) << "]\n";
        for (const Dialogue &d : i.dialogues)
            dialogue(d);
        if (i.trigger)
            dialogue(*i.trigger);
    }
    return out.str();
}

// The Windows library has no bench file reader and keeps the default bench
// as data: it must be exactly the file that documents it.
TEST(BenchLoaderTest, BuiltInBenchDataIsTheDefaultBenchFile) {
    // The path comes from a build-time macro, so the test reads the same file as the one
    // documented.
    const LoadedBench file = LoadBenchFile(VORLO_SIM_DEFAULT_BENCH_FILE);
    ASSERT_TRUE(file.ok()) << file.error;
    const BenchConfig data = BuiltInBench();
    EXPECT_EQ(Describe(data), Describe(file.bench));
    // The == check follows Describe because Describe omits nothing only as far as its fields go;
    // == compares the whole config.
    EXPECT_TRUE(data == file.bench);
}

TEST(BenchLoaderTest, ReadsEveryKey) {
    // The third argument is the folder relative paths hang from: logs/t.log becomes
    // /benches/logs/t.log.
    const LoadedBench loaded = ParseBench(R"(
board:
  latency_ms: 0.5
  unplugged: yes
  trace: logs/t.log
  usb_driver_version: 0x102
instruments:
  - address: 7
    name: dmm
    idn: "A,B,C,D"
    rst_ms: 12
    fault: holds_srq
    eom: {input: "\r\n", output: "\r", eoi: false}
    values:
      v: {default: 1, min: 0, max: 2}
      m: "DC"
    dialogues:
      - q: "meas:volt?"
        r: "{v} {{V}}"
        busy_ms: 3
      - q: "volt"
        set: v
      - q: "func  ac"
        set: {m: AC}
    trigger: {r: "{v}"}
)",
                                          "b.yaml", "/benches");
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    const BenchConfig &b = loaded.bench;
    // latency_ms 0.5 is kept below a millisecond as 500 microseconds, and usb_driver_version 0x102
    // reads as 1*256+2 = 258.
    EXPECT_EQ(b.board.latency, Micros(500));
    EXPECT_TRUE(b.board.unplugged);
    EXPECT_EQ(b.board.trace, std::filesystem::path("/benches/logs/t.log"));
    EXPECT_EQ(b.board.usb_driver_version, 258);
    ASSERT_EQ(b.instruments.size(), 1u);
    const InstrumentConfig &i = b.instruments[0];
    EXPECT_EQ(i.address, 7);
    EXPECT_EQ(i.name, "dmm");
    EXPECT_EQ(i.idn, "A,B,C,D");
    EXPECT_EQ(i.rst_time, milliseconds(12));
    EXPECT_EQ(i.fault, Fault::kHoldsSrq);
    EXPECT_EQ(i.input_terminator, "\r\n");
    EXPECT_EQ(i.output_terminator, "\r");
    EXPECT_FALSE(i.output_eoi);
    ASSERT_EQ(i.values.size(), 2u);
    // Values keep their file order; the numeric default is held as the text "1", and m, given as a
    // bare string, is not numeric.
    EXPECT_EQ(i.values[0].initial, "1");
    EXPECT_EQ(i.values[0].max, 2.0);
    EXPECT_FALSE(i.values[1].numeric());
    ASSERT_EQ(i.dialogues.size(), 3u);
    // Queries are upper-cased and runs of blanks collapse, so "func  ac" becomes "FUNC AC"; a
    // query with a constant set is matched as a whole unit, while the reply text, braces included,
    // stays as written.
    EXPECT_EQ(i.dialogues[0].query, "MEAS:VOLT?");
    EXPECT_EQ(i.dialogues[0].reply, "{v} {{V}}");
    EXPECT_EQ(i.dialogues[0].busy, milliseconds(3));
    EXPECT_EQ(i.dialogues[1].set_from_parameter, "v");
    EXPECT_TRUE(i.dialogues[2].whole_unit);
    EXPECT_EQ(i.dialogues[2].query, "FUNC AC");
    ASSERT_EQ(i.dialogues[2].set_constants.size(), 1u);
    EXPECT_EQ(i.dialogues[2].set_constants[0].second, "AC");
    ASSERT_TRUE(i.trigger.has_value());
    EXPECT_EQ(i.trigger->reply, "{v}");
}

// The board speaks CP932: 電 0x93 0x64, 圧 0x88 0xB3, 計 0x8C 0x76, ボ 0x83 0x7B,
// マ 0x83 0x7D. A second byte that reads as a brace is doubled in a reply, as
// the reply's own braces are.
TEST(BenchLoaderTest, TextsAreHeldInTheBoardsCodePage) {
    // An empty base folder: no relative path is used here.
    const LoadedBench loaded = ParseBench(R"(
instruments:
  - address: 5
    idn: "VORLO,電圧計,1,1.0"
    eom: {output: "。"}
    values:
      unit: "電圧"
      range: {default: "計"}
    dialogues:
      - q: "電圧:meas?"
        r: "ボ{unit}マ{{"
      - q: "mode 電圧"
        set: {unit: "圧"}
)",
                                          "b.yaml", {});
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    const InstrumentConfig &i = loaded.bench.instruments.at(0);
    EXPECT_EQ(i.idn, "VORLO,\x93\x64\x88\xB3\x8C\x76,1,1.0");
    // The output terminator goes through the same conversion as the other texts.
    EXPECT_EQ(i.output_terminator, "\x81\x42");
    EXPECT_EQ(i.values.at(0).initial, "\x93\x64\x88\xB3");
    EXPECT_EQ(i.values.at(1).initial, "\x8C\x76");
    EXPECT_EQ(i.dialogues.at(0).query, "\x93\x64\x88\xB3:MEAS?");
    // ボ ends in 0x7B, so it is stored as 0x83 0x7B 0x7B; マ ends in 0x7D and becomes 0x83 0x7D
    // 0x7D, while {unit} and the written {{ are untouched.
    EXPECT_EQ(i.dialogues.at(0).reply, "\x83\x7B\x7B{unit}\x83\x7D\x7D{{");
    EXPECT_EQ(i.dialogues.at(1).query, "MODE \x93\x64\x88\xB3");
    EXPECT_EQ(i.dialogues.at(1).set_constants.at(0).second, "\x88\xB3");
}

TEST(BenchLoaderTest, AddressesAreDecimalOrHexadecimal) {
    struct Case {
        const char *written;
        int address;
    } cases[] = {{"22", 22}, {"010", 10}, {"09", 9}, {"0x16", 22}};
    for (const Case &c : cases) {
        const LoadedBench loaded =
            ParseBench(std::string("instruments: [{address: ") + c.written + "}]\n", "b.yaml", {});
        ASSERT_TRUE(loaded.ok()) << c.written << ": " << loaded.error;
        EXPECT_EQ(loaded.bench.instruments.at(0).address, c.address) << c.written;
    }
}

TEST(BenchLoaderTest, BadBenchIsNamedByFileLineAndProblem) {
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"instruments:\n  - address: [22\n", "my.yaml:3: "},
        {"instruments:\n  - adress: 22\n", "my.yaml:2: unknown key 'adress' in an instrument"},
        {"instruments:\n  - address: 31\n", "my.yaml:2: address 31 is outside 0 to 30"},
        {"instruments:\n  - address: twenty\n", "my.yaml:2: address must be a whole number"},
        {"instruments:\n  - address: 22\n  - name: x\n    address: 22\n",
         "my.yaml:4: address 22 is used twice (first at line 2)"},
        {"instruments:\n  - {name: x}\n", "my.yaml:2: an instrument needs an address"},
        {"board:\n  latency_ms: -1\n", "my.yaml:2: latency_ms must lie between 0 and"},
        {"boards: {}\n", "my.yaml:1: unknown key 'boards' in the bench"},
        {"instruments:\n  - address: 1\n    fault: broken\n", "my.yaml:3: unknown fault 'broken'"},
        {"instruments:\n  - address: 1\n    dialogues:\n      - q: X?\n        r: \"{nope}\"\n",
         "my.yaml:5: no value named 'nope'"},
        {"instruments:\n  - address: 1\n    dialogues:\n      - q: \"*IDN?\"\n        r: hi\n",
         "my.yaml:4: '*IDN?' is a common command"},
        {"instruments:\n  - address: 1\n    values: {v: {default: 5, max: 2}}\n",
         "my.yaml:3: the default of 'v' is out of range"},
        {"instruments:\n  - address: 1\n    eom: {output: \"\", eoi: false}\n",
         "my.yaml:3: eom: a reply with neither"},
        {"instruments: {address: 1}\n", "my.yaml:1: instruments must be a list"},
        // Characters CP932 lacks, the yen sign, which iconv would send as a backslash,
        // and bytes that are no UTF-8.
        {"instruments:\n  - address: 1\n    dialogues:\n      - q: X?\n        r: \"ok "
         "\U0001F642\"\n",
         "my.yaml:5: r has U+1F642"},
        {"instruments:\n  - address: 1\n    dialogues:\n      - q: \"\U0001F642?\"\n",
         "my.yaml:4: q has U+1F642"},
        {"instruments:\n  - address: 1\n    idn: \"A,\u00A5,1,1\"\n", "my.yaml:3: idn has U+00A5"},
        {"instruments:\n  - address: 1\n    values: {v: \"\u00A5\"}\n",
         "my.yaml:3: a value has U+00A5"},
        {"instruments:\n  - address: 1\n    idn: \"A\xFF\"\n",
         "my.yaml:3: idn has byte 0xFF, which is no UTF-8 text"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const LoadedBench loaded = ParseBench(c.text, "my.yaml", {});
        EXPECT_FALSE(loaded.ok());
        // rfind at 0 tests that the error starts with the expected text, so cases may give just
        // the opening, as with the latency range whose upper bound is left off.
        EXPECT_EQ(loaded.error.rfind(c.error, 0), 0u) << loaded.error;
        // A failed parse yields no instruments at all, even when earlier ones were valid, as in
        // the duplicate address case.
        EXPECT_TRUE(loaded.bench.instruments.empty());
    }
}

TEST(BenchLoaderTest, FileAndEnvironment) {
    testing::TempDir dir;
    const auto file = dir.Write("b.yaml", "board: {trace: t.log}\ninstruments: [{address: 3}]\n");

    // A missing file's error starts with its path and ": cannot read"; a folder gets a whole,
    // exact message of its own.
    const LoadedBench missing = LoadBenchFile(dir / "none.yaml");
    EXPECT_EQ(missing.error.rfind((dir / "none.yaml").string() + ": cannot read", 0), 0u)
        << missing.error;
    const LoadedBench folder = LoadBenchFile(dir.path());
    EXPECT_EQ(folder.error, dir.path().string() + ": cannot read the bench file: it is a folder");

    ::setenv("VORLO_SIM_BENCH", file.c_str(), 1);
    // The variable is cleared right after this load so the built-in load below sees it unset.
    const LoadedBench from_env = LoadBenchFromEnvironment();
    ::unsetenv("VORLO_SIM_BENCH");
    ASSERT_TRUE(from_env.ok()) << from_env.error;
    ASSERT_EQ(from_env.bench.instruments.size(), 1u);
    // The relative trace t.log is resolved against the bench file's own folder, not the working
    // directory.
    EXPECT_EQ(from_env.bench.board.trace, dir / "t.log");

    // With VORLO_SIM_BENCH unset the loader falls back to the built-in bench, recognised by its
    // two instruments.
    const LoadedBench built_in = LoadBenchFromEnvironment();
    ASSERT_TRUE(built_in.ok());
    EXPECT_EQ(built_in.bench.instruments.size(), 2u);
}

} // namespace
} // namespace vorlo::sim
