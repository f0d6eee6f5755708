// The engineering-value field's rendering and reading: any 80-bit value
// (NaN, infinities and subnormals included) in any format renders, and a
// rendered finite value reads back within the precision it shows. Any text
// reads as nothing or as a finite value.
#include "QoExtendedAConv.h"
#include "fuzz_support.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

namespace {

using namespace QoExtendedAConv;

std::string Describe(long double Value, const QString &Text) {
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%.21Lg", Value);
    return std::string("value ") + Buffer + ", text " + vorlo::fuzz::Show(Text);
}

// Half a unit of the last place the text shows, times the prefix it shows:
// how far the value read back may lie from the value rendered.
long double ShownHalfUnit(const QString &Text, const QString &DecimalPoint) {
    QString T = Text;
    T.replace(DecimalPoint, QStringLiteral("."));
    qsizetype I = 0;
    while (I < T.size() && (T[I] == u' ' || T[I] == u'+' || T[I] == u'-'))
        ++I;
    qint32 Places = 0;
    bool AfterPoint = false;
    for (; I < T.size(); ++I) {
        if (T[I] == u'.')
            AfterPoint = true;
        else if (T[I].isDigit() && T[I].unicode() < 128)
            Places += AfterPoint ? 1 : 0;
        else
            break;
    }
    qint32 Exponent = 0;
    if (I < T.size() && T[I] == u'E') {
        qsizetype End = I + 1;
        while (End < T.size() && (T[End] == u'-' || T[End].isDigit()))
            ++End;
        Exponent = T.mid(I + 1, End - I - 1).toInt();
        I = End;
    }
    while (I < T.size() && (T[I] == u' ' || T[I] == u'('))
        ++I;
    long double Scale = 1.0L;
    if (I < T.size()) {
        switch (T[I].unicode()) {
        case u'f':
            Scale = 1e-15L;
            break;
        case u'p':
            Scale = 1e-12L;
            break;
        case u'n':
            Scale = 1e-9L;
            break;
        case u'u':
            Scale = 1e-6L;
            break;
        case u'm':
            Scale = 1e-3L;
            break;
        case u'K':
            Scale = 1e3L;
            break;
        case u'M':
            Scale = 1e6L;
            break;
        case u'G':
            Scale = 1e9L;
            break;
        case u'T':
            Scale = 1e12L;
            break;
        default:
            break;
        }
    }
    return 0.5L * std::pow(10.0L, static_cast<long double>(Exponent - Places)) * Scale;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Bytes, size_t Size) {
    FuzzedDataProvider Data(Bytes, Size);
    // Any 80 bits: the integer bit included, so that pseudo-denormals and
    // the other encodings the hardware itself never makes come too.
    unsigned char Raw[10] = {};
    Data.ConsumeData(Raw, sizeof Raw);
    long double Value = 0;
    std::memcpy(&Value, Raw, sizeof Raw);
    TQoFormat Format;
    Format.Unit = static_cast<TQoUnit>(Data.ConsumeIntegralInRange<int>(0, 12));
    Format.SubUnit = Data.ConsumeBool();
    Format.ValueSpace = Data.ConsumeBool();
    Format.UnitSpace = Data.ConsumeBool();
    Format.Kakko = Data.ConsumeBool();
    Format.PMFlag = Data.ConsumeBool();
    Format.DecPoint = Data.ConsumeIntegralInRange<qint32>(-3, 21);
    const QString DecimalPoint = Data.ConsumeBool() ? QStringLiteral(",") : QStringLiteral(".");

    const QString Shown = Render(Value, Format, DecimalPoint);
    VORLO_FUZZ_CHECK(!Shown.isEmpty() && Shown.size() < 4000, Describe(Value, Shown));
    // Encodings whose integer bit disagrees with the exponent are made by no
    // calculation: with a non-zero exponent and no integer bit the hardware
    // takes them for NaN; with a zero exponent and the bit set (a
    // "pseudo-denormal") it reads a value twice what the C library prints
    // for it. They only have to render and read without harm.
    const bool ExponentZero = (Raw[9] & 0x7F) == 0 && Raw[8] == 0;
    const bool IntegerBit = (Raw[7] & 0x80) != 0;
    if (ExponentZero == IntegerBit) {
        ReadText(Shown, DecimalPoint);
        return 0;
    }
    const std::optional<long double> Back = ReadText(Shown, DecimalPoint);
    if (!std::isfinite(Value)) {
        VORLO_FUZZ_CHECK(!Back, Describe(Value, Shown));
    } else if (!Back) {
        // Only a value within the last shown digit of the largest extended
        // value may show as a number beyond the range.
        VORLO_FUZZ_CHECK(std::fabs(Value) > LDBL_MAX * (1.0L - 1e-14L), Describe(Value, Shown));
    } else {
        const long double Allowed = ShownHalfUnit(Shown, DecimalPoint) * (1.0L + 1e-12L) +
                                    std::fabs(Value) * 1e-17L + 8 * LDBL_TRUE_MIN;
        VORLO_FUZZ_CHECK(std::fabs(*Back - Value) <= Allowed,
                         Describe(Value, Shown) + " read back " + Describe(*Back, QString()));
    }
    const QString General = GeneralText(Value, DecimalPoint);
    if (std::isfinite(Value)) {
        const std::optional<long double> G = ReadText(General, DecimalPoint);
        VORLO_FUZZ_CHECK(G || std::fabs(Value) > LDBL_MAX * (1.0L - 1e-14L),
                         Describe(Value, General));
        if (G)
            VORLO_FUZZ_CHECK(std::fabs(*G - Value) <= std::fabs(Value) * 6e-15L + 8 * LDBL_TRUE_MIN,
                             Describe(Value, General));
    }

    // Any text, with either separator.
    const QString Typed = vorlo::fuzz::TakeText(Data);
    if (const std::optional<long double> Read = ReadText(Typed, DecimalPoint))
        VORLO_FUZZ_CHECK(std::isfinite(*Read), Describe(*Read, Typed));
    return 0;
}
