/*
 * Turns a YAML bench description into a BenchConfig, checking every key and value and converting
 * each text an instrument sends or compares into the board's CP932 bytes. Read walks the root,
 * ReadBoard fills the board settings and an InstrumentReader fills each instrument. Any problem is
 * thrown as a BenchError carrying its 1-based line. ParseBench catches that or a yaml-cpp
 * exception, writes "source:line: problem" and returns a default bench, so a caller never sees a
 * half-read one. LoadBenchFile and LoadBenchFromEnvironment supply the text, from a file or the
 * built-in default.
 */
#include "bench_loader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>

#include <iconv.h>

#include <yaml-cpp/yaml.h>

#include "program_message.h"

namespace vorlo::sim {
namespace {

// Milliseconds uses this as its upper bound, so the longest accepted delay becomes 3,600,000,000
// µs.
constexpr double kLongestMs = 3'600'000.0; // an hour: anything longer is a typo

// Thrown only through Fail and caught only in ParseBench, so the first problem ends the whole
// read.
struct BenchError {
    int line; // 1-based; 0 when the problem has no place in the text
    std::string problem;
};

int LineOf(const YAML::Node &node) {
    const YAML::Mark mark = node.Mark();
    return mark.line >= 0 ? mark.line + 1 : 0;
}

[[noreturn]] void Fail(const YAML::Node &at, std::string problem) {
    throw BenchError{LineOf(at), std::move(problem)};
}

// Only rejects: no key is required here, and callers test for the keys they need. The message
// lists every allowed key, so a misspelt "adress" is shown next to "address".
void CheckKeys(const YAML::Node &map, std::string_view what,
               std::initializer_list<std::string_view> allowed) {
    if (!map.IsMap())
        Fail(map, std::string(what) + " must be a mapping of keys to values");
    for (const auto &entry : map) {
        const std::string key = entry.first.Scalar();
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
            std::string list;
            for (auto a : allowed) {
                if (!list.empty())
                    list += ", ";
                list += a;
            }
            Fail(entry.first, "unknown key '" + key + "' in " + std::string(what) +
                                  " (known keys: " + list + ")");
        }
    }
}

// A key written without a value, such as "name:", is a null node and reads as an empty text rather
// than an error. A list or a mapping fails.
std::string Text(const YAML::Node &node, std::string_view what) {
    if (node.IsNull())
        return {};
    if (!node.IsScalar())
        Fail(node, std::string(what) + " must be a text");
    return node.Scalar();
}

// A list or mapping is parsed as an empty text, so the message quotes '' for it.
double Number(const YAML::Node &node, std::string_view what) {
    const std::string text = node.IsScalar() ? node.Scalar() : std::string();
    const std::optional<double> v = ParseDecimal(text);
    if (!v)
        Fail(node, std::string(what) + " must be a number, not '" + text + "'");
    return *v;
}

// The whole text must be consumed, and strtoll's ERANGE in errno catches overflow. A sign may
// precede the prefix: "-0x10" gives -16, "0x1F" gives 31 and "010" gives 10.
long long Integer(const YAML::Node &node, std::string_view what) {
    const std::string text = node.IsScalar() ? node.Scalar() : std::string();
    const char *begin = text.c_str();
    char *end = nullptr;
    errno = 0;
    // Decimal, or hexadecimal after 0x; a leading zero is no octal ("address:
    // 010" is 10, as YAML 1.2 reads it).
    const std::size_t digits = text.find_first_not_of("+-");
    const bool hex = digits != std::string::npos && text.size() > digits + 1 &&
                     text[digits] == '0' && (text[digits + 1] == 'x' || text[digits + 1] == 'X');
    const long long v = std::strtoll(begin, &end, hex ? 16 : 10);
    if (text.empty() || end != begin + text.size() || errno != 0)
        Fail(node, std::string(what) + " must be a whole number, not '" + text + "'");
    return v;
}

// The board speaks the Windows Japanese code page, as the program does, while
// a bench file is UTF-8. What an instrument sends, and what it compares
// received bytes with, is converted here once, so the model works on the
// bytes of the bus alone.
constexpr const char *kBoardCodePage = "CP932";

// Bytes 0x80 to 0xBF (continuation bytes) count as a one-byte sequence, and so does ASCII. Every
// lead from 0xF0 up, malformed ones included, counts as four bytes.
std::size_t Utf8Length(unsigned char lead) {
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1; // ASCII, or a stray byte that iconv then rejects
}

// Why a character of a bench text cannot go to the board.
std::string Unsendable(std::string_view what, std::string_view ch) {
    // Rebuilds the character's code point to name it in the message, or, when the bytes are no
    // valid UTF-8 sequence, names only its first byte.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(ch[k]); };
    // The lead keeps 5, 4 or 3 bits for a 2-, 3- or 4-byte sequence, and each continuation byte
    // adds 6. For C2 A5 that is 0x02 << 6 | 0x25 = 0xA5, U+00A5.
    char32_t code = byte(0) & (ch.size() == 2 ? 0x1F : ch.size() == 3 ? 0x0F : 0x07);
    // A sequence clipped at the end of the text is shorter than its lead announces, so it is
    // reported as a stray byte, not as a character.
    bool well_formed = ch.size() > 1 && Utf8Length(byte(0)) == ch.size();
    for (std::size_t k = 1; k < ch.size(); ++k) {
        well_formed = well_formed && (byte(k) & 0xC0) == 0x80;
        code = code << 6 | (byte(k) & 0x3F);
    }
    char text[128];
    if (well_formed)
        std::snprintf(text, sizeof text,
                      " has U+%04X ('%s'), which %s, the board's code page, lacks",
                      static_cast<unsigned>(code), std::string(ch).c_str(), kBoardCodePage);
    else
        std::snprintf(text, sizeof text, " has byte 0x%02X, which is no UTF-8 text", byte(0));
    return std::string(what) + text;
}

// Owns one iconv descriptor from UTF-8 to the board's code page. iconv_open returns (iconv_t)-1 on
// failure, which ok() tests and the destructor skips. Copying is deleted so that the descriptor is
// closed once.
struct Converter {
    Converter() = default;
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    ~Converter() {
        if (ok())
            iconv_close(cd);
    }
    bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t cd = iconv_open(kBoardCodePage, "UTF-8");
};

// A text of the bench as the board's bytes. A character the code page lacks
// is an error of the bench: the instrument must not send something else. That
// includes the yen sign and the overline, which iconv maps onto the ASCII
// backslash and tilde; the code page's own forms of the JIS characters
// (WAVE DASH as 0x8160, ...) are that character and pass.
std::string ToBoard(const YAML::Node &at, std::string_view what, std::string_view text) {
    // An all-ASCII text is returned unchanged without opening iconv, so a bench with plain ASCII
    // texts loads even where no CP932 converter exists.
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(text); // the code page's ASCII half: no converter needed
    // A fresh descriptor for each text starts from iconv's initial shift state.
    const Converter converter;
    if (!converter.ok())
        Fail(at, std::string(what) + " is not ASCII, and this system has no converter to " +
                     kBoardCodePage + ", the board's code page");
    std::string out;
    // Converts one UTF-8 character per iconv call, so that a failure can name the exact character.
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Clipped at the text's end, so a truncated sequence never reads past it.
        const std::size_t length = std::min(Utf8Length(lead), text.size() - i);
        const std::string_view ch = text.substr(i, length);
        i += length;
        if (lead < 0x80) {
            out += ch;
            continue;
        }
        std::string in(ch);
        char *src = in.data();
        std::size_t src_left = in.size();
        // One CP932 character takes one or two bytes, so eight bytes leave room to spare.
        char bytes[8];
        char *dst = bytes;
        std::size_t dst_left = sizeof bytes;
        // Counts as converted only when iconv succeeded and consumed the whole character.
        const bool converted =
            iconv(converter.cd, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1) &&
            src_left == 0;
        const std::size_t made = static_cast<std::size_t>(dst - bytes);
        // A non-ASCII character must not become a single ASCII byte: if iconv maps the yen sign
        // onto 0x5C, it is refused. Single-byte half-width katakana lie at 0x80 and above, so they
        // pass.
        if (!converted || made == 0 || (made == 1 && static_cast<unsigned char>(bytes[0]) < 0x80))
            Fail(at, Unsendable(what, ch));
        out.append(bytes, made);
    }
    return out;
}

