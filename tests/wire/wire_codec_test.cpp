// The codec both ways: the client's stubs over an exchange that hands each
// request to the host's Dispatch in this process, in front of a driver that
// records what reaches it. What the board is handed and what the caller gets
// back must be exactly what a direct call would hand and get.
#include "wire_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace wire = vorlo::wire;

namespace {

// -- What a call looked like, argument by argument --------------------------

using Rendered = std::vector<std::string>;

// Prints two lowercase hex digits per byte, and the three-character buffer leaves room for the
// terminating NUL from snprintf.
std::string Hex(const std::uint8_t *bytes, std::size_t size) {
    std::string out;
    char two[3];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    return out;
}

// Long texts compare by length, head and a 64-bit FNV-1a of the whole, so a
// failure prints a line instead of 64 KiB.
std::string Render(const char *text) {
    // A null text renders differently from an empty one, so a lost pointer cannot pass as "".
    if (text == nullptr)
        return "no text";
    const std::string_view s(text);
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (char c : s) {
        h ^= static_cast<std::uint8_t>(c);
        h *= 0x100000001b3ULL;
    }
    // The first 16 bytes are shown in hex so that control characters and 8-bit bytes stay visible
    // in a failure message.
    const auto head = s.substr(0, 16);
    return "text of " + std::to_string(s.size()) + " bytes " +
           Hex(reinterpret_cast<const std::uint8_t *>(head.data()), head.size()) + " #" +
           Hex(reinterpret_cast<const std::uint8_t *>(&h), sizeof h);
}
std::string Render(std::uint8_t value) {
    return "byte " + std::to_string(value);
}
std::string Render(std::int32_t value) {
    return "int " + std::to_string(value);
}
std::string Render(const std::uint8_t *p) {
    // A pointer renders by the value it points at, because the two sides compare what a call
    // carried, not addresses, which differ between caller and driver.
    return p == nullptr ? "no byte pointer" : "byte pointer to " + std::to_string(*p);
}
std::string Render(const std::int16_t *p) {
    return p == nullptr ? "no flag pointer" : "flag pointer to " + std::to_string(*p);
}
std::string Render(const qoTRByt61 &r) {
    // A record is compared by every byte of bt.
    return "record " + Hex(r.bt, sizeof r.bt);
}

// -- The driver behind Dispatch: records, then answers from a script ---------

struct Script {
    // Script holds what the recording driver returns and what it writes through the pointers it is
    // given.
    std::uint8_t byte = 0;
    std::int32_t number = 0;
    qoTRByt61 record{};
    std::optional<std::string> text;         // none: the driver returns a null pointer
    std::array<std::uint8_t, 2> leftBytes{}; // left in the byte pointers, in order
    std::int16_t leftFlag = 0;
};

// g_script is set by each test before its calls and read by both the fake driver and the checks.
Script g_script;
// g_seen has one slot per function number and stays empty until the driver receives that function,
// holding the rendered arguments of the last call.
std::array<std::optional<Rendered>, kQoGPIBFunctionCount> g_seen;

// Picks the scripted answer by return type. RoundTrip calls it too, to know what a call should
// return.
template <typename R> R Answer() {
    if constexpr (std::is_same_v<R, const char *>)
        return g_script.text ? g_script.text->c_str() : nullptr;
    else if constexpr (std::is_same_v<R, qoTRByt61>)
        return g_script.record;
    else if constexpr (std::is_same_v<R, std::int32_t>)
        return g_script.number;
    else
        return g_script.byte;
}

// By-value arguments are left alone. Each byte pointer takes the next slot of leftBytes, and next
// advances even for a null pointer, so the second pointer always gets leftBytes[1].
template <typename T> void Leave(T, std::size_t &) {}
void Leave(std::uint8_t *p, std::size_t &next) {
    if (p != nullptr)
        *p = g_script.leftBytes[next];
    ++next;
}
void Leave(std::int16_t *p, std::size_t &) {
    if (p != nullptr)
        *p = g_script.leftFlag;
}

template <int N, typename Fn> struct Recorder;
template <int N, typename R, typename... A> struct Recorder<N, R(QOGPIB_CALL *)(A...)> {
    static R QOGPIB_CALL Call(A... args) {
        // The arguments are rendered before anything is written through them, so g_seen shows the
        // values as they arrived at the driver.
        g_seen[N] = Rendered{Render(args)...};
        [[maybe_unused]] std::size_t next = 0;
        (Leave(args, next), ...);
        if constexpr (!std::is_void_v<R>)
            return Answer<R>();
    }
};

TQoGPIBlink RecordingTable() {
    TQoGPIBlink table;
// QOGPIB_FUNCTIONS expands this once per function. Each slot gets a Recorder keyed by that
// function's wire number and typed from the global declaration, so a slot whose signature does not
// match fails to compile.
#define VORLO_TEST_FAKE(name)                                                                      \
    table.name = &Recorder<static_cast<int>(wire::Function::name), decltype(&::name)>::Call;
    QOGPIB_FUNCTIONS(VORLO_TEST_FAKE)
#undef VORLO_TEST_FAKE
    return table;
}

bool NothingSeen() {
    for (const auto &seen : g_seen)
        if (seen)
            return false;
    return true;
}

// -- The exchange: the host's Dispatch, in this process ----------------------

std::span<const std::uint8_t> PayloadOf(const std::vector<std::uint8_t> &frame) {
    // Drops the frame header, which holds the length field.
    return std::span(frame).subspan(wire::kFrameHeader);
}

// Acts as the transport callback that RemoteTable takes along with a context pointer. It checks
// the request's framing, runs the host's Dispatch over the recording driver, checks the reply's
// framing and hands back the payload without its header. Returning false tells the stub that the
// exchange was lost.
struct InProcessHost {
    TQoGPIBlink driver = RecordingTable();
    int exchanges = 0;
    std::vector<std::uint8_t> lastRequest;      // the whole frame
    std::vector<std::uint8_t> lastReplyPayload; // without its length
    std::string refused;                        // why Dispatch or the framing said no

