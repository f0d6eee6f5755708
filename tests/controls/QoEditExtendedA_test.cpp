/*
 * Google Test cases check the extended-value edit field. They cover how each property writer
 * re-renders the stored long double with a unit prefix, how Enter and leaving the field parse
 * typed text back into the value, and when OnQoExecute fires. The window fixture shows an active
 * window holding the field and a plain QLineEdit neighbour, applies the main-window form with unit
 * V, and clicks into the field so focus starts as the operator's. Expected texts pass through
 * Local, so they hold whatever the regional decimal separator is.
 */
#include "QoEditExtendedA.h"
#include "decimal_point.h"

#include <QFocusEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Quotes the text so a failing comparison shows leading and trailing blanks, which matter here
// because a leading blank is the value space of the rendered form.
std::string Show(const QString &Text) {
    return '\'' + Text.toStdString() + '\'';
}

// Expected texts are written with "."; the field writes the user's separator.
QString Local(const char *Text) {
    // Swaps every "." for the platform separator; with a comma separator " 1.50 mV" becomes " 1,50
    // mV". The Enter test also sends typed input through this, so the field reads it with its own
    // separator.
    return QString::fromUtf8(Text).replace(QStringLiteral("."),
                                           vorlo::platform::DecimalSeparator());
}

// Compares quoted std::strings rather than QStrings so gtest prints both sides readably on
// failure.
#define EXPECT_SHOWN(Field, Expected) EXPECT_EQ(Show((Field).text()), Show(Local(Expected)))

// Applies the form the main window's fields use: prefix scaling, blanks before value and unit, no
// brackets, no plus sign and two decimals. Each setter re-renders, so once this returns the text
// already shows the value in this form.
void MainWindowSettings(TQoEditExtendedA &Field, TQoUnit Unit) {
    Field.SetfQoUnit(Unit);
    Field.SetfQoSubUnit(true);
    Field.SetfQoValueSpace(true);
    Field.SetfQoUnitSpace(true);
    Field.SetfQoKakko(false);
    Field.SetfQoPMFlag(false);
    Field.SetfQoDecPoint(2);
}

// A field and a neighbour to move the focus to, in an active window.
class QoEditExtendedAWindow : public ::testing::Test {
protected:
    // The window must be exposed and active before the click, or focus would not land in the field
    // and the focus-out tests would start from the wrong state. The asserts stop the test if the
    // platform cannot activate the window.
    void SetUp() override {
        auto *Layout = new QVBoxLayout(&Window);
        Field = new TQoEditExtendedA(&Window);
        Other = new QLineEdit(&Window);
        Layout->addWidget(Field);
        Layout->addWidget(Other);
        MainWindowSettings(*Field, TQoUnit::V);
        Window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
        Window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
        // The operator clicks into the field.
        QTest::mouseClick(Field, Qt::LeftButton);
        ASSERT_TRUE(Field->hasFocus());
    }

    // Select-all plus Backspace empties the box through key events and keyClicks types each
    // character, so the field's key handling sees the input exactly as it would from the operator.
    void Type(const QString &Text) {
        Field->selectAll();
        QTest::keyClick(Field, Qt::Key_Backspace);
        QTest::keyClicks(Field, Text);
    }

    QWidget Window;
    TQoEditExtendedA *Field = nullptr;
    QLineEdit *Other = nullptr;
};

// Text stays empty until a property write. The first SetfQoUnit renders zero with the default
// DecPoint of -1, which is the general form without fixed places, giving " 0 V".
TEST(QoEditExtendedA, CreatedInCodeHasDefaultsAndShowsNothingUntilAPropertyIsWritten) {
    TQoEditExtendedA Field;
    EXPECT_EQ(Field.QoExtended(), 0.0L);
    EXPECT_EQ(Field.QoUnit(), TQoUnit::None);
    EXPECT_TRUE(Field.QoSubUnit());
    EXPECT_TRUE(Field.QoValueSpace());
    EXPECT_TRUE(Field.QoUnitSpace());
    EXPECT_FALSE(Field.QoKakko());
    EXPECT_FALSE(Field.QoPMFlag());
    EXPECT_EQ(Field.QoDecPoint(), -1);
    EXPECT_EQ(Field.QoIniFName(), QStringLiteral("Default.ini"));
    EXPECT_TRUE(Field.text().isEmpty());

    Field.SetfQoUnit(TQoUnit::V);
    EXPECT_SHOWN(Field, " 0 V");
}