// A null node gives an empty text, which passes through ToBoard unchanged.
std::string BoardText(const YAML::Node &node, std::string_view what) {
    return ToBoard(node, what, Text(node, what));
}

// yaml-cpp's own bool decoding decides which spellings count. A list, a mapping or any other word
// fails.
bool Flag(const YAML::Node &node, std::string_view what) {
    bool value = false;
    if (!node.IsScalar() || !YAML::convert<bool>::decode(node, value))
        Fail(node, std::string(what) + " must be true or false");
    return value;
}

// Accepts 0 to 3,600,000 ms, fractions included, rounded to whole microseconds: 2.5 gives 2500 µs,
// and 0.0004 gives 0.
Micros Milliseconds(const YAML::Node &node, std::string_view what) {
    const double ms = Number(node, what);
    if (ms < 0 || ms > kLongestMs)
        Fail(node, std::string(what) + " must lie between 0 and " +
                       std::to_string(static_cast<long long>(kLongestMs)) + " ms");
    return Micros(std::llround(ms * 1000.0));
}

// A C-style identifier: a letter or '_' first, then letters, digits or '_'. "_v1" passes, while
// "1v", "a-b" and the empty text fail.
bool IsName(const std::string &s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_'))
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

// Fills one InstrumentConfig from one YAML node, holding references to both, so it must not
// outlive either. It is used as a temporary in Read. FindValue searches the values already read
// into out_.
class InstrumentReader {
public:
    InstrumentReader(const YAML::Node &node, InstrumentConfig &out) : node_(node), out_(out) {}

    void Read() {
        CheckKeys(
            node_, "an instrument",
            {"address", "name", "idn", "rst_ms", "fault", "eom", "values", "dialogues", "trigger"});
        // The address is required and checked before anything else, and the default idn is built
        // from it.
        const YAML::Node address = node_["address"];
        if (!address)
            Fail(node_, "an instrument needs an address (0 to 30)");
        const long long a = Integer(address, "address");
        if (a < 0 || a > 30)
            Fail(address, "address " + std::to_string(a) + " is outside 0 to 30");
        out_.address = static_cast<int>(a);
        out_.name = node_["name"] ? Text(node_["name"], "name") : std::string();
        // Without an idn, address 5 answers *IDN? with "VORLO,SIM-INSTRUMENT,5,1.0".
        out_.idn = node_["idn"] ? BoardText(node_["idn"], "idn")
                                : "VORLO,SIM-INSTRUMENT," + std::to_string(a) + ",1.0";
        if (node_["rst_ms"])
            out_.rst_time = Milliseconds(node_["rst_ms"], "rst_ms");
        if (node_["fault"])
            ReadFault(node_["fault"]);
        if (node_["eom"])
            ReadEom(node_["eom"]);
        // Values must be read before dialogues and the trigger, whose set and reply placeholders
        // are checked against out_.values. The YAML order of the keys does not matter because each
        // key is looked up by name.
        if (node_["values"])
            ReadValues(node_["values"]);
        if (node_["dialogues"]) {
            const YAML::Node list = node_["dialogues"];
            if (!list.IsSequence())
                Fail(list, "dialogues must be a list");
            // List entries are dialogues with a q. The trigger below is read without one.
            for (const auto &d : list)
                out_.dialogues.push_back(ReadDialogue(d, true));
        }
        if (node_["trigger"])
            out_.trigger = ReadDialogue(node_["trigger"], false);
    }

private:
    void ReadFault(const YAML::Node &node) {
        // std::less<> allows a transparent lookup. Only these four spellings are accepted.
        static const std::map<std::string, Fault, std::less<>> kFaults{
            {"none", Fault::kNone},
            {"silent", Fault::kSilent},
            {"holds_srq", Fault::kHoldsSrq},
            {"off", Fault::kOff}};
        const std::string f = Text(node, "fault");
        auto it = kFaults.find(f);
        if (it == kFaults.end())
            Fail(node, "unknown fault '" + f + "' (none, silent, holds_srq or off)");
        out_.fault = it->second;
    }

    // Each key given replaces its default, "\n", "\n" and true, and the others keep theirs.
    void ReadEom(const YAML::Node &node) {
        CheckKeys(node, "eom", {"input", "output", "eoi"});
        if (node["input"])
            out_.input_terminator = BoardText(node["input"], "eom input");
        if (node["output"])
            out_.output_terminator = BoardText(node["output"], "eom output");
        if (node["eoi"])
            out_.output_eoi = Flag(node["eoi"], "eom eoi");
        // Checked after all three keys, so output "" with the default eoi true passes, and only
        // output "" together with eoi false fails.
        if (out_.output_terminator.empty() && !out_.output_eoi)
            Fail(node, "eom: a reply with neither an output terminator nor EOI never ends");
    }

    // Values keep the file's order. A duplicate name is caught by FindValue against the values
    // already read.
    void ReadValues(const YAML::Node &node) {
        if (!node.IsMap())
            Fail(node, "values must be a mapping of names to values");
        for (const auto &entry : node) {
            ValueConfig v;
            v.name = entry.first.Scalar();
            if (!IsName(v.name))
                Fail(entry.first, "'" + v.name + "' is not a value name (letters, digits, _)");
            if (FindValue(v.name))
                Fail(entry.first, "value '" + v.name + "' is named twice");
            const YAML::Node &value_config = entry.second;
            // The mapping form may give a range. The plain form below is a text value with no
            // range.
            if (value_config.IsMap()) {
                CheckKeys(value_config, "a value", {"default", "min", "max"});
                if (!value_config["default"])
                    Fail(value_config, "value '" + v.name + "' needs a default");
                v.initial = BoardText(value_config["default"], "default");
                if (value_config["min"])
                    v.min = Number(value_config["min"], "min");
                if (value_config["max"])
                    v.max = Number(value_config["max"], "max");
                // Only a ranged value needs a numeric default, parsed from the YAML text before
                // conversion: with min 0 and max 10, a default of "12" fails.
                if (v.numeric()) {
                    const double d =
                        Number(value_config["default"], "the default of a ranged value");
                    if ((v.min && d < *v.min) || (v.max && d > *v.max))
                        Fail(value_config["default"],
                             "the default of '" + v.name + "' is out of range");
                }
            } else {
                v.initial = BoardText(value_config, "a value");
            }
            out_.values.push_back(std::move(v));
        }
    }

    // has_query is false for the trigger, which accepts neither q nor a parameter.
    Dialogue ReadDialogue(const YAML::Node &node, bool has_query) {
        if (has_query)
            CheckKeys(node, "a dialogue", {"q", "r", "set", "busy_ms"});
        else
            CheckKeys(node, "the trigger", {"r", "set", "busy_ms"});
        Dialogue d;
        if (has_query) {
            if (!node["q"])
                Fail(node, "a dialogue needs a q (the command or query it answers)");
            // Normalised after the conversion, as received bytes are.
            d.query = NormalizeUnit(BoardText(node["q"], "q"));
            // Tested after normalising, so a q that normalises to nothing fails too.
            if (d.query.empty())
                Fail(node["q"], "q is empty");
            // A blank in the normalised text marks a whole-unit match: "FUNC VOLT" is whole,
            // "MEAS:VOLT?" is a header.
            d.whole_unit = d.query.find(' ') != std::string::npos;
            // The header is the text before the first blank, or all of it when there is none,
            // because substr(0, npos) takes everything.
            if (IsCommonHeader(d.query.substr(0, d.query.find(' '))))
                Fail(node["q"], "'" + d.query + "' is a common command the model answers itself");
        }
        if (node["r"]) {
            const std::string reply = Text(node["r"], "r");
            // The template is checked in its UTF-8 form, before conversion, so its placeholder
            // names are exactly as written in the bench.
            CheckTemplate(node["r"], reply);
            d.reply = ReplyToBoard(node["r"], reply);
        }
        if (node["set"]) {
            const YAML::Node set = node["set"];
            if (set.IsScalar()) {
                // The parameter goes into a value only for a header-matched dialogue: the trigger
                // has no unit to take it from, and a whole-unit match has fixed text.
                if (!has_query || d.whole_unit)
                    Fail(set, "only a dialogue matched by its header can take a parameter");
                d.set_from_parameter = set.Scalar();
                RequireValue(set, d.set_from_parameter);
            } else if (set.IsMap()) {
                // Each named value must already be declared. Its text is converted and kept in the
                // mapping's order.
                for (const auto &entry : set) {
                    const std::string name = entry.first.Scalar();
                    RequireValue(entry.first, name);
                    d.set_constants.emplace_back(name, BoardText(entry.second, "a value"));
                }
            } else {
                Fail(set, "set must name a value, or map value names to texts");
            }
        }
        if (node["busy_ms"])
            d.busy = Milliseconds(node["busy_ms"], "busy_ms");
        return d;
    }

    // Callers here only test the result for null.
    const ValueConfig *FindValue(const std::string &name) const {
        for (const auto &v : out_.values)
            if (v.name == name)
                return &v;
        return nullptr;
    }

    void RequireValue(const YAML::Node &at, const std::string &name) const {
        if (!FindValue(name))
            Fail(at, "no value named '" + name + "' (declare it under values)");
    }

    // "{name}" must name a value; "{{" and "}}" stand for braces.
    void CheckTemplate(const YAML::Node &at, const std::string &t) const {
        // "{{" and "}}" are skipped as escaped braces, and any other '{' opens a name that runs to
        // the next '}'. "{}" fails because no value can have an empty name, since IsName rejects
        // the empty text.
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i] == '{' && i + 1 < t.size() && t[i + 1] == '{') {
                ++i;
            } else if (t[i] == '}' && i + 1 < t.size() && t[i + 1] == '}') {
                ++i;
            } else if (t[i] == '{') {
                const auto close = t.find('}', i);
                if (close == std::string::npos)
                    Fail(at, "unclosed '{' in reply '" + t + "'");
                RequireValue(at, t.substr(i + 1, close - i - 1));
                i = close;
            } else if (t[i] == '}') {
                Fail(at, "stray '}' in reply '" + t + "' (write }} for a brace)");
            }
        }
    }

    // The reply's text between its "{name}"s goes to the board's bytes piece by
    // piece. A double-byte character may end in '{' or '}' (ボ is 0x83 0x7B),
    // which the instrument would read as a brace, so every brace byte of the
    // converted text is doubled, as a brace of the text itself is.
    static std::string ReplyToBoard(const YAML::Node &at, const std::string &t) {
        std::string out;
        std::string literal;
        // Converts the literal gathered so far and doubles every brace byte of the result: ボ
        // converts to 0x83 0x7B and leaves as 0x83 0x7B 0x7B. An escaped "{{" was stored as one
        // '{', so it comes back doubled here as well.
        const auto flush = [&] {
            for (const char c : ToBoard(at, "r", literal)) {
                out += c;
                if (c == '{' || c == '}')
                    out += c;
            }
            literal.clear();
        };
        for (std::size_t i = 0; i < t.size(); ++i) {
            // An escaped pair adds one brace to the literal, and the post-increment skips its
            // twin.
            if ((t[i] == '{' || t[i] == '}') && i + 1 < t.size() && t[i + 1] == t[i]) {
                literal += t[i++];
            } else if (t[i] == '{') {
                const std::size_t close = t.find('}', i); // CheckTemplate saw it there
                // The literal before a placeholder is converted first, so the output keeps the
                // text's order. The placeholder itself is copied unchanged, braces included.
                flush();
                out.append(t, i, close - i + 1);
                i = close;
            } else {
                literal += t[i];
            }
        }
        // Converts the literal after the last placeholder, or the whole reply when there is none.
        flush();
        return out;
    }

    const YAML::Node &node_;
    InstrumentConfig &out_;
};

