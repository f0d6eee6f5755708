// The driver trace of a real run on the simulated board, and its summary.
#include "driver_trace.h"
#include "simulated_board.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTextStream>

#include <vector>

namespace {

// The board with VORLO_TRACE set, wrapped exactly as the program wraps it.
class TracedBoard : public SimulatedBoard {
protected:
    // Returns early if the base failed, since no driver may be loaded. The trace variable is set
    // only around TraceFromEnvironment and then removed, so nothing later inherits it. table is
    // replaced so each form calls through the traced wrapper.
    void SetUp() override {
        SimulatedBoard::SetUp();
        if (HasFatalFailure())
            return;
        tracePath = QDir(state.path()).filePath(QStringLiteral("trace.txt"));
        qputenv(vorlo::driver::kTraceVariable, tracePath.toLocal8Bit());
        traced = vorlo::driver::TraceFromEnvironment(*driver.library);
        qunsetenv(vorlo::driver::kTraceVariable);
        ASSERT_NE(traced.table, nullptr) << traced.error;
        table = traced.table;
    }

    vorlo::driver::TracedDriver traced;
    QString tracePath;
};

struct Row {
    QString function, arguments, result, flag;
};

// An unreadable file gives an empty list. Latin-1 maps each byte to one character. The empty piece
// after the final newline is dropped.
QStringList ReadLines(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A driver text as the trace quotes it, for texts of printable ASCII, CR and LF.
QString Quoted(const QByteArray &bytes) {
    QString shown = QStringLiteral("\"");
    for (char c : bytes)
        shown += c == '\n' ? QStringLiteral("\\n") : c == '\r' ? QStringLiteral("\\r") : QString(c);
    return shown + QStringLiteral("\"(%1)").arg(bytes.size());
}

// The text page shows the bytes it received by their display names.
QByteArray Received(QString shown) {
    shown.replace(QStringLiteral("[SP]"), QStringLiteral(" "));
    shown.replace(QStringLiteral("[CR]"), QStringLiteral("\r"));
    shown.replace(QStringLiteral("[LF]"), QStringLiteral("\n"));
    return shown.toLatin1();
}

struct Summary {
    QString errors;
    int calls = 0;
    double min = 0, median = 0, p99 = 0, max = 0;
};

// Runs the summary script; returns its rows by function, in its order.
std::vector<std::pair<QString, Summary>> Summarise(const QString &trace, QString &problem) {
    std::vector<std::pair<QString, Summary>> rows;
#ifndef PYTHON3
    problem = QStringLiteral("no python3 was found when the build was configured");
    return rows;
#else
    QProcess script;
    script.start(QStringLiteral(PYTHON3), {QStringLiteral(TRACE_SUMMARY), trace});
    // A script that runs past 30 s or exits non-zero is reported with its stderr.
    if (!script.waitForFinished(30000) || script.exitCode() != 0) {
        problem = QStringLiteral("the summary failed: ") +
                  QString::fromLocal8Bit(script.readAllStandardError());
        return rows;
    }
    QStringList lines = QString::fromLocal8Bit(script.readAllStandardOutput())
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty() || !lines.takeFirst().startsWith(QStringLiteral("function"))) {
        problem = QStringLiteral("no header line");
        return rows;
    }
    for (const QString &line : lines) {
        // The errors column may hold several "flag:count" pairs.
        const QStringList cells = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Seven cells is the least a row can have: name, calls, one errors cell and four numbers.
        if (cells.size() < 7) {
            problem = QStringLiteral("short row: ") + line;
            return rows;
        }
        const qsizetype n = cells.size();
        Summary s;
        s.calls = cells[1].toInt();
        // Everything between the calls cell and the last four cells is the errors column.
        s.errors = cells.mid(2, n - 6).join(QLatin1Char(' '));
        s.min = cells[n - 4].toDouble();
        s.median = cells[n - 3].toDouble();
        s.p99 = cells[n - 2].toDouble();
        s.max = cells[n - 1].toDouble();
        rows.emplace_back(cells[0], s);
    }
    return rows;
#endif
}

} // namespace