    static bool Exchange(void *context, const std::vector<std::uint8_t> &request,
                         std::vector<std::uint8_t> &replyPayload) {
        auto &host = *static_cast<InProcessHost *>(context);
        ++host.exchanges;
        host.lastRequest = request;
        // The length field must equal exactly the number of bytes after the header, in both
        // directions.
        if (request.size() < wire::kFrameHeader ||
            wire::PayloadLength(request.data()) != request.size() - wire::kFrameHeader) {
            host.refused = "request length field does not fit";
            return false;
        }
        std::vector<std::uint8_t> frame;
        if (!wire::Dispatch(host.driver, PayloadOf(request), frame, host.refused))
            return false;
        if (frame.size() < wire::kFrameHeader ||
            wire::PayloadLength(frame.data()) != frame.size() - wire::kFrameHeader) {
            host.refused = "reply length field does not fit";
            return false;
        }
        replyPayload.assign(frame.begin() + wire::kFrameHeader, frame.end());
        host.lastReplyPayload = replyPayload;
        return true;
    }
};

// An exchange that answers every request with one fixed reply payload, or
// fails when there is none.
struct FixedReply {
    // With no reply set, every exchange fails, which stands for a lost connection.
    std::optional<std::vector<std::uint8_t>> reply;
    int exchanges = 0;
    static bool Exchange(void *context, const std::vector<std::uint8_t> &,
                         std::vector<std::uint8_t> &replyPayload) {
        auto &self = *static_cast<FixedReply *>(context);
        ++self.exchanges;
        if (!self.reply)
            return false;
        replyPayload = *self.reply;
        return true;
    }
};

// -- The caller's side -------------------------------------------------------

struct Arguments {
    // Byte arguments take firstByte, firstByte + 17 and so on, wrapping modulo 256, so two swapped
    // byte arguments render differently.
    std::uint8_t firstByte = 0; // byte arguments count up from here, so a swap shows
    std::optional<std::string> text;
    // true passes null for every byte pointer and every flag pointer.
    bool nullPointers = false;
    std::array<std::uint8_t, 2> bytesIn{}; // what the byte pointers hold on the way in
    std::int16_t flagIn = 0;
    qoTRByt61 record{};
};

// Builds a call's arguments from `in`, in declaration order.
struct ArgumentMaker {
    // Holds the storage the pointer arguments point at, seeded from bytesIn and flagIn. It also
    // counts the byte arguments and byte pointers and notes whether a flag pointer appeared, so
    // RoundTrip can tell afterwards which storage the call was allowed to change.
    const Arguments in;
    std::array<std::uint8_t, 2> bytes;
    std::int16_t flag;
    std::size_t byteArgs = 0;
    std::size_t bytePointers = 0;
    bool hasFlag = false;

