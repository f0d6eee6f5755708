#pragma once

#include <QString>
#include <QtGlobal>

// Radix of an integer field's text.
enum class TQoType : quint8 { Bin, Dec, Hex };

// Conversions between a signed 64-bit value and its binary, decimal or
// hexadecimal text, free of any widget so that the field and its tests share
// them. Each takes the field's digit count and sign mode (Minus: negative
// values allowed) and reports its outcome in Flg: 0 for success, otherwise
// greater than 0, as a rule the 1-based position of the first character that
// could not be read. Nothing here throws.
//
// The binary and hexadecimal conversions use the digit count as the field
// would store it for their own radix (see ClampDigit): a field may call the
// conversions of another radix, and 16^18 or 2^64 have no 64-bit form. The
// decimal text only pads, so it takes any count a field can hold (1 to 62).
namespace QoInt64Conv {

// Bin, Hex, or Dec for anything else.
TQoType NormalType(TQoType Type);

// Largest digit count of a radix: 62 binary, 18 decimal, 15 hexadecimal.
// These keep every power of the range computation within signed 64 bits.
qint32 DigitLimit(TQoType Type);

// Digit below 1 becomes 1, above the radix's limit becomes the limit.
qint32 ClampDigit(TQoType Type, qint32 Digit);

struct TQoRange {
    qint64 MinValue = 0;
    qint64 MaxValue = 0;
};

// Signed: -(B^d / 2) to B^d / 2 - 1; unsigned: 0 to B^d (B^d itself, not
// B^d - 1).
TQoRange Range(TQoType Type, bool Minus, qint32 Digit);

// "min ～ max" with the fullwidth tilde.
QString RangeText(const TQoRange &Range);

// Removes every character up to U+0020 at both ends.
QString TrimControls(const QString &Text);

// The integer parse: leading blanks, one optional sign, an optional
// hexadecimal marker ("$", "x", "X", "0x", "0X"), then digits. Flg is 0 when
// the whole text was used and at least one digit read, 1 for an empty text,
// otherwise the 1-based position where reading stopped. A decimal number that
// would leave the signed 64-bit range is stopped at the digit that would take
// it out; sixteen hexadecimal digits are a 64-bit pattern.
qint64 ParseInt64(const QString &Text, qint32 &Flg);

QString Dec2StrDec(qint64 Value, qint32 Digit, bool Minus, qint32 &Flg);
qint64 StrDec2Dec(const QString &Text, bool Minus, qint32 &Flg);

// Binary digits of Value's magnitude; 0 and 1 give two digits ("00", "01").
// Zero-padded to Digit.
QString Dec2StrBinSub(qint64 Value, qint32 Digit);
QString Dec2StrBin(qint64 Value, qint32 Digit, bool Minus, qint32 &Flg);
qint64 StrBin2DecSub(const QString &Text, qint32 &Flg);
qint64 StrBin2Dec(const QString &Text, qint32 Digit, bool Minus, qint32 &Flg);

QString Dec2StrHex(qint64 Value, qint32 Digit, bool Minus, qint32 &Flg);
qint64 StrHex2DecSub(const QString &Text, qint32 &Flg);
qint64 StrHex2Dec(const QString &Text, qint32 Digit, bool Minus, qint32 &Flg);

} // namespace QoInt64Conv