// With the main settings zero shows as " 0.00 A"; with prefix scaling -0.025 A becomes -25.00 mA.
TEST(QoEditExtendedA, EveryPropertyWriteShowsTheValueInTheNewForm) {
    TQoEditExtendedA Field;
    MainWindowSettings(Field, TQoUnit::A);
    EXPECT_SHOWN(Field, " 0.00 A");
    Field.SetfQoExtended(-0.025L);
    EXPECT_SHOWN(Field, " -25.00 mA");
    EXPECT_EQ(Field.QoExtended(), -0.025L);

    struct Step {
        void (*Write)(TQoEditExtendedA &);
        const char *Text;
    };
    // Each step changes one property, so every expected text stacks on the previous ones and
    // reordering them changes the expectations. For example, SubUnit off shows -0.025 A rounded to
    // two places, "-0.03"; DecPoint -5 then falls back to the general form, "-0.025".
    const std::vector<Step> Steps = {
        {[](TQoEditExtendedA &F) { F.SetfQoKakko(true); }, " -25.00 (mA)"},
        {[](TQoEditExtendedA &F) { F.SetfQoUnitSpace(false); }, " -25.00(mA)"},
        {[](TQoEditExtendedA &F) { F.SetfQoValueSpace(false); }, "-25.00(mA)"},
        {[](TQoEditExtendedA &F) { F.SetfQoSubUnit(false); }, "-0.03(A)"},
        {[](TQoEditExtendedA &F) { F.SetfQoDecPoint(-5); }, "-0.025(A)"},
        {[](TQoEditExtendedA &F) { F.SetfQoUnit(TQoUnit::W); }, "-0.025(W)"},
        {[](TQoEditExtendedA &F) { F.SetfQoExtended(0.0L); }, "0(W)"},
        {[](TQoEditExtendedA &F) { F.SetfQoPMFlag(true); }, "+0(W)"},
    };
    for (const Step &S : Steps) {
        S.Write(Field);
        EXPECT_SHOWN(Field, S.Text);
    }
    // A negative DecPoint is stored as -1 and anything above 18 as 18, so writing 25 reads back
    // 18.
    EXPECT_EQ(Field.QoDecPoint(), -1);
    Field.SetfQoDecPoint(25);
    EXPECT_EQ(Field.QoDecPoint(), 18);

    // Writing the same value still shows it again, over whatever was there.
    Field.setText(QStringLiteral("typed"));
    Field.SetfQoExtended(0.0L);
    // DecPoint 18 gives eighteen zeros, PMFlag adds the plus sign, and the earlier steps leave no
    // blanks and keep the brackets.
    EXPECT_SHOWN(Field, "+0.000000000000000000(W)");

    // The file name is stored only.
    Field.setText(QStringLiteral("typed"));
    Field.SetfQoIniFName(QStringLiteral("Bench.ini"));
    EXPECT_EQ(Field.QoIniFName(), QStringLiteral("Bench.ini"));
    EXPECT_EQ(Field.text(), QStringLiteral("typed"));
}

// Value and unit writes re-render the text but emit nothing; only confirmation through the
// keyboard or focus does.
TEST(QoEditExtendedA, WritingTheValueRaisesNoEvent) {
    TQoEditExtendedA Field;
    QSignalSpy Spy(&Field, &TQoEditExtendedA::OnQoExecute);
    Field.SetfQoExtended(1.0L);
    Field.SetfQoUnit(TQoUnit::V);
    EXPECT_EQ(Spy.count(), 0);
}

TEST_F(QoEditExtendedAWindow, EnterReadsTypedTextSelectsItAndRaisesTheEvent) {
    struct Case {
        const char *Typed;
        long double Value;
        const char *Shown;
    };
    // The field's own unit is always the one shown: "10 MHz" reads M as mega and ignores "Hz", so
    // the value is 1e7 shown as MV. "5 x" ignores the unknown tail, and "3k" is displayed with the
    // prefix "K".
    const std::vector<Case> Cases = {
        {"1.5m", 1.5L * 1e-3L, " 1.50 mV"},
        {"3k", 3e3L, " 3.00 KV"},
        {"2E3", 2e3L, " 2.00 KV"},
        {" 2.5 V ", 2.5L, " 2.50 V"},
        {"1.50 (mV)", 1.5L * 1e-3L, " 1.50 mV"},
        {"10 MHz", 1e7L, " 10.00 MV"},
        {"5 x", 5.0L, " 5.00 V"},
        {"1u", 1e-6L, " 1.00 uV"},
    };
    QSignalSpy Spy(Field, &TQoEditExtendedA::OnQoExecute);
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Typed);
        Type(Local(C.Typed));
        // The spy is cleared after typing so only the Enter's emission is counted. Each Enter must
        // emit once, with the field itself as the argument, and leave the whole text selected.
        Spy.clear();
        QTest::keyClick(Field, Qt::Key_Return);
        EXPECT_EQ(Field->QoExtended(), C.Value);
        EXPECT_SHOWN(*Field, C.Shown);
        EXPECT_EQ(Field->selectedText(), Field->text());
        ASSERT_EQ(Spy.count(), 1);
        EXPECT_EQ(Spy.at(0).at(0).value<QObject *>(), Field);
    }
}