// The text and OPC pages are driven in order, with the expected trace records built alongside. The
// form ends with its block before the trace is read.
TEST_F(TracedBoard, TextAndOpcPagesLeaveOneLinePerCallAndTheSummaryCountsThem) {
    std::vector<Row> expected;
    {
        const auto owned = NewForm(vorlo::platform::SystemTickCount);
        TForm1 &form = *owned;

        form.Memo2->setPlainText(QStringLiteral("*IDN?"));
        QTest::mouseClick(form.Button11, Qt::LeftButton);
        QTest::mouseClick(form.Button20, Qt::LeftButton);
        expected.push_back({"qogout", "address=18 text=\"*IDN?\"(5) mode=1", "-", "-"});
        const QByteArray answer = Received(form.Memo3->toPlainText());
        ASSERT_TRUE(answer.startsWith("VORLO,SIM-DMM")) << answer.toStdString();
        expected.push_back({"qoginp", "address=18 a=0 b=0", Quoted(answer), "-"});

        // The start-up command list, then polls until the status says done.
        QTest::mouseClick(form.Button14, Qt::LeftButton);
        // Command lengths come from the text, e.g. "*OPC?" gives (5).
        for (const QString command : {"*CLS", "*RST", "*OPC?"})
            expected.push_back({"qogoutf",
                                QStringLiteral("address=22 text=\"%1\"(%2) mode=1")
                                    .arg(command)
                                    .arg(command.size()),
                                "-", "0"});
        const QStringList statuses = form.Memo4->toPlainText().split(QLatin1Char('\n'));
        ASSERT_EQ(statuses.last(), QStringLiteral("16"));
        // One qogspef record per status line in Memo4.
        for (const QString &status : statuses)
            expected.push_back({"qogspef", "address=22", status, "0"});

        QTest::mouseClick(form.Button24, Qt::LeftButton);
        ASSERT_EQ(form.Edit2->text(), QStringLiteral("1\n"));
        expected.push_back({"qoginpf", "address=22 a=0 b=0", "\"1\\n\"(2)", "0"});
        EXPECT_TRUE(boxes.errors.isEmpty());
    }

    QStringList records = ReadLines(tracePath);
    ASSERT_GE(records.size(), 2);
    EXPECT_TRUE(records[0].contains(QStringLiteral(SIM_NAME))) << records[0].toStdString();
    // The header naming the driver and the line after it are skipped; each remaining line must
    // match one expected call in order.
    records = records.mid(2);
    ASSERT_EQ(records.size(), qsizetype(expected.size()));
    double previous = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Six tab-separated fields: time, duration, function, arguments, result and flag. Times
        // may not go backwards.
        const QStringList f = records[qsizetype(i)].split(QLatin1Char('\t'));
        ASSERT_EQ(f.size(), 6) << records[qsizetype(i)].toStdString();
        bool timeOk = false, durationOk = false;
        const double time = f[0].toDouble(&timeOk);
        const double duration = f[1].toDouble(&durationOk);
        EXPECT_TRUE(timeOk && durationOk && duration >= 0) << records[qsizetype(i)].toStdString();
        EXPECT_GE(time, previous);
        previous = time;
        const Row &e = expected[i];
        EXPECT_EQ(f[2], e.function) << "call " << i;
        EXPECT_EQ(f[3], e.arguments) << "call " << i << " " << f[2].toStdString();
        EXPECT_EQ(f[4], e.result) << "call " << i << " " << f[2].toStdString();
        EXPECT_EQ(f[5], e.flag) << "call " << i << " " << f[2].toStdString();
    }

    QString problem;
    const auto rows = Summarise(tracePath, problem);
    if (rows.empty() && problem.contains(QStringLiteral("no python3")))
        GTEST_SKIP() << problem.toStdString();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    // Every expected record that is not a poll is one of six: one qogout, one qoginp, three
    // qogoutf and one qoginpf.
    const int polls = static_cast<int>(expected.size()) - 6;
    // Rows come in first-call order. A flag of "-" shows as "-" and a flag of 0 as "none".
    const std::vector<std::pair<QString, Summary>> want = {
        {"qogout", {"-", 1}},         {"qoginp", {"-", 1}},     {"qogoutf", {"none", 3}},
        {"qogspef", {"none", polls}}, {"qoginpf", {"none", 1}},
    };
    ASSERT_EQ(rows.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const auto &[name, s] = rows[i];
        EXPECT_EQ(name, want[i].first);
        EXPECT_EQ(s.calls, want[i].second.calls) << name.toStdString();
        EXPECT_EQ(s.errors, want[i].second.errors) << name.toStdString();
        EXPECT_TRUE(s.min <= s.median && s.median <= s.p99 && s.p99 <= s.max) << name.toStdString();
    }
}

