/*
 * Google Test cases check the 64-bit integer edit field. They cover how the digit-count, radix,
 * sign and blank settings are clamped and yield the allowed range, how SetfQoInt64 formats the
 * value, and how SetQoText and QoStr2Int64 parse text and report through three error codes.
 * Settings only recompute the range; the text changes only on the next value write. The window
 * fixture gives an active window holding the field and a neighbour, then clicks into the field.
 * The last test overrides KeyPress to watch typed characters and the Enter synthesized on leaving.
 */
#include "QoEditInt64_v002.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// The settings every field of the main window carries.
void MainWindowSettings(TQoEditInt64 &Field, TQoType Type) {
    // Each setter recomputes the range, so after these calls a one-digit signed decimal field
    // allows -5 to 4, as the first test shows.
    Field.SetfQoType(Type);
    Field.SetfQoMinus(true);
    Field.SetfQoDigit(1);
    Field.SetfQoSpace(true);
}

// The parse code, the format code and the combined QoError. In every expectation below QoError is
// 1 whenever either of the other two is nonzero, and 0 otherwise.
struct Codes {
    qint32 Str2Int;
    qint32 Int2Str;
    qint32 Error;
};

void ExpectCodes(const TQoEditInt64 &Field, Codes Expected) {
    EXPECT_EQ(Field.QoStr2IntErr(), Expected.Str2Int);
    EXPECT_EQ(Field.QoInt2StrErr(), Expected.Int2Str);
    EXPECT_EQ(Field.QoError(), Expected.Error);
}

// Before any setting the range is 0 to 0. The first setter, even one rewriting the existing digit
// count of 1, computes -5 to 4, and it still leaves the text empty.
TEST(QoEditInt64, CreatedInCodeHasDefaultsAndNoRangeUntilASettingIsAssigned) {
    TQoEditInt64 Field;
    EXPECT_EQ(Field.QoType(), TQoType::Dec);
    EXPECT_TRUE(Field.QoMinus());
    EXPECT_EQ(Field.QoDigit(), 1);
    EXPECT_TRUE(Field.QoSpace());
    EXPECT_EQ(Field.QoIniFName(), QStringLiteral("Default.ini"));
    EXPECT_EQ(Field.QoInt64(), 0);
    EXPECT_TRUE(Field.text().isEmpty());
    EXPECT_TRUE(Field.QoText().isEmpty());
    EXPECT_EQ(Field.QoMinValue(), 0);
    EXPECT_EQ(Field.QoMaxValue(), 0);
    EXPECT_TRUE(Field.QoMinVax().isEmpty());
    ExpectCodes(Field, {0, 0, 0});

    Field.SetfQoDigit(1);
    EXPECT_EQ(Field.QoMinValue(), -5);
    EXPECT_EQ(Field.QoMaxValue(), 4);
    EXPECT_EQ(Field.QoMinVax(), QStringLiteral("-5 \uFF5E 4"));
    EXPECT_TRUE(Field.text().isEmpty()) << "a setting must not format the text";
}

// Decimal digit counts are clamped to 1..18, and switching radix re-clamps: binary allows 62, hex
// 15. Fifteen hex digits are 60 bits, so the signed range is -2^59 to 2^59-1, that is
// -576460752303423488 to 576460752303423487.
TEST(QoEditInt64, SettingsAreClampedAndRecomputeTheRange) {
    TQoEditInt64 Field;
    Field.SetfQoDigit(0);
    EXPECT_EQ(Field.QoDigit(), 1);
    Field.SetfQoDigit(-7);
    EXPECT_EQ(Field.QoDigit(), 1);
    Field.SetfQoDigit(40);
    EXPECT_EQ(Field.QoDigit(), 18);

    Field.SetfQoType(TQoType::Bin);
    EXPECT_EQ(Field.QoDigit(), 18) << "binary keeps the digit count";
    Field.SetfQoDigit(70);
    EXPECT_EQ(Field.QoDigit(), 62);
    Field.SetfQoType(TQoType::Hex);
    EXPECT_EQ(Field.QoDigit(), 15);
    EXPECT_EQ(Field.QoMinVax(), QStringLiteral("-576460752303423488 \uFF5E 576460752303423487"));

    Field.SetfQoType(TQoType::Bin);
    Field.SetfQoDigit(62);
    // An enum value that is no known radix falls back to decimal and re-clamps the 62 binary
    // digits to 18.
    Field.SetfQoType(static_cast<TQoType>(9));
    EXPECT_EQ(Field.QoType(), TQoType::Dec);
    EXPECT_EQ(Field.QoDigit(), 18);

    Field.SetfQoType(TQoType::Bin);
    Field.SetfQoDigit(8);
    Field.SetfQoMinus(false);
    EXPECT_EQ(Field.QoMinVax(), QStringLiteral("0 \uFF5E 256"));
    EXPECT_EQ(Field.QoMaxValue(), 256);
}

