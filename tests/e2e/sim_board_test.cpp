// The window over the real simulated board, loaded the way the program loads it.
#include "QoEditInt64_v002.h"
#include "simulated_board.h"

#include <QPlainTextEdit>
#include <QPushButton>

// Writes new values into two fields of the TabSht_EEROM page and confirms with Button9. The form
// must then show TabSht_MCHP, and reopening the page must show the written values with no error
// boxes.
TEST_F(SimulatedBoard, SettingsWrittenWithOkAreWhatThePageReadsNext) {
    const auto owned = NewForm();
    TForm1 &form = *owned;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    ClickTab(form, form.TabSht_EEROM);
    ASSERT_TRUE(form.PageContentShown(form.TabSht_EEROM));
    // Picks a value that differs from the current one, so a write that is lost shows: a field
    // reading 7 gets 9, any other gets 7.
    const qint64 address = form.QoEditInt6416->QoInt64() == 7 ? 9 : 7;
    const qint64 timeout = form.QoEditInt6421->QoInt64() == 12 ? 13 : 12;
    Enter(form.QoEditInt6416, QString::number(address));
    Enter(form.QoEditInt6421, QString::number(timeout));
    QTest::mouseClick(form.Button9, Qt::LeftButton);
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSht_MCHP);

    ClickTab(form, form.TabSht_EEROM);
    EXPECT_EQ(form.QoEditInt6416->QoInt64(), address);
    EXPECT_EQ(form.QoEditInt6421->QoInt64(), timeout);
    EXPECT_TRUE(boxes.errors.isEmpty());
}

// Button11 sends Memo2's text and Button20 reads the answer. Memo3 shows it with blanks and line
// ends as names such as [SP] and [LF].
TEST_F(SimulatedBoard, TextPageTalksToTheInstrumentAt18) {
    const auto owned = NewForm();
    TForm1 &form = *owned;
    form.Memo2->setPlainText(QStringLiteral("*IDN?"));
    QTest::mouseClick(form.Button11, Qt::LeftButton);
    QTest::mouseClick(form.Button20, Qt::LeftButton);
    // The answer ends with the terminator the board's settings ask for.
    const QString shown = form.Memo3->toPlainText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("VORLO,SIM-DMM"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("[LF]"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QLatin1Char(' '))) << "blanks are shown as [SP]";
}

TEST_F(SimulatedBoard, OpcPageStartUpValuesPollUntilTheInstrumentAt22IsDone) {
    // The real tick counter lets the poll loop's time advance; NewForm's default tick always
    // returns 0.
    const auto owned = NewForm(vorlo::platform::SystemTickCount);
    TForm1 &form = *owned;
    QTest::mouseClick(form.Button14, Qt::LeftButton);
    const QStringList log = form.Memo4->toPlainText().split(QLatin1Char('\n'));
    // The reset keeps the instrument busy for a while: zeros, then MAV.
    ASSERT_GE(log.size(), 2) << form.Memo4->toPlainText().toStdString();
    EXPECT_EQ(log.first(), QStringLiteral("0"));
    // Memo4 logs one status per poll, so the first must be 0 and the last 16.
    EXPECT_EQ(log.last(), QStringLiteral("16"));
    EXPECT_EQ(form.QoEditInt6427->text(), QStringLiteral(" 0"));

    QTest::mouseClick(form.Button24, Qt::LeftButton);
    // Button24 reads the answer into Edit2.
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("1\n"));
    EXPECT_EQ(form.QoEditInt6427->text(), QStringLiteral(" 0"));
}
