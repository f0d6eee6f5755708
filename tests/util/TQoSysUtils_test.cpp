/*
 * Checks that the Old and New TQoSysUtils classes cut text into fields and read numbers from them
 * the same way, except where a test names a difference. Each table-driven test runs every row
 * through both classes under SCOPED_TRACE, so a failure names the input text and the field number.
 * The numeric extractors report failure through the Flg out-parameter. Flg is preset to -1 before
 * each call, so a call that never writes it cannot pass. Text results are quoted before
 * comparison, so an empty result and a blank one print differently.
 */
#include "TQoSysUtils_v005.h"
#include "TQoSysUtils_v009.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using Old = QoSysUtils_v005::TQoSysUtils;
using New = QoSysUtils_v009::TQoSysUtils;

// Both classes are used only through static members, and these asserts pin that neither can be
// default-constructed.
static_assert(!std::is_default_constructible_v<Old>);
static_assert(!std::is_default_constructible_v<New>);

// The quotes make an empty result print as '' and a blank as ' ', and converting to std::string
// gives EXPECT_EQ something it can print.
std::string Show(const QString &Text) {
    return '\'' + Text.toStdString() + '\'';
}

// Expected is first turned into a QString, so both sides pass through the same Show conversion
// before they are compared.
#define EXPECT_TEXT(Actual, Expected) EXPECT_EQ(Show(Actual), Show(QString(Expected)))

TEST(TQoSysUtilsExtractString, CutsAtBlanksAndTabsWithoutEmptyFieldsInBothRevisions) {
    struct Case {
        const char *Text;
        qint32 N;
        const char *Field;
    };
    // Fields count from 1. A run of blanks and tabs is one separator, and leading blanks make no
    // empty first field. A field number of 0, a negative one, or one past the last field gives an
    // empty string, as does a text made only of blanks.
    const std::vector<Case> Cases = {
        {"  alpha \t\t beta\tgamma  ", 1, "alpha"},
        {"  alpha \t\t beta\tgamma  ", 2, "beta"},
        {"  alpha \t\t beta\tgamma  ", 3, "gamma"},
        {"  alpha \t\t beta\tgamma  ", 4, ""},
        {"one two", 2, "two"}, // last field with nothing after it
        {"x", 1, "x"},
        {"one two", 0, ""},
        {"one two", -1, ""},
        {"", 1, ""},
        {" \t ", 1, ""},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(std::string(C.Text) + " field " + std::to_string(C.N));
        EXPECT_TEXT(Old::ExtractString(QString::fromUtf8(C.Text), C.N), C.Field);
        EXPECT_TEXT(New::ExtractString(QString::fromUtf8(C.Text), C.N), C.Field);
    }
}

// Old treats a comma as ordinary text, so "left,right" is one field and "1,5 V" has "V" as field
// 2. New also splits at commas, and a run of commas and blanks counts as one separator, so ",,a ,,
// b," has "b" as field 2.
TEST(TQoSysUtilsExtractString, OnlyTheNewerRevisionCutsAtCommas) {
    EXPECT_TEXT(Old::ExtractString("left,right", 1), "left,right");
    EXPECT_TEXT(Old::ExtractString("left,right", 2), "");
    EXPECT_TEXT(New::ExtractString("left,right", 1), "left");
    EXPECT_TEXT(New::ExtractString("left,right", 2), "right");
    EXPECT_TEXT(New::ExtractString(",,a ,, b,", 2), "b");
    EXPECT_TEXT(Old::ExtractString("1,5 V", 2), "V");
}