TEST(QoEditInt64, ShowsValuesInItsRadixAndFlagsOnlyWhatTheRadixCannotShow) {
    struct Case {
        TQoType Type;
        qint64 Value;
        const char *Text;
        qint32 Int2Str;
    };
    // Decimal values always show with code 0. A one-digit hex field still shows 69 as " 45" but
    // sets format code 1 because two digits are needed. Binary 5 likewise needs three digits
    // against one. The stored value is kept in every case.
    const std::vector<Case> Cases = {
        {TQoType::Dec, 22, " 22", 0}, // decimal fields never range-check
        {TQoType::Dec, -123, " -123", 0}, {TQoType::Hex, 69, " 45", 1},
        {TQoType::Hex, 7, " 7", 0},       {TQoType::Hex, -1, " F", 0},
        {TQoType::Bin, -1, " 01", 0},     {TQoType::Bin, 5, " 101", 1},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(testing::Message() << "type=" << int(C.Type) << " value=" << C.Value);
        TQoEditInt64 Field;
        MainWindowSettings(Field, C.Type);
        Field.SetfQoInt64(C.Value);
        EXPECT_EQ(Field.text(), QString::fromLatin1(C.Text));
        EXPECT_EQ(Field.QoText(), QString::fromLatin1(C.Text));
        EXPECT_EQ(Field.QoInt64(), C.Value) << "an unshowable value is still kept";
        ExpectCodes(Field, {0, C.Int2Str, C.Int2Str});
    }

    TQoEditInt64 Plain;
    MainWindowSettings(Plain, TQoType::Dec);
    // Without the space setting the leading blank is dropped, so the text is "5" and not " 5".
    Plain.SetfQoSpace(false);
    Plain.SetfQoInt64(5);
    EXPECT_EQ(Plain.text(), QStringLiteral("5"));
}

// The hex field's own " 45" fails to parse because two digits exceed the one allowed, so parse
// code 1 is set and the value stays. The next valid value write clears all three codes.
TEST(QoEditInt64, RejectedTextKeepsTheValueUntilAValueIsAssigned) {
    TQoEditInt64 Hex;
    MainWindowSettings(Hex, TQoType::Hex);
    Hex.SetfQoInt64(69);
    // Its own text lies outside the one-digit patterns.
    Hex.QoStr2Int64();
    EXPECT_EQ(Hex.QoInt64(), 69);
    EXPECT_EQ(Hex.text(), QStringLiteral(" 45"));
    ExpectCodes(Hex, {1, 1, 1});
    Hex.SetfQoInt64(7);
    ExpectCodes(Hex, {0, 0, 0});

    TQoEditInt64 Dec;
    MainWindowSettings(Dec, TQoType::Dec);
    Dec.SetfQoInt64(7);
    // "12a" is rejected with parse code 3, the value 7 and its text are kept, and the format code
    // stays 0.
    Dec.SetQoText(QStringLiteral("12a"));
    EXPECT_EQ(Dec.QoInt64(), 7);
    EXPECT_EQ(Dec.text(), QStringLiteral(" 7"));
    ExpectCodes(Dec, {3, 0, 1});
    // The "0x" prefix is read as hex even in a decimal field, giving 31. Empty text is rejected
    // with code 1 and the value stays 31.
    Dec.SetQoText(QStringLiteral("0x1F"));
    EXPECT_EQ(Dec.QoInt64(), 31);
    ExpectCodes(Dec, {0, 0, 0});
    Dec.SetQoText(QString());
    EXPECT_EQ(Dec.QoInt64(), 31);
    ExpectCodes(Dec, {1, 0, 1});
    Dec.SetfQoInt64(-2);
    EXPECT_EQ(Dec.text(), QStringLiteral(" -2"));
    ExpectCodes(Dec, {0, 0, 0});
}

