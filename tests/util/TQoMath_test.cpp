#include "TQoMath_v004.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

constexpr qint64 Int64Max = std::numeric_limits<qint64>::max();
constexpr qint64 Int64Min = std::numeric_limits<qint64>::min();
constexpr long double Inf = std::numeric_limits<long double>::infinity();
constexpr long double NaN = std::numeric_limits<long double>::quiet_NaN();

static_assert(!std::is_default_constructible_v<TQoMath>);

// For each overload, a pair that only that overload's own type tells apart:
// a narrower or unsigned comparison would see them equal or reversed.
template <typename T> struct Pair;
template <> struct Pair<qint32> {
    static constexpr qint32 Low = -1, High = 1; // reversed if compared unsigned
};
template <> struct Pair<qint64> {
    static constexpr qint64 Low = 1, High = (qint64(1) << 40) + 1; // equal in 32 bits
};
template <> struct Pair<double> {
    static constexpr double Low = 1.0, High = 1.0 + 0x1p-40; // equal as float
};
template <> struct Pair<long double> {
    static constexpr long double Low = 1.0L, High = 1.0L + 0x1p-60L; // equal as double
};

template <typename T> class TQoMathPair : public ::testing::Test {};
using PairTypes = ::testing::Types<qint32, qint64, double, long double>;
TYPED_TEST_SUITE(TQoMathPair, PairTypes);

TYPED_TEST(TQoMathPair, SetMinMaxOrdersOnlyAReversedPair) {
    using P = Pair<TypeParam>;
    TypeParam Min = P::High, Max = P::Low;
    TQoMath::SetMinMax(Min, Max);
    EXPECT_EQ(Min, P::Low);
    EXPECT_EQ(Max, P::High);

    Min = P::Low;
    Max = P::High;
    TQoMath::SetMinMax(Min, Max);
    EXPECT_EQ(Min, P::Low);
    EXPECT_EQ(Max, P::High);

    Min = P::High;
    Max = P::High;
    TQoMath::SetMinMax(Min, Max);
    EXPECT_EQ(Min, P::High);
    EXPECT_EQ(Max, P::High);
}

TYPED_TEST(TQoMathPair, SwapExchangesTheFullValues) {
    using P = Pair<TypeParam>;
    TypeParam Value1 = P::Low, Value2 = P::High;
    TQoMath::Swap(Value1, Value2);
    EXPECT_EQ(Value1, P::High);
    EXPECT_EQ(Value2, P::Low);
}

TEST(TQoMathSetMinMax, LeavesAnUnorderedPairAlone) {
    double Min = std::numeric_limits<double>::quiet_NaN(), Max = 1.0;
    TQoMath::SetMinMax(Min, Max);
    EXPECT_TRUE(std::isnan(Min));
    EXPECT_EQ(Max, 1.0);
}

TEST(TQoMathRound, HalvesAwayFromZeroAndSaturatesOutsideTheRange) {
    struct Case {
        long double Value;
        qint64 Expected;
    };
    const std::vector<Case> Cases = {
        {0.0L, 0},
        {-0.0L, 0},
        {0.5L, 1},
        {-0.5L, -1},
        {2.5L, 3},
        {-2.5L, -3},
        {-0.4L, 0},
        {1.4999L, 1},
        {-1.4999L, -1},
        // The largest double below one half: the half added in double
        // precision would round the sum up to 1.
        {std::nextafter(0.5, 0.0), 0},
        {-std::nextafter(0.5, 0.0), 0},
        // Near the limits every half is still representable.
        {0x1p62L + 0.5L, (qint64(1) << 62) + 1},
        {static_cast<long double>(Int64Max), Int64Max},
        {0x1p63L - 0.5L, Int64Max}, // rounds to 2^63, one past the range
        {-0x1p63L + 0.5L, Int64Min},
        {-0x1p63L, Int64Min},
        // Out of range and non-finite.
        {0x1p63L, Int64Max},
        {1e30L, Int64Max},
        {Inf, Int64Max},
        {-0x1p63L - 1.0L, Int64Min},
        {-1e30L, Int64Min},
        {-Inf, Int64Min},
        {NaN, 0},
        {-NaN, 0},
    };
    for (const Case &C : Cases) {
        EXPECT_EQ(TQoMath::Round(C.Value), C.Expected) << "Value " << C.Value;
    }
}

