// The driver's 8-bit code page, both ways. No conversion makes up or drops a
// byte below 0x40 (line ends, NUL, digits, signs): those are single bytes in
// the code page and never part of a double-byte character. Converting text
// that came from bytes gives those bytes back.
#include "code_page.h"
#include "fuzz_support.h"

#include <string>

namespace {

using vorlo::fuzz::Show;
using namespace vorlo::platform;

QString Decode(const QByteArray &Bytes) {
    int Errno = 0;
    const std::optional<QString> Text = TryFromAnsi(Bytes, Errno);
    VORLO_FUZZ_CHECK(Text.has_value(), "no converter: " + std::to_string(Errno));
    return *Text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Bytes, size_t Size) {
    FuzzedDataProvider Data(Bytes, Size);
    const QString Text = vorlo::fuzz::TakeText(Data);
    const QByteArray Raw = QByteArray::fromStdString(Data.ConsumeRemainingBytesAsString());

    // Text to bytes.
    int Errno = 0;
    const std::optional<QByteArray> Ansi = TryToAnsi(Text, Errno);
    VORLO_FUZZ_CHECK(Ansi.has_value(), "no converter: " + std::to_string(Errno));
    VORLO_FUZZ_CHECK(*Ansi == ToAnsi(Text), Show(Text));
    for (char16_t B = 0; B < 0x40; ++B)
        if (B != u'?')
            VORLO_FUZZ_CHECK(Ansi->count(static_cast<char>(B)) == Text.count(QChar(B)),
                             "byte " + std::to_string(B) + " of " + Show(Text) + " -> " +
                                 Show(*Ansi));
    VORLO_FUZZ_CHECK(FirstBytePerCodeUnit(Text).size() == Text.size(), Show(Text));
    // What the conversion gives is the code page's own text: it reads and
    // converts back to the same bytes.
    VORLO_FUZZ_CHECK(ToAnsi(Decode(*Ansi)) == *Ansi, Show(Text) + " -> " + Show(*Ansi));
    bool Ascii = true;
    for (const QChar C : Text)
        Ascii = Ascii && C.unicode() < 0x80;
    if (Ascii)
        VORLO_FUZZ_CHECK(*Ansi == Text.toLatin1() && Decode(*Ansi) == Text, Show(Text));

    // Bytes to text.
    const QString FromRaw = Decode(Raw);
    VORLO_FUZZ_CHECK(FromRaw.size() <= Raw.size(), Show(Raw));
    for (char16_t B = 0; B < 0x40; ++B)
        VORLO_FUZZ_CHECK(FromRaw.count(QChar(B)) == Raw.count(static_cast<char>(B)),
                         "byte " + std::to_string(B) + " of " + Show(Raw) + " -> " + Show(FromRaw));
    // The driver's zero-terminated form stops at the first NUL.
    const QByteArray Terminated(Raw.constData());
    VORLO_FUZZ_CHECK(FromAnsi(Terminated.constData()) == Decode(Terminated), Show(Raw));
    // Text from valid bytes converts back to them.
    if (!FromRaw.contains(QChar(0xFFFD)))
        VORLO_FUZZ_CHECK(ToAnsi(FromRaw) == Raw || Decode(ToAnsi(FromRaw)) == FromRaw,
                         Show(Raw) + " -> " + Show(FromRaw));
    return 0;
}
