// The window over the real simulated board, loaded the way the program loads it.
#include "QoEditInt64_v002.h"
#include "driver_loader.h"
#include "qoGpibEValMain_v001.h"
#include "tick_counter.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {
struct NoBoxes final : TQoMessageBoxes {
    QStringList errors;
    void ErrorBox(const QString &text) override { errors << text; }
    bool WarningBox(const QString &) override { return false; }
};

void ClickTab(TForm1 &form, QWidget *page) {
    QTabBar *bar = form.PageControl1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {},
                      bar->tabRect(form.PageControl1->indexOf(page)).center());
}

void Enter(QLineEdit *field, const QString &text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// The simulated board as the program loads it, with its saved settings in a
// folder of the test's own (never the user's state) and the built-in bench.
class SimulatedBoard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(state.isValid());
        qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
        qunsetenv("VORLO_SIM_BENCH");
        driver = vorlo::driver::LoadDriver(SIM_DIR, SIM_NAME);
        ASSERT_NE(driver.library, nullptr) << driver.error;
    }

    std::unique_ptr<TForm1> NewForm(vorlo::platform::TickCounter tick = [] { return quint32{0}; }) {
        return std::make_unique<TForm1>(driver.library->Table(), boxes, std::move(tick));
    }

    QTemporaryDir state;
    vorlo::driver::LoadResult driver;
    NoBoxes boxes;
};
} // namespace

TEST_F(SimulatedBoard, SettingsWrittenWithOkAreWhatThePageReadsNext) {
    const auto owned = NewForm();
    TForm1 &form = *owned;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    ClickTab(form, form.TabSht_EEROM);
    ASSERT_TRUE(form.PageContentShown(form.TabSht_EEROM));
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
    const auto owned = NewForm(vorlo::platform::SystemTickCount);
    TForm1 &form = *owned;
    QTest::mouseClick(form.Button14, Qt::LeftButton);
    const QStringList log = form.Memo4->toPlainText().split(QLatin1Char('\n'));
    // The reset keeps the instrument busy for a while: zeros, then MAV.
    ASSERT_GE(log.size(), 2) << form.Memo4->toPlainText().toStdString();
    EXPECT_EQ(log.first(), QStringLiteral("0"));
    EXPECT_EQ(log.last(), QStringLiteral("16"));
    EXPECT_EQ(form.QoEditInt6427->text(), QStringLiteral(" 0"));

    QTest::mouseClick(form.Button24, Qt::LeftButton);
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("1\n"));
    EXPECT_EQ(form.QoEditInt6427->text(), QStringLiteral(" 0"));
}