// "abc", "1.5e" (an exponent without digits) and the empty text all fail to parse, so 2.5 is kept
// and rendered again. The event still fires each time, three in all.
TEST_F(QoEditExtendedAWindow, UnreadableTextBringsBackTheOldValueAndStillRaisesTheEvent) {
    Field->SetfQoExtended(2.5L);
    QSignalSpy Spy(Field, &TQoEditExtendedA::OnQoExecute);
    for (const char *Typed : {"abc", "1.5e", ""}) {
        SCOPED_TRACE(Typed);
        Type(QString::fromUtf8(Typed));
        QTest::keyClick(Field, Qt::Key_Enter); // the keypad's Enter too
        EXPECT_EQ(Field->QoExtended(), 2.5L);
        EXPECT_SHOWN(*Field, " 2.50 V");
    }
    EXPECT_EQ(Spy.count(), 3);

    // The host blanks the box directly; the next Enter reads that blank.
    Field->setText(QString());
    QTest::keyClick(Field, Qt::Key_Return);
    EXPECT_SHOWN(*Field, " 2.50 V");
    EXPECT_EQ(Spy.count(), 4);
}

// 0.0024987 renders as 2.50 mV. Tabbing out parses that shown text, so the stored value becomes
// exactly 2.5e-3 and the rounding becomes permanent, with one emission.
TEST_F(QoEditExtendedAWindow, LeavingTheFieldReadsTheRoundedTextBackIntoTheValue) {
    Field->SetfQoExtended(0.0024987L);
    EXPECT_SHOWN(*Field, " 2.50 mV");
    QSignalSpy Spy(Field, &TQoEditExtendedA::OnQoExecute);

    QTest::keyClick(Field, Qt::Key_Tab);
    ASSERT_TRUE(Other->hasFocus());
    EXPECT_EQ(Field->QoExtended(), 2.5L * 1e-3L);
    EXPECT_SHOWN(*Field, " 2.50 mV");
    EXPECT_EQ(Spy.count(), 1);
}

TEST_F(QoEditExtendedAWindow, AnEmptiedReadOnlyFieldStaysEmptyWhenLeft) {
    // A measurement that must show no current: an earlier reading must not
    // come back because the operator clicked into the box.
    Field->setReadOnly(true);
    Field->SetfQoExtended(0.0049L);
    Field->setText(QString());
    Other->setFocus(Qt::MouseFocusReason);
    Field->setFocus(Qt::MouseFocusReason);
    Other->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(Field->text(), QString());
    // The stored value is untouched and the blank text stays blank; focusing in and out did not
    // re-render it.
    EXPECT_EQ(Field->QoExtended(), 0.0049L);
}

// Focus-out events are sent directly with the window-deactivation and popup reasons; neither
// counts as leaving, so nothing is emitted.
TEST_F(QoEditExtendedAWindow, WindowDeactivationIsNotLeavingTheField) {
    QSignalSpy Spy(Field, &TQoEditExtendedA::OnQoExecute);
    QFocusEvent Deactivated(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(Field, &Deactivated);
    QFocusEvent Popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(Field, &Popup);
    EXPECT_EQ(Spy.count(), 0);
}

// The comma and the brackets are accepted as typed; keystrokes are not filtered and no event fires
// before Enter or leaving.
TEST_F(QoEditExtendedAWindow, OtherKeysTypeNormallyAndReachNoEvent) {
    QSignalSpy Spy(Field, &TQoEditExtendedA::OnQoExecute);
    Type(QStringLiteral("12,5 (x)"));
    EXPECT_EQ(Field->text(), QStringLiteral("12,5 (x)"));
    EXPECT_EQ(Spy.count(), 0);
}

// A derived field's key handler is the one leaving the field goes through.
class CountingField : public TQoEditExtendedA {
public:
    using TQoEditExtendedA::TQoEditExtendedA;
    // Counts the carriage-return characters (code 13) that reach KeyPress.
    int Enters = 0;

protected:
    // KeyPress receives the character by reference. This override counts the carriage return and
    // then forwards it, so the base handling still runs.
    void KeyPress(QChar &Key) override {
        if (Key == QChar(13))
            ++Enters;
        TQoEditExtendedA::KeyPress(Key);
    }
};

// After a click into the field, moving focus away with TabFocusReason passes exactly one carriage
// return through KeyPress. Leaving is therefore handled as a synthesized Enter that a subclass can
// observe.
TEST(QoEditExtendedA, LeavingGoesThroughTheOverridableKeyHandler) {
    QWidget Window;
    auto *Layout = new QVBoxLayout(&Window);
    auto *Field = new CountingField(&Window);
    auto *Other = new QLineEdit(&Window);
    Layout->addWidget(Field);
    Layout->addWidget(Other);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    QTest::mouseClick(Field, Qt::LeftButton);
    Other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(Field->Enters, 1);
}

} // namespace
