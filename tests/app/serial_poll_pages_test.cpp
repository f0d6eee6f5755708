/*
 * Covers the OPC page. Button14 sends each line of Memo1 with qogoutf and then serial-polls with
 * qogspef. The loop ends when a status holds a checked bit box, a call fails or the time-out in
 * QoEditInt6437 runs out, and each status is logged to Memo4. Button24 reads the answer with
 * qoginpf into Edit2. QoEditInt6427 shows the flag, green for 0 and red for the failures and the
 * FF time-out seen here. The form's clock is the fixture's tick, which each poll moves on, so a
 * time-out arrives as a count of polls.
 */
#include "QoEditInt64_v002.h"
#include "form_fixture.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

namespace {
QStringList Lines(const QPlainTextEdit *memo) {
    const QString text = memo->toPlainText();
    return text.isEmpty() ? QStringList{} : text.split(QLatin1Char('\n'));
}

QColor Background(const QLineEdit *field) {
    // The colour compared is the field palette's Base role.
    return field->palette().color(QPalette::Base);
}

const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);

class SerialPollTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        SelectTab(form->TabSht_OPC);
    }
    void Poll() {
        // Cleared first, so calls holds only what one click of Button14 makes.
        Fake().calls.clear();
        QTest::mouseClick(form->Button14, Qt::LeftButton);
    }
    int PollCount() const {
        return static_cast<int>(
            std::count_if(Fake().calls.begin(), Fake().calls.end(),
                          [](const std::string &c) { return c.rfind("qogspef", 0) == 0; }));
    }
};
} // namespace

TEST_F(SerialPollTest, StartUpCommandsThenPollsUntilTheAnswerIsReady) {
    // With CBox_16 checked from the start, the fourth status, 16, ends the loop after three zeros.
    Fake().statuses = {0, 0, 0, 16};
    Poll();
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{
                                "qogoutf(22,*CLS,1)", "qogoutf(22,*RST,1)", "qogoutf(22,*OPC?,1)",
                                "qogspef(22)", "qogspef(22)", "qogspef(22)", "qogspef(22)"}));
    EXPECT_EQ(Lines(form->Memo4), (QStringList{"0", "0", "0", "16"}));
    EXPECT_EQ(form->QoEditInt6427->text(), QStringLiteral(" 0"));
    EXPECT_EQ(Background(form->QoEditInt6427), kGreen);

    // Reading the answer empties the log and shows the text as it came.
    Fake().answer = "1\n";
    QTest::mouseClick(form->Button24, Qt::LeftButton);
    EXPECT_EQ(Fake().calls.back(), "qoginpf(22)");
    // The newline in the answer is kept as it came.
    EXPECT_EQ(form->Edit2->text(), QStringLiteral("1\n"));
    EXPECT_TRUE(form->Memo4->toPlainText().isEmpty());
    EXPECT_EQ(Background(form->QoEditInt6427), kGreen);
}

TEST_F(SerialPollTest, TimeOutEndsTheLoopWithFlagFFInRed) {
    struct Case {
        const char *what;
        qint64 seconds;
        bool watchNothing;
        int polls;
    };
    // 2 ms a poll on the test clock: 1 s is 500 polls.
    const Case cases[] = {{"no watched bit", 1, true, 500},
                          {"time-out 0", 0, false, 0},
                          {"negative time-out", -3, false, 0}};
    // With both boxes unchecked no status can end the loop, only the time-out can; a time-out of 0
    // or below ends it before any poll and still logs the two closing lines.
    for (const Case &c : cases) {
        Fake().statuses = {0};
        form->CBox_1->setChecked(!c.watchNothing);
        form->CBox_16->setChecked(!c.watchNothing);
        form->QoEditInt6437->SetfQoInt64(c.seconds);
        Poll();
        EXPECT_EQ(PollCount(), c.polls) << c.what;
        const QStringList log = Lines(form->Memo4);
        ASSERT_GE(log.size(), 2) << c.what;
        EXPECT_EQ(log.mid(log.size() - 2),
                  (QStringList{QStringLiteral("タイムアウト"), QStringLiteral("エラー =  FF")}))
            << c.what;
        // Each poll logs one line and the run adds two more: 500 polls give 502 lines.
        EXPECT_EQ(log.size(), c.polls + 2) << c.what;
        EXPECT_EQ(form->QoEditInt6427->QoInt64(), 255) << c.what;
        EXPECT_EQ(Background(form->QoEditInt6427), kRed) << c.what;
    }
}