// With minus off the qint64 minimum shows as its magnitude 2^63 = 9223372036854775808 and sets
// format code 1. Reading that text back exceeds the signed range, so parse code 19 is set and the
// value is kept.
TEST(QoEditInt64, UnsignedDecimalFieldShowsTheMagnitudeOfTheSmallestValue) {
    TQoEditInt64 Field;
    MainWindowSettings(Field, TQoType::Dec);
    Field.SetfQoMinus(false);
    Field.SetfQoInt64(std::numeric_limits<qint64>::min());
    EXPECT_EQ(Field.text(), QStringLiteral(" 9223372036854775808"));
    EXPECT_EQ(Field.QoInt64(), std::numeric_limits<qint64>::min());
    ExpectCodes(Field, {0, 1, 1});
    // That magnitude has no signed form, so reading it back is an overflow
    // and the value stays.
    Field.QoStr2Int64();
    EXPECT_EQ(Field.QoInt64(), std::numeric_limits<qint64>::min());
    ExpectCodes(Field, {19, 1, 1});
}

TEST(QoEditInt64, BinaryTextBeyondSixtyFourBitsLeavesTheFieldUnchanged) {
    TQoEditInt64 Field;
    MainWindowSettings(Field, TQoType::Bin);
    Field.SetfQoMinus(false);
    Field.SetfQoInt64(5);
    // Sixty-four binary digits starting with 1 are rejected with parse code 1, leaving the value 5
    // and its text " 101" in place.
    Field.SetQoText(QStringLiteral("1") + QString(63, u'0'));
    EXPECT_EQ(Field.QoInt64(), 5);
    EXPECT_EQ(Field.text(), QStringLiteral(" 101"));
    ExpectCodes(Field, {1, 0, 1});
}

// Radix, digit and space changes leave " 22" untouched. Only the next write renders 22 in the new
// form: four hex digits without a blank, "0016".
TEST(QoEditInt64, SettingsChangeNeitherTextNorValueUntilTheNextAssignment) {
    TQoEditInt64 Field;
    MainWindowSettings(Field, TQoType::Dec);
    Field.SetfQoInt64(22);
    Field.SetfQoType(TQoType::Hex);
    Field.SetfQoDigit(4);
    Field.SetfQoSpace(false);
    EXPECT_EQ(Field.text(), QStringLiteral(" 22"));
    EXPECT_EQ(Field.QoInt64(), 22);
    Field.SetfQoInt64(22);
    EXPECT_EQ(Field.text(), QStringLiteral("0016"));
}

// setText bypasses the field's bookkeeping, so QoText still holds " 45" and the codes are
// unchanged.
TEST(QoEditInt64, SettingTheBoxTextDirectlyLeavesValueTextAndCodesAlone) {
    TQoEditInt64 Field;
    MainWindowSettings(Field, TQoType::Hex);
    Field.SetfQoInt64(69);
    Field.setText(QString());
    EXPECT_EQ(Field.QoInt64(), 69);
    EXPECT_EQ(Field.QoText(), QStringLiteral(" 45"));
    ExpectCodes(Field, {0, 1, 1});
}