TEST(TQoMathCompRange, ExtendedBoxIncludesItsBoundsOnBothAxes) {
    struct Case {
        long double TstX, TstY, pmOffset;
        bool Expected;
    };
    // Reference point (10, 20).
    const std::vector<Case> Cases = {
        {11.0L, 19.0L, 1.0L, true},   {9.0L, 21.0L, 1.0L, true},    {10.0L, 20.0L, 0.0L, true},
        {11.5L, 20.0L, 1.0L, false},  {8.5L, 20.0L, 1.0L, false},   {10.0L, 21.5L, 1.0L, false},
        {10.0L, 18.5L, 1.0L, false},  {10.0L, 20.0L, -1.0L, false}, // negative tolerance: empty
        {NaN, 20.0L, 1.0L, false},    {10.0L, NaN, 1.0L, false},    {10.0L, 20.0L, NaN, false},
        {1e300L, -1e300L, Inf, true},
    };
    const long double RefX = 10.0L, RefY = 20.0L;
    for (const Case &C : Cases) {
        EXPECT_EQ(TQoMath::CompRange(RefX, RefY, C.TstX, C.TstY, C.pmOffset), C.Expected)
            << "(" << C.TstX << ", " << C.TstY << ") +- " << C.pmOffset;
    }
}

TEST(TQoMathCompRange, ExtendedBoundsKeepExtendedPrecision) {
    // A tolerance below double's resolution at 1 still counts.
    const long double Ref = 1.0L, Tst = 1.0L + 0x1p-60L;
    EXPECT_TRUE(TQoMath::CompRange(Ref, Ref, Tst, Ref, 0x1p-60L));
    EXPECT_FALSE(TQoMath::CompRange(Ref, Ref, Tst, Ref, 0x1p-61L));
}

TEST(TQoMathCompRange, Int64BoundsBeyondTheRangeActAsUnbounded) {
    struct Case {
        qint64 RefX, RefY, TstX, TstY, pmOffset;
        bool Expected;
    };
    const std::vector<Case> Cases = {
        {10, 20, 11, 19, 1, true},
        {10, 20, 9, 21, 1, true},
        {10, 20, 12, 20, 1, false},
        {10, 20, 10, 22, 1, false},
        {10, 20, 10, 18, 1, false},
        {10, 20, 10, 20, -1, false},
        // An upper bound past the maximum, a lower bound past the minimum.
        {Int64Max, 0, Int64Max, 0, 1, true},
        {Int64Max, 0, Int64Max - 1, 0, 1, true},
        {Int64Max, 0, Int64Max - 2, 0, 1, false},
        {0, Int64Min, 0, Int64Min, 1, true},
        {0, Int64Min, 0, Int64Min + 2, 1, false},
        // The whole range with a tolerance of the maximum: only the minimum
        // is one further than that from 0.
        {0, 0, Int64Min + 1, Int64Max, Int64Max, true},
        {0, 0, Int64Min, 0, Int64Max, false},
        {-1, 0, Int64Min, 0, Int64Max, true},
        {Int64Max, Int64Min, Int64Min, Int64Max, Int64Max, false},
        // Negative tolerances whose bounds overflow still give an empty box.
        {Int64Max, 0, Int64Max, 0, -1, false},
        {0, 0, 0, 0, Int64Min, false},
        {-1, -1, Int64Min, -1, Int64Min, false},
    };
    for (const Case &C : Cases) {
        EXPECT_EQ(TQoMath::CompRange(C.RefX, C.RefY, C.TstX, C.TstY, C.pmOffset), C.Expected)
            << "ref (" << C.RefX << ", " << C.RefY << ") test (" << C.TstX << ", " << C.TstY
            << ") +- " << C.pmOffset;
    }
}

TEST(TQoMathInterpolation, FollowsTheLineBeyondItsPoints) {
    const long double X1 = 0.0L, X2 = 10.0L, Y1 = 0.0L, Y2 = 100.0L;
    struct Case {
        long double In, Y, X;
    };
    // XY2Y maps In as X, XY2X maps In as Y.
    const std::vector<Case> Cases = {
        {2.5L, 25.0L, 0.25L}, {-1.0L, -10.0L, -0.1L}, {50.0L, 500.0L, 5.0L}, {10.0L, 100.0L, 1.0L}};
    for (const Case &C : Cases) {
        EXPECT_EQ(TQoMath::XY2Y(X1, X2, Y1, Y2, C.In), C.Y) << "X " << C.In;
        EXPECT_EQ(TQoMath::XY2X(X1, X2, Y1, Y2, C.In), C.X) << "Y " << C.In;
    }
    // A falling line with an offset.
    EXPECT_EQ(TQoMath::XY2Y(1.0L, 3.0L, 10.0L, 6.0L, 2.0L), 8.0L);
    EXPECT_EQ(TQoMath::XY2X(1.0L, 3.0L, 10.0L, 6.0L, 4.0L), 4.0L);
}

