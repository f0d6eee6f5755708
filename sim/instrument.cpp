/*
 * Models one bus instrument driven by simulated time. Bytes arrive through Listen and are cut into
 * messages at the terminator or at EOI. Each message becomes a Pending entry that Run executes
 * unit by unit, and its replies are joined into bytes that Talk hands out one at a time. A command
 * can start a timed operation by pushing busy_until_ forward. Every timed entry point first calls
 * Advance, so work held back by *WAI, *OPC? or a slow reply resumes once time passes that point.
 * Status bits and the error queue live in status_; the named values live in values_.
 */
#include "instrument.h"

#include <algorithm>
#include <cmath>

namespace vorlo::sim {
namespace {

// Larger than any line the program can send (65535 bytes) plus a terminator.
constexpr std::size_t kInputLimit = 128 * 1024;

// An exact string match, so only these four spellings count as an error query.
bool IsErrorQuery(const std::string &h) {
    return h == "SYST:ERR?" || h == "SYSTEM:ERROR?" || h == "SYST:ERR:NEXT?" ||
           h == "SYSTEM:ERROR:NEXT?";
}

} // namespace

// values_ is filled from the configured initial values, so it lines up index by index with
// config_.values. SRQ is held from the start only for the kHoldsSrq fault.
Instrument::Instrument(const InstrumentConfig &config) : config_(config) {
    status_.HoldSrq(config_.fault == Fault::kHoldsSrq);
    ResetValues();
}

// Queued work runs at the moment busy_until_ ended, not at now, so chained operations are timed
// back to back. For example, with busy_until_ 100, now 250 and a 50 µs operation next, that
// operation ends at 150, and a second round finishes the message. An armed *OPC fires as soon as
// the operation it waited on is over.
void Instrument::Advance(Micros now) {
    // Each round ends one operation; what it releases may start the next.
    while (busy_until_ <= now) {
        if (opc_armed_) {
            opc_armed_ = false;
            status_.SetEvent(StatusRegisters::kOpc);
        }
        if (queue_.empty())
            return;
        const Micros ended = busy_until_;
        Run(ended);
        // An unchanged busy_until_ means Run started no new operation, so another round at the
        // same time would find the same state.
        if (busy_until_ == ended)
            return; // nothing new started, so nothing is waiting any longer
    }
}

// Takes bytes one at a time. A message ends at the configured terminator, which is stripped, or at
// the last byte when EOI is on it. For example, with terminator "\n", the bytes "*IDN?\n" run the
// message "*IDN?".
void Instrument::Listen(std::string_view bytes, bool eoi_on_last, Micros now) {
    Advance(now);
    const std::string &term = config_.input_terminator;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        input_.push_back(bytes[i]);
        bool end = eoi_on_last && i + 1 == bytes.size();
        if (!term.empty() && input_.size() >= term.size() &&
            input_.compare(input_.size() - term.size(), term.size(), term) == 0) {
            input_.resize(input_.size() - term.size());
            end = true;
        }
        if (end) {
            if (overrun_) {
                // The message lost its head: run none of it, not even its tail.
                overrun_ = false;
                input_.clear();
            } else {
                EndOfMessage(now);
            }
        } else if (input_.size() > kInputLimit) {
            if (!overrun_)
                status_.PushError(-363, "Input buffer overrun");
            overrun_ = true;
            // Keep what may be the start of the terminator.
            input_.erase(0, input_.size() - std::min(input_.size(), term.size()));
        }
    }
}

// Hands out one reply byte with its EOI mark, or nothing while no reply is ready. MAV is resynced
// after the pop, as after every other change to output_.
std::optional<BusByte> Instrument::Talk(Micros now) {
    Advance(now);
    if (output_.empty())
        return std::nullopt;
    const BusByte b = output_.front();
    output_.pop_front();
    SyncMav();
    return b;
}

// Only records the error; the buffers are left as they are.
void Instrument::NoteUnterminatedRead() {
    status_.PushError(-420, "Query UNTERMINATED");
}

