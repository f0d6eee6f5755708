/*
 * Builds the default bench in code: a multimeter at address 18, a source at address 22 and a board
 * latency of 2 ms. Each instrument gets named values with initial texts, some with a numeric
 * range, and a list of dialogues made by small helpers. A dialogue either replies with a template
 * whose braces name a value, sets a value from the command's parameter, or sets a value to a fixed
 * text. Some dialogues carry a busy time.
 */
#include "built_in_bench.h"

namespace vorlo::sim {
namespace {

using namespace std::chrono_literals;

// Busy defaults to zero, so the reply has no added delay.
Dialogue Reply(std::string query, std::string reply, Micros busy = Micros(0)) {
    Dialogue d;
    d.query = std::move(query);
    d.reply = std::move(reply);
    d.busy = busy;
    return d;
}

Dialogue SetFromParameter(std::string query, std::string value, Micros busy = Micros(0)) {
    Dialogue d;
    d.query = std::move(query);
    // Stores only the name of the value that the command's parameter is written to, such as VOLT
    // writing "volt".
    d.set_from_parameter = std::move(value);
    d.busy = busy;
    return d;
}

// A whole unit ("OUTP ON") that sets a value to a fixed text.
Dialogue SetConstant(std::string unit, std::string value, std::string text,
                     Micros busy = Micros(0)) {
    Dialogue d;
    d.query = std::move(unit);
    // A unit that holds a space is whole: "OUTP ON" gives true, while "CONF:RES" gives false.
    d.whole_unit = d.query.find(' ') != std::string::npos;
    d.set_constants.emplace_back(std::move(value), std::move(text));
    d.busy = busy;
    return d;
}

ValueConfig Text(std::string name, std::string initial) {
    // No min or max, so the value is free text.
    return {std::move(name), std::move(initial), std::nullopt, std::nullopt};
}

ValueConfig Ranged(std::string name, std::string initial, double min, double max) {
    return {std::move(name), std::move(initial), min, max};
}

InstrumentConfig Multimeter() {
    InstrumentConfig m;
    m.address = 18;
    m.name = "bench multimeter";
    m.idn = "VORLO,SIM-DMM 6.5,DMM18-0001,1.04";
    // The multimeter's reset takes 20 ms; the source's takes 300 ms.
    m.rst_time = 20ms;
    m.values = {Text("function", "VOLT:DC"),         Ranged("range", "10", 0.1, 1000),
                Text("volt_dc", "+1.234567E+00"),    Text("volt_ac", "+2.300000E-01"),
                Text("current_dc", "+4.998000E-03"), Text("resistance", "+1.000210E+04")};
    m.dialogues = {Reply("MEAS:VOLT:DC?", "{volt_dc}"),
                   Reply("MEAS:VOLT:AC?", "{volt_ac}"),
                   Reply("MEAS:CURR:DC?", "{current_dc}"),
                   Reply("MEAS:RES?", "{resistance}"),
                   SetConstant("CONF:VOLT:DC", "function", "VOLT:DC"),
                   SetConstant("CONF:VOLT:AC", "function", "VOLT:AC"),
                   SetConstant("CONF:RES", "function", "RES"),
                   Reply("CONF?", "\"{function} {range}\""),
                   SetFromParameter("VOLT:DC:RANG", "range"),
                   Reply("VOLT:DC:RANG?", "{range}"),
                   Reply("READ?", "{volt_dc}", 5ms)};
    // The trigger dialogue has only a reply, no query, and returns the DC voltage.
    Dialogue trigger;
    trigger.reply = "{volt_dc}";
    m.trigger = trigger;
    return m;
}

InstrumentConfig Source() {
    InstrumentConfig s;
    s.address = 22;
    s.name = "programmable source";
    s.idn = "VORLO,SIM-SRC 2200,SRC22-0001,2.10";
    s.rst_time = 300ms;
    // The source's "volt" is limited to 0..30 and "curr" to 0..3.
    s.values = {Ranged("volt", "0", 0, 30), Ranged("curr", "0.1", 0, 3), Text("output", "0")};
    s.dialogues = {SetFromParameter("VOLT", "volt", 40ms),
                   Reply("VOLT?", "{volt}"),
                   SetFromParameter("CURR", "curr"),
                   Reply("CURR?", "{curr}"),
                   SetConstant("OUTP ON", "output", "1", 100ms),
                   SetConstant("OUTP OFF", "output", "0"),
                   Reply("OUTP?", "{output}"),
                   Reply("MEAS:VOLT?", "{volt}", 10ms)};
    return s;
}

} // namespace

BenchConfig BuiltInBench() {
    BenchConfig bench;
    bench.board.latency = 2ms;
    // The instruments are listed multimeter first, then source.
    bench.instruments = {Multimeter(), Source()};
    return bench;
}

} // namespace vorlo::sim
