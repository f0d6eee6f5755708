/*
 * Converts extended (long double) engineering values to the text a field shows and back. ToDigits
 * gives an 18-digit decimal expansion, and FixedText or GeneralText round it further by working on
 * those digit strings. Render wraps the number with sign, blanks, SI prefix and unit. ReadText
 * goes the other way: it splits the number from the prefix with TQoSysUtils extraction, then
 * scales by PrefixFactor. Every function here is free-standing and shares no state.
 */
#include "QoExtendedAConv.h"

#include "TQoSysUtils_v009.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using QoSysUtils_v009::TQoSysUtils;

// A non-negative finite value as 18 significant digits: Value is about
// 0.Digits times 10^Point.
struct TQoDigits {
    // Always 18 characters, since "%.17Le" writes one digit before the separator and 17 after it.
    std::string Digits;
    qint32 Point = 0;
};

TQoDigits ToDigits(long double Magnitude) {
    // Correctly rounded by the C library, ties to even. The separator it
    // writes follows the C locale settings, so only digits are taken.
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%.17Le", Magnitude);
    TQoDigits Result;
    const char *P = Buffer;
    for (; *P != '\0' && *P != 'e'; ++P) {
        if (*P >= '0' && *P <= '9')
            Result.Digits.push_back(*P);
    }
    const qint32 Exponent = *P == 'e' ? static_cast<qint32>(std::strtol(P + 1, nullptr, 10)) : 0;
    // For example, 1234.5 prints as 1.23450000000000000e+03, giving Digits "123450000000000000"
    // and Point 4; zero prints exponent +00, so its Point is 1.
    Result.Point = Exponent + 1;
    return Result;
}

// Adds one to the last digit; a carry out of the first digit adds a digit in
// front. The empty string counts as 0.
void Increment(std::string &Digits) {
    for (auto It = Digits.rbegin(); It != Digits.rend(); ++It) {
        if (*It != '9') {
            ++*It;
            return;
        }
        *It = '0';
    }
    // All nines carry through: "999" becomes "000" and then "1000". An empty string becomes "1",
    // which FixedText relies on when Keep is 0.
    Digits.insert(Digits.begin(), '1');
}

QString NonFiniteText(long double Value) {
    if (std::isnan(Value))
        return QStringLiteral("NAN");
    return Value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

struct TQoPrefix {
    long double Factor;
    const char16_t *Letter;
};

// The negative powers are the extended values nearest to them; they serve as
// thresholds and as factors alike.
TQoPrefix ChoosePrefix(long double Magnitude) {
    if (Magnitude >= 1e12L)
        return {1e-12L, u"T"};
    if (Magnitude >= 1e9L)
        return {1e-9L, u"G"};
    if (Magnitude >= 1e6L)
        return {1e-6L, u"M"};
    if (Magnitude >= 1e3L)
        return {1e-3L, u"K"};
    // Zero takes no prefix; without this test it would fall through to f.
    if (Magnitude >= 1.0L || Magnitude == 0.0L)
        return {1.0L, u""};
    if (Magnitude >= 1e-3L)
        return {1e3L, u"m"};
    if (Magnitude >= 1e-6L)
        return {1e6L, u"u"};
    if (Magnitude >= 1e-9L)
        return {1e9L, u"n"};
    if (Magnitude >= 1e-12L)
        return {1e12L, u"p"};
    // Every non-zero magnitude below 1e-12 gets f, so a far smaller value still scales to below 1.
    return {1e15L, u"f"};
}

long double PrefixFactor(const QString &TxtUA) {
    if (TxtUA.isEmpty())
        return 1.0L;
    // Only the first character decides: 'm' is milli, 'M' is mega, and kilo is accepted in either
    // case. No name from UnitText begins with one of these letters, so a bare unit gives 1.
    switch (TxtUA[0].unicode()) {
    case u'f':
        return 1e-15L;
    case u'p':
        return 1e-12L;
    case u'n':
        return 1e-9L;
    case u'u':
        return 1e-6L;
    case u'm':
        return 1e-3L;
    case u'k':
    case u'K':
        return 1e3L;
    case u'M':
        return 1e6L;
    case u'G':
        return 1e9L;
    case u'T':
        return 1e12L;
    default:
        return 1.0L;
    }
}

QString Trimmed(const QString &Text) {
    qsizetype Begin = 0;
    qsizetype End = Text.size();
    // Every character up to U+0020 counts as blank, control characters included.
    while (Begin < End && Text[Begin].unicode() <= 32)
        ++Begin;
    while (End > Begin && Text[End - 1].unicode() <= 32)
        --End;
    return Text.mid(Begin, End - Begin);
}

} // namespace