// Median of 1..200 is (100+101)/2 = 100.5. Nearest-rank p99 is rank ceil(0.99*200) = 198. Errors
// are -1 twice (7 and 150) and 5 once (99). qogdcl gives median (0.5+2.5)/2 = 1.5 and p99 at rank
// ceil(1.98) = 2, which is 2.5. The header and the "not a record" line must not count, leaving
// three rows.
TEST(TraceSummary, CountsErrorsByFlagAndTakesMedianAndNearestRankP99) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("trace.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QTextStream out(&file);
    out << "# Vorlo driver trace, started 2026-01-01T00:00:00Z, driver test\n";
    // 200 polls of 1..200 µs, given out of order; two fail with -1, one with 5.
    for (int i = 200; i >= 1; --i) {
        // i of 7 or 150 gives -1, i of 99 gives 5, and any other i gives 0.
        const int flag = i == 7 || i == 150 ? -1 : i == 99 ? 5 : 0;
        // The times fall from 0.000200 to 0.000001 across the loop, so records are out of time
        // order. The duration is i.000.
        out << "0." << QString::number(i).rightJustified(6, QLatin1Char('0')) << '\t' << i
            << ".000\tqogspef\taddress=22\t0\t" << flag << '\n';
    }
    out << "0.5\t2.500\tqogdcl\t-\t-\t-\n";
    out << "0.6\t0.500\tqogdcl\t-\t-\t-\n";
    out << "0.7\t1.000\tqogsbrf\taddress=1 mask=64\t0\tnull\n";
    out << "not a record\n";
    out.flush();
    file.close();

    QString problem;
    const auto rows = Summarise(path, problem);
    if (rows.empty() && problem.contains(QStringLiteral("no python3")))
        GTEST_SKIP() << problem.toStdString();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    ASSERT_EQ(rows.size(), 3u);
    const auto &[poll, p] = rows[0];
    EXPECT_EQ(poll, QStringLiteral("qogspef"));
    EXPECT_EQ(p.calls, 200);
    EXPECT_EQ(p.errors, QStringLiteral("-1:2 5:1"));
    EXPECT_DOUBLE_EQ(p.min, 1.0);
    EXPECT_DOUBLE_EQ(p.median, 100.5);
    EXPECT_DOUBLE_EQ(p.p99, 198.0);
    EXPECT_DOUBLE_EQ(p.max, 200.0);
    const auto &[dcl, d] = rows[1];
    EXPECT_EQ(dcl, QStringLiteral("qogdcl"));
    EXPECT_EQ(d.calls, 2);
    EXPECT_EQ(d.errors, QStringLiteral("-"));
    EXPECT_DOUBLE_EQ(d.median, 1.5);
    EXPECT_DOUBLE_EQ(d.p99, 2.5);
    // A flag the caller did not pass is no error.
    EXPECT_EQ(rows[2].first, QStringLiteral("qogsbrf"));
    EXPECT_EQ(rows[2].second.errors, QStringLiteral("none"));
}