// The time at which Advance can next make progress. Gives nothing when no message waits, whatever
// busy_until_ holds.
std::optional<Micros> Instrument::NextEventAt() const {
    if (queue_.empty())
        return std::nullopt;
    return busy_until_;
}

std::uint8_t Instrument::SerialPoll(Micros now) {
    Advance(now);
    return status_.SerialPoll();
}

bool Instrument::RequestingService(Micros now) {
    Advance(now);
    return status_.RequestingService();
}

std::uint8_t Instrument::StatusByte(Micros now) {
    Advance(now);
    return status_.StbWithMss();
}

void Instrument::DeviceClear(Micros now) {
    // Buffers and parse state go; status registers and running operations stay.
    Advance(now);
    input_.clear();
    overrun_ = false;
    output_.clear();
    queue_.clear();
    opc_armed_ = false;
    SyncMav();
}

void Instrument::Trigger(Micros now) {
    Advance(now);
    // The trigger's replies collect in a message of its own. That message is queued behind any
    // earlier ones and answers after them; Run then executes whatever can proceed.
    Pending p;
    p.started = true; // a trigger's reading is no new message: it interrupts nothing
    RunTrigger(now, p);
    queue_.push_back(std::move(p));
    Run(now);
}

// Asserting REN changes nothing by itself; a device goes remote only when addressed to listen
// while REN is asserted. Dropping REN returns it to local from any state, lockout included.
void Instrument::RemoteEnable(bool asserted) {
    if (!asserted)
        remote_ = RemoteState::kLocal;
}

void Instrument::AddressedToListen(bool ren_asserted) {
    if (!ren_asserted)
        return;
    if (remote_ == RemoteState::kLocal)
        remote_ = RemoteState::kRemote;
    else if (remote_ == RemoteState::kLocalLockout)
        remote_ = RemoteState::kRemoteLockout;
}

// The lockout is kept through both the local and the remote state; only REN dropping clears it.
void Instrument::LocalLockout(bool ren_asserted) {
    if (!ren_asserted)
        return;
    if (remote_ == RemoteState::kLocal)
        remote_ = RemoteState::kLocalLockout;
    else if (remote_ == RemoteState::kRemote)
        remote_ = RemoteState::kRemoteLockout;
}

// The lockout stays: a locked-out remote device becomes a locked-out local one.
void Instrument::GoToLocal() {
    if (remote_ == RemoteState::kRemote)
        remote_ = RemoteState::kLocal;
    else if (remote_ == RemoteState::kRemoteLockout)
        remote_ = RemoteState::kLocalLockout;
}

std::string_view Instrument::Value(std::string_view name) const {
    const std::size_t i = ValueIndex(name);
    // An unknown name gives an empty view, because ValueIndex returns the number of configured
    // values and values_ has exactly that size.
    return i < values_.size() ? std::string_view(values_[i]) : std::string_view();
}

void Instrument::EndOfMessage(Micros now) {
    std::vector<MessageUnit> units = SplitMessage(input_);
    input_.clear();
    // A message that splits into no units is dropped. Nothing is queued, so an unread reply
    // survives it.
    if (units.empty())
        return;
    Pending p;
    p.units = std::move(units);
    queue_.push_back(std::move(p));
    Run(now);
}

// Executes queued messages in order until one must wait. m.next records how far a message got, so
// a message held at *WAI or *OPC? resumes at that unit on a later call. A message with
// replies_wait keeps its reply back while an operation is running. The replies of all its units
// leave as one response, only once the whole message is done.
void Instrument::Run(Micros now) {
    while (!queue_.empty()) {
        Pending &m = queue_.front();
        if (!m.started) {
            m.started = true;
            // A new message before the last reply was read: the reply is lost.
            if (!output_.empty()) {
                output_.clear();
                SyncMav();
                status_.PushError(-410, "Query INTERRUPTED");
            }
        }
        while (m.next < m.units.size()) {
            const MessageUnit &unit = m.units[m.next];
            if ((unit.header == "*WAI" || unit.header == "*OPC?") && Busy(now))
                return;
            ++m.next;
            Execute(unit, now, m);
        }
        if (m.replies_wait && Busy(now))
            return;
        QueueResponse(m.replies);
        queue_.pop_front();
    }
}

