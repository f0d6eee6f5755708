/*
 * Ordering and exchanging pairs, rounding extended values to 64-bit integers, box tests around a
 * reference point, straight-line interpolation and byte display names, all without state. The
 * overloads of SetMinMax and the three line functions forward to the shared helpers in the
 * anonymous namespace, so every type follows one rule. The 64-bit CompRange builds its bounds with
 * the saturating helpers, so no bound can overflow.
 */
#include "TQoMath_v004.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr qint64 Int64Max = std::numeric_limits<qint64>::max();
constexpr qint64 Int64Min = std::numeric_limits<qint64>::min();

// 2^63 is exact in every floating type; the signed 64-bit range is
// [-2^63, 2^63).
constexpr long double TwoPow63 = 0x1p63L;

// Only > is tested, so equal values and any pair involving NaN (every comparison false) are left
// in place.
template <typename T> void OrderPair(T &Min, T &Max) {
    if (Min > Max) {
        std::swap(Min, Max);
    }
}

// A - B and A + B clamped to the signed 64-bit range. A test value is itself
// in that range, so a clamped bound admits exactly the values the true bound
// would.
qint64 SaturatingSub(qint64 A, qint64 B) {
    qint64 Result = 0;
    // A - B can only overflow upward when B is negative, so that case clamps to the maximum and
    // the other to the minimum; SaturatingSub(Int64Min, 1) gives Int64Min.
    if (__builtin_sub_overflow(A, B, &Result)) {
        return B < 0 ? Int64Max : Int64Min;
    }
    return Result;
}

qint64 SaturatingAdd(qint64 A, qint64 B) {
    qint64 Result = 0;
    // A + B overflows downward only when B is negative; SaturatingAdd(Int64Max, 5) gives Int64Max.
    if (__builtin_add_overflow(A, B, &Result)) {
        return B < 0 ? Int64Min : Int64Max;
    }
    return Result;
}

long double Interpolate(const long double &X1, const long double &X2, const long double &Y1,
                        const long double &Y2, const long double &X) {
    // A vertical line has no single answer; returning Y1 avoids the division by zero below.
    if (X1 == X2) {
        return Y1;
    }
    // Product first, then the division: a point whose true value is
    // representable comes out exact more often than with a precomputed slope.
    const long double Product = (X - X1) * (Y2 - Y1);
    const long double Quotient = Product / (X2 - X1);
    // X1 = 0, X2 = 4, Y1 = 10, Y2 = 20, X = 1: Product = 10, Quotient = 2.5, result 12.5.
    return Quotient + Y1;
}

} // namespace

void TQoMath::SetMinMax(qint32 &Min, qint32 &Max) {
    OrderPair(Min, Max);
}

void TQoMath::SetMinMax(qint64 &Min, qint64 &Max) {
    OrderPair(Min, Max);
}

void TQoMath::SetMinMax(double &Min, double &Max) {
    OrderPair(Min, Max);
}

void TQoMath::SetMinMax(long double &Min, long double &Max) {
    OrderPair(Min, Max);
}

void TQoMath::Swap(qint32 &Value1, qint32 &Value2) {
    std::swap(Value1, Value2);
}

void TQoMath::Swap(qint64 &Value1, qint64 &Value2) {
    std::swap(Value1, Value2);
}

void TQoMath::Swap(double &Value1, double &Value2) {
    std::swap(Value1, Value2);
}

void TQoMath::Swap(long double &Value1, long double &Value2) {
    std::swap(Value1, Value2);
}

// NaN must be caught first: it fails both range tests below and would reach the cast.
qint64 TQoMath::Round(long double Value) {
    if (std::isnan(Value)) {
        return 0;
    }
    // Converting a value outside the target range is undefined, so the
    // limits are checked on the shifted value before truncating. Anything
    // in (-2^63 - 1, 2^63) truncates into range.
    if (Value >= 0) {
        // 2.5 becomes 3.0 and truncates to 3; 2.4 becomes 2.9 and gives 2; +infinity stays
        // infinite and saturates below.
        const long double Shifted = Value + 0.5L;
        if (Shifted >= TwoPow63) {
            return Int64Max;
        }
        return static_cast<qint64>(Shifted);
    }
    // -2.5 becomes -3.0 and truncates to -3, so halves go away from zero on both sides.
    const long double Shifted = Value - 0.5L;
    if (Shifted <= -TwoPow63) {
        return Int64Min;
    }
    return static_cast<qint64>(Shifted);
}

bool TQoMath::CompRange(const long double &RefX, const long double &RefY, const long double &TstX,
                        const long double &TstY, long double pmOffset) {
    // Bounds are not clamped here; a NaN in any input makes a comparison false and the answer
    // false, and a negative pmOffset puts Min above Max.
    const long double MinX = RefX - pmOffset;
    const long double MaxX = RefX + pmOffset;
    const long double MinY = RefY - pmOffset;
    const long double MaxY = RefY + pmOffset;
    if (!(MinX <= TstX && TstX <= MaxX)) {
        return false;
    }
    return MinY <= TstY && TstY <= MaxY;
}

bool TQoMath::CompRange(const qint64 &RefX, const qint64 &RefY, const qint64 &TstX,
                        const qint64 &TstY, qint64 pmOffset) {
    // Clamped bounds, as in SaturatingSub and SaturatingAdd, so RefX = Int64Max with pmOffset 10
    // still admits TstX = Int64Max.
    const qint64 MinX = SaturatingSub(RefX, pmOffset);
    const qint64 MaxX = SaturatingAdd(RefX, pmOffset);
    const qint64 MinY = SaturatingSub(RefY, pmOffset);
    const qint64 MaxY = SaturatingAdd(RefY, pmOffset);
    if (!(MinX <= TstX && TstX <= MaxX)) {
        return false;
    }
    return MinY <= TstY && TstY <= MaxY;
}

long double TQoMath::XY2Y(const long double &X1, const long double &X2, const long double &Y1,
                          const long double &Y2, const long double &X) {
    return Interpolate(X1, X2, Y1, Y2, X);
}

long double TQoMath::XY2X(const long double &X1, const long double &X2, const long double &Y1,
                          const long double &Y2, const long double &Y) {
    // The roles are swapped: the line is walked along Y, and a flat line (Y1 == Y2) answers X1.
    return Interpolate(Y1, Y2, X1, X2, Y);
}

long double TQoMath::FreqY2Y(const long double &Freq1, const long double &Freq2,
                             const long double &Y1, const long double &Y2,
                             const long double &Freq) {
    return Interpolate(Freq1, Freq2, Y1, Y2, Freq);
}

QString TQoMath::qoChr(quint8 btData) {
    switch (btData) {
    case 0x0A:
        return QStringLiteral("[LF]");
    case 0x0D:
        return QStringLiteral("[CR]");
    case 0x20:
        return QStringLiteral("[SP]");
    case 0x7F:
        return QStringLiteral("[DEL]");
    default:
        break;
    }
    // 0x21 through 0x7E are shown as themselves; 0x20 and 0x7F were named above.
    if (btData > 0x20 && btData < 0x7F) {
        return QString(QChar(char16_t(btData)));
    }
    // The high and low nibbles index the digit table: 0x1B gives "[1B]", 0x09 gives "[09]".
    static constexpr char16_t Digits[] = u"0123456789ABCDEF";
    const QChar Name[] = {QChar(u'['), QChar(Digits[btData >> 4]), QChar(Digits[btData & 0x0F]),
                          QChar(u']')};
    return QString(Name, 4);
}