TEST(TQoMathInterpolation, DegenerateLineAnswersWithTheFirstPoint) {
    const long double Four = 4.0L, Seven = 7.0L, Zero = 0.0L, MinusZero = -0.0L;
    EXPECT_EQ(TQoMath::XY2Y(Four, Four, 5.0L, 9.0L, 6.0L), 5.0L);
    EXPECT_EQ(TQoMath::FreqY2Y(Four, Four, 5.0L, 9.0L, 6.0L), 5.0L);
    EXPECT_EQ(TQoMath::XY2X(5.0L, 9.0L, Seven, Seven, 6.0L), 5.0L);
    // +0 and -0 are the same point: no division by zero.
    EXPECT_EQ(TQoMath::XY2Y(Zero, MinusZero, 5.0L, 9.0L, 1.0L), 5.0L);
    EXPECT_EQ(TQoMath::XY2X(5.0L, 9.0L, Zero, MinusZero, 1.0L), 5.0L);
}

TEST(TQoMathInterpolation, MultipliesBeforeDividingInExtendedPrecision) {
    // On the line y = x through (0, 0) and (41, 41), x = 1 is exact when the
    // product comes first; with the slope 1/41 taken first it is one unit in
    // the last place short.
    EXPECT_EQ(TQoMath::XY2Y(0.0L, 41.0L, 0.0L, 41.0L, 1.0L), 1.0L);
    EXPECT_EQ(TQoMath::XY2X(0.0L, 41.0L, 0.0L, 41.0L, 1.0L), 1.0L);
    EXPECT_EQ(TQoMath::FreqY2Y(0.0L, 41.0L, 0.0L, 41.0L, 1.0L), 1.0L);
    // A point beyond double's resolution survives.
    const long double X = 1.0L + 0x1p-60L;
    EXPECT_EQ(TQoMath::XY2Y(0.0L, 1.0L, 0.0L, 1.0L, X), X);
}

TEST(TQoMathInterpolation, FrequencyIsLinearNotLogarithmic) {
    // Halfway in decades (100 Hz between 10 Hz and 1 kHz) is not halfway.
    EXPECT_EQ(TQoMath::FreqY2Y(10.0L, 1010.0L, 0.0L, 2.0L, 100.0L), 0.18L);
    EXPECT_EQ(TQoMath::FreqY2Y(10.0L, 1010.0L, 0.0L, 2.0L, 510.0L), 1.0L);
}

TEST(TQoMathChr, NamesTheBytesThatAreNotShownAsThemselves) {
    struct Case {
        quint8 Byte;
        const char *Name;
    };
    const std::vector<Case> Cases = {
        {0x00, "[00]"},  {0x09, "[09]"}, {0x0A, "[LF]"}, {0x0B, "[0B]"},
        {0x0C, "[0C]"},  {0x0D, "[CR]"}, {0x1F, "[1F]"}, {0x20, "[SP]"},
        {0x21, "!"},     {0x30, "0"},    {0x5C, "\\"},   {0x7E, "~"},
        {0x7F, "[DEL]"}, {0x80, "[80]"}, {0xAB, "[AB]"}, {0xFF, "[FF]"},
    };
    for (const Case &C : Cases) {
        EXPECT_EQ(TQoMath::qoChr(C.Byte).toStdString(), C.Name) << "byte " << int(C.Byte);
    }
}

TEST(TQoMathChr, EveryByteHasOneReadableName) {
    const QString Named[] = {QStringLiteral("[LF]"), QStringLiteral("[CR]"), QStringLiteral("[SP]"),
                             QStringLiteral("[DEL]")};
    for (int Byte = 0; Byte <= 0xFF; ++Byte) {
        const QString Name = TQoMath::qoChr(quint8(Byte));
        SCOPED_TRACE(Byte);
        if (Byte > 0x20 && Byte < 0x7F) {
            ASSERT_EQ(Name.size(), 1);
            EXPECT_EQ(Name.at(0).unicode(), Byte);
            continue;
        }
        if (Byte == 0x0A || Byte == 0x0D || Byte == 0x20 || Byte == 0x7F) {
            EXPECT_TRUE(std::find(std::begin(Named), std::end(Named), Name) != std::end(Named))
                << Name.toStdString();
            continue;
        }
        // "[" + two upper-case hex digits + "]" that read back as the byte.
        ASSERT_EQ(Name.size(), 4) << Name.toStdString();
        EXPECT_EQ(Name.front(), u'[');
        EXPECT_EQ(Name.back(), u']');
        const QString Digits = Name.mid(1, 2);
        EXPECT_EQ(Digits, Digits.toUpper());
        bool Ok = false;
        EXPECT_EQ(Digits.toInt(&Ok, 16), Byte);
        EXPECT_TRUE(Ok);
    }
}

} // namespace
