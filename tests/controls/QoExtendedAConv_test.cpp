/*
 * Google Test cases check the free conversion functions behind the extended field. Render builds
 * the shown text from a value and a TQoFormat, choosing prefix, sign, blanks and brackets.
 * FixedText and GeneralText produce the number with fixed places or up to fifteen significant
 * digits. ReadText parses a number, an optional prefix letter and an ignored tail into an optional
 * long double. Every call takes the decimal separator explicitly, so the results do not depend on
 * the locale. The last two tests tie Render and ReadText together: shown text reads back as the
 * value shown and settles after one round trip.
 */
#include "QoExtendedAConv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace QoExtendedAConv;

const QString Point = QStringLiteral(".");

std::string Show(const QString &Text) {
    return '\'' + Text.toStdString() + '\'';
}

#define EXPECT_TEXT(Actual, Expected) EXPECT_EQ(Show(Actual), Show(QString(Expected)))

// The form both fields of the main window use.
TQoFormat MainWindow(TQoUnit Unit = TQoUnit::V) {
    TQoFormat Format;
    Format.Unit = Unit;
    Format.DecPoint = 2;
    return Format;
}

TEST(QoExtendedAConvRender, ChoosesPrefixSignBlanksAndBrackets) {
    struct Case {
        long double Value;
        TQoFormat Format;
        const char *Text;
    };
    // Copies the main form and applies one change to it.
    const auto With = [](auto Change) {
        TQoFormat Format = MainWindow();
        Change(Format);
        return Format;
    };
    const TQoFormat Plus = With([](TQoFormat &F) { F.PMFlag = true; });
    const TQoFormat General = With([](TQoFormat &F) { F.DecPoint = -1; });
    const TQoFormat NoPrefix = With([](TQoFormat &F) { F.SubUnit = false; });
    // The prefix is chosen before rounding, so rounding can give 1000.00 without moving to the
    // next prefix: 999.999 gives " 1000.00 V" and 0.0009999999 gives " 1000.00 uV". The double
    // 1e-6 lies just below 10^-6 and falls to nano. The prefixes span f to T, and values beyond
    // them keep the end prefix: 1e15 is 1000 TV and 1e-20 is 1E-5 fV. Without prefixes a small
    // negative rounds to " 0.00 V" without a minus sign. An unknown unit shows empty.
    const std::vector<Case> Cases = {
        {0.0L, MainWindow(), " 0.00 V"},
        {2.5L, MainWindow(), " 2.50 V"},
        {5.0L / 1023.0L, MainWindow(), " 4.89 mV"},
        {-0.025L, MainWindow(TQoUnit::A), " -25.00 mA"},
        {999.994L, MainWindow(), " 999.99 V"},
        {999.999L, MainWindow(), " 1000.00 V"}, // no carry into the next prefix
        {1000.0L, MainWindow(), " 1.00 KV"},
        {1500.0L, MainWindow(), " 1.50 KV"},
        {0.0009999999L, MainWindow(), " 1000.00 uV"},
        {1e-6L, MainWindow(), " 1.00 uV"},
        // 10^-6 as a double lies below the extended threshold.
        {static_cast<long double>(1e-6), MainWindow(), " 1000.00 nV"},
        {1e-13L, MainWindow(), " 100.00 fV"},
        {1e15L, MainWindow(), " 1000.00 TV"},
        {1e-9L, MainWindow(), " 1.00 nV"},
        {2.5e-11L, MainWindow(), " 25.00 pV"},
        {3e9L, MainWindow(), " 3.00 GV"},
        {4e6L, MainWindow(), " 4.00 MV"},
        {2.5L, Plus, " +2.50 V"},
        {0.0L, Plus, " +0.00 V"},
        {-2.5L, Plus, " -2.50 V"},
        {-0.0000001L, With([](TQoFormat &F) { F.SubUnit = false; }), " 0.00 V"},
        {0.0015L, With([](TQoFormat &F) { F.Kakko = true; }), " 1.50 (mV)"},
        {0.0015L, With([](TQoFormat &F) { F.ValueSpace = F.UnitSpace = false; }), "1.50mV"},
        {0.0015L, General, " 1.5 mV"},
        {0.1L, General, " 100 mV"},
        {1.25e6L, General, " 1.25 MV"},
        {1e-20L, General, " 1E-5 fV"},
        {1500.0L, NoPrefix, " 1500.00 V"},
        {0.125L, NoPrefix, " 0.13 V"},
        {-0.004L, NoPrefix, " 0.00 V"},
        {2.5L, With([](TQoFormat &F) { F.DecPoint = 0; }), " 3 V"},
        {2.5L, MainWindow(TQoUnit::None), " 2.50 "},
        {25.0L, MainWindow(TQoUnit::Celsius), " 25.00 celsius"},
        {1.0L, MainWindow(TQoUnit::ohm), " 1.00 ohm"},
        {1.0L, MainWindow(TQoUnit::dBm), " 1.00 dBm"},
        {1.0L, MainWindow(static_cast<TQoUnit>(40)), " 1.00 "},
        {1.0L, With([](TQoFormat &F) { F.DecPoint = 25; }), " 1.000000000000000000 V"},
        {1.0L, With([](TQoFormat &F) { F.DecPoint = -5; }), " 1 V"},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Text);
        EXPECT_TEXT(Render(C.Value, C.Format, Point), C.Text);
    }
}