TEST_F(SerialPollTest, LongLogReadsBackLineByLineAndScrollsOverEveryLine) {
    // 3 s at 2 ms a poll: 1500 statuses, more than one block of the box.
    std::vector<uint8_t> statuses;
    for (int i = 0; i < 1500; ++i)
        statuses.push_back(static_cast<uint8_t>(i % 3 == 0 ? 32 : i % 256 == 7 ? 255 : 0));
    Fake().statuses = statuses;
    Fake().statuses.push_back(0);
    form->CBox_1->setChecked(false);
    form->CBox_16->setChecked(false);
    form->QoEditInt6437->SetfQoInt64(3);
    Poll();
    QStringList expected;
    for (const uint8_t status : statuses)
        expected << QString::number(status);
    expected << QStringLiteral("タイムアウト") << QStringLiteral("エラー =  FF");
    // Every status comes back in order, followed by the two time-out lines.
    EXPECT_EQ(Lines(form->Memo4), expected);
    // The scroll bar spans every line, not every block of lines.
    EXPECT_GT(form->Memo4->verticalScrollBar()->maximum(), 1400);
    // Copying the whole memo gives the same lines, so the shown text holds the full log.
    form->Memo4->selectAll();
    form->Memo4->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text().split(QLatin1Char('\n')), expected);
}

TEST_F(SerialPollTest, TickCounterWrappingRoundDoesNotEndOrStretchTheRun) {
    tick = 0xFFFFFFFFu - 100; // the counter wraps 100 ms into the run
    Fake().statuses = {0};
    form->CBox_1->setChecked(false);
    form->CBox_16->setChecked(false);
    form->QoEditInt6437->SetfQoInt64(1);
    Poll();
    // Elapsed time is counted across the 32-bit wrap, so 1 s still takes 500 polls, neither
    // stopping at the wrap nor running on.
    EXPECT_EQ(PollCount(), 500);
}

TEST_F(SerialPollTest, FailingCommandStopsEverythingAndIsLogged) {
    // The first qogoutf fails with flag 3, so no further command and no poll follows.
    Fake().sendFlags = {3};
    Poll();
    EXPECT_EQ(Fake().calls, std::vector<std::string>{"qogoutf(22,*CLS,1)"});
    EXPECT_EQ(Lines(form->Memo4), QStringList{QStringLiteral("エラー =  3")});
    EXPECT_EQ(Background(form->QoEditInt6427), kRed);
    // Emptied again, the field goes back to the button face, and logs nothing.
    form->Clr();
    // Clr puts the field's Base colour back to the form's button face.
    EXPECT_EQ(Background(form->QoEditInt6427), form->palette().color(QPalette::Button));
    EXPECT_TRUE(form->Memo4->toPlainText().isEmpty());
}

TEST_F(SerialPollTest, ReadWithAFailingFlagStillShowsTheText) {
    Fake().answer = "partial";
    // Flag 4 on the read is logged and turns the field red, yet Edit2 still gets the text.
    Fake().readFlag = 4;
    QTest::mouseClick(form->Button24, Qt::LeftButton);
    EXPECT_EQ(form->Edit2->text(), QStringLiteral("partial"));
    EXPECT_EQ(Lines(form->Memo4), QStringList{QStringLiteral("エラー =  4")});
    EXPECT_EQ(Background(form->QoEditInt6427), kRed);
}

TEST_F(SerialPollTest, HugeTimeOutIsTheLongestSpanNotAWrappedShortOne) {
    // 4294968 s is just past what 32 bits of milliseconds hold; wrapped, it
    // would be a 704 ms run.
    form->QoEditInt6437->SetfQoInt64(4294968);
    // 4294968 s is 4294968000 ms, and wrapped past 4294967296 it would leave 704 ms; at 400 ms a
    // poll that would run out before the third poll, so three polls ending on 16 show the full
    // span.
    Fake().statuses = {0, 0, 16};
    Fake().msPerPoll = 400;
    Poll();
    EXPECT_EQ(PollCount(), 3);
    EXPECT_EQ(form->QoEditInt6427->QoInt64(), 0);
}

