#pragma once

#include <QString>
#include <QtGlobal>

#include <cfloat>

// The numeric helpers promise the x87 80-bit format throughout.
static_assert(LDBL_MANT_DIG == 64, "long double must be the x87 80-bit extended format");

// Small numeric helpers and the display name of a raw byte. Everything is a
// class-level operation without state; the class is never instantiated.
class TQoMath {
public:
    TQoMath() = delete;

    // Puts the pair in order: exchanges them when Min > Max, compared in the
    // overload's own type. Equal or unordered (NaN) pairs stay as they are.
    static void SetMinMax(qint32 &Min, qint32 &Max);
    static void SetMinMax(qint64 &Min, qint64 &Max);
    static void SetMinMax(double &Min, double &Max);
    static void SetMinMax(long double &Min, long double &Max);

    static void Swap(qint32 &Value1, qint32 &Value2);
    static void Swap(qint64 &Value1, qint64 &Value2);
    static void Swap(double &Value1, double &Value2);
    static void Swap(long double &Value1, long double &Value2);

    // Halves round away from zero; the half is added in extended precision
    // before truncating. A result beyond the signed 64-bit range saturates to
    // the nearer limit (infinities included); NaN gives 0.
    static qint64 Round(long double Value);

    // True when TstX and TstY both lie within pmOffset of RefX and RefY,
    // bounds included. A negative pmOffset makes the box empty. In the 64-bit
    // overload a bound beyond the range is taken at the range's limit, which
    // answers as if the bounds had been computed without any limit.
    static bool CompRange(const long double &RefX, const long double &RefY, const long double &TstX,
                          const long double &TstY, long double pmOffset);
    static bool CompRange(const qint64 &RefX, const qint64 &RefY, const qint64 &TstX,
                          const qint64 &TstY, qint64 pmOffset);

    // Straight line through (X1, Y1) and (X2, Y2), not limited to the segment.
    // A line whose two points share X (or, for XY2X, share Y) answers with the
    // first point's Y (or X) instead of dividing by zero.
    static long double XY2Y(const long double &X1, const long double &X2, const long double &Y1,
                            const long double &Y2, const long double &X);
    static long double XY2X(const long double &X1, const long double &X2, const long double &Y1,
                            const long double &Y2, const long double &Y);
    // XY2Y over frequency, linear in the frequency itself (no logarithm).
    static long double FreqY2Y(const long double &Freq1, const long double &Freq2,
                               const long double &Y1, const long double &Y2,
                               const long double &Freq);

    // A readable name for any byte: printable ASCII as itself, "[LF]", "[CR]",
    // "[SP]" and "[DEL]" by name, everything else as "[" + two upper-case hex
    // digits + "]". No code page is involved.
    static QString qoChr(quint8 btData);
};