    explicit ArgumentMaker(const Arguments &a) : in(a), bytes(a.bytesIn), flag(a.flagIn) {}
    template <typename T> T Make() {
        if constexpr (std::is_same_v<T, std::uint8_t>) {
            return static_cast<std::uint8_t>(in.firstByte + 17 * byteArgs++);
        } else if constexpr (std::is_same_v<T, const char *>) {
            return in.text ? in.text->c_str() : nullptr;
        } else if constexpr (std::is_same_v<T, std::uint8_t *>) {
            // The slot index advances even when null is returned, so bytePointers counts pointer
            // parameters and not the pointers actually passed.
            std::uint8_t *p = &bytes[bytePointers++];
            return in.nullPointers ? nullptr : p;
        } else if constexpr (std::is_same_v<T, std::int16_t *>) {
            hasFlag = true;
            return in.nullPointers ? nullptr : &flag;
        } else {
            // Any other parameter type fails to compile here, so a new type has to be added before
            // a function that uses it can be tested.
            static_assert(std::is_same_v<T, qoTRByt61>);
            return in.record;
        }
    }
};

template <int N, typename R, typename... A>
void RoundTrip(const char *name, R(QOGPIB_CALL *stub)(A...), const Arguments &in) {
    SCOPED_TRACE(name);
    ArgumentMaker maker(in);
    // A braced initialiser evaluates its elements left to right, so the counters in Make follow
    // parameter order.
    const std::tuple<A...> args{maker.template Make<A>()...};
    // The sent arguments are rendered before the call, because the call writes through the
    // pointers.
    const Rendered sent = std::apply([](auto... a) { return Rendered{Render(a)...}; }, args);
    g_seen.fill(std::nullopt);

    if constexpr (std::is_void_v<R>) {
        std::apply(stub, args);
    } else {
        const R got = std::apply(stub, args);
        EXPECT_EQ(Render(got), Render(Answer<R>()));
    }

    ASSERT_TRUE(g_seen[N].has_value()) << "the driver was not called";
    EXPECT_EQ(*g_seen[N], sent);
    for (std::size_t i = 0; i < maker.bytes.size(); ++i) {
        // A slot should hold the driver's value only if a non-null pointer to it was passed.
        // Otherwise it must keep its input value, which shows that the stub wrote nothing it was
        // not handed.
        const bool passed = i < maker.bytePointers && !in.nullPointers;
        EXPECT_EQ(maker.bytes[i], passed ? g_script.leftBytes[i] : in.bytesIn[i])
            << "byte pointer " << i;
    }
    EXPECT_EQ(maker.flag, maker.hasFlag && !in.nullPointers ? g_script.leftFlag : in.flagIn);
}

std::string Cycle(std::size_t size, int start) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>(1 + (start + i) % 255); // never a NUL
    return text;
}

qoTRByt61 Ramp(int step, int offset) {
    qoTRByt61 r{};
    for (int i = 0; i < 61; ++i)
        r.bt[i] = static_cast<std::uint8_t>(i * step + offset);
    return r;
}

struct RoundTripCase {
    const char *name;
    Arguments in;
    Script out;
};

