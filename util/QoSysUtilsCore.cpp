#include "QoSysUtilsCore.h"

#include <QByteArray>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <type_traits>

namespace {

constexpr char16_t Space = u' ';

bool IsDigit(QChar C) {
    return C >= u'0' && C <= u'9';
}

qint32 HexDigit(QChar C) {
    const char16_t U = C.unicode();
    if (U >= u'0' && U <= u'9')
        return U - u'0';
    if (U >= u'a' && U <= u'f')
        return U - u'a' + 10;
    if (U >= u'A' && U <= u'F')
        return U - u'A' + 10;
    return -1;
}

// Positions are 1-based; Index is the 0-based index of the offending
// character, or the length when the text ended too early.
qint32 Position(qsizetype Index) {
    return static_cast<qint32>(Index + 1);
}

// The program runs with the user's locale set for C formatting (the toolkit
// does that at start-up), so a plain strtold would want that locale's point.
locale_t CLocale() {
    static const locale_t Locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return Locale;
}

template <typename T> T StrToInt(const QString &Text, qint32 &Flg) {
    using U = std::make_unsigned_t<T>;
    constexpr U MaxValue = static_cast<U>(std::numeric_limits<T>::max());
    const qsizetype Len = Text.size();
    qsizetype I = 0;
    Flg = 0;
    const auto Fail = [&Flg](qsizetype Index) {
        Flg = Position(Index);
        return T(0);
    };

    while (I < Len && Text[I] == Space)
        ++I;
    bool Negative = false;
    if (I < Len && (Text[I] == u'+' || Text[I] == u'-')) {
        Negative = Text[I] == u'-';
        ++I;
    }
    if (I >= Len)
        return Fail(I);

    bool Hex = false;
    if (Text[I] == u'$' || Text[I] == u'x' || Text[I] == u'X') {
        Hex = true;
        ++I;
    } else if (Text[I] == u'0' && I + 1 < Len && (Text[I + 1] == u'x' || Text[I + 1] == u'X')) {
        Hex = true;
        I += 2;
    }
    if (I >= Len)
        return Fail(I);

    U Magnitude = 0;
    if (Hex) {
        for (; I < Len; ++I) {
            const qint32 Digit = HexDigit(Text[I]);
            if (Digit < 0)
                return Fail(I);
            if (Magnitude > (std::numeric_limits<U>::max() >> 4))
                return Fail(I);
            Magnitude = static_cast<U>(Magnitude << 4) | static_cast<U>(Digit);
        }
    } else {
        // The magnitude of the most negative value is one more than the
        // largest positive one.
        const U Limit = Negative ? MaxValue + 1 : MaxValue;
        for (; I < Len; ++I) {
            if (!IsDigit(Text[I]))
                return Fail(I);
            const U Digit = static_cast<U>(Text[I].unicode() - u'0');
            if (Magnitude > (Limit - Digit) / 10)
                return Fail(I);
            Magnitude = static_cast<U>(Magnitude * 10 + Digit);
        }
    }
    // Unsigned negation, then the modular conversion: a hexadecimal pattern
    // with the top bit set becomes the negative value it stands for.
    return static_cast<T>(Negative ? static_cast<U>(U(0) - Magnitude) : Magnitude);
}

} // namespace