// FixedText first keeps 18 significant digits and then rounds half away from zero. 9.995 is held
// just below itself, but at 18 digits it is 9.99500..., which rounds to 10.00. Digits past the
// eighteenth print as zeros. Magnitudes from 1e18 up fall back to exponent form, for example
// "1E18" and "-1.5E20".
TEST(QoExtendedAConvFixed, RoundsHalvesAwayAfterEighteenDigitsAndFallsBackForHugeValues) {
    struct Case {
        long double Value;
        qint32 Places;
        const char *Text;
    };
    const std::vector<Case> Cases = {
        {0.5L, 0, "1"},
        {-0.5L, 0, "-1"},
        {0.49L, 0, "0"},
        {-0.4L, 0, "0"},
        {9.995L, 2, "10.00"}, // 9.99499999... held, but 9.99500000000000000 at 18 digits
        {0.0049L, 2, "0.00"},
        {0.005L, 2, "0.01"},
        {0.0004L, 3, "0.000"},
        {1e-30L, 18, "0.000000000000000000"},
        {0.1L, 18, "0.100000000000000000"}, // beyond 18 significant digits: zeros
        {123456789.0L, 12, "123456789.000000000000"},
        {1.0L / 3.0L, 18, "0.333333333333333333"},
        {999999999999999999.0L, 2, "999999999999999999.00"},
        {1e18L, 2, "1E18"},
        {-1.5e20L, 0, "-1.5E20"},
        {std::numeric_limits<long double>::max(), 2, "1.18973149535723E4932"},
        {std::numeric_limits<long double>::denorm_min(), 2, "0.00"},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Text);
        EXPECT_TEXT(FixedText(C.Value, C.Places, Point), C.Text);
    }
}

// GeneralText rounds to 15 significant digits half away from zero and drops trailing zeros. It
// writes plain digits from 1e-4 up to below 1e15 and otherwise writes mantissa, "E" and exponent
// with no plus sign. 9999999999999999 rounds to 10 at 15 digits, so the carry makes "1E16".
// Negative zero prints "0".
TEST(QoExtendedAConvGeneral, FifteenDigitsPlainFromTenToTheMinusFourToBelowTenToTheFifteen) {
    struct Case {
        long double Value;
        const char *Text;
    };
    const std::vector<Case> Cases = {
        {0.0L, "0"},
        {-0.0L, "0"},
        {1.0L, "1"},
        {-2.5L, "-2.5"},
        {0.0001L, "0.0001"},
        {0.00012345L, "0.00012345"},
        {0.00001L, "1E-5"},
        {123456789012345.0L, "123456789012345"},
        {999999999999999.0L, "999999999999999"},
        {1e15L, "1E15"},
        {1234567890123456.0L, "1.23456789012346E15"},
        {9999999999999999.0L, "1E16"},            // the carry moves the exponent
        {1.000000000000005L, "1.00000000000001"}, // half away from zero
        {1.0L / 3.0L, "0.333333333333333"},
        {1000.0L, "1000"},
        {-1e-300L, "-1E-300"},
        {1e4000L, "1E4000"},
        {std::numeric_limits<long double>::infinity(), "INF"},
        {-std::numeric_limits<long double>::infinity(), "-INF"},
        {std::numeric_limits<long double>::quiet_NaN(), "NAN"},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Text);
        EXPECT_TEXT(GeneralText(C.Value, Point), C.Text);
    }
}

