// What the window's pages cost around the board: the serial poll loop of the
// "OPC" page, the log it leaves behind, and a long answer on the text page.
// Every figure is printed next to a baseline measured in the same run, since
// these machines are shared and noisy.
//
// A driver that answers at once isolates the page: its qogspef says "no
// watched bit" N-1 times and then sets bit 0, the page watches bit 0 only, and
// the tick counter stands still, so a run is exactly N logged polls.
#include <benchmark/benchmark.h>

#include "QoEditInt64_v002.h"
#include "bench_table.h"
#include "driver_loader.h"
#include "program_dir.h"
#include "qoGpibEValMain_v001.h"
#include "tick_counter.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextDocument>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Resident set size now (not the peak), in bytes.
double ResidentBytes() {
    long pages = 0;
    long resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Memory the allocator still holds from earlier work would hide growth or
// fake it; hand it back before each reading.
double TrimmedResidentBytes() {
    malloc_trim(0);
    return ResidentBytes();
}

void ShowPending(QWidget &window) {
    window.repaint();
    QCoreApplication::processEvents();
}

// --- the zero-latency board ------------------------------------------------

struct FakeBoard {
    quint64 pollsWanted = 0;
    quint64 polls = 0;
    bool sent = false;
    Clock::time_point firstSend{};
    Clock::time_point lastPoll{};
    std::string answer; // what qoginp returns

    void Arm(quint64 n) {
        pollsWanted = n;
        polls = 0;
        sent = false;
    }
} board;

void FakeSend(uint8_t, const char *, int16_t *flag, uint8_t) {
    *flag = 0;
    if (!board.sent) {
        board.sent = true;
        board.firstSend = Clock::now();
    }
}

uint8_t FakePoll(uint8_t, int16_t *flag) {
    *flag = 0;
    if (++board.polls < board.pollsWanted)
        return 0;
    board.lastPoll = Clock::now();
    return 1;
}

const char *FakeReceive(uint8_t, uint8_t, uint8_t) {
    return board.answer.c_str();
}

// Every other function: does nothing and returns zero; none is called here.
template <typename F> struct Inert;
template <typename R, typename... A> struct Inert<R (*)(A...)> {
    static R Call(A...) {
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
};

TQoGPIBlink FakeTable() {
    TQoGPIBlink table;
#define VORLO_INERT(name) table.name = &Inert<decltype(&::name)>::Call;
    QOGPIB_FUNCTIONS(VORLO_INERT)
#undef VORLO_INERT
    table.qogoutf = &FakeSend;
    table.qogspef = &FakePoll;
    table.qoginp = &FakeReceive;
    return table;
}

struct SilentBoxes final : TQoMessageBoxes {
    int shown = 0;
    void ErrorBox(const QString &) override { ++shown; }
    bool WarningBox(const QString &) override {
        ++shown;
        return false;
    }
};

// Counts paints of a widget, to tell that "shown" really painted.
struct PaintCounter final : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

const TQoGPIBlink &Fakes() {
    static const TQoGPIBlink table = FakeTable();
    return table;
}

// The window over the fake board; it must go before the application does.
std::unique_ptr<TForm1> fakeForm;

// The window over the fake board, shown on the given page. Only the poll bit 0
// is watched, so the fake's last poll ends the run.
TForm1 &Form(QWidget *TForm1::*page) {
    static SilentBoxes boxes;
    if (!fakeForm) {
        fakeForm = std::make_unique<TForm1>(Fakes(), boxes, [] { return quint32{0}; });
        TForm1 &f = *fakeForm;
        for (QCheckBox *box :
             {f.CBox_1, f.CBox_2, f.CBox_4, f.CBox_8, f.CBox_16, f.CBox_32, f.CBox_64, f.CBox_128})
            box->setChecked(box == f.CBox_1);
        f.show();
        QCoreApplication::processEvents();
    }
    fakeForm->PageControl1->setCurrentWidget(fakeForm.get()->*page);
    ShowPending(*fakeForm);
    return *fakeForm;
}

void EmptyLog(TForm1 &form) {
    form.Memo4->clear();
    ShowPending(form);
}

// One click of "シリアル ポール 実行"; false when the log is not N lines.
bool Poll(TForm1 &form, quint64 n) {
    board.Arm(n);
    form.Button14Click(form.Button14);
    return board.polls == n && static_cast<quint64>(form.Memo4->document()->lineCount()) == n;
}

// --- row 1: CPU per logged poll --------------------------------------------

void OpcHandler(benchmark::State &state) {
    TForm1 &form = Form(&TForm1::TabSht_OPC);
    const auto n = static_cast<quint64>(state.range(0));
    bool right = true;
    for (auto _ : state) {
        state.PauseTiming();
        EmptyLog(form); // the clearing step has a row of its own
        state.ResumeTiming();
        right = Poll(form, n) && right;
    }
    if (!right)
        state.SkipWithError("the log is not one line per poll");
    state.counters["polls"] = static_cast<double>(n);
}
BENCHMARK(OpcHandler)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Repetitions(5)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->DisplayAggregatesOnly(true);

void DriverAlone(benchmark::State &state) {
    auto poll = Fakes().qogspef;
    benchmark::DoNotOptimize(poll); // called through the pointer, as the page does
    const auto n = static_cast<quint64>(state.range(0));
    int16_t flag = 0;
    for (auto _ : state) {
        board.Arm(n);
        for (quint64 i = 0; i < n; ++i)
            benchmark::DoNotOptimize(poll(22, &flag));
    }
    state.counters["polls"] = static_cast<double>(n);
}
BENCHMARK(DriverAlone)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Repetitions(5)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->DisplayAggregatesOnly(true);

// --- row 2: memory per logged poll -----------------------------------------

void OpcMemory(benchmark::State &state) {
    TForm1 &form = Form(&TForm1::TabSht_OPC);
    const auto n = static_cast<quint64>(state.range(0));
    double grown = 0;
    bool right = true;
    for (auto _ : state) {
        EmptyLog(form);
        const double before = TrimmedResidentBytes();
        right = Poll(form, n) && right;
        grown = TrimmedResidentBytes() - before;
    }
    if (!right)
        state.SkipWithError("the log is not one line per poll");
    state.counters["bytes_per_poll"] = grown / static_cast<double>(n);
}
BENCHMARK(OpcMemory)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond)
    ->DisplayAggregatesOnly(true);

// The same lines put into a bare box in one step.
void BareBoxMemory(benchmark::State &state) {
    const auto n = static_cast<qsizetype>(state.range(0));
    QPlainTextEdit box;
    box.resize(137, 260);
    box.show();
    QCoreApplication::processEvents();
    double grown = 0;
    for (auto _ : state) {
        box.clear();
        QCoreApplication::processEvents();
        QString lines;
        lines.reserve(2 * n);
        for (qsizetype i = 1; i < n; ++i)
            lines += QStringLiteral("0\n");
        lines += QLatin1Char('1');
        const double before = TrimmedResidentBytes();
        box.appendPlainText(lines);
        lines = QString(); // the input is not what the box keeps
        grown = TrimmedResidentBytes() - before;
    }
    if (box.blockCount() != n)
        state.SkipWithError("the box is not one line per poll");
    state.counters["bytes_per_poll"] = grown / static_cast<double>(n);
}
BENCHMARK(BareBoxMemory)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond)
    ->DisplayAggregatesOnly(true);