namespace QoExtendedAConv {

QString UnitText(TQoUnit Unit) {
    switch (Unit) {
    case TQoUnit::V:
        return QStringLiteral("V");
    case TQoUnit::A:
        return QStringLiteral("A");
    case TQoUnit::W:
        return QStringLiteral("W");
    case TQoUnit::Hz:
        return QStringLiteral("Hz");
    case TQoUnit::F:
        return QStringLiteral("F");
    case TQoUnit::H:
        return QStringLiteral("H");
    case TQoUnit::ohm:
        return QStringLiteral("ohm");
    case TQoUnit::dB:
        return QStringLiteral("dB");
    case TQoUnit::dBm:
        return QStringLiteral("dBm");
    case TQoUnit::sec:
        return QStringLiteral("sec");
    case TQoUnit::Celsius:
        return QStringLiteral("celsius");
    case TQoUnit::None:
        break;
    }
    return QString();
}

qint32 ClampDecPoint(qint32 Value) {
    if (Value < -1)
        return -1;
    if (Value > 18)
        return 18;
    return Value;
}

QString FixedText(long double Value, qint32 Places, const QString &DecimalPoint) {
    if (!std::isfinite(Value))
        return NonFiniteText(Value);
    const qint32 D = Places < 0 ? 0 : (Places > 18 ? 18 : Places);
    const TQoDigits Exact = ToDigits(std::fabs(Value));
    // A Point above 18 means more than 18 integer digits, which fixed notation could only fill
    // with invented zeros.
    if (Exact.Point > 18)
        return GeneralText(Value, DecimalPoint);

    // Digits is the rounded value times 10^D.
    const qint32 Keep = Exact.Point + D;
    std::string Digits;
    // With Keep of 18 or more nothing is cut; the places past the 18 digits are zeros.
    if (Keep >= 18) {
        Digits = Exact.Digits + std::string(static_cast<size_t>(Keep - 18), '0');
    } else if (Keep >= 0) {
        // Here Keep is 0..17, so Exact.Digits[Keep] exists. Digits 267500000000000000 with Point 1
        // and D 2 give Keep 3 and "267"; the next digit is '5', so the result is "268", shown as
        // "2.68". For 0.06 with D 1, Keep is 0: "" plus '6' rounds to "1". A Keep below 0 leaves
        // Digits empty, which counts as zero.
        Digits = Exact.Digits.substr(0, static_cast<size_t>(Keep));
        if (Exact.Digits[static_cast<size_t>(Keep)] >= '5')
            Increment(Digits);
    }
    // Checked before padding; an empty string counts as zero.
    const bool Zero = Digits.find_first_not_of('0') == std::string::npos;
    // Padding guarantees at least one integer digit before the D fraction digits, so "1" with D 1
    // becomes "01", shown as "0.1".
    if (Digits.size() < static_cast<size_t>(D) + 1)
        Digits.insert(0, static_cast<size_t>(D) + 1 - Digits.size(), '0');
    const size_t IntLength = Digits.size() - static_cast<size_t>(D);
    std::string IntPart = Digits.substr(0, IntLength);
    const size_t FirstNonZero = IntPart.find_first_not_of('0');
    IntPart = FirstNonZero == std::string::npos ? "0" : IntPart.substr(FirstNonZero);

    QString Result;
    // A value that rounds to zero shows no sign: -0.001 with 2 places gives "0.00".
    if (Value < 0 && !Zero)
        Result.append(u'-');
    Result.append(QString::fromLatin1(IntPart));
    if (D > 0) {
        Result.append(DecimalPoint);
        Result.append(QString::fromLatin1(Digits.substr(IntLength)));
    }
    return Result;
}

QString GeneralText(long double Value, const QString &DecimalPoint) {
    if (!std::isfinite(Value))
        return NonFiniteText(Value);
    if (Value == 0)
        return QStringLiteral("0");
    const TQoDigits Exact = ToDigits(std::fabs(Value));
    qint32 E = Exact.Point;
    std::string Digits = Exact.Digits.substr(0, 15);
    // Digits[15] exists because there are always 18 digits; rounding is half-up on the 16th.
    if (Exact.Digits[15] >= '5') {
        Increment(Digits);
        // A carry out of fifteen nines gives "1000000000000000" (16 characters). The last zero is
        // dropped and E grows by one, so the value stays the same.
        if (Digits.size() > 15) {
            Digits.pop_back();
            ++E;
        }
    }
    // The value is non-zero, so a non-zero digit remains and find_last_not_of never returns npos
    // here.
    Digits.erase(Digits.find_last_not_of('0') + 1);
    const QString All = QString::fromLatin1(Digits);
    const qsizetype Count = All.size();

    QString Result;
    if (Value < 0)
        Result.append(u'-');
    if (E >= -3 && E <= 15) {
        // For 0.00012, E is -3, giving "0." + "000" + "12".
        if (E <= 0) {
            Result.append(u'0');
            Result.append(DecimalPoint);
            Result.append(QString(-E, u'0'));
            Result.append(All);
        } else if (Count <= E) {
            Result.append(All);
            Result.append(QString(E - Count, u'0'));
        } else {
            Result.append(All.left(E));
            Result.append(DecimalPoint);
            Result.append(All.mid(E));
        }
        return Result;
    }
    // For 1.5e20, All is "15" and E is 21, giving "1.5E20"; 0.00001 has E -4 and gives "1E-5".
    Result.append(All.at(0));
    if (Count > 1) {
        Result.append(DecimalPoint);
        Result.append(All.mid(1));
    }
    Result.append(u'E');
    const qint32 Exponent = E - 1;
    if (Exponent < 0)
        Result.append(u'-');
    Result.append(QString::number(Exponent < 0 ? -Exponent : Exponent));
    return Result;
}

QString Render(long double Value, const TQoFormat &Format, const QString &DecimalPoint) {
    QString Text;
    if (Format.ValueSpace)
        Text.append(u' ');
    // Zero gets the plus too; NaN has no sign to show.
    if (Format.PMFlag && !(Value < 0) && !std::isnan(Value))
        Text.append(u'+');

    long double ValueB = Value;
    QString SubUnitStr;
    // Only finite values are scaled, so NaN and the infinities never get a prefix letter.
    if (Format.SubUnit && std::isfinite(Value)) {
        const TQoPrefix Prefix = ChoosePrefix(std::fabs(Value));
        ValueB = Value * Prefix.Factor;
        SubUnitStr = QString::fromUtf16(Prefix.Letter);
    }
    const qint32 Places = ClampDecPoint(Format.DecPoint);
    // A DecPoint of -1 after clamping selects the general form. With default flags, 0.0025 and
    // unit V render as " 2.5 mV".
    Text.append(Places >= 0 ? FixedText(ValueB, Places, DecimalPoint)
                            : GeneralText(ValueB, DecimalPoint));
    if (Format.UnitSpace)
        Text.append(u' ');
    // The brackets are written even when both prefix and unit are empty.
    if (Format.Kakko)
        Text.append(u'(');
    Text.append(SubUnitStr);
    Text.append(UnitText(Format.Unit));
    if (Format.Kakko)
        Text.append(u')');
    return Text;
}

std::optional<long double> ReadText(const QString &TextA, const QString &DecimalPoint) {
    // What the field shows must read back to the value it shows, whatever
    // separator the regional settings give it.
    QString Text = TextA;
    if (!DecimalPoint.isEmpty() && DecimalPoint != QStringLiteral("."))
        Text.replace(DecimalPoint, QStringLiteral("."));

    const QString TxtA = Trimmed(Text);
    QString TxtZ = TQoSysUtils::ExceptChar(TQoSysUtils::ExceptChar(TxtA, u' '), u'(');

    // Where the number stops is where the prefix and unit begin: a blank
    // there splits "1.5mV" into its two fields.
    qint32 Flg = 0;
    TQoSysUtils::ExtractExtended(TxtZ, 1, Flg);
    // Flg is taken as a one-based stop position, so Flg - 1 is the index just past the number,
    // capped at the text size. A Flg of zero or below puts the blank at the start.
    const qsizetype SplitAt = Flg <= 0 ? 0 : std::min<qsizetype>(Flg - 1, TxtZ.size());
    TxtZ.insert(SplitAt, u' ');

    const long double SubE = PrefixFactor(TQoSysUtils::ExtractString(TxtZ, 2));
    const long double ValA = TQoSysUtils::ExtractExtended(TxtZ, 1, Flg);
    // Any nonzero Flg from the second read means the first field is not wholly a number.
    if (Flg != 0)
        return std::nullopt;
    const long double Value = ValA * SubE;
    // "1e4932T" reads as a number but not as an extended value.
    if (!std::isfinite(Value))
        return std::nullopt;
    return Value;
}

} // namespace QoExtendedAConv
