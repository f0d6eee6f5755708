#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlo::sim {

// One program message unit: "VOLT:RANG 10" is header "VOLT:RANG", parameter "10".
struct MessageUnit {
    std::string text;      // normalised: upper-case header, single blank, parameter as sent
    std::string header;    // upper case, without a leading ':'
    std::string parameter; // trimmed; empty when the unit has none
};

// Splits a received message (terminator already removed) at ';' outside quotes.
// Empty units (";;", a trailing ';') are dropped.
std::vector<MessageUnit> SplitMessage(std::string_view message);

// The same normal form for a unit written in a bench file.
std::string NormalizeUnit(std::string_view unit);

// Upper case for the letters of the message syntax, which are ASCII, in text
// of the board's code page (CP932): the second byte of a double-byte
// character is left alone ("ヂ" is 0x83 'a', and must not become "ア").
// Not std::toupper: the host program sets the user's locale, and in a Turkish
// one 'i' would not become 'I' ("*idn?" would be an unknown header).
std::string AsciiUpper(std::string_view text);

// A decimal number as the message syntax and the bench file write it
// ("12.5", "+1.234567E+00", "-3", ".5"), whatever the locale's decimal
// separator (strtod would read "12.5" as 12 in a German one). Nothing for
// other text, infinities, NaN and values out of double range.
std::optional<double> ParseDecimal(std::string_view text);

// "*IDN?", "*RST" ...: the IEEE 488.2 common commands the instrument model
// answers itself.
bool IsCommonHeader(std::string_view header);

} // namespace vorlo::sim
