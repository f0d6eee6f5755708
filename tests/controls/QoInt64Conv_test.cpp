/*
 * Tests the QoInt64Conv functions that turn 64-bit values into the text of a decimal, binary or
 * hexadecimal field and back, given a digit count and whether the field is signed (Minus). Each
 * conversion reports through Flg: 0 on success, otherwise the 1-based position of the character
 * where reading stopped, or 1 when a value lies outside the field's range. Range, RangeText,
 * DigitLimit and ClampDigit supply the bounds and digit limits the conversions rely on. A
 * round-trip test runs every radix, digit count and sign mode through both directions.
 */
#include "QoInt64Conv.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using namespace QoInt64Conv;

constexpr qint64 Int64Max = std::numeric_limits<qint64>::max();
constexpr qint64 Int64Min = std::numeric_limits<qint64>::min();

// The quotes make leading and trailing blanks visible in a failure message.
std::string Show(const QString &Text) {
    return '\'' + Text.toStdString() + '\'';
}

// Every character of a text appears in its failure message.
#define EXPECT_TEXT(Actual, Expected) EXPECT_EQ(Show(Actual), Show(QString(Expected)))

TEST(QoInt64ConvParse, ReadsSignsMarkersAndReportsWhereReadingStopped) {
    struct Case {
        const char *Text;
        qint64 Value;
        qint32 Flg;
    };
    // Flg is the 1-based position of the first character not read, and Value is what was read
    // before it. For example, "12a" gives 12 and 3, and "1 2" gives 1 and 2. The empty text gives
    // position 1, and a sign or marker with nothing after it points just past itself; a blank
    // after a sign also stops the reading.
    const std::vector<Case> Cases = {
        {"", 0, 1},
        {"-", 0, 2},
        {"+", 0, 2},
        {"12a", 12, 3},
        {"1 2", 1, 2},
        {"12 ", 12, 3},
        {"- 5", 0, 2},
        {"   42", 42, 0},
        {"+7", 7, 0},
        {"-7", -7, 0},
        {"0", 0, 0},
        {"007", 7, 0},
        {"$1F", 31, 0},
        {"0x1F", 31, 0},
        {"0X1f", 31, 0},
        {"x1F", 31, 0},
        {"X1F", 31, 0},
        {"-$1F", -31, 0},
        {"+0x10", 16, 0},
        {"$", 0, 2},
        {"0x", 0, 3},
        {"x", 0, 2},
        {"$1G", 1, 3},
        {"1F", 1, 2}, // no marker: decimal, stops at the F
        {"9223372036854775807", Int64Max, 0},
        {"-9223372036854775807", -Int64Max, 0},
        {"-9223372036854775808", Int64Min, 0},
        // 2^63 overflows at its last digit; with a "-" one more is too many.
        {"9223372036854775808", Int64Min, 19},
        {"-9223372036854775809", Int64Max, 20},
        // A number that can no longer grow stops at the digit that would
        // take it out of range.
        {"99999999999999999999", 999999999999999999, 19},
        {"92233720368547758070", Int64Max, 20},
        {"00000000000000000000000000042", 42, 0},
        // Sixteen hexadecimal digits are a 64-bit pattern; a seventeenth
        // significant one is not read.
        {"$FFFFFFFFFFFFFFFF", -1, 0},
        {"$8000000000000000", Int64Min, 0},
        {"-$FFFFFFFFFFFFFFFF", 1, 0},
        {"$10000000000000000", 0x1000000000000000, 18},
        {"$00000000000000000001", 1, 0},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Text);
        // Flg starts at -1, so a call that never sets it fails the check.
        qint32 Flg = -1;
        // Hexadecimal digits are taken as a bit pattern before the sign is applied:
        // "-$FFFFFFFFFFFFFFFF" reads as -1 negated, giving 1. "$10000000000000000" keeps its first
        // sixteen digits and stops at position 18, its seventeenth digit after the "$".
        const qint64 Value = ParseInt64(QString::fromLatin1(C.Text), Flg);
        EXPECT_EQ(Flg, C.Flg);
        EXPECT_EQ(Value, C.Value);
    }
}