TEST_F(SerialPollTest, FailingPollEndsTheLoopWithoutLoggingItsStatus) {
    Fake().statuses = {16};
    // Poll flag 2 ends the loop at the first poll, and its status 16 is not logged, only the error
    // line.
    Fake().pollFlag = 2;
    Poll();
    EXPECT_EQ(PollCount(), 1);
    EXPECT_EQ(Lines(form->Memo4), QStringList{QStringLiteral("エラー =  2")});
}

TEST_F(SerialPollTest, CommandListIsSentLineByLineAsTyped) {
    // The empty middle line is still sent, as an empty command.
    form->Memo1->setPlainText(QStringLiteral("*CLS\n\n*OPC?"));
    Fake().statuses = {1};
    Poll();
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"qogoutf(22,*CLS,1)", "qogoutf(22,,1)",
                                                      "qogoutf(22,*OPC?,1)", "qogspef(22)"}));
    form->Memo1->clear();
    Poll();
    EXPECT_EQ(Fake().calls, std::vector<std::string>{"qogspef(22)"}) << "no command, polls at once";
    // A command far longer than any fixed buffer goes out whole.
    const QString longCommand(70000, QLatin1Char('A'));
    form->Memo1->setPlainText(longCommand);
    Poll();
    EXPECT_EQ(Fake().calls.front(), "qogoutf(22," + std::string(70000, 'A') + ",1)");
}

TEST_F(FormTest, EachPageTalksToTheAddressInItsOwnField) {
    // Set apart without sharing: the value setter raises no execute event.
    form->QoEditInt643->SetfQoInt64(7);
    form->QoEditInt6426->SetfQoInt64(8);
    form->QoEditInt6411->SetfQoInt64(9);
    form->QoEditInt6432->SetfQoInt64(10);
    form->Memo1->setPlainText(QStringLiteral("X"));
    form->Memo2->setPlainText(QStringLiteral("Y"));
    // CBox_1 is checked from the start, so status 1 ends the OPC poll after one call.
    Fake().statuses = {1};
    struct Case {
        QPushButton *button;
        const char *call;
    };
    // Button3 and Button5 use QoEditInt643, Button14 and Button24 use QoEditInt6426, Button11 and
    // Button20 use QoEditInt6411, and the last four use QoEditInt6432; only the first call of each
    // click is compared.
    const Case cases[] = {{form->Button3, "qogsbr(7,16)"},    {form->Button5, "qogsbrf(7,16)"},
                          {form->Button14, "qogoutf(8,X,1)"}, {form->Button24, "qoginpf(8)"},
                          {form->Button11, "qogout(9,Y,1)"},  {form->Button20, "qoginp(9)"},
                          {form->Button25, "qogsdc(10)"},     {form->Button2, "qoggtl(10)"},
                          {form->Button4, "qogllo(10)"},      {form->Button35, "qogtrg(10)"}};
    for (const Case &c : cases) {
        Fake().calls.clear();
        c.button->click();
        ASSERT_FALSE(Fake().calls.empty()) << c.call;
        EXPECT_EQ(Fake().calls.front(), c.call);
    }
}

TEST_F(FormTest, SingleStatusReadsShowResultAndOnlyTheFlagReadSetsErr) {
    SelectTab(form->TabSht_SBR);
    Fake().sbrResult = 0x10;
    Fake().sbrFlag = 5;
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    EXPECT_EQ(Fake().calls.back(), "qogsbrf(22,16)");
    // qogsbrf puts its result in QoEditInt646 and its flag in QoEditInt645.
    EXPECT_EQ(form->QoEditInt646->QoInt64(), 0x10);
    EXPECT_EQ(form->QoEditInt645->text(), QStringLiteral(" 5"));

    Fake().sbrResult = 0;
    // qogsbr returns no flag, so QoEditInt645 keeps the 5 from the read before.
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    EXPECT_EQ(Fake().calls.back(), "qogsbr(22,16)");
    EXPECT_EQ(form->QoEditInt646->text(), QStringLiteral(" 0"));
    EXPECT_EQ(form->QoEditInt645->text(), QStringLiteral(" 5")) << "left as it was";
    EXPECT_TRUE(form->Memo4->toPlainText().isEmpty()) << "no log on this page";
}
