// The integer field's conversions: every reader on any text stays within its
// codes, and every writer's text that reports success reads back as the
// value it was made from.
#include "QoInt64Conv.h"
#include "fuzz_support.h"

#include <string>

namespace {

using namespace QoInt64Conv;

std::string Case(qint64 Value, qint32 Digit, bool Minus, const QString &Text) {
    return "value " + std::to_string(Value) + ", digits " + std::to_string(Digit) +
           (Minus ? ", signed" : ", unsigned") + ", text " + vorlo::fuzz::Show(Text);
}

// A code is 0 or a 1-based position, at most one past the end.
void CheckCode(qint32 Flg, const QString &Text) {
    // The bound is size + 1 so a code can point just past the last character: for a 3-character
    // text, codes 0 to 4 pass and 5 fails.
    VORLO_FUZZ_CHECK(Flg >= 0 && Flg <= Text.size() + 1,
                     "code " + std::to_string(Flg) + " for " + vorlo::fuzz::Show(Text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Bytes, size_t Size) {
    FuzzedDataProvider Data(Bytes, Size);
    const qint64 Value = Data.ConsumeIntegral<qint64>();
    // The range -2 to 64 reaches past every clamp bound checked below (1–18, 1–62, 1–15) on both
    // sides, so the writers and Range also see digit counts that must be clamped.
    const qint32 Digit = Data.ConsumeIntegralInRange<qint32>(-2, 64);
    const bool Minus = Data.ConsumeBool();
    const QString Text = vorlo::fuzz::TakeText(Data);

    // Readers on any text.
    qint32 Flg = -1;
    // Flg starts at -1, so a reader that never set its code would fail CheckCode; the value
    // ParseInt64 returns is not checked.
    ParseInt64(Text, Flg);
    CheckCode(Flg, Text);
    const QString Trimmed = TrimControls(Text);
    VORLO_FUZZ_CHECK(Text.contains(Trimmed), vorlo::fuzz::Show(Text));
    const qint64 Dec = StrDec2Dec(Text, Minus, Flg);
    CheckCode(Flg, Trimmed);
    if (Flg == 0 && !Minus)
        VORLO_FUZZ_CHECK(Dec >= 0, Case(Dec, Digit, Minus, Text));
    StrBin2DecSub(Text, Flg);
    CheckCode(Flg, Trimmed);
    StrBin2Dec(Text, Digit, Minus, Flg);
    CheckCode(Flg, Trimmed);
    StrHex2DecSub(Text, Flg);
    // The hexadecimal readers get only the non-negative check, with no upper bound on their code.
    VORLO_FUZZ_CHECK(Flg >= 0, Case(0, Digit, Minus, Text));
    StrHex2Dec(Text, Digit, Minus, Flg);
    VORLO_FUZZ_CHECK(Flg >= 0, Case(0, Digit, Minus, Text));

    // Writers and their round trips.
    const qint32 Clamped[] = {ClampDigit(TQoType::Dec, Digit), ClampDigit(TQoType::Bin, Digit),
                              ClampDigit(TQoType::Hex, Digit)};
    VORLO_FUZZ_CHECK(Clamped[0] >= 1 && Clamped[0] <= 18 && Clamped[1] >= 1 && Clamped[1] <= 62 &&
                         Clamped[2] >= 1 && Clamped[2] <= 15,
                     "digits " + std::to_string(Digit));

    // The decimal writer gets the raw Digit, not a clamped one; a failure is allowed only for a
    // negative Value written unsigned.
    const QString DecText = Dec2StrDec(Value, Digit, Minus, Flg);
    if (Flg == 0) {
        qint32 Back = -1;
        const qint64 Read = StrDec2Dec(DecText, Minus, Back);
        VORLO_FUZZ_CHECK(Back == 0 && Read == Value, Case(Value, Digit, Minus, DecText));
    } else {
        VORLO_FUZZ_CHECK(!Minus && Value < 0, Case(Value, Digit, Minus, DecText));
    }

    const QString BinText = Dec2StrBin(Value, Clamped[1], Minus, Flg);
    // The length is checked whatever Flg says: even a failed binary write yields at least the
    // clamped number of digits.
    VORLO_FUZZ_CHECK(BinText.size() >= Clamped[1], Case(Value, Clamped[1], Minus, BinText));
    if (Flg == 0) {
        qint32 Back = -1;
        const qint64 Read = StrBin2Dec(BinText, Clamped[1], Minus, Back);
        VORLO_FUZZ_CHECK(Back == 0 && Read == Value, Case(Value, Clamped[1], Minus, BinText));
    }

    const QString HexText = Dec2StrHex(Value, Clamped[2], Minus, Flg);
    VORLO_FUZZ_CHECK(HexText.size() >= Clamped[2], Case(Value, Clamped[2], Minus, HexText));
    if (Flg == 0) {
        qint32 Back = -1;
        const qint64 Read = StrHex2Dec(HexText, Clamped[2], Minus, Back);
        VORLO_FUZZ_CHECK(Back == 0 && Read == Value, Case(Value, Clamped[2], Minus, HexText));
    }

    // A value inside a field's range always has a text.
    for (const TQoType Type : {TQoType::Bin, TQoType::Dec, TQoType::Hex}) {
        // Range gets the unclamped Digit and must never be empty, while the writer below gets the
        // clamped count; any Value inside the range must then be writable.
        const TQoRange R = Range(Type, Minus, Digit);
        VORLO_FUZZ_CHECK(R.MinValue <= R.MaxValue, "range for digits " + std::to_string(Digit));
        if (Value < R.MinValue || Value > R.MaxValue)
            continue;
        const qint32 D = ClampDigit(Type, Digit);
        if (Type == TQoType::Bin)
            Dec2StrBin(Value, D, Minus, Flg);
        else if (Type == TQoType::Hex)
            Dec2StrHex(Value, D, Minus, Flg);
        else
            Dec2StrDec(Value, D, Minus, Flg);
        // The writer's text is discarded, so the report shows an empty text.
        VORLO_FUZZ_CHECK(Flg == 0, Case(Value, D, Minus, QString()));
    }
    return 0;
}