TEST(QoInt64ConvDec, ValueToText) {
    struct Case {
        qint64 Value;
        qint32 Digit;
        bool Minus;
        const char *Text;
        qint32 Flg;
    };
    // The width counts the sign: -5 at three digits is "-05", and -1 at eighteen is a sign plus
    // seventeen digits. An unsigned field shows the magnitude of a negative value and sets Flg to
    // 1.
    const std::vector<Case> Cases = {
        {22, 1, true, "22", 0}, // the digit count is only a minimum width
        {-5, 1, true, "-5", 0},
        {0, 1, true, "0", 0},
        {5, 3, true, "005", 0},
        {-5, 3, true, "-05", 0},
        {1234, 3, true, "1234", 0},
        {-1234, 3, true, "-1234", 0},
        {-42, 3, false, "042", 1},
        {42, 3, false, "042", 0},
        {Int64Max, 1, true, "9223372036854775807", 0},
        {Int64Min, 1, true, "-9223372036854775808", 0},
        // The magnitude of -2^63 exists as an unsigned number.
        {Int64Min, 1, false, "9223372036854775808", 1},
        {-1, 18, true, "-00000000000000001", 0},
        {7, 0, true, "7", 0},
        // A binary field holds up to 62 digits; its decimal text is that wide.
        {5, 40, true, "0000000000000000000000000000000000000005", 0},
        {-5, 20, true, "-0000000000000000005", 0},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Value << " d=" << C.Digit << " minus=" << C.Minus);
        qint32 Flg = -1;
        EXPECT_TEXT(Dec2StrDec(C.Value, C.Digit, C.Minus, Flg), C.Text);
        EXPECT_EQ(Flg, C.Flg);
    }
}

// Blanks and the control characters shown are trimmed from both ends before parsing.
TEST(QoInt64ConvDec, TextToValueTrimsAndTakesMagnitudeForUnsigned) {
    struct Case {
        const char *Text;
        bool Minus;
        qint64 Value;
        qint32 Flg;
    };
    const std::vector<Case> Cases = {
        {" 42 ", true, 42, 0},
        {"\t\r\n42\x01", true, 42, 0},
        {"12a", true, 0, 3},
        {"  12a", true, 0, 3}, // positions count in the trimmed text
        {"", true, 0, 1},
        {"   ", true, 0, 1},
        {"-", true, 0, 2},
        {"$1F", true, 31, 0},
        {"0x1F", true, 31, 0},
        {"x1F", true, 31, 0},
        {"-42", true, -42, 0},
        {"-42", false, 42, 0},
        {"9223372036854775807", false, Int64Max, 0},
        {"9223372036854775808", true, 0, 19},
        {"-9223372036854775808", true, Int64Min, 0},
        // Its magnitude has no signed form: rejected like the text of 2^63.
        {"-9223372036854775808", false, 0, 20},
        {"-$8000000000000000", false, 0, 18},
    };
    // An unsigned field takes the magnitude, so "-42" gives 42. The text of -2^63 has no magnitude
    // that fits, so it is rejected at its last digit, position 20.
    for (const Case &C : Cases) {
        SCOPED_TRACE(testing::Message() << '\'' << C.Text << "' minus=" << C.Minus);
        qint32 Flg = -1;
        const qint64 Value = StrDec2Dec(QString::fromLatin1(C.Text), C.Minus, Flg);
        EXPECT_EQ(Flg, C.Flg);
        if (C.Flg == 0) {
            EXPECT_EQ(Value, C.Value);
        }
    }
}

TEST(QoInt64ConvBin, ValueToText) {
    struct Case {
        qint64 Value;
        qint32 Digit;
        bool Minus;
        std::string Text;
        qint32 Flg;
    };
    // A signed field shows the low d bits in two's complement, so -128 at eight digits is
    // "10000000". Outside the range the magnitude is shown instead and Flg is 1: -129 gives 129,
    // "10000001". An unsigned field's range ends at 2^d, so 256 at eight digits is shown nine
    // digits wide and not flagged.
    const std::vector<Case> Cases = {
        {5, 8, true, "00000101", 0},
        {-1, 8, true, "11111111", 0},
        {-128, 8, true, "10000000", 0},
        {127, 8, true, "01111111", 0},
        {128, 8, true, "10000000", 1},
        {-129, 8, true, "10000001", 1},
        {0, 1, true, "00", 0},
        {-1, 1, true, "01", 0},
        {1, 1, true, "01", 1},
        {5, 1, false, "101", 0},
        {-3, 1, false, "11", 1},
        {256, 8, false, "100000000", 0},
        {qint64{1} << 40, 41, false, "1" + std::string(40, '0'), 0},
        {Int64Min, 1, false, "1" + std::string(63, '0'), 1},
        {Int64Max, 62, true, std::string(63, '1'), 1},
        {-(qint64{1} << 61), 62, true, "1" + std::string(61, '0'), 0},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Value << " d=" << C.Digit << " minus=" << C.Minus);
        qint32 Flg = -1;
        EXPECT_TEXT(Dec2StrBin(C.Value, C.Digit, C.Minus, Flg), QString::fromStdString(C.Text));
        EXPECT_EQ(Flg, C.Flg);
    }
}