// Dispatch order: common * commands, then dialogues matching the whole unit's upper-cased text,
// then dialogues matching the header alone, then the error queries. Anything else is an undefined
// header. A whole-unit dialogue therefore wins over a header dialogue, and within each kind the
// first in config order wins.
void Instrument::Execute(const MessageUnit &unit, Micros now, Pending &message) {
    const std::string &h = unit.header;
    if (IsCommonHeader(h)) {
        ExecuteCommon(unit, now, message);
        return;
    }
    const std::string whole = AsciiUpper(unit.text);
    for (const Dialogue &d : config_.dialogues)
        if (d.whole_unit && d.query == whole)
            return ExecuteDialogue(d, &unit, now, message);
    for (const Dialogue &d : config_.dialogues)
        if (!d.whole_unit && d.query == h)
            return ExecuteDialogue(d, &unit, now, message);
    if (IsErrorQuery(h)) {
        if (!RejectParameter(unit))
            message.replies.push_back(status_.PopError());
        return;
    }
    status_.PushError(-113, "Undefined header");
}

// *ESE and *SRE are the only common commands that take a parameter; every other one refuses a
// parameter before it acts. A common header not listed in this chain, such as *WAI, does nothing
// here.
void Instrument::ExecuteCommon(const MessageUnit &unit, Micros now, Pending &message) {
    const std::string &h = unit.header;
    auto reply = [&](std::string text) { message.replies.push_back(std::move(text)); };
    if (h == "*ESE" || h == "*SRE") {
        // On a bad parameter, ByteParameter has already pushed the error, and the mask keeps its
        // old value.
        if (auto v = ByteParameter(unit))
            h == "*ESE" ? status_.SetEse(*v) : status_.SetSre(*v);
        return;
    }
    if (RejectParameter(unit))
        return;
    if (h == "*CLS") {
        status_.Clear();
        opc_armed_ = false;
    } else if (h == "*ESE?") {
        reply(std::to_string(status_.ese()));
    } else if (h == "*ESR?") {
        reply(std::to_string(status_.ReadEsr()));
    } else if (h == "*SRE?") {
        reply(std::to_string(status_.sre()));
    } else if (h == "*STB?") {
        reply(std::to_string(status_.StbWithMss()));
    } else if (h == "*IDN?") {
        reply(config_.idn);
    } else if (h == "*RST") {
        // The values return to their initial texts at once; the reset's length only delays work
        // that waits for operations to finish.
        ResetValues();
        opc_armed_ = false;
        StartOperation(now, config_.rst_time);
    } else if (h == "*OPC") {
        // When armed, the OPC event is set by Advance once the running operation ends; otherwise
        // it is set at once.
        if (Busy(now))
            opc_armed_ = true;
        else
            status_.SetEvent(StatusRegisters::kOpc);
    } else if (h == "*OPC?") {
        reply("1"); // Run holds this unit back while operations are pending
    } else if (h == "*TRG") {
        RunTrigger(now, message);
    } else if (h == "*TST?") {
        reply("0");
    }
    // *WAI: Run holds it back while operations are pending; then it does nothing.
}

void Instrument::ExecuteDialogue(const Dialogue &d, const MessageUnit *unit, Micros now,
                                 Pending &message) {
    // The parameter is checked and stored before constants are set and the operation started. A
    // refused parameter therefore leaves values, timing and replies untouched.
    if (!d.set_from_parameter.empty()) {
        if (unit == nullptr || unit->parameter.empty()) {
            status_.PushError(-109, "Missing parameter");
            return;
        }
        const std::size_t i = ValueIndex(d.set_from_parameter);
        const ValueConfig &value_config = config_.values[i];
        if (value_config.numeric()) {
            // The number is range-checked, but the text is stored as sent. For example, with min 0
            // and max 10, the parameter "12" gives Data out of range and keeps the old value.
            const auto v = ParseDecimal(unit->parameter);
            if (!v) {
                status_.PushError(-104, "Data type error");
                return;
            }
            if ((value_config.min && *v < *value_config.min) ||
                (value_config.max && *v > *value_config.max)) {
                status_.PushError(-222, "Data out of range");
                return;
            }
        }
        values_[i] = unit->parameter;
    } else if (unit != nullptr && !d.whole_unit && RejectParameter(*unit)) {
        return;
    }
    for (const auto &[name, text] : d.set_constants)
        values_[ValueIndex(name)] = text;
    StartOperation(now, d.busy);
    if (d.reply) {
        // The reply is expanded now, from the values as they stand after this unit's own changes.
        message.replies.push_back(Expand(*d.reply));
        // A measurement that takes time answers when it is done.
        if (d.busy > Micros(0))
            message.replies_wait = true;
    }
}