// Non-finite values get no prefix. The plus flag still signs +INF, while NaN gets no sign.
TEST(QoExtendedAConvRender, NonFiniteValuesShowWithoutPrefix) {
    TQoFormat Format = MainWindow();
    Format.PMFlag = true;
    EXPECT_TEXT(Render(std::numeric_limits<long double>::infinity(), Format, Point), " +INF V");
    EXPECT_TEXT(Render(-std::numeric_limits<long double>::infinity(), Format, Point), " -INF V");
    EXPECT_TEXT(Render(std::numeric_limits<long double>::quiet_NaN(), Format, Point), " NAN V");
}

// ReadText trims whitespace, including tab, CR and LF, and drops inner blanks, so "1 000" is 1000.
// It then takes the longest number and at most one prefix letter: k or K, M, m, u, f, p, n, G, T.
// M and m differ, so "10 MHz" is mega and "10 mHz" milli. Brackets, units and unknown letters
// after the number are ignored. A comma ends the number when the separator is ".", and a lone "."
// reads as 0.
TEST(QoExtendedAConvRead, NumberPrefixAndUnit) {
    struct Case {
        const char *Text;
        long double Value;
    };
    const std::vector<Case> Cases = {
        {"1.5m", 1.5L * 1e-3L},
        {"3k", 3e3L},
        {"3K", 3e3L},
        {"-25 mA", -25.0L * 1e-3L},
        {"2E3", 2e3L},
        {" 2.5 V ", 2.5L},
        {"\t2.5 V\r\n", 2.5L},
        {"1.50 (mV)", 1.5L * 1e-3L},
        {"10 MHz", 1e7L},
        {"10 mHz", 10.0L * 1e-3L},
        {"5 x", 5.0L},
        {"1u", 1e-6L},
        {"1f", 1e-15L},
        {"1p", 1e-12L},
        {"1n", 1e-9L},
        {"1G", 1e9L},
        {"1T", 1e12L},
        {" +2.50 V", 2.5L},
        {"1,5 V", 1.0L},    // the comma ends the number
        {"1 000", 1000.0L}, // blanks go before the number is read
        {".", 0.0L},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Text);
        const std::optional<long double> Value = ReadText(C.Text, Point);
        ASSERT_TRUE(Value.has_value());
        EXPECT_EQ(*Value, C.Value);
    }
}

TEST(QoExtendedAConvRead, TextsThatAreNoNumberOrTooLargeReadAsNothing) {
    // These fail to parse: text with no digits before anything else, a lone sign, a doubled sign,
    // and an exponent without digits. So do 1e5000, which overflows long double, and 1e4932T,
    // which overflows once the tera factor is applied.
    for (const char *Text :
         {"", "   ", "abc", "1.5e", "-", "V 1", "1e5000", "1e4932T", "(", "++1"}) {
        SCOPED_TRACE(Text);
        EXPECT_FALSE(ReadText(Text, Point).has_value());
    }
}

// With a comma separator Render writes a comma in both the fixed and the general form, and
// ReadText accepts the comma as well as ".".
TEST(QoExtendedAConvRead, RegionalSeparatorIsWrittenAndReadBack) {
    const QString Comma = QStringLiteral(",");
    EXPECT_TEXT(Render(0.0015L, MainWindow(), Comma), " 1,50 mV");
    EXPECT_TEXT(Render(
                    0.0015L,
                    [] {
                        TQoFormat F = MainWindow();
                        F.DecPoint = -1;
                        return F;
                    }(),
                    Comma),
                " 1,5 mV");
    EXPECT_EQ(ReadText(" 1,50 mV", Comma), 1.5L * 1e-3L);
    // "." is still read where the regional separator is a comma.
    EXPECT_EQ(ReadText("1.5 mV", Comma), 1.5L * 1e-3L);
}

