#include "QoInt64Conv.h"

#include <limits>

namespace QoInt64Conv {

namespace {

constexpr quint64 Int64Max = static_cast<quint64>(std::numeric_limits<qint64>::max());
constexpr quint64 Int64MinMagnitude = Int64Max + 1;

// Magnitude of any 64-bit value, the smallest one included, without
// negating a signed number.
quint64 Magnitude(qint64 Value) {
    return Value < 0 ? 0 - static_cast<quint64>(Value) : static_cast<quint64>(Value);
}

// Texts longer than 2^31 characters cannot be typed into a field, but the
// code must stay a position rather than wrap.
qint32 Position(qsizetype Index) {
    const qsizetype Pos = Index + 1;
    return Pos > std::numeric_limits<qint32>::max() ? std::numeric_limits<qint32>::max()
                                                    : static_cast<qint32>(Pos);
}

// B^d for the clamped digit counts only: at most 2^62, 10^18 or 16^15.
qint64 Power(qint64 Base, qint32 Digit) {
    qint64 Result = 1;
    for (qint32 I = 0; I < Digit; ++I)
        Result *= Base;
    return Result;
}

int DecDigit(QChar C) {
    const char16_t U = C.unicode();
    return (U >= u'0' && U <= u'9') ? U - u'0' : -1;
}

int HexDigit(QChar C) {
    const char16_t U = C.unicode();
    if (U >= u'0' && U <= u'9')
        return U - u'0';
    if (U >= u'A' && U <= u'F')
        return U - u'A' + 10;
    if (U >= u'a' && U <= u'f')
        return U - u'a' + 10;
    return -1;
}

QString UpperHex(quint64 Value, qint32 Digit) {
    return QString::number(Value, 16).toUpper().rightJustified(Digit, u'0');
}

} // namespace

TQoType NormalType(TQoType Type) {
    switch (Type) {
    case TQoType::Bin:
    case TQoType::Hex:
        return Type;
    default:
        return TQoType::Dec;
    }
}

qint32 DigitLimit(TQoType Type) {
    switch (NormalType(Type)) {
    case TQoType::Bin:
        return 62;
    case TQoType::Hex:
        return 15;
    default:
        return 18;
    }
}

qint32 ClampDigit(TQoType Type, qint32 Digit) {
    if (Digit < 1)
        return 1;
    const qint32 Limit = DigitLimit(Type);
    return Digit > Limit ? Limit : Digit;
}

TQoRange Range(TQoType Type, bool Minus, qint32 Digit) {
    const TQoType T = NormalType(Type);
    const qint64 Base = T == TQoType::Bin ? 2 : T == TQoType::Hex ? 16 : 10;
    const qint64 Full = Power(Base, ClampDigit(T, Digit));
    if (Minus)
        return {-(Full / 2), Full / 2 - 1};
    return {0, Full};
}

QString RangeText(const TQoRange &Range) {
    return QString::number(Range.MinValue) + u' ' + QChar(0xFF5E) + u' ' +
           QString::number(Range.MaxValue);
}

QString TrimControls(const QString &Text) {
    qsizetype First = 0;
    qsizetype Last = Text.size();
    while (First < Last && Text.at(First).unicode() <= 0x20)
        ++First;
    while (Last > First && Text.at(Last - 1).unicode() <= 0x20)
        --Last;
    return Text.mid(First, Last - First);
}

qint64 ParseInt64(const QString &Text, qint32 &Flg) {
    const qsizetype N = Text.size();
    if (N == 0) {
        Flg = 1;
        return 0;
    }
    qsizetype I = 0;
    while (I < N && Text.at(I) == u' ')
        ++I;
    bool Negative = false;
    if (I < N && (Text.at(I) == u'-' || Text.at(I) == u'+')) {
        Negative = Text.at(I) == u'-';
        ++I;
    }
    bool Hex = false;
    if (I < N && (Text.at(I) == u'$' || Text.at(I) == u'x' || Text.at(I) == u'X')) {
        Hex = true;
        ++I;
    } else if (I + 1 < N && Text.at(I) == u'0' &&
               (Text.at(I + 1) == u'x' || Text.at(I + 1) == u'X')) {
        Hex = true;
        I += 2;
    }

    // The magnitude is gathered unsigned and checked before each step, so
    // the parse never overflows a signed number. A "-" allows one more, the
    // magnitude of the smallest 64-bit value.
    const quint64 DecLimit = Negative ? Int64MinMagnitude : Int64Max;
    quint64 Mag = 0;
    bool AnyDigit = false;
    bool Overflow = false;
    for (; I < N; ++I) {
        if (Hex) {
            const int D = HexDigit(Text.at(I));
            if (D < 0 || Mag > (std::numeric_limits<quint64>::max() >> 4))
                break;
            Mag = Mag * 16 + static_cast<quint64>(D);
        } else {
            const int D = DecDigit(Text.at(I));
            if (D < 0 || Mag > Int64Max / 10)
                break;
            Mag = Mag * 10 + static_cast<quint64>(D);
            if (Mag > DecLimit) {
                Overflow = true; // reported at this, the last digit read
                break;
            }
        }
        AnyDigit = true;
    }
    Flg = (I == N && AnyDigit && !Overflow) ? 0 : Position(I);
    // Two's complement by the unsigned route: sixteen hex digits are a bit
    // pattern, and "-" of 2^63 is the smallest value.
    return static_cast<qint64>(Negative ? 0 - Mag : Mag);
}

QString Dec2StrDec(qint64 Value, qint32 Digit, bool Minus, qint32 &Flg) {
    // Padding needs no power of the digit count, so a binary field of up to
    // 62 digits gets a decimal text of its full width too.
    const qint32 D = ClampDigit(TQoType::Bin, Digit);
    Flg = (!Minus && Value < 0) ? 1 : 0;
    // An unsigned field shows the magnitude; that of -2^63 exists as an
    // unsigned number, so it too is shown in full.
    const bool ShowSign = Minus && Value < 0;
    const QString Digits = QString::number(Magnitude(Value));
    if (ShowSign)
        return u'-' + Digits.rightJustified(D - 1, u'0');
    return Digits.rightJustified(D, u'0');
}

qint64 StrDec2Dec(const QString &Text, bool Minus, qint32 &Flg) {
    const QString Trimmed = TrimControls(Text);
    const qint64 Value = ParseInt64(Trimmed, Flg);
    if (Flg > 0 || Minus || Value >= 0)
        return Value;
    if (Value == std::numeric_limits<qint64>::min()) {
        // The magnitude 2^63 has no signed 64-bit form: the same overflow
        // the parse reports for the text of 2^63, at the last digit.
        Flg = Position(Trimmed.size() - 1);
        return Value;
    }
    return -Value;
}

QString Dec2StrBinSub(qint64 Value, qint32 Digit) {
    quint64 M = Magnitude(Value);
    QString Text;
    do {
        Text.prepend(M % 2 != 0 ? u'1' : u'0');
        M /= 2;
    } while (M >= 2);
    Text.prepend(M != 0 ? u'1' : u'0');
    return Text.rightJustified(ClampDigit(TQoType::Bin, Digit), u'0');
}

QString Dec2StrBin(qint64 Value, qint32 Digit, bool Minus, qint32 &Flg) {
    const qint32 D = ClampDigit(TQoType::Bin, Digit);
    Flg = 0;
    if (!Minus) {
        if (Value < 0)
            Flg = 1;
        return Dec2StrBinSub(Value, D);
    }
    const qint64 MaxBit1 = qint64{1} << (D - 1);
    if (Value < -MaxBit1 || Value > MaxBit1 - 1) {
        Flg = 1;
        return Dec2StrBinSub(Value, D);
    }
    if (Value < 0)
        return Dec2StrBinSub((qint64{1} << D) + Value, D);
    return Dec2StrBinSub(Value, D);
}

qint64 StrBin2DecSub(const QString &Text, qint32 &Flg) {
    const QString Trimmed = TrimControls(Text);
    Flg = 0;
    quint64 Sum = 0;
    const qsizetype N = Trimmed.size();
    for (qsizetype K = N - 1; K >= 0; --K) {
        const qsizetype Weight = N - 1 - K;
        const QChar C = Trimmed.at(K);
        if (C == u'0')
            continue;
        // A one at weight 2^63 or above has no signed 64-bit form: it is
        // reported like an unreadable character, at its own position.
        if (C != u'1' || Weight >= 63) {
            Flg = Position(K);
            break;
        }
        Sum += quint64{1} << Weight;
    }
    return static_cast<qint64>(Sum);
}

qint64 StrBin2Dec(const QString &Text, qint32 Digit, bool Minus, qint32 &Flg) {
    qint32 Flg1 = 0;
    const qint64 Plain = StrBin2DecSub(Text, Flg1);
    Flg = Flg1;
    if (Flg1 > 0 || !Minus)
        return Plain;
    const qint32 D = ClampDigit(TQoType::Bin, Digit);
    const qint64 MaxBit2 = qint64{1} << D;
    if (Plain > MaxBit2) {
        Flg = 1;
        return Plain;
    }
    // The single pattern 2^d (a one and d zeros) reads as 0.
    return Plain >= MaxBit2 / 2 ? Plain - MaxBit2 : Plain;
}

QString Dec2StrHex(qint64 Value, qint32 Digit, bool Minus, qint32 &Flg) {
    const qint32 D = ClampDigit(TQoType::Hex, Digit);
    Flg = 0;
    if (!Minus) {
        if (Value < 0)
            Flg = 1;
        return UpperHex(Magnitude(Value), D);
    }
    const qint64 MaxBit2 = Power(16, D);
    const qint64 MaxBit1 = MaxBit2 / 2;
    if (Value < -MaxBit1 || Value > MaxBit1 - 1) {
        Flg = 1;
        return UpperHex(Magnitude(Value), D);
    }
    if (Value < 0)
        return UpperHex(static_cast<quint64>(MaxBit2 + Value), D);
    return UpperHex(static_cast<quint64>(Value), D);
}

qint64 StrHex2DecSub(const QString &Text, qint32 &Flg) {
    QString Marked = TrimControls(Text);
    if (!Marked.isEmpty() && (Marked.at(0) == u'-' || Marked.at(0) == u'+'))
        Marked.insert(1, u'$');
    else
        Marked.prepend(u'$');
    return ParseInt64(Marked, Flg);
}

qint64 StrHex2Dec(const QString &Text, qint32 Digit, bool Minus, qint32 &Flg) {
    qint32 Flg1 = 0;
    const qint64 Parsed = StrHex2DecSub(Text, Flg1);
    Flg = Flg1;
    if (Flg1 > 0 || !Minus)
        return Parsed;
    const qint64 MaxBit2 = Power(16, ClampDigit(TQoType::Hex, Digit));
    // Negative values are typed as their d-digit pattern, never with "-".
    if (Parsed > MaxBit2 || Parsed < 0) {
        Flg = 1;
        return Parsed;
    }
    return Parsed >= MaxBit2 / 2 ? Parsed - MaxBit2 : Parsed;
}

} // namespace QoInt64Conv
