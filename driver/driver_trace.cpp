/*
 * Puts a trace between the program and a driver table. TQoDriverTrace holds a table of generated
 * wrappers, one per driver function; each calls the real function, times it and appends one
 * tab-separated line to a file. The wrappers are generated from QOGPIB_FUNCTIONS together with
 * per-function name and argument-name tables, and they reach the trace through the process-wide
 * g_active pointer, which the constructor sets. Lines are built in a fixed buffer and written and
 * flushed one at a time. The first failed write stops the tracing, and later calls pass straight
 * through. TraceFromEnvironment picks the traced or the plain table from an environment variable.
 */
#include "driver_trace.h"

#include "driver_loader.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <type_traits>

namespace vorlo::driver {

using Clock = std::chrono::steady_clock;

// Owns the file and closes it on destruction. inner is the untraced table the wrappers call, start
// is the zero of the time column, and stopped ends recording after a failed write.
struct TQoDriverTrace::State {
    std::FILE *file = nullptr;
    std::string name;
    TQoGPIBlink inner;
    Clock::time_point start = Clock::now();
    bool stopped = false;

    ~State() {
        if (file != nullptr)
            std::fclose(file);
    }

    // One whole line handed to the system at once, so a line is never split
    // between two calls and nothing waits in our buffer when the program dies.
    void Write(const char *text, std::size_t size) {
        if (std::fwrite(text, 1, size, file) == size && std::fflush(file) == 0)
            return;
        // errno is saved before fprintf can change it. clearerr then resets the stream's error
        // indicator once tracing has stopped.
        const int why = errno;
        stopped = true;
        std::fprintf(stderr, "Vorlo: the driver trace to %s stopped: %s\n", name.c_str(),
                     std::strerror(why));
        std::clearerr(file);
    }
};

namespace {

// The live trace the wrappers report to. One thread calls the driver.
TQoDriverTrace::State *g_active = nullptr;
constexpr const char *kAlreadyRunning = "another driver trace is already running";

// A line of the trace, built in place: no allocation on the call path.
class Line {
public:
    // Characters past kCapacity are dropped, so an overlong line is cut short rather than
    // overflowing the buffer.
    void Put(char c) {
        if (size_ < kCapacity)
            text_[size_++] = c;
    }
    void Put(std::string_view s) {
        for (char c : s)
            Put(c);
    }
    void Tab() { Put('\t'); }
    void Decimal(std::int64_t value) {
        // to_chars writes only into the remaining space. When the number does not fit, it reports
        // an error and nothing is added.
        const auto made = std::to_chars(text_.data() + size_, text_.data() + kCapacity, value);
        if (made.ec == std::errc{})
            size_ = static_cast<std::size_t>(made.ptr - text_.data());
    }
    // `value` / 10^digits with exactly `digits` decimals: the fixed layout
    // keeps the columns easy to read and exact to parse.
    void Fixed(std::int64_t value, int digits) {
        // Fills the decimals from the right, then prints what is left as the whole part. For
        // example, 1234567 with 6 digits gives 1.234567, and 42 with 3 digits gives 0.042. digits
        // must stay within the 18-byte fraction array.
        std::array<char, 18> fraction{};
        for (int i = digits - 1; i >= 0; --i) {
            fraction[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        Decimal(value);
        Put('.');
        Put(std::string_view(fraction.data(), static_cast<std::size_t>(digits)));
    }
    void Hex(std::uint8_t byte) {
        static constexpr char kDigits[] = "0123456789abcdef";
        // High nibble first: 0xA5 gives a5.
        Put(kDigits[byte >> 4]);
        Put(kDigits[byte & 0x0F]);
    }
    // A driver text: quoted, every byte outside printable ASCII escaped, cut
    // after kTraceTextBytes, then the whole length in bytes.
    void Text(const char *text) {
        if (text == nullptr) {
            Put("null");
            return;
        }
        // For example, the text AB followed by a newline prints as "AB\n"(3). The count is always
        // the full length, even when the quoted part is cut and followed by ...
        const std::size_t length = std::strlen(text);
        const std::size_t shown = length < kTraceTextBytes ? length : kTraceTextBytes;
        Put('"');
        for (std::size_t i = 0; i < shown; ++i) {
            const auto byte = static_cast<std::uint8_t>(text[i]);
            switch (byte) {
            case '"':
                Put("\\\"");
                break;
            case '\\':
                Put("\\\\");
                break;
            case '\t':
                Put("\\t");
                break;
            case '\n':
                Put("\\n");
                break;
            case '\r':
                Put("\\r");
                break;
            default:
                if (byte < 0x20 || byte >= 0x7F) {
                    Put("\\x");
                    Hex(byte);
                } else {
                    Put(static_cast<char>(byte));
                }
            }
        }
        Put('"');
        if (shown < length)
            Put("...");
        Put('(');
        Decimal(static_cast<std::int64_t>(length));
        Put(')');
    }
    void Record(const qoTRByt61 &record) {
        // Prints every byte of the record's bt array as two lowercase hex digits, with no
        // separators.
        for (std::uint8_t byte : record.bt)
            Hex(byte);
    }
    const char *Data() const { return text_.data(); }
    std::size_t Size() const { return size_; }

private:
    // Longest line: a text argument and a text result, each at most 4 × 80
    // bytes escaped, plus fixed fields; a record is 122 hex digits.
    static constexpr std::size_t kCapacity = 1024;
    std::array<char, kCapacity> text_;
    std::size_t size_ = 0;
};

// Overloads picked by argument or result type: integers print as decimals, texts go through Text,
// and records print as hex.
void Value(Line &line, std::uint8_t v) {
    line.Decimal(v);
}
void Value(Line &line, std::int32_t v) {
    line.Decimal(v);
}
void Value(Line &line, const char *v) {
    line.Text(v);
}
void Value(Line &line, const qoTRByt61 &v) {
    line.Record(v);
}

// The arguments column: `name=value` separated by blanks. Byte pointers show
// the byte the driver left there; the error flag goes to a column of its own.
struct Arguments {
    Line &line;
    bool any = false;
    bool hasFlag = false;
    const std::int16_t *flag = nullptr;

    // Puts a blank only between arguments, so the column has no leading space.
    void Name(std::string_view name) {
        if (any)
            line.Put(' ');
        any = true;
        line.Put(name);
        line.Put('=');
    }
    template <typename T> void Add(std::string_view name, T value) {
        Name(name);
        Value(line, value);
    }
    // These exact pointer overloads win over the template. The pointed-to byte is read after the
    // driver has returned, so it shows the value the call left there.
    void Add(std::string_view name, std::uint8_t *value) {
        Name(name);
        if (value == nullptr)
            line.Put("null");
        else
            line.Decimal(*value);
    }
    // The int16 pointer is only remembered here; Record prints what it points to in the flag
    // column.
    void Add(std::string_view, std::int16_t *value) {
        hasFlag = true;
        flag = value;
    }
};

// Maps each table member pointer to its name as text, with one specialization per function of
// QOGPIB_FUNCTIONS. A wrapper for an unlisted member would not compile.
template <auto Member> struct FunctionName;
#define QOGPIB_TRACE_NAME(fn)                                                                      \
    template <> struct FunctionName<&TQoGPIBlink::fn> {                                            \
        static constexpr std::string_view value = #fn;                                             \
    };
QOGPIB_FUNCTIONS(QOGPIB_TRACE_NAME)
#undef QOGPIB_TRACE_NAME

// The argument names the trace shows. A function of the list without an entry
// here, or with the wrong count, does not compile.
template <auto Member> struct ArgNames;
#define QOGPIB_TRACE_ARGS(fn, count, ...)                                                          \
    template <> struct ArgNames<&TQoGPIBlink::fn> {                                                \
        static constexpr std::array<std::string_view, count> value{__VA_ARGS__};                   \
    };
QOGPIB_TRACE_ARGS(qochkusb, 0)
QOGPIB_TRACE_ARGS(qogetmver, 0)
QOGPIB_TRACE_ARGS(qoredrom61, 1, "selector")
QOGPIB_TRACE_ARGS(qowrtrom61, 2, "selector", "block")
QOGPIB_TRACE_ARGS(qowrtdef, 0)
QOGPIB_TRACE_ARGS(qogetgrlog, 0)
QOGPIB_TRACE_ARGS(qoadc, 2, "high", "low")
QOGPIB_TRACE_ARGS(qogetpot, 3, "a", "b", "selector")
QOGPIB_TRACE_ARGS(qogout, 3, "address", "text", "mode")
QOGPIB_TRACE_ARGS(qoginp, 3, "address", "a", "b")
QOGPIB_TRACE_ARGS(qogoutf, 4, "address", "text", "flag", "mode")
QOGPIB_TRACE_ARGS(qoginpf, 4, "address", "flag", "a", "b")
QOGPIB_TRACE_ARGS(qogspef, 2, "address", "flag")
QOGPIB_TRACE_ARGS(qogsbr, 2, "address", "mask")
QOGPIB_TRACE_ARGS(qogsbrf, 3, "address", "mask", "flag")
QOGPIB_TRACE_ARGS(qogsdc, 1, "address")
QOGPIB_TRACE_ARGS(qogdcl, 0)
QOGPIB_TRACE_ARGS(qogllo, 1, "address")
QOGPIB_TRACE_ARGS(qoggtl, 1, "address")
QOGPIB_TRACE_ARGS(qogren, 1, "level")
QOGPIB_TRACE_ARGS(qogtrg, 1, "address")
QOGPIB_TRACE_ARGS(qogifc, 0)
#undef QOGPIB_TRACE_ARGS

template <auto Member, typename Fn> struct Wrapper;
// Matches each table slot's function pointer type and splits it into the result R and the argument
// types A, so Call has exactly the signature and calling convention of the slot it fills.
template <auto Member, typename R, typename... A> struct Wrapper<Member, R(QOGPIB_CALL *)(A...)> {
    static constexpr auto &kNames = ArgNames<Member>::value;
    static_assert(kNames.size() == sizeof...(A), "one trace name per argument");

    // The columns follow the header that Open writes: seconds since the trace started with six
    // decimals (microseconds / 10^6), the call's duration in microseconds with three decimals
    // (nanoseconds / 10^3), then function, arguments, result and flag. A '-' marks an empty
    // column. For example, a call 1.5 ms after the start lasting 2500 ns gives 0.001500 and 2.500.
    static void Record(TQoDriverTrace::State &trace, Clock::time_point start, Clock::time_point end,
                       const R *result, A... args) {
        Line line;
        line.Fixed(
            std::chrono::duration_cast<std::chrono::microseconds>(start - trace.start).count(), 6);
        line.Tab();
        line.Fixed(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count(), 3);
        line.Tab();
        line.Put(FunctionName<Member>::value);
        line.Tab();
        Arguments arguments{line};
        [[maybe_unused]] std::size_t i = 0;
        (arguments.Add(kNames[i++], args), ...);
        if (!arguments.any)
            line.Put('-');
        line.Tab();
        if constexpr (std::is_void_v<R>)
            line.Put('-');
        else
            Value(line, *result);
        line.Tab();
        if (!arguments.hasFlag)
            line.Put('-');
        else if (arguments.flag == nullptr)
            line.Put("null");
        else
            line.Decimal(*arguments.flag);
        line.Put('\n');
        trace.Write(line.Data(), line.Size());
    }

    // Reads g_active, so a trace must be live while its wrapper table is called. Once stopped, it
    // only forwards the call. The end time is taken before Record, so the duration covers the
    // driver call and not the formatting or the write.
    static R QOGPIB_CALL Call(A... args) {
        TQoDriverTrace::State &trace = *g_active;
        const auto inner = trace.inner.*Member;
        if (trace.stopped)
            return inner(args...);
        const Clock::time_point start = Clock::now();
        if constexpr (std::is_void_v<R>) {
            inner(args...);
            const Clock::time_point end = Clock::now();
            Record(trace, start, end, nullptr, args...);
        } else {
            const R result = inner(args...);
            const Clock::time_point end = Clock::now();
            Record(trace, start, end, &result, args...);
            return result;
        }
    }
};

// Every slot of the returned table is a wrapper; the real functions are reached through
// State::inner.
TQoGPIBlink WrapperTable() {
    TQoGPIBlink table;
#define QOGPIB_TRACE_WRAP(fn) table.fn = &Wrapper<&TQoGPIBlink::fn, decltype(table.fn)>::Call;
    QOGPIB_FUNCTIONS(QOGPIB_TRACE_WRAP)
#undef QOGPIB_TRACE_WRAP
    return table;
}

// Gives the UTC time in ISO 8601 form with a Z suffix. If gmtime_r fails, the text stays "unknown
// time".
std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    char text[32] = "unknown time";
    if (gmtime_r(&now, &parts) != nullptr)
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

} // namespace

TQoDriverTrace::TQoDriverTrace(std::unique_ptr<State> state)
    : state_(std::move(state)), wrappers_(WrapperTable()) {
    g_active = state_.get();
}

// Clears g_active only if it still points at this trace's state.
TQoDriverTrace::~TQoDriverTrace() {
    if (g_active == state_.get())
        g_active = nullptr;
}

bool TQoDriverTrace::Stopped() const {
    return state_->stopped;
}

// The state takes the file before the already-running check, so a refused file is closed by the
// state's destructor. The caller gives up the file in every case.
std::unique_ptr<TQoDriverTrace> TQoDriverTrace::Over(std::FILE *file, const std::string &name,
                                                     const TQoGPIBlink &inner, std::string &error) {
    auto state = std::make_unique<State>();
    state->file = file;
    state->name = name;
    state->inner = inner;
    if (g_active != nullptr) {
        error = kAlreadyRunning;
        return nullptr;
    }
    // A trace into a pipe whose reader has gone must fail its write and stop,
    // not end the program by the signal the system sends for it.
    std::signal(SIGPIPE, SIG_IGN);
    // The ignored SIGPIPE stays in force for the whole process after the trace ends.
    return std::unique_ptr<TQoDriverTrace>(new TQoDriverTrace(std::move(state)));
}

// The running check comes before fopen, so a refused second trace creates no file and writes
// nothing. Append mode adds to an existing trace file, and each run starts with its own header.
std::unique_ptr<TQoDriverTrace> TQoDriverTrace::Open(const std::string &path,
                                                     const TQoGPIBlink &inner,
                                                     const std::string &driverName,
                                                     std::string &error) {
    if (g_active != nullptr) {
        error = kAlreadyRunning;
        return nullptr;
    }
    std::FILE *file = std::fopen(path.c_str(), "a");
    if (file == nullptr) {
        error = std::strerror(errno);
        return nullptr;
    }
    // Written and flushed now, so that a file that takes no data (a full disk)
    // is refused at start rather than found out at the first call.
    const std::string header = "# Vorlo driver trace, started " + UtcNow() + ", driver " +
                               driverName +
                               "\n# time_s\tduration_us\tfunction\targuments\tresult\tflag\n";
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size() ||
        std::fflush(file) != 0) {
        error = std::strerror(errno);
        std::fclose(file);
        return nullptr;
    }
    return Over(file, path, inner, error);
}

// Names the trace after the file the library was loaded from.
TracedDriver TraceFromEnvironment(const TQoDriverLibrary &library) {
    return TraceFromEnvironment(library.Table(), library.Location());
}

// When the variable is unset or empty, the given table is returned untraced and must outlive the
// result. On failure only error is set and no table is chosen. On success, table points at the
// trace's wrappers, which stay valid while traced.trace lives.
TracedDriver TraceFromEnvironment(const TQoGPIBlink &table, const std::string &driverName) {
    TracedDriver traced;
    const char *path = std::getenv(kTraceVariable);
    if (path == nullptr || *path == '\0') {
        traced.table = &table;
        return traced;
    }
    std::string why;
    traced.trace = TQoDriverTrace::Open(path, table, driverName, why);
    if (!traced.trace) {
        traced.error = std::string("cannot write the driver trace file ") + path + " (" +
                       kTraceVariable + "): " + why;
        return traced;
    }
    traced.table = &traced.trace->Table();
    return traced;
}

} // namespace vorlo::driver
