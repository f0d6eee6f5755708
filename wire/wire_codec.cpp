/*
 * The handshake frames and a remote-call protocol for the TQoGPIBlink function table. On the
 * client, RemoteTable fills a table with Codec<...>::Call stubs that serialize the arguments, pass
 * them through the installed exchange callback and decode the reply. On the host, Dispatch picks a
 * Serve function by function number, reads the arguments into Slot holders, calls the real
 * function and writes back the result followed by the by-reference values. A call frame holds its
 * type, the function number and then the arguments in order, and a reply holds kReturn, the
 * number, the result and the write-backs. RemoteTable sets globals shared by all stubs, each stub
 * call sets g_lastDecoded, and DecodeReplyForTest swaps these globals and restores them.
 */
#include "wire_codec.h"

#include <tuple>
#include <utility>

namespace vorlo::wire {

// -- Handshake ----------------------------------------------------------------

void EncodeHello(std::vector<std::uint8_t> &frame, const Hello &hello) {
    Writer w = BeginFrame(frame, MessageType::kHello);
    w.Bytes(kMagic.data(), kMagic.size());
    w.U16(hello.version);
    w.U64(hello.digest);
    // The token is cut to kMaxToken so the Text(kMaxToken) read in DecodeHello accepts it.
    w.Text(std::string_view(hello.token).substr(0, kMaxToken));
    FinishFrame(frame);
}

void EncodeWelcome(std::vector<std::uint8_t> &frame, const Welcome &welcome) {
    Writer w = BeginFrame(frame, MessageType::kWelcome);
    w.U16(welcome.version);
    w.U64(welcome.digest);
    w.Text(std::string_view(welcome.driver).substr(0, kMaxDriverName));
    FinishFrame(frame);
}

void EncodeRefusal(std::vector<std::uint8_t> &frame, const Refusal &refusal) {
    Writer w = BeginFrame(frame, MessageType::kRefusal);
    // The reason travels as one byte; DecodeHostAnswer accepts only values from kVersion through
    // kMalformed.
    w.U8(static_cast<std::uint8_t>(refusal.reason));
    w.U16(refusal.version);
    w.U64(refusal.digest);
    w.Text(std::string_view(refusal.text).substr(0, kMaxHumanText));
    FinishFrame(frame);
}

bool DecodeHello(std::span<const std::uint8_t> payload, Hello &hello) {
    Reader r(payload);
    if (static_cast<MessageType>(r.U8()) != MessageType::kHello)
        return false;
    std::array<std::uint8_t, kMagic.size()> magic{};
    r.Bytes(magic.data(), magic.size());
    // Ok() is checked before the comparison, so a payload too short for the magic is rejected
    // rather than compared.
    if (!r.Ok() || magic != kMagic)
        return false;
    hello.version = r.U16();
    if (!r.Ok())
        return false;
    // Another version's hello may go on differently: its version is all we read.
    if (hello.version != kProtocolVersion)
        return true;
    hello.digest = r.U64();
    hello.token = r.Text(kMaxToken);
    // AtEnd rejects trailing bytes after the token.
    return r.Ok() && r.AtEnd();
}

HostAnswer DecodeHostAnswer(std::span<const std::uint8_t> payload, Welcome &welcome,
                            Refusal &refusal) {
    Reader r(payload);
    switch (static_cast<MessageType>(r.U8())) {
    case MessageType::kWelcome:
        welcome.version = r.U16();
        // If the version read failed, this test is skipped and the failure surfaces as kMalformed
        // at the end.
        if (r.Ok() && welcome.version != kProtocolVersion)
            return HostAnswer::kWelcome; // the caller refuses it by its version
        welcome.digest = r.U64();
        welcome.driver = r.Text(kMaxDriverName);
        return r.Ok() && r.AtEnd() ? HostAnswer::kWelcome : HostAnswer::kMalformed;
    case MessageType::kRefusal: {
        const auto reason = r.U8();
        // A reason byte outside the known range is a malformed answer, not a refusal.
        if (reason < static_cast<std::uint8_t>(RefusalReason::kVersion) ||
            reason > static_cast<std::uint8_t>(RefusalReason::kMalformed))
            return HostAnswer::kMalformed;
        refusal.reason = static_cast<RefusalReason>(reason);
        refusal.version = r.U16();
        refusal.digest = r.U64();
        refusal.text = r.Text(kMaxHumanText);
        return r.Ok() && r.AtEnd() ? HostAnswer::kRefusal : HostAnswer::kMalformed;
    }
    default:
        return HostAnswer::kMalformed;
    }
}

// -- Arguments as the host holds them for the call -----------------------------

namespace {

// Host-side holder for one parameter type: Read takes it from the call frame, Arg gives what the
// driver function receives, and WriteBack appends it to the reply. Only the pointer slots write
// anything back.
template <typename T> struct Slot;
template <> struct Slot<std::uint8_t> {
    std::uint8_t value = 0;
    void Read(Reader &r) { value = r.U8(); }
    std::uint8_t Arg() { return value; }
    void WriteBack(Writer &) const {}
};
template <> struct Slot<qoTRByt61> {
    qoTRByt61 value{};
    void Read(Reader &r) { value = Kind<qoTRByt61>::Get(r); }
    qoTRByt61 Arg() { return value; }
    void WriteBack(Writer &) const {}
};
template <> struct Slot<const char *> {
    bool present = false;
    std::string text;
    void Read(Reader &r) {
        present = r.Presence();
        if (present)
            text = r.Text(kMaxText);
    }
    // The c_str pointer stays valid because the slot lives in Serve's tuple until the reply is
    // built.
    const char *Arg() { return present ? text.c_str() : nullptr; }
    void WriteBack(Writer &) const {}
};
template <typename T> struct PointerSlot {
    bool present = false;
    T value = 0;
    void Read(Reader &r) {
        present = r.Presence();
        // Byte targets travel as one byte, and int16 targets as two.
        if constexpr (sizeof(T) == 1)
            value = static_cast<T>(r.U8());
        else
            value = static_cast<T>(r.U16());
        // Nothing stands behind an absent pointer: its value is always 0.
        if (!present && value != 0)
            r.Fail();
    }
    T *Arg() { return present ? &value : nullptr; }
    // Presence and value are always written, with 0 for an absent pointer, the layout Back::Take
    // checks.
    void WriteBack(Writer &w) const {
        w.U8(present ? 1 : 0);
        if constexpr (sizeof(T) == 1)
            w.U8(static_cast<std::uint8_t>(value));
        else
            w.U16(static_cast<std::uint16_t>(value));
    }
};
template <> struct Slot<std::uint8_t *> : PointerSlot<std::uint8_t> {};
template <> struct Slot<std::int16_t *> : PointerSlot<std::int16_t> {};

// How the client puts an argument on the wire, and takes back a by-reference one.
void PutArg(Writer &w, std::uint8_t v) {
    w.U8(v);
}
void PutArg(Writer &w, const qoTRByt61 &v) {
    Kind<qoTRByt61>::Put(w, v);
}
// An absent pointer still sends a zero value byte, which PointerSlot::Read requires.
void PutArg(Writer &w, std::uint8_t *p) {
    w.U8(p != nullptr ? 1 : 0);
    w.U8(p != nullptr ? *p : 0);
}
void PutArg(Writer &w, std::int16_t *p) {
    w.U8(p != nullptr ? 1 : 0);
    w.U16(static_cast<std::uint16_t>(p != nullptr ? *p : 0));
}
// Unlike a pointer, an absent text sends only the presence byte.
void PutArg(Writer &w, const char *text) {
    w.U8(text != nullptr ? 1 : 0);
    if (text != nullptr)
        w.Text(text);
}
bool TextFits(std::uint8_t) {
    return true;
}
bool TextFits(const qoTRByt61 &) {
    return true;
}
template <typename T> bool TextFits(T *) {
    return true;
}
// Only text can exceed the frame limit; an over-long text means the stub sends nothing and falls
// back.
bool TextFits(const char *text) {
    return text == nullptr || std::strlen(text) <= kMaxText;
}

// A by-reference value taken back from a reply; a presence that differs from
// what was sent is a reply that does not belong to this call.
template <typename T> struct Back {
    // Arguments passed by value have nothing in the reply to read or reset.
    static void Take(Reader &, T, bool) {}
    static void Fail(T) {}
};
template <typename T>
requires std::is_pointer_v<T> &&(!std::is_const_v<std::remove_pointer_t<T>>)struct Back<T> {
    using V = std::remove_pointer_t<T>;
    static void Take(Reader &r, T p, bool apply) {
        const bool present = r.Presence();
        V value;
        if constexpr (sizeof(V) == 1)
            value = static_cast<V>(r.U8());
        else
            value = static_cast<V>(r.U16());
        // The presence must match the pointer the caller passed, and an absent value must be 0;
        // with apply false this only checks.
        if (present != (p != nullptr) || (!present && value != 0))
            r.Fail();
        else if (apply && p != nullptr)
            *p = value;
    }
    // After a failed call, an int16 target receives kRemoteFailureFlag and a byte target 0; a null
    // pointer is left alone.
    static void Fail(T p) {
        if (p == nullptr)
            return;
        if constexpr (std::is_same_v<V, std::int16_t>)
            *p = kRemoteFailureFlag;
        else
            *p = 0;
    }
};

void PutResult(Writer &w, std::uint8_t v) {
    w.U8(v);
}
void PutResult(Writer &w, std::int32_t v) {
    Kind<std::int32_t>::Put(w, v);
}
void PutResult(Writer &w, const qoTRByt61 &v) {
    Kind<qoTRByt61>::Put(w, v);
}
void PutResult(Writer &w, const char *text) {
    w.U8(text != nullptr ? 1 : 0);
    if (text != nullptr) {
        // A driver text longer than any page takes is cut there: the frame cap
        // holds for every reply.
        std::size_t size = 0;
        // The scan stops at kMaxText, so no more than that many characters of the driver text are
        // read.
        while (size < kMaxText && text[size] != '\0')
            ++size;
        w.Text(std::string_view(text, size));
    }
}

// Set by RemoteTable and shared by every stub of every table.
Exchange g_exchange = nullptr;
Mismatch g_mismatch = nullptr;
void *g_context = nullptr;
bool g_lastDecoded = false; // whether the last stub call got a well-formed reply

template <auto Member, typename Fn> struct Codec;
// The specialization takes R and A from the member's function pointer type, so one template serves
// each table entry.
template <auto Member, typename R, typename... A> struct Codec<Member, R(QOGPIB_CALL *)(A...)> {
    // Host side: arguments already past the function number.
    static bool Serve(std::uint8_t number, const TQoGPIBlink &table, Reader &r,
                      std::vector<std::uint8_t> &reply) {
        std::tuple<Slot<A>...> slots;
        // A fold over the comma operator reads the parameters left to right, the order PutArg
        // wrote them.
        std::apply([&r](auto &...s) { (s.Read(r), ...); }, slots);
        // The arguments must use up the payload exactly.
        if (!r.Ok() || !r.AtEnd())
            return false;
        const auto fn = table.*Member;
        Writer w = BeginFrame(reply, MessageType::kReturn);
        w.U8(number);
        if constexpr (std::is_void_v<R>) {
            std::apply([fn](auto &...s) { fn(s.Arg()...); }, slots);
        } else {
            const R result = std::apply([fn](auto &...s) { return fn(s.Arg()...); }, slots);
            PutResult(w, result);
        }
        std::apply([&w](const auto &...s) { (s.WriteBack(w), ...); }, slots);
        FinishFrame(reply);
        return true;
    }

    // Client side. The reply's result is decoded into `result` and the
    // by-reference values applied only once the whole reply has checked out.
    static R Fallback() {
        // A text function falls back to an empty string, and any other function to a
        // zero-initialized value.
        if constexpr (std::is_same_v<R, const char *>)
            return "";
        else if constexpr (!std::is_void_v<R>)
            return R{};
    }

    static bool Decode(std::uint8_t number, std::span<const std::uint8_t> payload, R *result,
                       std::string &text, A... args) {
        Reader r(payload);
        // A reply carrying another function's number is rejected.
        if (static_cast<MessageType>(r.U8()) != MessageType::kReturn || r.U8() != number)
            return false;
        if constexpr (std::is_same_v<R, const char *>) {
            const bool present = r.Presence();
            std::string got = present ? r.Text(kMaxText) : std::string();
            if (!r.Ok())
                return false;
            // The text is moved into the caller's buffer so the returned pointer outlives this
            // Reader.
            text = std::move(got);
            *result = present ? text.c_str() : nullptr;
        } else if constexpr (std::is_same_v<R, qoTRByt61>) {
            *result = Kind<qoTRByt61>::Get(r);
        } else if constexpr (!std::is_void_v<R>) {
            *result = Kind<R>::Get(r);
        }
        // First check every by-reference value, then apply them all.
        const Reader start = r;
        (Back<A>::Take(r, args, false), ...);
        // The first pass only validates, so a reply that fails partway changes none of the
        // caller's values.
        if (!r.Ok() || !r.AtEnd())
            return false;
        // Rewinding to the copy taken after the result lets the second pass apply the values it
        // has just checked.
        r = start;
        (Back<A>::Take(r, args, true), ...);
        return true;
    }

    static R QOGPIB_CALL Call(A... args) {
        // Each Codec instantiation has its own buffer, so the pointer stays valid until the same
        // function is called again.
        static std::string text; // the returned text lives until the next call
        const std::uint8_t number = Number();
        std::vector<std::uint8_t> request;
        std::vector<std::uint8_t> reply;
        bool fits = (TextFits(args) && ...);
        if (fits) {
            Writer w = BeginFrame(request, MessageType::kCall);
            w.U8(number);
            (PutArg(w, args), ...);
            FinishFrame(request);
        }
        // Cleared before the exchange, so every early failure leaves it false.
        g_lastDecoded = false;
        // No exchange happens when a text is too long or no callback is installed.
        const bool exchanged =
            fits && g_exchange != nullptr && g_exchange(g_context, request, reply);
        // Where the result is decoded to; a void function has none.
        std::conditional_t<std::is_void_v<R>, char, R> value{};
        R *result = nullptr;
        if constexpr (!std::is_void_v<R>)
            result = &value;
        if (exchanged && Decode(number, reply, result, text, args...)) {
            g_lastDecoded = true;
            if constexpr (!std::is_void_v<R>)
                return value;
            else
                return;
        }
        // The mismatch callback fires only when a reply arrived but did not decode; the out-values
        // are reset either way.
        if (exchanged && g_mismatch != nullptr)
            g_mismatch(g_context);
        (Back<A>::Fail(args), ...);
        return Fallback();
    }

    static std::uint8_t Number();
};

// Each member's wire number is its Function enumerator.
#define QOGPIB_WIRE_NUMBER(name)                                                                   \
    template <> std::uint8_t Codec<&TQoGPIBlink::name, decltype(TQoGPIBlink::name)>::Number() {    \
        return static_cast<std::uint8_t>(Function::name);                                          \
    }
QOGPIB_FUNCTIONS(QOGPIB_WIRE_NUMBER)
#undef QOGPIB_WIRE_NUMBER

using ServeFn = bool (*)(std::uint8_t, const TQoGPIBlink &, Reader &, std::vector<std::uint8_t> &);
// Entry i is the Serve of the i-th listed function, and Dispatch treats i as the function number,
// so this agrees with Number() only while the Function values follow the list order.
constexpr std::array<ServeFn, kQoGPIBFunctionCount> kServe{
#define QOGPIB_WIRE_SERVE(name) &Codec<&TQoGPIBlink::name, decltype(TQoGPIBlink::name)>::Serve,
    QOGPIB_FUNCTIONS(QOGPIB_WIRE_SERVE)
#undef QOGPIB_WIRE_SERVE
};

} // namespace

bool Dispatch(const TQoGPIBlink &table, std::span<const std::uint8_t> payload,
              std::vector<std::uint8_t> &reply, std::string &error) {
    Reader r(payload);
    // The call frame must begin with kCall.
    if (static_cast<MessageType>(r.U8()) != MessageType::kCall || !r.Ok()) {
        error = "not a call";
        return false;
    }
    const std::uint8_t number = r.U8();
    // Numbers beyond the table are rejected before indexing kServe.
    if (!r.Ok() || number >= kServe.size()) {
        error = "no function number " + std::to_string(number);
        return false;
    }
    // Building into out leaves reply untouched when the arguments fail.
    std::vector<std::uint8_t> out;
    if (!kServe[number](number, table, r, out)) {
        error = "malformed arguments of " + std::string(kFunctionNames[number]);
        return false;
    }
    reply = std::move(out);
    return true;
}

// These globals apply to every stub, so a later call redirects tables built earlier too.
TQoGPIBlink RemoteTable(Exchange exchange, void *context, Mismatch mismatch) {
    g_exchange = exchange;
    g_context = context;
    g_mismatch = mismatch;
    TQoGPIBlink table;
#define QOGPIB_WIRE_STUB(name)                                                                     \
    table.name = &Codec<&TQoGPIBlink::name, decltype(TQoGPIBlink::name)>::Call;
    QOGPIB_FUNCTIONS(QOGPIB_WIRE_STUB)
#undef QOGPIB_WIRE_STUB
    return table;
}

namespace {
std::span<const std::uint8_t> g_fixture;
// Every exchange answers with the fixture bytes, whatever the request.
bool FixtureExchange(void *, const std::vector<std::uint8_t> &, std::vector<std::uint8_t> &reply) {
    reply.assign(g_fixture.begin(), g_fixture.end());
    return true;
}

// One argument per parameter type; byte pointers alternate between a and b, so a function taking
// two gets distinct targets.
struct ProbeArgs {
    std::uint8_t a = 0xA5, b = 0x5A;
    std::int16_t flag = 0x1234;
    qoTRByt61 record{};
    bool nextIsA = true;
    template <typename T> T Get() {
        if constexpr (std::is_same_v<T, std::uint8_t>)
            return 1;
        else if constexpr (std::is_same_v<T, const char *>)
            return "*IDN?";
        else if constexpr (std::is_same_v<T, std::int16_t *>)
            return &flag;
        else if constexpr (std::is_same_v<T, qoTRByt61>)
            return record;
        else {
            std::uint8_t *p = nextIsA ? &a : &b;
            nextIsA = !nextIsA;
            return p;
        }
    }
};
// The pack expansion calls Get once for each parameter type.
template <typename R, typename... A> void Probe(R(QOGPIB_CALL *fn)(A...)) {
    ProbeArgs args;
    fn(args.Get<A>()...);
}
} // namespace

// Runs the stub for function against a fixed reply and reports whether that reply decoded,
// restoring the globals afterwards.
bool DecodeReplyForTest(Function function, std::span<const std::uint8_t> payload) {
    g_fixture = payload;
    const auto savedExchange = g_exchange;
    const auto savedContext = g_context;
    const auto savedMismatch = g_mismatch;
    // No mismatch callback is passed, so a failed decode fires none.
    const TQoGPIBlink table = RemoteTable(&FixtureExchange, nullptr);
    switch (function) {
#define QOGPIB_WIRE_PROBE(name)                                                                    \
    case Function::name:                                                                           \
        Probe(table.name);                                                                         \
        break;
        QOGPIB_FUNCTIONS(QOGPIB_WIRE_PROBE)
#undef QOGPIB_WIRE_PROBE
    }
    g_exchange = savedExchange;
    g_context = savedContext;
    g_mismatch = savedMismatch;
    g_fixture = {};
    // Set by the probe's stub call, so it reflects the fixture's reply.
    return g_lastDecoded;
}

} // namespace vorlo::wire