std::vector<RoundTripCase> RoundTripCases() {
    qoTRByt61 allOnes{};
    std::memset(allOnes.bt, 0xFF, sizeof allOnes.bt);
    // The cases cover zeros and empty texts, extreme values with texts of exactly kMaxText bytes,
    // null pointers and null driver texts, and 8-bit bytes with CR and LF.
    return {
        {"zeros and empty texts", Arguments{.text = ""}, Script{.text = ""}},
        {"largest values and the longest texts",
         Arguments{.firstByte = 200,
                   .text = Cycle(wire::kMaxText, 0),
                   .bytesIn = {0xFF, 0xFE},
                   .flagIn = std::numeric_limits<std::int16_t>::min(),
                   .record = Ramp(7, 3)},
         Script{.byte = 255,
                .number = std::numeric_limits<std::int32_t>::min(),
                .record = Ramp(5, 200),
                .text = Cycle(wire::kMaxText, 127),
                .leftBytes = {0x80, 0x7F},
                .leftFlag = std::numeric_limits<std::int16_t>::max()}},
        {"null pointers both ways",
         Arguments{.firstByte = 1,
                   .text = std::nullopt,
                   .nullPointers = true,
                   .bytesIn = {9, 8},
                   .flagIn = 7},
         Script{.byte = 1,
                .number = std::numeric_limits<std::int32_t>::max(),
                .record = allOnes,
                .text = std::nullopt,
                .leftBytes = {1, 2},
                .leftFlag = 3}},
        {"8-bit texts and distinct by-reference values",
         Arguments{.firstByte = 22,
                   .text = "\x82\xa0 VOLT 1.5;*OPC?\r\n\x7f\x80\xff",
                   .bytesIn = {0x12, 0x34},
                   .flagIn = 5,
                   .record = Ramp(1, 0)},
         Script{.byte = 0x10,
                .number = -1,
                .record = Ramp(3, 1),
                .text = "\x93\xfa\x96\x7b +1.234E+00\r\n",
                .leftBytes = {0x56, 0x78},
                .leftFlag = -1}},
    };
}