// --- row 3: from the loop's end to the log on the screen --------------------

void LoopEndToShown(benchmark::State &state) {
    TForm1 &form = Form(&TForm1::TabSht_OPC);
    const auto n = static_cast<quint64>(state.range(0));
    PaintCounter painted;
    form.Memo4->viewport()->installEventFilter(&painted);
    bool right = true;
    for (auto _ : state) {
        EmptyLog(form);
        const int paintsBefore = painted.paints;
        right = Poll(form, n) && right;
        ShowPending(form);
        const Clock::time_point shown = Clock::now();
        right = painted.paints > paintsBefore && right;
        state.SetIterationTime(Seconds(shown - board.lastPoll));
    }
    form.Memo4->viewport()->removeEventFilter(&painted);
    if (!right)
        state.SkipWithError("the log was not painted, or is not one line per poll");
}
BENCHMARK(LoopEndToShown)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->DisplayAggregatesOnly(true);

// For reference: the least the toolkit takes to show those lines, appended in
// one step to a bare box of the log's size and painted.
void BareBoxLogShown(benchmark::State &state) {
    const auto n = static_cast<qsizetype>(state.range(0));
    QPlainTextEdit box;
    box.resize(137, 260);
    box.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        box.clear();
        QCoreApplication::processEvents();
        QString lines;
        lines.reserve(2 * n);
        for (qsizetype i = 1; i < n; ++i)
            lines += QStringLiteral("0\n");
        lines += QLatin1Char('1');
        const Clock::time_point start = Clock::now();
        box.appendPlainText(lines);
        ShowPending(box);
        state.SetIterationTime(Seconds(Clock::now() - start));
    }
    if (box.blockCount() != n)
        state.SkipWithError("the box is not one line per poll");
}
BENCHMARK(BareBoxLogShown)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->DisplayAggregatesOnly(true);