// The first write emits once. Rewriting 5, parsing "5" and rejecting "junk" all put back the same
// " 5", so nothing is emitted. Writing 6 makes two. Blanking the text makes three, and writing 6
// again makes four because the text differed.
TEST(QoEditInt64, ChangeSignalOnlyWhenTheShownTextChanges) {
    TQoEditInt64 Field;
    MainWindowSettings(Field, TQoType::Dec);
    QSignalSpy Change(&Field, &QLineEdit::textChanged);
    Field.SetfQoInt64(5);
    EXPECT_EQ(Change.count(), 1);
    Field.SetfQoInt64(5);
    Field.SetQoText(QStringLiteral("5"));
    Field.SetQoText(QStringLiteral("junk")); // rejected: the same text comes back
    EXPECT_EQ(Change.count(), 1);
    Field.SetfQoInt64(6);
    EXPECT_EQ(Change.count(), 2);
    Field.setText(QString());
    Field.SetfQoInt64(6);
    EXPECT_EQ(Change.count(), 4);
}

// Value writes and parsing never emit. QoExecute always emits the field itself as the argument,
// whatever pointer it is given, including nullptr.
TEST(QoEditInt64, ExecuteAlwaysNamesTheFieldAndValueWritesNeverRaiseIt) {
    TQoEditInt64 Field;
    MainWindowSettings(Field, TQoType::Dec);
    QSignalSpy Exec(&Field, &TQoEditInt64::OnQoExecute);
    Field.SetfQoInt64(3);
    Field.SetQoText(QStringLiteral("4"));
    Field.QoStr2Int64();
    EXPECT_EQ(Exec.count(), 0);

    QObject Stranger;
    Field.QoExecute(&Stranger);
    Field.QoExecute(nullptr);
    ASSERT_EQ(Exec.count(), 2);
    EXPECT_EQ(Exec.at(0).at(0).value<QObject *>(), &Field);
    EXPECT_EQ(Exec.at(1).at(0).value<QObject *>(), &Field);
}

// A shown window with the field and one more control to move the focus to.
class QoEditInt64InWindow : public ::testing::Test {
protected:
    void SetUp() override {
        auto *Layout = new QVBoxLayout(&Window);
        Field = new TQoEditInt64(&Window);
        Other = new QLineEdit(&Window);
        Layout->addWidget(Field);
        Layout->addWidget(Other);
        MainWindowSettings(*Field, TQoType::Dec);
        Window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
        Window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
        // The operator clicks into the field.
        QTest::mouseClick(Field, Qt::LeftButton);
        ASSERT_TRUE(Field->hasFocus());
    }

    // Replaces the box's text as the operator would.
    void Type(const QString &Text) {
        Field->selectAll();
        QTest::keyClick(Field, Qt::Key_Backspace);
        QTest::keyClicks(Field, Text);
    }

    QWidget Window;
    TQoEditInt64 *Field = nullptr;
    QLineEdit *Other = nullptr;
};

// Each case resets the value to 7, types, and presses Return or keypad Enter. Accepted text
// updates the value and shows it reformatted; "  -0009" reads as -9 and "$1F" as hex 31. Rejected
// text restores " 7" with QoError 1; "-" gives parse code 2 and empty gives 1.
TEST_F(QoEditInt64InWindow, EnterConfirmsOrRejectsSelectsAndRaisesExecuteOnce) {
    struct Case {
        const char *Typed;
        Qt::Key Key;
        qint64 Value;
        qint32 Str2Int;
        const char *Shown;
    };
    const std::vector<Case> Cases = {
        {"42", Qt::Key_Return, 42, 0, " 42"}, {"12a", Qt::Key_Return, 7, 3, " 7"},
        {"", Qt::Key_Enter, 7, 1, " 7"},      {"-", Qt::Key_Return, 7, 2, " 7"},
        {"$1F", Qt::Key_Enter, 31, 0, " 31"}, {"  -0009", Qt::Key_Return, -9, 0, " -9"},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Typed);
        Field->SetfQoInt64(7);
        Type(QString::fromLatin1(C.Typed));
        // The spies are made after typing so only the key press is counted. returnPressed staying
        // at zero shows the field consumes Enter before the QLineEdit handling.
        QSignalSpy Exec(Field, &TQoEditInt64::OnQoExecute);
        QSignalSpy Return(Field, &QLineEdit::returnPressed);
        QTest::keyClick(Field, C.Key);
        EXPECT_EQ(Field->QoInt64(), C.Value);
        EXPECT_EQ(Field->QoStr2IntErr(), C.Str2Int);
        EXPECT_EQ(Field->QoError(), C.Str2Int > 0 ? 1 : 0);
        EXPECT_EQ(Field->text(), QString::fromLatin1(C.Shown));
        EXPECT_EQ(Field->selectedText(), Field->text());
        ASSERT_EQ(Exec.count(), 1);
        EXPECT_EQ(Exec.at(0).at(0).value<QObject *>(), Field);
        EXPECT_EQ(Return.count(), 0) << "the box itself never sees the Enter";
    }
}