TEST(WireRoundTrip, EveryFunctionCarriesItsArgumentsAndResultsUnchanged) {
    InProcessHost host;
    const TQoGPIBlink remote = wire::RemoteTable(&InProcessHost::Exchange, &host);
    int calls = 0;
    for (const RoundTripCase &c : RoundTripCases()) {
        SCOPED_TRACE(c.name);
        g_script = c.out;
// Every function in the table is round-tripped once per case, and calls counts them for the
// exchange check below.
#define VORLO_TEST_ROUND_TRIP(name)                                                                \
    RoundTrip<static_cast<int>(wire::Function::name)>(#name, remote.name, c.in);                   \
    ++calls;
        QOGPIB_FUNCTIONS(VORLO_TEST_ROUND_TRIP)
#undef VORLO_TEST_ROUND_TRIP
    }
    EXPECT_EQ(host.refused, "");
    // Each stub call must make exactly one exchange.
    EXPECT_EQ(host.exchanges, calls) << "one request per call, no more";
}

TEST(WireRoundTrip, ADriverTextBeyondTheCapArrivesCutAtTheCap) {
    InProcessHost host;
    const TQoGPIBlink remote = wire::RemoteTable(&InProcessHost::Exchange, &host);
    g_script = Script{.text = Cycle(wire::kMaxText + 1000, 5)};
    const char *got = remote.qoginp(18, 0, 0);
    ASSERT_NE(got, nullptr);
    // A driver text longer than kMaxText is truncated to its first kMaxText bytes instead of
    // failing the call.
    EXPECT_EQ(std::string(got), g_script.text->substr(0, wire::kMaxText));
}

// -- Failure values ------------------------------------------------------------

// Calls `stub` with recognisable by-reference values and checks that it came
// back with the failure values: 0, an empty text, a zeroed record, byte
// pointers set to 0, and the remote failure flag.
template <typename R, typename... A>
void ExpectFailureValues(const char *name, R(QOGPIB_CALL *stub)(A...)) {
    SCOPED_TRACE(name);
    // Nonzero starting values (0x5A, 0xA5, 1234) make the zeroing on failure visible.
    ArgumentMaker maker(Arguments{.text = "*IDN?", .bytesIn = {0x5A, 0xA5}, .flagIn = 1234});
    const std::tuple<A...> args{maker.template Make<A>()...};
    if constexpr (std::is_same_v<R, const char *>) {
        const char *got = std::apply(stub, args);
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(got, "");
    } else if constexpr (std::is_same_v<R, qoTRByt61>) {
        EXPECT_EQ(Render(std::apply(stub, args)), Render(qoTRByt61{}));
    } else if constexpr (!std::is_void_v<R>) {
        EXPECT_EQ(std::apply(stub, args), R{0});
    } else {
        std::apply(stub, args);
    }
    // Only the byte pointers the signature has are checked, and every one must have been set to 0.
    for (std::size_t i = 0; i < maker.bytePointers; ++i)
        EXPECT_EQ(maker.bytes[i], 0) << "byte pointer " << i;
    if (maker.hasFlag) {
        EXPECT_EQ(maker.flag, wire::kRemoteFailureFlag);
    }
}

void ExpectFailureValues(wire::Function function, const TQoGPIBlink &remote) {
    // The switch generated from QOGPIB_FUNCTIONS maps a runtime function number to its typed stub.
    switch (function) {
#define VORLO_TEST_FAILURE(name)                                                                   \
    case wire::Function::name:                                                                     \
        ExpectFailureValues(#name, remote.name);                                                   \
        break;
        QOGPIB_FUNCTIONS(VORLO_TEST_FAILURE)
#undef VORLO_TEST_FAILURE
    }
}

TEST(WireFailure, ALostExchangeGivesEveryFunctionItsFailureValues) {
    FixedReply lost; // no reply at all
    const TQoGPIBlink remote = wire::RemoteTable(&FixedReply::Exchange, &lost);
    // The exchange count below shows that each stub tried exactly once.
    for (int f = 0; f < kQoGPIBFunctionCount; ++f)
        ExpectFailureValues(static_cast<wire::Function>(f), remote);
    EXPECT_EQ(lost.exchanges, kQoGPIBFunctionCount);
}

TEST(WireFailure, ATextBeyondTheCapIsNotSentAndTheCallFails) {
    InProcessHost host;
    const TQoGPIBlink remote = wire::RemoteTable(&InProcessHost::Exchange, &host);
    const std::string tooLong = Cycle(wire::kMaxText + 1, 0);
    std::int16_t flag = 0;
    // A text of kMaxText + 1 bytes is refused before anything is sent. qogoutf reports this in its
    // flag, and qogout, which has no flag, shows it only in the zero exchange count.
    remote.qogoutf(18, tooLong.c_str(), &flag, 1);
    EXPECT_EQ(flag, wire::kRemoteFailureFlag);
    remote.qogout(18, tooLong.c_str(), 1);
    EXPECT_EQ(host.exchanges, 0);
}

// -- Replies that do not fit their call -----------------------------------------

// A well-formed reply payload of `function`, as the host answers the call the
// probe of DecodeReplyForTest makes (every pointer passed).
std::vector<std::uint8_t> ValidReply(wire::Function function) {
    InProcessHost host;
    const TQoGPIBlink remote = wire::RemoteTable(&InProcessHost::Exchange, &host);
    // The probe calls give five different reply shapes: text with flag, two byte pointers, a
    // record, and two plain results.
    g_script = Script{.byte = 7, .number = 70000, .record = Ramp(1, 1), .text = "+1.5E+00\n"};
    std::uint8_t a = 1, b = 2;
    std::int16_t flag = 0;
    switch (function) {
    case wire::Function::qoginpf:
        remote.qoginpf(18, &flag, 0, 0);
        break;
    case wire::Function::qoadc:
        remote.qoadc(&a, &b);
        break;
    case wire::Function::qoredrom61:
        remote.qoredrom61(0);
        break;
    case wire::Function::qogetmver:
        remote.qogetmver();
        break;
    case wire::Function::qogifc:
        remote.qogifc();
        break;
    default:
        ADD_FAILURE() << "no valid reply made for function " << static_cast<int>(function);
    }
    return host.lastReplyPayload;
}

TEST(WireReply, AReplyThatDoesNotFitItsCallIsRefusedWithTheFailureValues) {
    using F = wire::Function;
    struct Misfit {
        const char *name;
        F function;
        std::vector<std::uint8_t> payload;
    };
    std::vector<Misfit> misfits;
    const auto mutate = [&](const char *name, F f, auto change) {
        // Each misfit starts from a fresh well-formed reply and applies one change to it.
        auto payload = ValidReply(f);
        change(payload);
        misfits.push_back({name, f, payload});
    };
    for (F f : {F::qoginpf, F::qoadc, F::qoredrom61, F::qogetmver, F::qogifc}) {
        ASSERT_TRUE(wire::DecodeReplyForTest(f, ValidReply(f))) << static_cast<int>(f);
        mutate("another message type", f, [](auto &p) { p[0] = 2; });
        // Adding 1 modulo 22 gives another valid function number, wrapping to 0 at the top.
        mutate("another function's number", f,
               [f](auto &p) { p[1] = static_cast<std::uint8_t>((static_cast<int>(f) + 1) % 22); });
        mutate("one byte too many", f, [](auto &p) { p.push_back(0); });
        const std::size_t full = ValidReply(f).size();
        // Every proper prefix is tried, down to the empty payload.
        for (std::size_t size = 0; size < full; ++size)
            mutate("cut short", f, [size](auto &p) { p.resize(size); });
    }
    // qoginpf's reply: type, number, text presence, length (2), text, flag presence, flag (2).
    mutate("a NUL inside the text", F::qoginpf, [](auto &p) { p[6] = 0; });
    mutate("a text length beyond the reply", F::qoginpf, [](auto &p) {
        p[3] = 0xFF;
        p[4] = 0x00;
    });
    // A length of 65535 cannot fit in any frame.
    mutate("a text longer than the frame could hold", F::qoginpf, [](auto &p) {
        p[3] = 0xFF;
        p[4] = 0xFF;
    });
    // The flag is the last two bytes, so its presence byte sits three bytes from the end.
    mutate("no flag where the call passed one", F::qoginpf, [](auto &p) { p[p.size() - 3] = 0; });
    // qoadc's reply: type, number, then presence and value of each byte pointer.
    mutate("no second byte where the call passed one", F::qoadc, [](auto &p) { p[4] = 0; });

    for (const Misfit &m : misfits) {
        SCOPED_TRACE(std::string(m.name) + ", function " +
                     std::to_string(static_cast<int>(m.function)) + ", " +
                     std::to_string(m.payload.size()) + " bytes");
        // Each misfit must be rejected by the decoder and, when served through FixedReply, must
        // leave the stub with its failure values.
        EXPECT_FALSE(wire::DecodeReplyForTest(m.function, m.payload));
        FixedReply fixed{m.payload};
        const TQoGPIBlink remote = wire::RemoteTable(&FixedReply::Exchange, &fixed);
        ExpectFailureValues(m.function, remote);
    }
}

// -- Calls the host must refuse -------------------------------------------------

// The payload (without its length) of the request a stub sends.
template <typename Call> std::vector<std::uint8_t> RequestOf(Call call) {
    InProcessHost host;
    g_script = Script{};
    const TQoGPIBlink remote = wire::RemoteTable(&InProcessHost::Exchange, &host);
    // Runs the call through the in-process host and keeps the request it sent, minus the header.
    call(remote);
    return {host.lastRequest.begin() + wire::kFrameHeader, host.lastRequest.end()};
}

TEST(WireDispatch, AMalformedCallIsRefusedWithoutCallingTheDriver) {
    const auto outCall = RequestOf([](const TQoGPIBlink &r) {
        std::int16_t flag = 0;
        r.qogoutf(22, "*IDN?", &flag, 1);
    });
    const auto recordCall = RequestOf([](const TQoGPIBlink &r) { r.qowrtrom61(0, Ramp(1, 0)); });
    const std::uint8_t out = static_cast<std::uint8_t>(wire::Function::qogout);
    struct Bad {
        std::string name;
        std::vector<std::uint8_t> payload;
    };
    // As these payloads lay things out, a leading 4 marks a call and a leading 1 a hello. The
    // length bytes are little-endian, so 3, 0 is 3 and covers the NUL between 'A' and 'B'.
    std::vector<Bad> bad = {
        {"empty", {}},
        {"a hello, not a call", {1, 'V', 'R', 'L', 'O', 1, 0}},
        {"function number 22", {4, 22}},
        {"function number 255", {4, 255}},
        {"no function number", {4}},
        // qogout: address, text presence, length, text, mode.
        {"a NUL inside a text", {4, out, 18, 1, 3, 0, 'A', 0, 'B', 1}},
        {"a text length beyond the payload", {4, out, 18, 1, 100, 0, 'A', 'B', 'C', 1}},
        {"the longest text length with a short text", {4, out, 18, 1, 0xFF, 0xFF, 'A', 1}},
    };
    // Every prefix of two well-formed calls is tried, plus each call with one trailing byte added.
    for (const auto *valid : {&outCall, &recordCall}) {
        for (std::size_t size = 0; size < valid->size(); ++size)
            bad.push_back({"cut to " + std::to_string(size) + " bytes",
                           {valid->begin(), valid->begin() + static_cast<long>(size)}});
        auto longer = *valid;
        longer.push_back(0);
        bad.push_back({"one byte too many", longer});
    }

    const TQoGPIBlink driver = RecordingTable();
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.name);
        g_seen.fill(std::nullopt);
        // The reply is preset to 0xEE so that any write to it on refusal shows up.
        std::vector<std::uint8_t> reply{0xEE};
        std::string error;
        EXPECT_FALSE(wire::Dispatch(driver, b.payload, reply, error));
        EXPECT_NE(error, "");
        EXPECT_EQ(reply, std::vector<std::uint8_t>{0xEE}) << "the reply was touched";
        EXPECT_TRUE(NothingSeen()) << "the driver was called";
    }
    // The unchanged calls go through: the refusals above are the changes'.
    std::vector<std::uint8_t> reply;
    std::string error;
    // The unchanged calls must still dispatch, which shows that each refusal above came from its
    // change.
    EXPECT_TRUE(wire::Dispatch(driver, outCall, reply, error)) << error;
    EXPECT_TRUE(wire::Dispatch(driver, recordCall, reply, error)) << error;
}