void Instrument::RunTrigger(Micros now, Pending &message) {
    if (config_.trigger)
        ExecuteDialogue(*config_.trigger, nullptr, now, message);
}

// Operations overlap by extending to the later end and are never shortened. For example, busy
// until 200 plus a 50 µs operation started at 100 keeps 200. A length of zero or less changes
// nothing.
void Instrument::StartOperation(Micros now, Micros length) {
    if (length > Micros(0))
        busy_until_ = std::max(busy_until_, now + length);
}

// Joins the replies with ';', adds the output terminator and queues the bytes, marking EOI on the
// last byte only if configured. For example, replies "1" and "0" with terminator "\n" queue 1;0\n
// with EOI on the newline. A silent instrument drops every reply.
void Instrument::QueueResponse(const std::vector<std::string> &replies) {
    if (replies.empty() || config_.fault == Fault::kSilent)
        return;
    std::string text;
    for (std::size_t i = 0; i < replies.size(); ++i) {
        if (i > 0)
            text += ';';
        text += replies[i];
    }
    text += config_.output_terminator;
    for (std::size_t i = 0; i < text.size(); ++i)
        output_.push_back(BusByte{static_cast<std::uint8_t>(text[i]),
                                  config_.output_eoi && i + 1 == text.size()});
    SyncMav();
}

// A doubled brace gives one literal brace, and {name} gives the named value, which is empty for an
// unknown name. For example, with V set to 5, "V={V} {{ok}}" expands to "V=5 {ok}".
std::string Instrument::Expand(const std::string &reply) const {
    std::string out;
    for (std::size_t i = 0; i < reply.size(); ++i) {
        const char c = reply[i];
        if ((c == '{' || c == '}') && i + 1 < reply.size() && reply[i + 1] == c) {
            out += c;
            ++i;
        } else if (c == '{') {
            const std::size_t close = reply.find('}', i);
            out += Value(std::string_view(reply).substr(i + 1, close - i - 1));
            i = close;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::uint8_t> Instrument::ByteParameter(const MessageUnit &unit) {
    if (unit.parameter.empty()) {
        status_.PushError(-109, "Missing parameter");
        return std::nullopt;
    }
    const auto v = ParseDecimal(unit.parameter);
    if (!v) {
        status_.PushError(-104, "Data type error");
        return std::nullopt;
    }
    // Rounds to the nearest integer before the range check. For example, 255.4 gives 255, while
    // 255.6 rounds to 256 and is refused.
    const double rounded = std::round(*v);
    if (rounded < 0 || rounded > 255) {
        status_.PushError(-222, "Data out of range");
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(rounded);
}

// Pushes the error itself, so a caller just returns when this gives true.
bool Instrument::RejectParameter(const MessageUnit &unit) {
    if (unit.parameter.empty())
        return false;
    status_.PushError(-108, "Parameter not allowed");
    return true;
}

// A linear search by exact name. Not found gives one past the end, which Value checks for.
std::size_t Instrument::ValueIndex(std::string_view name) const {
    for (std::size_t i = 0; i < config_.values.size(); ++i)
        if (config_.values[i].name == name)
            return i;
    return config_.values.size();
}

// Rebuilds values_ in config order, which keeps the indexes from ValueIndex valid for it.
void Instrument::ResetValues() {
    values_.clear();
    for (const ValueConfig &v : config_.values)
        values_.push_back(v.initial);
}

} // namespace vorlo::sim