TEST(QoInt64ConvBin, TextToValue) {
    struct Case {
        std::string Text;
        qint32 Digit;
        bool Minus;
        qint64 Value;
        qint32 Flg;
    };
    // A signed text is read as a d-digit two's-complement pattern, so "11111111" at eight digits
    // is -1. Unlike decimal, the empty text reads as 0 without error, and a sign is refused and
    // flagged with 1. Unsigned texts may be longer than d, up to the bits a qint64 holds, and
    // leading zeros do not count.
    const std::vector<Case> Cases = {
        {"11111111", 8, true, -1, 0},
        {"01111111", 8, true, 127, 0},
        {"10000000", 8, true, -128, 0},
        {"100000000", 8, true, 0, 0}, // the one pattern of d + 1 digits accepted
        {"100000001", 8, true, 257, 1},
        {"1x1", 8, true, 1, 2},
        {"x1x", 8, true, 0, 3},
        {" 101 ", 8, true, 5, 0},
        {"", 8, true, 0, 0},
        {"-1", 8, true, 1, 1},
        {"1 1", 8, true, 1, 2},
        {"11111111", 8, false, 255, 0},
        {"1111111111", 8, false, 1023, 0},
        {"1" + std::string(40, '0'), 41, false, qint64{1} << 40, 0},
        {std::string(63, '1'), 1, false, Int64Max, 0},
        {std::string(63, '1'), 62, true, Int64Max, 1},
        // A one at weight 2^63 or above cannot be held: reported at its own
        // position, in the signed and the unsigned field alike.
        {"1" + std::string(63, '0'), 1, false, 0, 1},
        {"01" + std::string(63, '0'), 1, false, 0, 2},
        {"11" + std::string(63, '0'), 62, true, 0, 2},
        {"x" + std::string(64, '0'), 1, false, 0, 1},
        {std::string(70, '0') + "101", 3, false, 5, 0},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(testing::Message()
                     << '\'' << C.Text << "' d=" << C.Digit << " minus=" << C.Minus);
        qint32 Flg = -1;
        const qint64 Value = StrBin2Dec(QString::fromStdString(C.Text), C.Digit, C.Minus, Flg);
        EXPECT_EQ(Flg, C.Flg);
        EXPECT_EQ(Value, C.Value);
    }
}

TEST(QoInt64ConvHex, ValueToText) {
    struct Case {
        qint64 Value;
        qint32 Digit;
        bool Minus;
        const char *Text;
        qint32 Flg;
    };
    // A signed field shows d hexadecimal digits of the two's-complement value, so -1 at two digits
    // is "FF". Outside the range the magnitude is shown and flagged: 69 at one digit lies outside
    // -8 to 7 and shows as "45", and -129 at two digits shows as "81".
    const std::vector<Case> Cases = {
        {-1, 2, true, "FF", 0},
        {127, 2, true, "7F", 0},
        {-128, 2, true, "80", 0},
        {255, 2, true, "FF", 1},
        {-129, 2, true, "81", 1},
        {69, 1, true, "45", 1},
        {7, 1, true, "7", 0},
        {-1, 1, true, "F", 0},
        {-8, 1, true, "8", 0},
        {-1, 2, false, "01", 1},
        {255, 2, false, "FF", 0},
        {4096, 2, false, "1000", 0},
        {Int64Min, 15, true, "8000000000000000", 1},
        {Int64Min, 1, false, "8000000000000000", 1},
        {-1, 15, true, "FFFFFFFFFFFFFFF", 0},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Value << " d=" << C.Digit << " minus=" << C.Minus);
        qint32 Flg = -1;
        EXPECT_TEXT(Dec2StrHex(C.Value, C.Digit, C.Minus, Flg), C.Text);
        EXPECT_EQ(Flg, C.Flg);
    }
}