TEST(TQoSysUtilsExtractExtended, ReadsTheWholeFieldOrReportsWhereItStopped) {
    struct Case {
        const char *Text;
        qint32 N;
        long double Value;
        qint32 Flg;
    };
    // Flg is 0 on success. On failure Flg holds the 1-based position where reading stopped and the
    // value is 0: "1.5mV" stops at the 'm', position 4, while "1.5e" gives 5, one past its end,
    // where an exponent digit was due. An out-of-range magnitude fails at the first digit, and a
    // missing field fails at 1. Values are compared with exact long double equality, so "0.1" must
    // be rounded straight to the extended type.
    const std::vector<Case> Cases = {
        {"2E3", 1, 2000.0L, 0},
        {"-1.5e-3", 1, -1.5e-3L, 0},
        {"+.5", 1, 0.5L, 0},
        {"7.", 1, 7.0L, 0},
        {".", 1, 0.0L, 0},
        {"1e+2", 1, 100.0L, 0},
        {"0.1", 1, 0.1L, 0}, // nearest extended, not a double widened
        {"123456789012345678901234567890", 1, 123456789012345678901234567890.0L, 0},
        {"1e-5000", 1, 0.0L, 0}, // underflow reads as the nearest value
        {"a 42", 2, 42.0L, 0},
        {"1.5mV", 1, 0, 4},
        {"1.5e", 1, 0, 5},
        {"1.5e-", 1, 0, 6},
        {"1ex", 1, 0, 3},
        {"-", 1, 0, 2},
        {"1.2.3", 1, 0, 4},
        {"--1", 1, 0, 2},
        {"1e5000", 1, 0, 1},  // beyond the extended range
        {"-1e5000", 1, 0, 2}, // fails at the first digit, after the sign
        {"1 2", 2, 2.0L, 0},
        {"1 2", 3, 0, 1}, // missing field
        {"", 1, 0, 1},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(std::string(C.Text) + " field " + std::to_string(C.N));
        // Both classes get the same row, and Flg is reset on each pass so a 0 left by the previous
        // class cannot satisfy the check.
        for (const bool Newer : {false, true}) {
            qint32 Flg = -1;
            const long double Value = Newer ? New::ExtractExtended(C.Text, C.N, Flg)
                                            : Old::ExtractExtended(C.Text, C.N, Flg);
            EXPECT_EQ(Flg, C.Flg);
            EXPECT_EQ(Value, C.Value);
        }
    }
}

// Only std::signbit tells -0 from +0, because == treats them as equal. New ends field 1 of "1,5"
// at the comma and reads 1, while Old takes the comma as a bad character at position 2.
TEST(TQoSysUtilsExtractExtended, TheNegativeSignSurvivesAZeroAndFieldsFollowTheCommaRule) {
    qint32 Flg = -1;
    const long double Zero = New::ExtractExtended("-0", 1, Flg);
    EXPECT_EQ(Flg, 0);
    EXPECT_TRUE(std::signbit(Zero));

    EXPECT_EQ(New::ExtractExtended("1,5", 1, Flg), 1.0L);
    EXPECT_EQ(Flg, 0);
    Old::ExtractExtended("1,5", 1, Flg);
    EXPECT_EQ(Flg, 2);
}

template <typename T> struct IntCase {
    const char *Text;
    T Value;
    qint32 Flg;
};

TEST(TQoSysUtilsExtractInteger, DecimalWithinRangeAndHexAsTheBitPattern) {
    constexpr qint32 Max = std::numeric_limits<qint32>::max();
    constexpr qint32 Min = std::numeric_limits<qint32>::min();
    // Decimal text must fit qint32, and Flg points at the character that leaves the range: the
    // 10th of "2147483648", or the 11th of "-2147483649" because of the sign. Hex text after $, 0x
    // or x is read as a 32-bit pattern, so $FFFFFFFF is -1, a minus sign negates it (-$10 is -16),
    // and a ninth digit fails. A prefix with no digits after it fails one past the prefix.
    const std::vector<IntCase<qint32>> Cases = {
        {"42", 42, 0},
        {"-42", -42, 0},
        {"+7", 7, 0},
        {"2147483647", Max, 0},
        {"-2147483648", Min, 0},
        {"2147483648", 0, 10}, // the digit that leaves the range
        {"-2147483649", 0, 11},
        {"$FFFFFFFF", -1, 0},
        {"0x7fffffff", Max, 0},
        {"X80000000", Min, 0},
        {"x1f", 31, 0},
        {"-$10", -16, 0},
        {"$100000000", 0, 10}, // a ninth hex digit does not fit
        {"0", 0, 0},
        {"0x", 0, 3},
        {"$", 0, 2},
        {"12a", 0, 3},
        {"$1G", 0, 3},
        {"1 ", 1, 0}, // the field ends at the blank
        {"-", 0, 2},
        {"", 0, 1},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Text);
        for (const bool Newer : {false, true}) {
            qint32 Flg = -1;
            const qint32 Value =
                Newer ? New::ExtractInteger(C.Text, 1, Flg) : Old::ExtractInteger(C.Text, 1, Flg);
            EXPECT_EQ(Flg, C.Flg);
            EXPECT_EQ(Value, C.Value);
        }
    }
}

