// The string field utilities of both revisions: fields never hold a
// separator and every field is found; numbers read from a field are the
// field's; the character helpers keep lengths; both revisions agree on
// every text without a comma.
#include "QoSysUtilsCore.h"
#include "TQoSysUtils_v005.h"
#include "TQoSysUtils_v009.h"
#include "fuzz_support.h"

#include <QStringList>

#include <cmath>
#include <string>

namespace {

using V5 = QoSysUtils_v005::TQoSysUtils;
using V9 = QoSysUtils_v009::TQoSysUtils;
using vorlo::fuzz::Show;

bool IsSeparator(QChar C, bool Comma) {
    return C == u' ' || C == u'\t' || (Comma && C == u',');
}

// The fields of Text, counted the plain way.
QStringList Fields(const QString &Text, bool Comma) {
    // Reference splitter: runs of separators collapse, and leading or trailing ones yield no empty
    // field; with commas on, " a,,b " gives "a" and "b".
    QStringList Out;
    QString Current;
    for (const QChar C : Text) {
        if (IsSeparator(C, Comma)) {
            if (!Current.isEmpty())
                Out.append(Current);
            Current.clear();
        } else {
            Current.append(C);
        }
    }
    if (!Current.isEmpty())
        Out.append(Current);
    return Out;
}

template <class Utils> void CheckRevision(const QString &Text, bool Comma, qint32 N) {
    const QStringList Expected = Fields(Text, Comma);
    // Fields are 1-based, and one index past the last must come out empty; the loop stops at 64.
    for (qint32 I = 1; I <= Expected.size() + 1 && I <= 64; ++I) {
        const QString Field = Utils::ExtractString(Text, I);
        const QString Want = I <= Expected.size() ? Expected.at(I - 1) : QString();
        VORLO_FUZZ_CHECK(Field == Want, "field " + std::to_string(I) + " of " + Show(Text) +
                                            " is " + Show(Field) + ", not " + Show(Want));
    }
    // N runs from -1 to 12, so 0 and -1 also exercise the out-of-range answer.
    VORLO_FUZZ_CHECK(Utils::ExtractString(Text, N).isEmpty() == (N < 1 || N > Expected.size()),
                     "field " + std::to_string(N) + " of " + Show(Text));

    // A number taken from a field is that field read as a whole.
    const QString Field = Utils::ExtractString(Text, N);
    qint32 Flg = -1, Own = -1;
    const qint64 I64 = Utils::ExtractInt64(Text, N, Flg);
    // ExtractInt64 must behave exactly like StrToInt64 applied to the extracted field, value and
    // code alike.
    VORLO_FUZZ_CHECK(I64 == QoSysUtilsCore::StrToInt64(Field, Own) && Flg == Own, Show(Field));
    // A failed read must return 0, with its code inside the field's positions.
    VORLO_FUZZ_CHECK(Flg >= 0 && Flg <= Field.size() + 1 && (Flg == 0 || I64 == 0), Show(Field));
    const qint32 I32 = Utils::ExtractInteger(Text, N, Flg);
    VORLO_FUZZ_CHECK(Flg >= 0 && Flg <= Field.size() + 1 && (Flg == 0 || I32 == 0), Show(Field));
    // Any '$', 'x' or 'X' in the field counts as hexadecimal here and skips the width comparison.
    const bool Hex = Field.contains(u'$') || Field.contains(u'x') || Field.contains(u'X');
    if (Flg == 0 && !Hex) {
        // Every 32-bit decimal is a 64-bit one (a hexadecimal text is a bit
        // pattern of the type's own width).
        qint32 Flg64 = -1;
        VORLO_FUZZ_CHECK(QoSysUtilsCore::StrToInt64(Field, Flg64) == I32 && Flg64 == 0,
                         Show(Field));
    }
    const long double X = Utils::ExtractExtended(Text, N, Flg);
    VORLO_FUZZ_CHECK(Flg >= 0 && Flg <= Field.size() + 1, Show(Field));
    // A read that succeeds must give a finite value, and a failed one must give exactly 0.
    VORLO_FUZZ_CHECK(Flg == 0 ? std::isfinite(X) : X == 0, Show(Field));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Bytes, size_t Size) {
    FuzzedDataProvider Data(Bytes, Size);
    // The two characters are raw UTF-16 units, so lone surrogates can also be changed or removed.
    const qint32 N = Data.ConsumeIntegralInRange<qint32>(-1, 12);
    const QChar A(Data.ConsumeIntegral<char16_t>());
    const QChar B(Data.ConsumeIntegral<char16_t>());
    const bool LastDlmt = Data.ConsumeBool();
    const QString Key = vorlo::fuzz::TakeText(Data, 16);
    const QString Text = vorlo::fuzz::TakeText(Data);

    // Revision 5 is checked with space and tab as separators only, and revision 9 with the comma
    // as well.
    CheckRevision<V5>(Text, false, N);
    CheckRevision<V9>(Text, true, N);

    // Without a comma the two separator sets agree, so both revisions must give the same field and
    // number.
    if (!Text.contains(u',')) {
        VORLO_FUZZ_CHECK(V5::ExtractString(Text, N) == V9::ExtractString(Text, N), Show(Text));
        qint32 F5 = -1, F9 = -1;
        const long double X5 = V5::ExtractExtended(Text, N, F5);
        const long double X9 = V9::ExtractExtended(Text, N, F9);
        VORLO_FUZZ_CHECK(F5 == F9 && (F5 != 0 || X5 == X9), Show(Text));
    }

    const QString Changed = V9::ChangeChar(Text, A, B);
    VORLO_FUZZ_CHECK(Changed.size() == Text.size(), Show(Text));
    // After the change no A remains, unless A and B are the same character.
    VORLO_FUZZ_CHECK(A == B || !Changed.contains(A), Show(Changed));
    VORLO_FUZZ_CHECK(Changed == V5::ChangeChar(Text, A, B), Show(Text));
    const QString Without = V5::ExceptChar(Text, A);
    // Removal shortens the text by exactly the number of A's it held.
    VORLO_FUZZ_CHECK(!Without.contains(A) && Without.size() == Text.size() - Text.count(A),
                     Show(Without));
    VORLO_FUZZ_CHECK(Without == V9::ExceptChar(Text, A), Show(Text));

    // The text beside the first occurrence of the key.
    const qsizetype At = Key.isEmpty() ? -1 : Text.indexOf(Key);
    const QString Right = V9::GetRight(Text, Key);
    VORLO_FUZZ_CHECK(Right == (At < 0 ? QString() : Text.mid(At + Key.size())),
                     Show(Text) + " key " + Show(Key));
    VORLO_FUZZ_CHECK(Right == V5::GetRight(Text, Key), Show(Text));
    const QString Left = V9::GetLeft(Text, Key);
    // Left is empty both when the key is missing and when it starts the text.
    VORLO_FUZZ_CHECK(Left == (At <= 0 ? QString() : Text.left(At)),
                     Show(Text) + " key " + Show(Key));

    const QString Dir = V9::ExtractDirName(Text, LastDlmt);
    // The folder name must be a prefix of the text, whichever LastDlmt is.
    VORLO_FUZZ_CHECK(Text.startsWith(Dir), Show(Text) + " folder " + Show(Dir));
    return 0;
}