TEST(QoInt64ConvHex, TextToValue) {
    struct Case {
        const char *Text;
        qint32 Digit;
        bool Minus;
        qint64 Value;
        qint32 Flg;
    };
    const std::vector<Case> Cases = {
        {"ff", 2, true, -1, 0},
        {"7f", 2, true, 127, 0},
        {"100", 2, true, 0, 0},
        {"101", 2, true, 0, 1},
        {"-1", 2, true, 0, 1},
        // The inserted "$" counts: positions are one more than in the text.
        {"$FF", 2, true, 0, 2},
        {"", 2, true, 0, 2},
        {"0xFF", 2, true, 0, 3},
        {"FG", 2, true, 0, 3},
        {"-G", 2, true, 0, 3},
        {" 45 ", 1, true, 0, 1},
        {"-1", 2, false, -1, 0},
        {"+ff", 2, false, 255, 0},
        {"FFFFFFFFFFFFFFFF", 2, false, -1, 0},
        {"FFFFFFFFFFFFFFFF", 15, true, 0, 1},
        {"FFFFFFFFFFFFFFF", 15, true, -1, 0},
        {"10000000000000000", 2, false, 0, 18},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(testing::Message()
                     << '\'' << C.Text << "' d=" << C.Digit << " minus=" << C.Minus);
        qint32 Flg = -1;
        // Because of the inserted marker, a text with its own marker such as "0xFF" fails at the
        // x, position 3. " 45 " at one signed digit is 69, outside -8 to 7, so Flg is 1. An
        // unsigned field accepts a sign, with "+ff" giving 255.
        const qint64 Value = StrHex2Dec(QString::fromLatin1(C.Text), C.Digit, C.Minus, Flg);
        EXPECT_EQ(Flg, C.Flg);
        if (C.Flg == 0) {
            EXPECT_EQ(Value, C.Value);
        }
    }
}

// Whatever a field shows without error, it reads back as the same value; just
// outside a signed binary or hexadecimal range, showing is flagged.
TEST(QoInt64ConvRoundTrip, EveryRadixDigitCountAndSignModeAtItsRangeEdges) {
    // Every digit count from 1 to DigitLimit is covered in both sign modes, and the edge values
    // come from Range, so the conversions are checked at exactly the bounds Range reports.
    for (const TQoType Type : {TQoType::Bin, TQoType::Dec, TQoType::Hex}) {
        for (qint32 Digit = 1; Digit <= DigitLimit(Type); ++Digit) {
            for (const bool Minus : {true, false}) {
                const TQoRange R = Range(Type, Minus, Digit);
                std::vector<qint64> Values = {R.MinValue, R.MinValue + 1, 0,
                                              1,          R.MaxValue - 1, R.MaxValue};
                if (Minus)
                    Values.push_back(-1);
                for (const qint64 Value : Values) {
                    if (Value < R.MinValue || Value > R.MaxValue)
                        continue; // 1 in a one-digit signed binary field
                    SCOPED_TRACE(testing::Message() << "type=" << int(Type) << " d=" << Digit
                                                    << " minus=" << Minus << " value=" << Value);
                    qint32 Flg = -1;
                    qint32 Back = -1;
                    qint64 Read = 0;
                    // Text produced by one direction is fed to the other with the same digit count
                    // and sign mode; decimal parsing takes no digit count.
                    if (Type == TQoType::Bin)
                        Read = StrBin2Dec(Dec2StrBin(Value, Digit, Minus, Flg), Digit, Minus, Back);
                    else if (Type == TQoType::Hex)
                        Read = StrHex2Dec(Dec2StrHex(Value, Digit, Minus, Flg), Digit, Minus, Back);
                    else
                        Read = StrDec2Dec(Dec2StrDec(Value, Digit, Minus, Flg), Minus, Back);
                    ASSERT_EQ(Flg, 0);
                    ASSERT_EQ(Back, 0);
                    ASSERT_EQ(Read, Value);
                }
                // Only signed binary and hexadecimal fields are required here to flag a value one
                // beyond either bound.
                if (Minus && Type != TQoType::Dec) {
                    for (const qint64 Value : {R.MinValue - 1, R.MaxValue + 1}) {
                        SCOPED_TRACE(testing::Message() << "type=" << int(Type) << " d=" << Digit
                                                        << " value=" << Value);
                        qint32 Flg = -1;
                        if (Type == TQoType::Bin)
                            Dec2StrBin(Value, Digit, Minus, Flg);
                        else
                            Dec2StrHex(Value, Digit, Minus, Flg);
                        ASSERT_EQ(Flg, 1);
                    }
                }
            }
        }
    }
}