// A relative trace path is joined to base_dir: for the file benches/lab.yaml, trace "t.log"
// becomes benches/t.log. The built-in bench passes an empty base_dir, so its relative paths stay
// as written.
void ReadBoard(const YAML::Node &node, const std::filesystem::path &base_dir, BoardConfig &out) {
    CheckKeys(node, "board", {"latency_ms", "unplugged", "trace", "usb_driver_version"});
    if (node["latency_ms"])
        out.latency = Milliseconds(node["latency_ms"], "latency_ms");
    if (node["unplugged"])
        out.unplugged = Flag(node["unplugged"], "unplugged");
    if (node["trace"]) {
        const std::string t = Text(node["trace"], "trace");
        if (t.empty())
            Fail(node["trace"], "trace must name a file");
        std::filesystem::path p(t);
        out.trace = p.is_absolute() ? p : base_dir / p;
    }
    if (node["usb_driver_version"]) {
        // Read as a 64-bit integer first, so a value past 32 bits is reported instead of being
        // cut.
        const long long v = Integer(node["usb_driver_version"], "usb_driver_version");
        if (v < INT32_MIN || v > INT32_MAX)
            Fail(node["usb_driver_version"], "usb_driver_version must fit 32 bits");
        out.usb_driver_version = static_cast<std::int32_t>(v);
    }
}