namespace QoSysUtilsCore {

QString ExtractString(const QString &OrigText, qint32 N, bool CommaSeparates) {
    QString Text = ChangeChar(OrigText, u'\t', Space);
    if (CommaSeparates)
        Text = ChangeChar(Text, u',', Space);
    // A closing separator lets the last field end like every other one.
    Text.append(Space);

    qint32 M = 0;
    qsizetype ContFlg = 0;
    for (qsizetype I = 0; I < Text.size(); ++I) {
        if (Text[I] != Space) {
            ++ContFlg;
            continue;
        }
        if (ContFlg == 0)
            continue;
        ++M;
        if (M == N)
            return Text.mid(I - ContFlg, ContFlg);
        ContFlg = 0;
    }
    return QString();
}

long double StrToExtended(const QString &Text, qint32 &Flg) {
    const qsizetype Len = Text.size();
    qsizetype I = 0;
    Flg = 0;
    const auto Fail = [&Flg](qsizetype Index) {
        Flg = Position(Index);
        return 0.0L;
    };

    while (I < Len && Text[I] == Space)
        ++I;
    QByteArray Number;
    if (I < Len && (Text[I] == u'+' || Text[I] == u'-')) {
        if (Text[I] == u'-')
            Number.append('-');
        ++I;
    }
    if (I >= Len)
        return Fail(I);

    const qsizetype NumberStart = I;
    const qsizetype IntStart = I;
    while (I < Len && IsDigit(Text[I]))
        ++I;
    // Both digit runs may be empty: a lone point reads as 0.
    if (I == IntStart)
        Number.append('0');
    else
        Number.append(Text.mid(IntStart, I - IntStart).toLatin1());
    Number.append('.');
    if (I < Len && Text[I] == u'.') {
        ++I;
        const qsizetype FracStart = I;
        while (I < Len && IsDigit(Text[I]))
            ++I;
        Number.append(Text.mid(FracStart, I - FracStart).toLatin1());
    }
    if (I < Len && (Text[I] == u'E' || Text[I] == u'e')) {
        Number.append('e');
        ++I;
        if (I < Len && (Text[I] == u'+' || Text[I] == u'-')) {
            Number.append(static_cast<char>(Text[I].unicode()));
            ++I;
        }
        if (I >= Len || !IsDigit(Text[I]))
            return Fail(I);
        const qsizetype ExpStart = I;
        while (I < Len && IsDigit(Text[I]))
            ++I;
        Number.append(Text.mid(ExpStart, I - ExpStart).toLatin1());
    }
    if (I < Len)
        return Fail(I);

    // The form is checked above; the C library only does the correctly
    // rounded conversion. Underflow to a subnormal or zero is the nearest
    // value and stands; overflow does not.
    const long double Value = strtold_l(Number.constData(), nullptr, CLocale());
    if (std::isinf(Value))
        return Fail(NumberStart);
    return Value;
}

qint64 StrToInt64(const QString &Text, qint32 &Flg) {
    return StrToInt<qint64>(Text, Flg);
}

qint32 StrToInteger(const QString &Text, qint32 &Flg) {
    return StrToInt<qint32>(Text, Flg);
}

QString ChangeChar(const QString &Text, QChar SourceChar, QChar DistinationChar) {
    QString Result = Text;
    if (SourceChar != DistinationChar)
        Result.replace(SourceChar, DistinationChar, Qt::CaseSensitive);
    return Result;
}

QString ExceptChar(const QString &Text, QChar Chr) {
    QString Result = Text;
    Result.remove(Chr, Qt::CaseSensitive);
    return Result;
}

QString GetRight(const QString &Text, const QString &KeyText) {
    // An empty key would be "found" at the front by indexOf; it is never
    // found here.
    if (KeyText.isEmpty() || Text.isEmpty())
        return QString();
    const qsizetype At = Text.indexOf(KeyText, 0, Qt::CaseSensitive);
    if (At < 0)
        return QString();
    return Text.mid(At + KeyText.size());
}

QString GetLeft(const QString &Text, const QString &KeyText) {
    if (KeyText.isEmpty() || Text.isEmpty())
        return QString();
    const qsizetype At = Text.indexOf(KeyText, 0, Qt::CaseSensitive);
    if (At < 0)
        return QString();
    return Text.left(At);
}

QString ExtractDirName(const QString &Text, bool LastDlmt) {
    const qsizetype Last = std::max(Text.lastIndexOf(u'\\'), Text.lastIndexOf(u':'));
    const QString Name = Last < 0 ? Text : Text.mid(Last + 1);
    return LastDlmt ? GetLeft(Text, Name) : GetLeft(Text, QStringLiteral("\\") + Name);
}

} // namespace QoSysUtilsCore
