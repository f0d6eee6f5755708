/*
 * Breaks a received program message into units and gives each unit a normal form. SplitMessage
 * walks the text once, tracking whether it is inside a single- or double-quoted string, and passes
 * each ';'-delimited slice to ParseUnit. ParseUnit trims the slice, cuts the header at the first
 * blank, drops one leading ':' and upper-cases the header. NormalizeUnit parses bench-file text
 * the same way and also upper-cases the parameter, so the two sides compare equal. ParseDecimal
 * and IsCommonHeader are checks the instrument model applies to parameters and headers.
 */
#include "program_message.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace vorlo::sim {
namespace {

bool IsBlank(char c) {
    // 488.2 counts every control character except NL as white space; NL we
    // treat the same since the terminator has already been taken off.
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Example: "  :volt:rang   10 " trims to ":volt:rang   10", giving header "VOLT:RANG", parameter
// "10" and text "VOLT:RANG 10". With no blank, `blank` is s.end(), so the whole slice is the
// header and the parameter is empty.
MessageUnit ParseUnit(std::string_view raw) {
    MessageUnit unit;
    std::string_view s = Trim(raw);
    const auto blank = std::find_if(s.begin(), s.end(), IsBlank);
    std::string_view header = s.substr(0, static_cast<std::size_t>(blank - s.begin()));
    if (!header.empty() && header.front() == ':')
        header.remove_prefix(1);
    unit.header = AsciiUpper(header);
    unit.parameter = std::string(Trim(s.substr(static_cast<std::size_t>(blank - s.begin()))));
    unit.text = unit.parameter.empty() ? unit.header : unit.header + ' ' + unit.parameter;
    return unit;
}

} // namespace

std::vector<MessageUnit> SplitMessage(std::string_view message) {
    std::vector<MessageUnit> units;
    char quote = 0;
    std::size_t start = 0;
    // The loop runs one past the end with a synthetic ';', so the last unit is flushed without a
    // separate step. An unclosed quote does not swallow that last unit, because the final position
    // falls through the quote branch.
    for (std::size_t i = 0; i <= message.size(); ++i) {
        const char c = i < message.size() ? message[i] : ';';
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            if (i < message.size())
                continue;
        } else if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        if (c != ';' && i < message.size())
            continue;
        MessageUnit unit = ParseUnit(message.substr(start, i - start));
        // A slice of only blanks, or a bare ':', ends with an empty header and is dropped here.
        if (!unit.header.empty())
            units.push_back(std::move(unit));
        start = i + 1;
    }
    return units;
}

std::string NormalizeUnit(std::string_view unit) {
    MessageUnit u = ParseUnit(unit);
    if (u.parameter.empty())
        return u.text;
    // A bench file's parameter is matched without regard to case.
    return u.header + ' ' + AsciiUpper(u.parameter);
}

std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC))
            ++i; // a CP932 lead byte: its second byte may have a letter's value
        else if (c >= 'a' && c <= 'z')
            out[i] = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// Example: "+5" gives 5, "+-5" and a lone "+" give nothing, and "-5" is handled by from_chars
// itself.
std::optional<double> ParseDecimal(std::string_view text) {
    // from_chars knows no '+' sign; a second sign after it is no number.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    double v = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, v);
    // "12.5V" stops at 'V', so stop != end. "1e999" reports result_out_of_range. "nan" and "inf"
    // parse but fail isfinite.
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(v))
        return std::nullopt;
    return v;
}

bool IsCommonHeader(std::string_view header) {
    // Headers arrive upper-cased and stripped of ':', so an exact match is enough; the array size
    // of 14 must follow the list.
    static constexpr std::array<std::string_view, 14> kCommon{
        "*CLS", "*ESE", "*ESE?", "*ESR?", "*IDN?", "*OPC",  "*OPC?",
        "*RST", "*SRE", "*SRE?", "*STB?", "*TRG",  "*TST?", "*WAI"};
    return std::find(kCommon.begin(), kCommon.end(), header) != kCommon.end();
}

} // namespace vorlo::sim