TEST_F(QoEditInt64InWindow, ReadOnlyFieldStillConfirmsOnEnter) {
    // setText only shows "16"; the value stays 0 until something parses it.
    Field->setText(QStringLiteral("16")); // as stored with a window: shown, not read
    EXPECT_EQ(Field->QoInt64(), 0);
    Field->setReadOnly(true);
    QSignalSpy Exec(Field, &TQoEditInt64::OnQoExecute);
    // Keystrokes into the read-only box change nothing, but Enter still parses "16", reformats it
    // to " 16" and emits once.
    QTest::keyClicks(Field, QStringLiteral("99"));
    QTest::keyClick(Field, Qt::Key_Return);
    EXPECT_EQ(Field->QoInt64(), 16);
    EXPECT_EQ(Field->text(), QStringLiteral(" 16"));
    EXPECT_EQ(Exec.count(), 1);
}

// After focus by click, Tab parses the text even when it was never edited. The read-only part
// repeats this with mouse focus in and out: a second emission, with parse code 0.
TEST_F(QoEditInt64InWindow, LeavingTheFieldConfirmsItEvenUnedited) {
    Field->setText(QStringLiteral("16"));
    QSignalSpy Exec(Field, &TQoEditInt64::OnQoExecute);
    QTest::keyClick(Field, Qt::Key_Tab);
    ASSERT_TRUE(Other->hasFocus());
    EXPECT_EQ(Exec.count(), 1);
    EXPECT_EQ(Field->QoInt64(), 16);
    EXPECT_EQ(Field->text(), QStringLiteral(" 16"));

    // Unedited, read-only, and by a click rather than Tab: the same again.
    Field->setReadOnly(true);
    Field->setFocus(Qt::MouseFocusReason);
    Other->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(Exec.count(), 2);
    EXPECT_EQ(Field->QoStr2IntErr(), 0);
}

TEST_F(QoEditInt64InWindow, FocusTheOperatorDidNotBringConfirmsNothingWhenItLeaves) {
    // The program (or the toolkit passing focus on from a hidden control)
    // put the focus here: leaving is not the operator's confirmation.
    Field->SetfQoInt64(7);
    Other->setFocus(Qt::MouseFocusReason);
    QSignalSpy Exec(Field, &TQoEditInt64::OnQoExecute);
    // Focus arrives with OtherFocusReason, so leaving does not parse the "9" and the value stays
    // 7.
    Field->setFocus(Qt::OtherFocusReason);
    Field->setText(QStringLiteral("9"));
    Other->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(Exec.count(), 0);
    EXPECT_EQ(Field->QoInt64(), 7);

    // Once the operator types in it, it is theirs: leaving confirms.
    Field->setFocus(Qt::OtherFocusReason);
    // Typing makes this focus the operator's, so leaving by Tab parses "12" and emits.
    Type(QStringLiteral("12"));
    Other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(Exec.count(), 1);
    EXPECT_EQ(Field->QoInt64(), 12);
}