// The protocol knows two presence bytes, 0 and 1, and an absent pointer's
// value is 0. Anything else is a frame the other side did not write: taking
// it would let two different frames mean the same call.
TEST(WireDispatch, OnlyTheTwoPresenceBytesAndAZeroBehindAnAbsentPointerAreTaken) {
    const std::uint8_t outf = static_cast<std::uint8_t>(wire::Function::qogoutf);
    const std::uint8_t adc = static_cast<std::uint8_t>(wire::Function::qoadc);
    struct Bad {
        const char *name;
        std::vector<std::uint8_t> payload;
    };
    // qogoutf: address, text (presence, length, bytes), flag (presence, value), mode.
    const std::vector<Bad> bad = {
        {"text presence 2", {4, outf, 18, 2, 1, 0, 'A', 1, 0, 0, 1}},
        {"flag presence 2", {4, outf, 18, 1, 1, 0, 'A', 2, 0, 0, 1}},
        {"a value behind an absent flag", {4, outf, 18, 1, 1, 0, 'A', 0, 5, 0, 1}},
        {"a value behind an absent byte pointer", {4, adc, 0, 9, 1, 0}},
    };
    const TQoGPIBlink driver = RecordingTable();
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.name);
        std::vector<std::uint8_t> reply;
        std::string error;
        EXPECT_FALSE(wire::Dispatch(driver, b.payload, reply, error));
    }
    // The same holds for the client reading a reply: qoginpf's flag with presence 2.
    auto reply = ValidReply(wire::Function::qoginpf);
    // The flag presence byte, three from the end, set to 2.
    reply[reply.size() - 3] = 2;
    EXPECT_FALSE(wire::DecodeReplyForTest(wire::Function::qoginpf, reply));
}