TEST(QoInt64ConvRange, BoundsAndText) {
    struct Case {
        TQoType Type;
        bool Minus;
        qint32 Digit;
        qint64 Min;
        qint64 Max;
    };
    // Signed decimal spans -5·10^(d-1) to 5·10^(d-1)-1, which is -500 to 499 at three digits, and
    // unsigned decimal spans 0 to 10^d. Binary and hexadecimal use b = d or 4d bits: signed
    // -2^(b-1) to 2^(b-1)-1 and unsigned 0 to 2^b, so eight binary digits give 0 to 256.
    const std::vector<Case> Cases = {
        {TQoType::Dec, true, 1, -5, 4},
        {TQoType::Dec, true, 3, -500, 499},
        {TQoType::Dec, false, 1, 0, 10},
        {TQoType::Bin, true, 8, -128, 127},
        {TQoType::Bin, false, 8, 0, 256},
        {TQoType::Hex, true, 1, -8, 7},
        {TQoType::Hex, true, 2, -128, 127},
        {TQoType::Hex, false, 2, 0, 256},
        {TQoType::Bin, true, 62, -(qint64{1} << 61), (qint64{1} << 61) - 1},
        {TQoType::Bin, false, 62, 0, qint64{1} << 62},
        {TQoType::Dec, false, 18, 0, 1000000000000000000},
        {TQoType::Hex, false, 15, 0, qint64{1} << 60},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(testing::Message()
                     << "type=" << int(C.Type) << " d=" << C.Digit << " minus=" << C.Minus);
        const TQoRange R = Range(C.Type, C.Minus, C.Digit);
        EXPECT_EQ(R.MinValue, C.Min);
        EXPECT_EQ(R.MaxValue, C.Max);
    }
    // RangeText puts the lower and upper bound on either side of a spaced separator.
    EXPECT_TEXT(RangeText(Range(TQoType::Dec, true, 1)), QStringLiteral("-5 \uFF5E 4"));
    EXPECT_TEXT(RangeText(Range(TQoType::Bin, false, 8)), QStringLiteral("0 \uFF5E 256"));
}

// A field may call another radix's conversion: an 18-digit decimal field's
// hexadecimal conversion works on 15 digits rather than on 16^18.
TEST(QoInt64ConvDigits, ClampedToTheRadixLimits) {
    // Digit counts are held to 1–18 for decimal, 1–15 for hexadecimal and 1–62 for binary, and a
    // type value outside the enumeration is clamped as decimal is.
    EXPECT_EQ(ClampDigit(TQoType::Dec, 40), 18);
    EXPECT_EQ(ClampDigit(TQoType::Hex, 62), 15);
    EXPECT_EQ(ClampDigit(TQoType::Bin, 70), 62);
    EXPECT_EQ(ClampDigit(TQoType::Bin, 0), 1);
    EXPECT_EQ(ClampDigit(TQoType::Dec, -3), 1);
    EXPECT_EQ(ClampDigit(static_cast<TQoType>(7), 40), 18);

    qint32 Flg = -1;
    // An 18-digit signed decimal field's -1 shows as fifteen F's, the clamped width, and reads
    // back as -1.
    EXPECT_TEXT(Dec2StrHex(-1, 18, true, Flg), "FFFFFFFFFFFFFFF");
    EXPECT_EQ(Flg, 0);
    EXPECT_EQ(StrHex2Dec("FFFFFFFFFFFFFFF", 18, true, Flg), -1);
    EXPECT_EQ(Flg, 0);
    // A digit count of 0 is taken as 1, giving the two-character "01" of a one-digit signed binary
    // field.
    EXPECT_TEXT(Dec2StrBin(-1, 0, true, Flg), "01");
    EXPECT_EQ(Flg, 0);
}

} // namespace