TEST_F(QoEditInt64InWindow, AnEmptiedReadOnlyFieldStaysEmptyWhenEnteredAndLeft) {
    Field->setReadOnly(true);
    Field->SetfQoInt64(42);
    Field->setText(QString()); // the host empties the shown text only
    QSignalSpy Exec(Field, &TQoEditInt64::OnQoExecute);
    // In a read-only field the blank text survives both Enter and leaving, each emitting once (two
    // in all), and the value stays 42. An editable field instead restores the old text when given
    // empty text.
    QTest::keyClick(Field, Qt::Key_Return);
    Other->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(Field->text(), QString());
    EXPECT_EQ(Field->QoInt64(), 42);
    EXPECT_EQ(Exec.count(), 2);
}

TEST_F(QoEditInt64InWindow, WindowDeactivationAndPopupsAreNotLeavingTheField) {
    QSignalSpy Exec(Field, &TQoEditInt64::OnQoExecute);
    // Focus-outs with the deactivation and popup reasons are sent directly and must not confirm.
    for (const Qt::FocusReason Reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        QFocusEvent Out(QEvent::FocusOut, Reason);
        QCoreApplication::sendEvent(Field, &Out);
    }
    EXPECT_EQ(Exec.count(), 0);

    // A handler that takes the activation away from the window (as an error
    // box does) must not be run a second time from inside itself.
    QWidget Box;
    int Depth = 0;
    int MaxDepth = 0;
    // The handler shows and activates a second window, which deactivates the field's window while
    // the handler is running. Depth and MaxDepth prove the handler is not entered again. The
    // isVisible guard shows the box only on the first call.
    QObject::connect(Field, &TQoEditInt64::OnQoExecute, &Box, [&] {
        ++Depth;
        MaxDepth = std::max(MaxDepth, Depth);
        if (!Box.isVisible()) {
            Box.show();
            Box.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&Box));
        }
        --Depth;
    });
    QTest::keyClick(Field, Qt::Key_Return);
    EXPECT_FALSE(Window.isActiveWindow());
    EXPECT_EQ(Exec.count(), 1);
    EXPECT_EQ(MaxDepth, 1);
}

// A field whose key handler swallows or replaces characters, and records
// what it was given.
class TFilteringEdit : public TQoEditInt64 {
public:
    using TQoEditInt64::TQoEditInt64;
    // Accumulates every character KeyPress receives, including the ones it swallows.
    QString Seen;

protected:
    // Clearing Key to a null QChar swallows the keystroke, and replacing it inserts the
    // replacement; "1x2y" becomes "127". Other characters go to the base handler.
    void KeyPress(QChar &Key) override {
        Seen += Key;
        if (Key == u'x')
            Key = QChar();
        else if (Key == u'y')
            Key = u'7';
        else
            TQoEditInt64::KeyPress(Key);
    }
};

TEST(QoEditInt64Override, KeyHandlerSeesTypedCharactersAndTheExitsEnter) {
    QWidget Window;
    auto *Layout = new QVBoxLayout(&Window);
    auto *Field = new TFilteringEdit(&Window);
    auto *Other = new QLineEdit(&Window);
    Layout->addWidget(Field);
    Layout->addWidget(Other);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    // setFocus() without an argument uses OtherFocusReason. The typing that follows is what lets
    // leaving confirm.
    Field->setFocus();

    QTest::keyClicks(Field, QStringLiteral("1x2y"));
    EXPECT_EQ(Field->text(), QStringLiteral("127"));
    QSignalSpy Exec(Field, &TQoEditInt64::OnQoExecute);
    QTest::keyClick(Field, Qt::Key_Tab);
    // Tabbing out hands KeyPress a carriage return (13) after the typed characters. The parsed
    // value is 127, with one emission.
    EXPECT_EQ(Field->Seen, QStringLiteral("1x2y") + QChar(13));
    EXPECT_EQ(Field->QoInt64(), 127);
    EXPECT_EQ(Exec.count(), 1);
}

} // namespace
