#pragma once

#include <QString>
#include <QtGlobal>

#include <cfloat>

static_assert(LDBL_MANT_DIG == 64, "long double must be the x87 80-bit extended format");

// The text functions behind both revisions of TQoSysUtils. The revisions
// differ only in whether a comma separates fields; everything else is shared
// here so that a fix reaches both. Positions in Flg are 1-based; 0 means the
// whole text was read. Nothing here throws.
namespace QoSysUtilsCore {

// Field N (from 1) of a text cut at spaces and tabs (and commas when
// CommaSeparates); runs of separators never make empty fields. Empty when
// there is no such field.
QString ExtractString(const QString &OrigText, qint32 N, bool CommaSeparates);

// The whole text as a decimal number: leading spaces, a sign, digits, an
// optional "." with digits, an optional exponent. The point is always ".",
// whatever the user's regional settings. The value is the nearest extended
// one. On failure the result is 0 and Flg the position of the first
// character that does not fit, or the length plus one when the text ends
// where more was needed; a number beyond the extended range fails at its
// first digit (or point).
long double StrToExtended(const QString &Text, qint32 &Flg);

// Leading spaces, a sign, then decimal digits or "$", "x", "X", "0x", "0X"
// and hexadecimal digits. Decimal values must lie in the signed range;
// hexadecimal ones may use every bit and are read as the two's-complement
// pattern. On failure the result is 0 and Flg the position of the first
// character that does not fit, the digit that takes the value out of range,
// or the length plus one when a digit is missing at the end.
qint64 StrToInt64(const QString &Text, qint32 &Flg);
qint32 StrToInteger(const QString &Text, qint32 &Flg);

QString ChangeChar(const QString &Text, QChar SourceChar, QChar DistinationChar);
QString ExceptChar(const QString &Text, QChar Chr);
QString GetRight(const QString &Text, const QString &KeyText);
QString GetLeft(const QString &Text, const QString &KeyText);
QString ExtractDirName(const QString &Text, bool LastDlmt);

} // namespace QoSysUtilsCore