TEST(TQoSysUtilsExtractInt64, UsesTheFull64BitRange) {
    constexpr qint64 Max = std::numeric_limits<qint64>::max();
    constexpr qint64 Min = std::numeric_limits<qint64>::min();
    // The same rules at 64 bits: decimal overflow is caught at the 19th character, and 16 hex
    // digits form the bit pattern. $FFFFFFFF now stays positive, and the 17th digit of
    // "$1FFFFFFFFFFFFFFFF", its 18th character, fails.
    const std::vector<IntCase<qint64>> Cases = {
        {"9223372036854775807", Max, 0}, {"-9223372036854775808", Min, 0},
        {"9223372036854775808", 0, 19},  {"4294967296", qint64(1) << 32, 0},
        {"$FFFFFFFFFFFFFFFF", -1, 0},    {"$FFFFFFFF", 0xFFFFFFFF, 0},
        {"0x8000000000000000", Min, 0},  {"$1FFFFFFFFFFFFFFFF", 0, 18},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Text);
        qint32 Flg = -1;
        EXPECT_EQ(New::ExtractInt64(C.Text, 1, Flg), C.Value);
        EXPECT_EQ(Flg, C.Flg);
        EXPECT_EQ(Old::ExtractInt64(C.Text, 1, Flg), C.Value);
        EXPECT_EQ(Flg, C.Flg);
    }
    qint32 Flg = -1;
    // Field 2 of "a,12" is found only because New splits at the comma.
    EXPECT_EQ(New::ExtractInt64("a,12", 2, Flg), 12);
    EXPECT_EQ(Flg, 0);
}

TEST(TQoSysUtilsChars, ChangeAndExceptTouchEveryOccurrenceAndNothingElse) {
    // ChangeChar replaces every exact, case-sensitive match, and ExceptChar removes every match,
    // so ")" survives when only "(" is removed.
    EXPECT_TEXT(Old::ChangeChar("a-b-c", u'-', u'+'), "a+b+c");
    EXPECT_TEXT(New::ChangeChar("a-b-c", u'-', u'-'), "a-b-c");
    EXPECT_TEXT(New::ChangeChar("aAa", u'a', u'b'), "bAb"); // case-sensitive
    EXPECT_TEXT(New::ChangeChar("", u'a', u'b'), "");
    EXPECT_TEXT(Old::ExceptChar("   ", u' '), "");
    EXPECT_TEXT(New::ExceptChar(" 1.5 (mV)", u'('), " 1.5 mV)");
    EXPECT_TEXT(New::ExceptChar("xXx", u'X'), "xx");
}

TEST(TQoSysUtilsKeys, GetRightAndGetLeftSplitAtTheFirstExactOccurrence) {
    struct Case {
        const char *Text;
        const char *Key;
        const char *Right;
        const char *Left;
    };
    // Both functions split at the first exact, case-sensitive occurrence of the key: GetRight
    // returns the text after it and GetLeft the text before it. A key that is empty or not found
    // makes both return an empty string.
    const std::vector<Case> Cases = {
        {"QoEditInt641 = 42", "QoEditInt641 = ", "42", ""},
        {"a=b=c", "=", "b=c", "a"},
        {"key=", "=", "", "key"},
        {"Key=1", "key", "", ""}, // case-sensitive
        {"no key here", "=", "", ""},
        {"text", "", "", ""},
        {"", "=", "", ""},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(std::string(C.Text) + " / " + C.Key);
        EXPECT_TEXT(Old::GetRight(C.Text, C.Key), C.Right);
        EXPECT_TEXT(New::GetRight(C.Text, C.Key), C.Right);
        EXPECT_TEXT(New::GetLeft(C.Text, C.Key), C.Left);
    }
}

TEST(TQoSysUtilsExtractDirName, CutsBeforeTheFileName) {
    struct Case {
        const char *Path;
        const char *WithDelimiter;
        const char *WithoutDelimiter;
    };
    // true keeps the trailing path delimiter and false drops it, so a bare drive prefix such as
    // "C:" survives only with true.
    const std::vector<Case> Cases = {
        {"C:\\data\\bench\\Default.ini", "C:\\data\\bench\\", "C:\\data\\bench"},
        {"Default.ini", "", ""},
        {"C:Default.ini", "C:", ""},
        // The name is searched from the left: an earlier occurrence wins.
        {"C:\\ab\\b", "C:\\a", "C:\\ab"},
        {"C:\\data\\", "", "C:"},
        {"", "", ""},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Path);
        EXPECT_TEXT(New::ExtractDirName(C.Path, true), C.WithDelimiter);
        EXPECT_TEXT(New::ExtractDirName(C.Path, false), C.WithoutDelimiter);
    }
}

} // namespace