// -- Handshake frames --------------------------------------------------------------

std::vector<std::uint8_t> HelloPayload(const wire::Hello &hello) {
    std::vector<std::uint8_t> frame;
    wire::EncodeHello(frame, hello);
    // The encoder's length field must match the payload it writes.
    EXPECT_EQ(wire::PayloadLength(frame.data()), frame.size() - wire::kFrameHeader);
    return {frame.begin() + wire::kFrameHeader, frame.end()};
}

TEST(WireHandshake, HelloCarriesVersionDigestAndTokenUnchanged) {
    for (const std::string &token :
         {std::string(), std::string("0123456789abcdef0123456789abcdef"), Cycle(1024, 3)}) {
        const auto payload = HelloPayload(wire::Hello{.token = token});
        // got starts with 0 and "unset", so each field has to be written by the decoder.
        wire::Hello got{.version = 0, .digest = 0, .token = "unset"};
        ASSERT_TRUE(wire::DecodeHello(payload, got));
        EXPECT_EQ(got.version, wire::kProtocolVersion);
        EXPECT_EQ(got.token, token);
        // What the client sends is what the host compares with its own.
        EXPECT_EQ(got.digest, wire::kFunctionListDigest);
    }
}

TEST(WireHandshake, AHelloThatDoesNotCheckOutIsRefused) {
    const auto valid = HelloPayload(wire::Hello{.token = "secret"});
    std::vector<std::vector<std::uint8_t>> bad;
    for (std::size_t size = 0; size < valid.size(); ++size)
        bad.emplace_back(valid.begin(), valid.begin() + static_cast<long>(size));
    auto longer = valid;
    longer.push_back('x');
    bad.push_back(longer);
    auto magic = valid;
    magic[1] = 'X';
    bad.push_back(magic);
    auto type = valid;
    type[0] = static_cast<std::uint8_t>(wire::MessageType::kCall);
    bad.push_back(type);
    auto nul = valid;
    nul[nul.size() - 3] = 0; // inside "secret"
    bad.push_back(nul);
    // A token beyond the cap, written by hand (the encoder cuts it).
    auto huge = std::vector<std::uint8_t>(valid.begin(), valid.begin() + 15);
    huge.push_back(0x01);
    huge.push_back(0x04); // 1025
    huge.insert(huge.end(), 1025, 'a');
    bad.push_back(huge);
    for (std::size_t i = 0; i < bad.size(); ++i) {
        wire::Hello got;
        EXPECT_FALSE(wire::DecodeHello(bad[i], got)) << "case " << i;
    }
}