// --- row 4: the next click, from its start to the first command -------------

void NextClickToFirstCommand(benchmark::State &state) {
    TForm1 &form = Form(&TForm1::TabSht_OPC);
    const auto n = static_cast<quint64>(state.range(0));
    bool right = true;
    for (auto _ : state) {
        EmptyLog(form);
        right = Poll(form, n) && right;
        ShowPending(form);
        board.Arm(1);
        const Clock::time_point click = Clock::now();
        form.Button14Click(form.Button14);
        right = board.sent && form.Memo4->document()->lineCount() == 1 && right;
        state.SetIterationTime(Seconds(board.firstSend - click));
    }
    if (!right)
        state.SkipWithError("the next run did not start on an empty log");
}
BENCHMARK(NextClickToFirstCommand)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->DisplayAggregatesOnly(true);

// --- row 5: the page's share of a loop at the simulated board's latency -----

struct TimedDriver {
    TQoGPIBlink real;
    double inside = 0; // seconds spent inside qogoutf and qogspef
} timed;

void TimedSend(uint8_t address, const char *text, int16_t *flag, uint8_t mode) {
    const Clock::time_point start = Clock::now();
    timed.real.qogoutf(address, text, flag, mode);
    timed.inside += Seconds(Clock::now() - start);
}

uint8_t TimedPoll(uint8_t address, int16_t *flag) {
    const Clock::time_point start = Clock::now();
    const uint8_t status = timed.real.qogspef(address, flag);
    timed.inside += Seconds(Clock::now() - start);
    return status;
}

void SimulatedBoardLoop(benchmark::State &state) {
    // The simulated board beside this program, with its built-in bench.
    static const auto loaded = vorlo::driver::LoadDriver(vorlo::platform::ProgramDirectory());
    if (!loaded.library) {
        state.SkipWithError(loaded.error.c_str());
        return;
    }
    timed.real = loaded.library->Table();
    TQoGPIBlink table = timed.real;
    table.qogoutf = &TimedSend;
    table.qogspef = &TimedPoll;
    table.qochkusb();
    SilentBoxes boxes;
    TForm1 form(table, boxes, vorlo::platform::SystemTickCount); // start-up settings
    form.show();
    form.PageControl1->setCurrentWidget(form.TabSht_OPC);
    ShowPending(form);

    double pageShare = 0;
    double cpuShare = 0;
    double polls = 0;
    bool right = true;
    for (auto _ : state) {
        EmptyLog(form);
        timed.inside = 0;
        const double cpuStart = ProcessCpuSeconds();
        const Clock::time_point start = Clock::now();
        form.Button14Click(form.Button14);
        const double wall = Seconds(Clock::now() - start);
        const double cpu = ProcessCpuSeconds() - cpuStart;
        state.SetIterationTime(wall);
        pageShare = (wall - timed.inside) / wall;
        cpuShare = cpu / wall;
        polls = form.Memo4->document()->lineCount();
        right = form.QoEditInt6427->text().trimmed() == QLatin1String("0") && right;
    }
    if (!right)
        state.SkipWithError("the loop did not end on the watched bit");
    state.counters["page_share"] = pageShare;
    state.counters["cpu_share"] = cpuShare;
    state.counters["polls"] = polls;
}
BENCHMARK(SimulatedBoardLoop)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->DisplayAggregatesOnly(true);

