// The simulated instruments' message parser: units are split at ';' outside
// quotes and come out in their normal form; numbers read back as written.
#include "fuzz_support.h"
#include "program_message.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace vorlo::sim;

std::string Q(std::string_view Text) {
    return vorlo::fuzz::Show(QByteArray(Text.data(), static_cast<qsizetype>(Text.size())));
}

bool IsBlank(char C) {
    return static_cast<unsigned char>(C) <= 0x20;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Bytes, size_t Size) {
    FuzzedDataProvider Data(Bytes, Size);
    const double Number = Data.ConsumeFloatingPoint<double>();
    const std::string Message = Data.ConsumeRemainingBytesAsString();

    const std::vector<MessageUnit> Units = SplitMessage(Message);
    VORLO_FUZZ_CHECK(Units.size() <= static_cast<std::size_t>(
                                         std::count(Message.begin(), Message.end(), ';') + 1),
                     Q(Message));
    for (const MessageUnit &U : Units) {
        VORLO_FUZZ_CHECK(!U.header.empty() &&
                             std::none_of(U.header.begin(), U.header.end(), IsBlank),
                         Q(Message) + " header " + Q(U.header));
        VORLO_FUZZ_CHECK(AsciiUpper(U.header) == U.header, Q(U.header));
        VORLO_FUZZ_CHECK(U.parameter.empty() ||
                             (!IsBlank(U.parameter.front()) && !IsBlank(U.parameter.back())),
                         Q(Message) + " parameter " + Q(U.parameter));
        VORLO_FUZZ_CHECK(U.text == (U.parameter.empty() ? U.header : U.header + ' ' + U.parameter),
                         Q(U.text));
        // A unit's text is in normal form already, up to the parameter's case
        // (unless its header kept a second leading ':', which normalising
        // takes off once more).
        if (U.header.front() != ':')
            VORLO_FUZZ_CHECK(NormalizeUnit(U.text) == NormalizeUnit(NormalizeUnit(U.text)),
                             Q(U.text));
        if (IsCommonHeader(U.header))
            VORLO_FUZZ_CHECK(U.header.front() == '*', Q(U.header));
    }
    const std::string Upper = AsciiUpper(Message);
    VORLO_FUZZ_CHECK(Upper.size() == Message.size(), Q(Message));
    // Letters go upper case; the byte after a CP932 lead byte is the second
    // half of a character and stays as it is, whatever letter it looks like.
    for (std::size_t I = 0; I < Message.size(); ++I) {
        const char C = Message[I];
        const auto Byte = static_cast<unsigned char>(C);
        if ((Byte >= 0x81 && Byte <= 0x9F) || (Byte >= 0xE0 && Byte <= 0xFC)) {
            VORLO_FUZZ_CHECK(Upper[I] == C, Q(Message));
            if (I + 1 < Message.size())
                VORLO_FUZZ_CHECK(Upper[I + 1] == Message[I + 1], Q(Message));
            ++I;
            continue;
        }
        VORLO_FUZZ_CHECK(Upper[I] == ((C >= 'a' && C <= 'z') ? C - 'a' + 'A' : C), Q(Message));
    }

    // Any text is a finite number or none.
    if (const std::optional<double> V = ParseDecimal(Message))
        VORLO_FUZZ_CHECK(std::isfinite(*V), Q(Message));
    // A finite number written as an instrument or a bench file writes it
    // reads back: exactly with 17 digits, within the digits shown otherwise.
    if (std::isfinite(Number)) {
        char Text[64];
        std::snprintf(Text, sizeof Text, "%.17g", Number);
        const std::optional<double> Exact = ParseDecimal(Text);
        VORLO_FUZZ_CHECK(Exact && *Exact == Number, Text);
        std::snprintf(Text, sizeof Text, "%+.6E", Number);
        const std::optional<double> Shown = ParseDecimal(Text);
        VORLO_FUZZ_CHECK(Shown.has_value() || std::fabs(Number) > 1.7976925e308, Text);
        if (Shown)
            VORLO_FUZZ_CHECK(std::fabs(*Shown - Number) <= std::fabs(Number) * 5.0000001e-7 ||
                                 std::fabs(Number) < 1e-300,
                             Text);
    }
    return 0;
}
