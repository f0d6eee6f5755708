#pragma once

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

// "*IDN?", "*RST" ...: the IEEE 488.2 common commands the instrument model
// answers itself.
bool IsCommonHeader(std::string_view header);

} // namespace vorlo::sim