// --- row 6: a 65,535-byte answer on the text page ---------------------------

// 65,534 printable bytes, every other one a blank, then LF: each blank shows
// as a four-character name, so the box gets one paragraph of about 164,000
// characters.
std::string LongAnswer() {
    std::string text;
    for (int i = 0; i < 65'534; ++i)
        text += i % 2 == 1 ? ' ' : static_cast<char>('!' + i / 2 % 94);
    text.push_back('\n');
    return text;
}

void TextPageClickToShown(benchmark::State &state) {
    board.answer = LongAnswer();
    TForm1 &form = Form(&TForm1::TabSheet5);
    PaintCounter painted;
    form.Memo3->viewport()->installEventFilter(&painted);
    bool right = true;
    for (auto _ : state) {
        const int paintsBefore = painted.paints;
        const Clock::time_point click = Clock::now();
        form.Button20Click(form.Button20);
        ShowPending(form);
        state.SetIterationTime(Seconds(Clock::now() - click));
        right = painted.paints > paintsBefore && right;
    }
    form.Memo3->viewport()->removeEventFilter(&painted);
    if (!right)
        state.SkipWithError("the answer was not painted");
    state.counters["chars"] = static_cast<double>(form.Memo3->toPlainText().size());
}
BENCHMARK(TextPageClickToShown)
    ->Iterations(3)
    ->Repetitions(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->DisplayAggregatesOnly(true);

// The display text the page made, put into a bare box of the page box's size.
void TextBareBoxToShown(benchmark::State &state) {
    board.answer = LongAnswer();
    TForm1 &form = Form(&TForm1::TabSheet5);
    form.Button20Click(form.Button20);
    const QString shown = form.Memo3->toPlainText();
    QPlainTextEdit box;
    box.setFont(form.Memo3->font());
    box.resize(form.Memo3->size());
    box.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        box.clear();
        box.appendPlainText(shown);
        ShowPending(box);
        state.SetIterationTime(Seconds(Clock::now() - start));
    }
    state.counters["chars"] = static_cast<double>(box.toPlainText().size());
}
BENCHMARK(TextBareBoxToShown)
    ->Iterations(3)
    ->Repetitions(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->DisplayAggregatesOnly(true);

// --- the table --------------------------------------------------------------

using vorlo::bench::Format;
using vorlo::bench::Median;
using vorlo::bench::Row;
using vorlo::bench::TableReporter;

void PrintTable(const std::map<std::string, Median> &medians) {
    const auto get = [&](const std::string &name) -> const Median * {
        const auto it = medians.find(name);
        return it == medians.end() || it->second.failed ? nullptr : &it->second;
    };
    // Rows left out by --benchmark_filter say so; rows whose check failed too.
    const bool anyFailed = std::any_of(medians.begin(), medians.end(),
                                       [](const auto &entry) { return entry.second.failed; });
    const std::string missing = anyFailed ? "failed or not run" : "not run";
    std::printf("| %-62s | %-28s | %-34s | %-12s |\n", "what (median of the runs)", "now",
                "baseline", "ratio");
    std::printf("|%s|%s|%s|%s|\n", std::string(64, '-').c_str(), std::string(30, '-').c_str(),
                std::string(36, '-').c_str(), std::string(14, '-').c_str());

    for (const char *n : {"100000", "1000000"}) {
        const Median *page = get(std::string("OpcHandler/") + n);
        const Median *driver = get(std::string("DriverAlone/") + n);
        const std::string what = std::string("1. OPC loop, instant driver, ") +
                                 (std::string(n) == "1000000" ? "1M" : "100k") +
                                 " polls: CPU per logged poll";
        if (page == nullptr || driver == nullptr) {
            Row(what.c_str(), missing, missing, "");
            continue;
        }
        const double polls = page->counters.at("polls");
        const double pageUs = page->cpu / polls * 1e6;
        const double driverNs = driver->cpu / polls * 1e9;
        Row(what.c_str(),
            Format("%.2f µs", pageUs) + Format(" (wall %.2f µs)", page->real / polls * 1e6),
            Format("driver alone %.1f ns", driverNs), Format("%.0f ×", pageUs * 1e3 / driverNs));
    }
    for (const char *n : {"100000", "1000000"}) {
        const Median *page = get(std::string("OpcMemory/") + n);
        const Median *bare = get(std::string("BareBoxMemory/") + n);
        const std::string what = std::string("2. memory per logged poll, ") +
                                 (std::string(n) == "1000000" ? "1M" : "100k") + " polls";
        if (page == nullptr || bare == nullptr) {
            Row(what.c_str(), missing, missing, "");
            continue;
        }
        const double pageBytes = page->counters.at("bytes_per_poll");
        const double bareBytes = bare->counters.at("bytes_per_poll");
        Row(what.c_str(), Format("%.0f B", pageBytes), Format("bare box %.0f B", bareBytes),
            Format("%.2f ×", pageBytes / bareBytes));
    }
    const Median *shown = get("LoopEndToShown/1000000");
    const Median *bareShown = get("BareBoxLogShown/1000000");
    Row("3. after a 1M-poll run: loop end to log shown",
        shown != nullptr ? Format("%.0f ms", shown->real * 1e3) : missing,
        bareShown != nullptr ? Format("(bare box append+paint %.0f ms)", bareShown->real * 1e3)
                             : missing,
        shown != nullptr && bareShown != nullptr ? Format("(%.2f ×)", shown->real / bareShown->real)
                                                 : "");
    if (const Median *m = get("NextClickToFirstCommand/1000000"))
        Row("4. next click after a 1M-line log: click to first command",
            Format("%.1f ms", m->real * 1e3), "-", "");
    else
        Row("4. next click after a 1M-line log: click to first command", missing, "-", "");
    if (const Median *m = get("SimulatedBoardLoop"))
        Row("5. OPC loop at 2 ms latency: share outside driver calls",
            Format("%.2f %%", m->counters.at("page_share") * 100) +
                Format(" (%.0f polls)", m->counters.at("polls")),
            Format("process CPU/wall %.1f %%", m->counters.at("cpu_share") * 100), "");
    else
        Row("5. OPC loop at 2 ms latency: share outside driver calls", missing, "", "");
    const Median *text = get("TextPageClickToShown");
    const Median *bareText = get("TextBareBoxToShown");
    if (text != nullptr && bareText != nullptr)
        Row("6. text page, 65,535-byte answer: click to shown", Format("%.1f ms", text->real * 1e3),
            Format("bare box %.1f ms", bareText->real * 1e3),
            Format("%.2f ×", text->real / bareText->real));
    else
        Row("6. text page, 65,535-byte answer: click to shown", missing, missing, "");
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The simulated board keeps its settings in a throw-away folder and uses
    // its built-in bench (2 ms per bus transaction).
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vorlo-page-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    ::setenv("XDG_STATE_HOME", pattern.c_str(), 1);
    ::unsetenv("VORLO_SIM_BENCH");

    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TableReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    fakeForm.reset();
    PrintTable(reporter.medians);
    std::fflush(stdout);

    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
    return 0;
}
