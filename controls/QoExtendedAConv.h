#pragma once

#include <QString>
#include <QtGlobal>

#include <cfloat>
#include <optional>

static_assert(LDBL_MANT_DIG == 64, "long double must be the x87 80-bit extended format");

// The unit an engineering-value field shows after its prefix.
enum class TQoUnit : quint8 { None, V, A, W, Hz, F, H, ohm, dB, dBm, sec, Celsius };

// Rendering and reading of an engineering value, free of any widget so that
// the field and its tests share them. DecimalPoint is the separator to write
// (and to accept back, besides "."); the field passes the user's regional one.
namespace QoExtendedAConv {

// "V", "A", ..., "celsius"; empty for None and for any ordinal not listed.
QString UnitText(TQoUnit Unit);

// Places below -1 become -1 (the general form), above 18 become 18.
qint32 ClampDecPoint(qint32 Value);

struct TQoFormat {
    TQoUnit Unit = TQoUnit::None;
    bool SubUnit = true;
    bool ValueSpace = true;
    bool UnitSpace = true;
    bool Kakko = false;
    bool PMFlag = false;
    qint32 DecPoint = -1;
};

// Places digits after the separator, from the value first taken to 18
// significant digits (ties to even), then rounded with halves away from zero.
// Places beyond the 18 digits are zeros. A value that rounds to zero shows no
// sign. An integer part of more than 18 digits is written as GeneralText does.
QString FixedText(long double Value, qint32 Places, const QString &DecimalPoint);

// 15 significant digits without trailing zeros; plain notation from 1E-4 up
// to below 1E15, otherwise "d.ddd" "E" exponent, the exponent with a "-" when
// negative and no leading zeros or plus sign.
QString GeneralText(long double Value, const QString &DecimalPoint);

// The whole shown text: blank, plus sign, number, blank, brackets around SI
// prefix and unit. The prefix is chosen from the magnitude, T down to f.
// Infinities and NaN show as "INF", "-INF" and "NAN" without a prefix.
QString Render(long double Value, const TQoFormat &Format, const QString &DecimalPoint);

// Reads a typed or rendered text: the number, then an optional SI prefix
// letter (f p n u m k K M G T) with any unit after it, blanks and brackets
// ignored. The regional separator, when it is not ".", is read as ".". Empty
// when the text is no number, or its value lies beyond the extended range.
std::optional<long double> ReadText(const QString &TextA, const QString &DecimalPoint);

} // namespace QoExtendedAConv