BenchConfig Read(const YAML::Node &root, const std::filesystem::path &base_dir) {
    BenchConfig bench;
    // An empty document is a bench with board defaults and no instruments.
    if (root.IsNull())
        return bench;
    CheckKeys(root, "the bench", {"board", "instruments"});
    if (root["board"])
        ReadBoard(root["board"], base_dir, bench.board);
    if (const YAML::Node list = root["instruments"]) {
        if (!list.IsSequence())
            Fail(list, "instruments must be a list");
        // Maps each address to the line of its first instrument, so that a repeat can point back
        // to it.
        std::map<int, int> first_line;
        for (const auto &node : list) {
            InstrumentConfig inst;
            InstrumentReader(node, inst).Read();
            auto [it, fresh] = first_line.emplace(inst.address, LineOf(node));
            if (!fresh)
                Fail(node["address"], "address " + std::to_string(inst.address) +
                                          " is used twice (first at line " +
                                          std::to_string(it->second) + ")");
            bench.instruments.push_back(std::move(inst));
        }
    }
    return bench;
}

// "lab.yaml:12", or only the source when the line is 0 (no position).
std::string Place(const std::string &source, int line) {
    return line > 0 ? source + ":" + std::to_string(line) : source;
}

} // namespace

LoadedBench ParseBench(std::string_view text, const std::string &source,
                       const std::filesystem::path &base_dir) {
    LoadedBench result;
    try {
        result.bench = Read(YAML::Load(std::string(text)), base_dir);
    } catch (const YAML::Exception &e) {
        // yaml-cpp syntax errors carry their own mark, converted to 1-based like LineOf.
        const int line = e.mark.line >= 0 ? e.mark.line + 1 : 0;
        result.error = Place(source, line) + ": " + e.msg;
    } catch (const BenchError &e) {
        result.error = Place(source, e.line) + ": " + e.problem;
    }
    // On any failure the bench goes back to its defaults, so what Read had filled in before the
    // error is dropped.
    if (!result.ok())
        result.bench = BenchConfig{};
    return result;
}

LoadedBench LoadBenchFile(const std::filesystem::path &file) {
    LoadedBench result;
    std::error_code ec;
    // A folder opens like a file and reads as nothing, which would pass for an
    // empty bench without a word.
    if (std::filesystem::is_directory(file, ec)) {
        result.error = file.string() + ": cannot read the bench file: it is a folder";
        return result;
    }
    // Binary, so the bytes reach the parser unchanged, CR included.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        // errno is read right after the failed open, while it still holds that failure's cause.
        result.error = file.string() + ": cannot read the bench file: " + std::strerror(errno);
        return result;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        result.error = file.string() + ": cannot read the bench file";
        return result;
    }
    // The file's folder becomes base_dir, against which a relative trace path is resolved.
    return ParseBench(text.str(), file.string(), file.parent_path());
}

LoadedBench LoadBenchFromEnvironment() {
    const char *file = std::getenv("VORLO_SIM_BENCH");
    // Unset or empty both fall back to the built-in default text.
    if (file != nullptr && *file != '\0')
        return LoadBenchFile(file);
    return ParseBench(DefaultBenchText(), "built-in default bench", {});
}

} // namespace vorlo::sim