// Enter on a shown text reads back the value it shows; a second Enter then
// changes nothing. (The first one may: a rounded mantissa of 1000, or a
// negative value shown as 0, reads as the value shown, which renders anew.)
TEST(QoExtendedAConvRead, RenderedTextsSettleAfterOneRead) {
    // The values mix every prefix, roundings up to 1000, negatives that show as zero, values
    // beyond the prefix range, and huge values in exponent form.
    const std::vector<long double> Values = {
        0.0L,     2.5L,     -0.025L,   999.999L, 1000.0L, 0.0009999999L, 1e-13L,    1e15L,
        1e-20L,   1.25e6L,  -3.7e-10L, 5e11L,    7e-16L,  123456.789L,   -1e30L,    4.2e-30L,
        1.0L / 3, 2.0L / 3, 0.0015L,   -0.004L,  1e18L,   -9.87654e14L,  6.02e-23L, 1e100L,
    };
    // 4 units × 4 place settings × prefix on or off × extras on or off gives 64 forms; with 24
    // values that is 1536 round trips. Extras switches brackets, plus sign and value blank
    // together and the unit blank the opposite way, so both blank settings are covered.
    for (const TQoUnit Unit : {TQoUnit::None, TQoUnit::V, TQoUnit::Hz, TQoUnit::Celsius}) {
        for (const qint32 Places : {-1, 0, 2, 18}) {
            for (const bool SubUnit : {false, true}) {
                for (const bool Extras : {false, true}) {
                    TQoFormat Format;
                    Format.Unit = Unit;
                    Format.DecPoint = Places;
                    Format.SubUnit = SubUnit;
                    Format.Kakko = Extras;
                    Format.PMFlag = Extras;
                    Format.ValueSpace = Extras;
                    Format.UnitSpace = !Extras;
                    for (const long double Value : Values) {
                        const QString Shown = Render(Value, Format, Point);
                        SCOPED_TRACE(Show(Shown));
                        const std::optional<long double> Read = ReadText(Shown, Point);
                        // ASSERT stops at the first unreadable text, since the second render needs
                        // a value.
                        ASSERT_TRUE(Read.has_value());
                        const QString Again = Render(*Read, Format, Point);
                        const std::optional<long double> ReadAgain = ReadText(Again, Point);
                        ASSERT_TRUE(ReadAgain.has_value());
                        EXPECT_TEXT(Render(*ReadAgain, Format, Point), Again);
                    }
                }
            }
        }
    }
}

// The value read is the value shown, prefix included.
TEST(QoExtendedAConvRead, ShownTextsReadAsTheirValue) {
    struct Case {
        long double Value;
        qint32 Places;
        long double Read;
    };
    // Expected values are written as mantissa times prefix factor, the exact product the reading
    // must equal. 0.0024987 shows 2.50 mV and so reads as 2.5e-3, and 4.2e-30 with two places
    // shows 0.00 fV, so it reads 0.
    const std::vector<Case> Cases = {
        {0.0024987L, 2, 2.5L * 1e-3L},
        {999.999L, 2, 1000.0L},
        {-0.025L, 2, -25.0L * 1e-3L},
        {1e-6L, 2, 1e-6L},
        {1.25e6L, -1, 1.25L * 1e6L},
        {1e-20L, -1, 1e-5L * 1e-15L},
        {1.0L / 3, -1, 333.333333333333L * 1e-3L},
        {4.2e-30L, 2, 0.0L},
    };
    for (const Case &C : Cases) {
        TQoFormat Format = MainWindow();
        Format.DecPoint = C.Places;
        const QString Shown = Render(C.Value, Format, Point);
        SCOPED_TRACE(Show(Shown));
        EXPECT_EQ(ReadText(Shown, Point), C.Read);
    }
}

} // namespace