TEST(WireHandshake, AnotherVersionsHelloYieldsItsVersionWhateverFollows) {
    // Version 2 may lay out the rest differently: only its version is read.
    const std::vector<std::uint8_t> hello = {1, 'V', 'R', 'L', 'O', 2, 0, 0xDE, 0xAD};
    wire::Hello got;
    // Only the version of another version's hello is read, so trailing bytes in any layout are
    // accepted.
    ASSERT_TRUE(wire::DecodeHello(hello, got));
    EXPECT_EQ(got.version, 2);
}

TEST(WireHandshake, WelcomeAndEveryRefusalReachTheClientUnchanged) {
    std::vector<std::uint8_t> frame;
    wire::EncodeWelcome(frame, wire::Welcome{.driver = "/opt/board/libqoGPIBlink.so"});
    wire::Welcome welcome;
    wire::Refusal refusal;
    ASSERT_EQ(wire::DecodeHostAnswer(PayloadOf(frame), welcome, refusal),
              wire::HostAnswer::kWelcome);
    EXPECT_EQ(welcome.version, wire::kProtocolVersion);
    EXPECT_EQ(welcome.digest, wire::kFunctionListDigest);
    EXPECT_EQ(welcome.driver, "/opt/board/libqoGPIBlink.so");

    for (std::uint8_t reason = 0; reason <= 6; ++reason) {
        SCOPED_TRACE("reason " + std::to_string(reason));
        wire::EncodeRefusal(frame, wire::Refusal{.reason = static_cast<wire::RefusalReason>(reason),
                                                 .version = 7,
                                                 .digest = 0x0123456789abcdefULL,
                                                 .text = "busy serving 127.0.0.1:5000"});
        wire::Refusal got;
        const auto answer = wire::DecodeHostAnswer(PayloadOf(frame), welcome, got);
        // Reasons 0 and 6 lie outside what the decoder accepts, and 1 through 5 must round-trip
        // every field.
        if (reason == 0 || reason == 6) {
            EXPECT_EQ(answer, wire::HostAnswer::kMalformed);
            continue;
        }
        ASSERT_EQ(answer, wire::HostAnswer::kRefusal);
        EXPECT_EQ(static_cast<int>(got.reason), reason);
        EXPECT_EQ(got.version, 7);
        EXPECT_EQ(got.digest, 0x0123456789abcdefULL);
        EXPECT_EQ(got.text, "busy serving 127.0.0.1:5000");
    }

    const std::vector<std::uint8_t> notAnAnswer = {
        static_cast<std::uint8_t>(wire::MessageType::kReturn), 0};
    // A kReturn payload is neither a welcome nor a refusal.
    EXPECT_EQ(wire::DecodeHostAnswer(notAnAnswer, welcome, refusal), wire::HostAnswer::kMalformed);
}

} // namespace
