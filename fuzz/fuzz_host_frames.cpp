// The board host's decoders over any payload a client could send: the hello
// and the call. The driver behind Dispatch checks what it is handed (texts
// within the cap, pointers exactly where the call has them), and a call the
// host takes must be one the client's own stub writes byte for byte from the
// arguments the driver saw; the reply must then bring the driver's results
// back to that stub unchanged.
#include "fuzz_support.h"
#include "wire_codec.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

namespace wire = vorlo::wire;

// -- The hello -------------------------------------------------------------------

void CheckHello(std::span<const std::uint8_t> payload) {
    wire::Hello hello;
    if (!wire::DecodeHello(payload, hello))
        return;
    // A hello of another version must carry that version as a little-endian 16-bit number in
    // payload bytes 5 and 6 (bytes 0x02 and 0x01 give 258), and nothing else about it is checked.
    if (hello.version != wire::kProtocolVersion) {
        // Another version's hello is taken for its version alone.
        VORLO_FUZZ_CHECK(payload.size() >= 7 && (payload[5] | payload[6] << 8) == hello.version,
                         vorlo::fuzz::ShowBytes(payload));
        return;
    }
    // For the current version, the decoded token must be within the cap and hold no NUL byte.
    VORLO_FUZZ_CHECK(hello.token.size() <= wire::kMaxToken, vorlo::fuzz::ShowBytes(payload));
    VORLO_FUZZ_CHECK(hello.token.find('\0') == std::string::npos, vorlo::fuzz::ShowBytes(payload));
    // Encoding the decoded hello again must give exactly the taken payload after the frame header,
    // so a hello the decoder accepts has a single spelling, with no extra or padding bytes.
    std::vector<std::uint8_t> frame;
    wire::EncodeHello(frame, hello);
    VORLO_FUZZ_CHECK(
        std::equal(frame.begin() + wire::kFrameHeader, frame.end(), payload.begin(), payload.end()),
        "taken: " + vorlo::fuzz::ShowBytes(payload) + "\n   written: " +
            vorlo::fuzz::ShowBytes(std::span(frame).subspan(wire::kFrameHeader)));
}

// -- The driver behind Dispatch ----------------------------------------------------

// What the driver answers, from the payload's size so that it varies.
struct Answers {
    std::uint8_t byte = 0;
    std::int32_t number = 0;
    qoTRByt61 record{};
    std::string text;
    bool nullText = false;
    std::array<std::uint8_t, 2> leftBytes{};
    std::int16_t leftFlag = 0;

    // Every answer follows from the payload size, so different sizes give different values. For
    // size 10: byte 114 (370 mod 256), number -405030, a null text (10 is a multiple of 5), left
    // bytes 0xAA and 10, and flag -1.
    void From(std::size_t size) {
        byte = static_cast<std::uint8_t>(size * 37);
        number = -static_cast<std::int32_t>(size * 40503u);
        for (std::size_t i = 0; i < sizeof record.bt; ++i)
            record.bt[i] = static_cast<std::uint8_t>(i * 7 + size);
        nullText = size % 5 == 0;
        text.assign(size % 300, static_cast<char>('A' + size % 26));
        leftBytes = {static_cast<std::uint8_t>(0xA0 + size), static_cast<std::uint8_t>(size)};
        leftFlag = static_cast<std::int16_t>(-static_cast<int>(size % 9));
    }
} g_answers;

// Lets CheckCall tell a refusal from a call, and a single driver call from more than one.
int g_calls = 0; // driver calls during one Dispatch

// One argument as the driver received it, kept to be handed to the client's
// stub again.
template <typename T> struct Held;
template <> struct Held<std::uint8_t> {
    std::uint8_t value = 0;
    void Keep(std::uint8_t v, std::size_t &) { value = v; }
    std::uint8_t Pass() { return value; }
    void CheckBack(const std::string &) const {}
};
template <> struct Held<qoTRByt61> {
    qoTRByt61 value{};
    void Keep(const qoTRByt61 &v, std::size_t &) { value = v; }
    qoTRByt61 Pass() { return value; }
    void CheckBack(const std::string &) const {}
};
template <> struct Held<const char *> {
    std::optional<std::string> value;
    // The text is copied because Again hands it to the stub after Dispatch has returned. A null
    // pointer is kept as no value, so the replay passes null again.
    void Keep(const char *v, std::size_t &) {
        if (v == nullptr) {
            value.reset();
            return;
        }
        const std::size_t size = std::strlen(v);
        // Texts over kMaxText must never reach the driver.
        VORLO_FUZZ_CHECK(size <= wire::kMaxText, "a text of " + std::to_string(size) + " bytes");
        value.emplace(v, size);
    }
    const char *Pass() { return value ? value->c_str() : nullptr; }
    void CheckBack(const std::string &) const {}
};
// A by-reference argument. Keep records whether it was null and what it held, then writes a
// different value through it as the driver's output. Pass hands the stub a pointer to local, which
// holds the original input. CheckBack requires the reply to have overwritten local with that
// output.
template <typename T, typename Left> struct HeldPointer {
    bool present = false;
    T value = 0;
    T local = 0; // what the stub is handed, and writes the reply's value to
    std::size_t position = 0;
    void Keep(T *p, std::size_t &bytePointers) {
        present = p != nullptr;
        value = present ? *p : 0;
        // position numbers the one-byte pointers in argument order, so a call with two byte
        // pointers gets leftBytes[0] and leftBytes[1]. A 16-bit pointer takes the current number
        // without advancing it, and LeftFlag ignores that number.
        position = bytePointers;
        if constexpr (sizeof(T) == 1)
            ++bytePointers;
        if (p != nullptr)
            *p = Left::Value(position);
    }
    T *Pass() {
        local = value;
        return present ? &local : nullptr;
    }
    void CheckBack(const std::string &call) const {
        VORLO_FUZZ_CHECK(!present || local == Left::Value(position),
                         call + ": by-reference value " + std::to_string(local));
    }
};
struct LeftByte {
    static std::uint8_t Value(std::size_t i) { return g_answers.leftBytes[i]; }
};
struct LeftFlag {
    static std::int16_t Value(std::size_t) { return g_answers.leftFlag; }
};
template <> struct Held<std::uint8_t *> : HeldPointer<std::uint8_t, LeftByte> {};
template <> struct Held<std::int16_t *> : HeldPointer<std::int16_t, LeftFlag> {};

// Gives the driver's result for each return type; any other type, such as uint8_t, gets the byte
// answer.
template <typename R> R Answer() {
    if constexpr (std::is_same_v<R, const char *>)
        return g_answers.nullText ? nullptr : g_answers.text.c_str();
    else if constexpr (std::is_same_v<R, qoTRByt61>)
        return g_answers.record;
    else if constexpr (std::is_same_v<R, std::int32_t>)
        return g_answers.number;
    else
        return g_answers.byte;
}

template <typename R> bool SameResult(const R &got) {
    // A null text answer must come back as null, not as an empty text; otherwise the contents must
    // match.
    if constexpr (std::is_same_v<R, const char *>) {
        if (g_answers.nullText)
            return got == nullptr;
        return got != nullptr && g_answers.text == got;
    } else if constexpr (std::is_same_v<R, qoTRByt61>) {
        return std::memcmp(got.bt, g_answers.record.bt, sizeof got.bt) == 0;
    } else {
        return got == Answer<R>();
    }
}

// The client's side for the replay: its request is kept, and its reply is
// the one Dispatch wrote.
struct Replay {
    std::vector<std::uint8_t> request;
    std::vector<std::uint8_t> reply;
    // Serves as the transport for RemoteTable. It records the stub's request and hands back the
    // reply payload Dispatch produced, always reporting success.
    static bool Exchange(void *context, const std::vector<std::uint8_t> &request,
                         std::vector<std::uint8_t> &replyPayload) {
        auto &self = *static_cast<Replay *>(context);
        self.request = request;
        replyPayload = self.reply;
        return true;
    }
} g_replay;

template <int N, typename Fn> struct Driver;
// There is one instantiation per function index and signature, so each exported function has its
// own held tuple, shared by its Call and its Again.
template <int N, typename R, typename... A> struct Driver<N, R(QOGPIB_CALL *)(A...)> {
    static inline std::tuple<Held<A>...> held;

    static R QOGPIB_CALL Call(A... args) {
        ++g_calls;
        std::size_t bytePointers = 0;
        // The comma fold runs Keep in argument order, which the numbering of byte pointers depends
        // on.
        std::apply([&](auto &...h) { (h.Keep(args, bytePointers), ...); }, held);
        if constexpr (!std::is_void_v<R>)
            return Answer<R>();
    }

    // The same call made through the client's stub: its request must be the
    // payload the host took, and the reply must bring back what the driver
    // answered.
    static void Again(R(QOGPIB_CALL *stub)(A...), std::span<const std::uint8_t> payload) {
        const std::string name(wire::kFunctionNames[N]);
        const std::tuple<A...> args =
            std::apply([](auto &...h) { return std::tuple<A...>{h.Pass()...}; }, held);
        if constexpr (std::is_void_v<R>) {
            std::apply(stub, args);
        } else {
            const R got = std::apply(stub, args);
            VORLO_FUZZ_CHECK(SameResult<R>(got), name + ": the result came back changed");
        }
        // The request Exchange recorded must equal the taken payload after its frame header. The
        // size test comes first so that begin() plus kFrameHeader stays in range, and the message
        // clamps its subspan for the same reason.
        const auto &request = g_replay.request;
        VORLO_FUZZ_CHECK(request.size() >= wire::kFrameHeader &&
                             std::equal(request.begin() + wire::kFrameHeader, request.end(),
                                        payload.begin(), payload.end()),
                         name + " taken: " + vorlo::fuzz::ShowBytes(payload) +
                             "\n   the stub writes: " +
                             vorlo::fuzz::ShowBytes(std::span(request).subspan(
                                 std::min(request.size(), wire::kFrameHeader))));
        // Runs after the stub returns, since only then has the reply been written into each local.
        std::apply([&](const auto &...h) { (h.CheckBack(name), ...); }, held);
    }
};

// QOGPIB_FUNCTIONS expands the macro once per exported function. Each table entry points at the
// Driver built from the function's enum index and the type of the real export.
TQoGPIBlink DriverTable() {
    TQoGPIBlink table;
#define VORLO_FUZZ_DRIVER(name)                                                                    \
    table.name = &Driver<static_cast<int>(wire::Function::name), decltype(&::name)>::Call;
    QOGPIB_FUNCTIONS(VORLO_FUZZ_DRIVER)
#undef VORLO_FUZZ_DRIVER
    return table;
}

// Maps the function byte back to its Driver. A byte that matches no enumerator does nothing,
// though CheckCall has already required it to be in range.
void Again(std::uint8_t function, const TQoGPIBlink &stubs, std::span<const std::uint8_t> payload) {
    switch (static_cast<wire::Function>(function)) {
#define VORLO_FUZZ_AGAIN(name)                                                                     \
    case wire::Function::name:                                                                     \
        Driver<static_cast<int>(wire::Function::name), decltype(&::name)>::Again(stubs.name,       \
                                                                                 payload);         \
        break;
        QOGPIB_FUNCTIONS(VORLO_FUZZ_AGAIN)
#undef VORLO_FUZZ_AGAIN
    }
}

// Built once at static initialisation and used for every input.
const TQoGPIBlink g_driver = DriverTable();

void CheckCall(std::span<const std::uint8_t> payload) {
    g_answers.From(payload.size());
    g_calls = 0;
    // 0xEE is a sentinel: after a refusal it must still be the reply's only byte.
    std::vector<std::uint8_t> reply{0xEE};
    std::string error;
    if (!wire::Dispatch(g_driver, payload, reply, error)) {
        VORLO_FUZZ_CHECK(g_calls == 0, "refused (" + error + ") after calling the driver");
        VORLO_FUZZ_CHECK(reply == std::vector<std::uint8_t>{0xEE}, "refused, reply touched");
        VORLO_FUZZ_CHECK(!error.empty(), "refused without a reason");
        return;
    }
    // A taken call reaches the driver exactly once, and its function index is payload[1].
    VORLO_FUZZ_CHECK(g_calls == 1, "taken with " + std::to_string(g_calls) + " driver calls");
    VORLO_FUZZ_CHECK(payload.size() >= 2 && payload[1] < kQoGPIBFunctionCount,
                     vorlo::fuzz::ShowBytes(payload));
    // The size test runs first so that the indexed reads after it stay inside the vector. The
    // length field must match the frame, the type must be a return, and the function byte must be
    // echoed.
    VORLO_FUZZ_CHECK(reply.size() >= wire::kFrameHeader + 2 &&
                         reply.size() <= wire::kFrameHeader + wire::kMaxPayload &&
                         wire::PayloadLength(reply.data()) == reply.size() - wire::kFrameHeader &&
                         reply[wire::kFrameHeader] ==
                             static_cast<std::uint8_t>(wire::MessageType::kReturn) &&
                         reply[wire::kFrameHeader + 1] == payload[1],
                     "reply " + vorlo::fuzz::ShowBytes(reply));
    // Only the reply's payload is kept, because Exchange hands back payloads without a header.
    g_replay.reply.assign(reply.begin() + wire::kFrameHeader, reply.end());
    const TQoGPIBlink stubs = wire::RemoteTable(&Replay::Exchange, &g_replay);
    Again(payload[1], stubs, payload);
}

} // namespace

// The same bytes are tried both as a hello and as a call, and each is checked on its own.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::span<const std::uint8_t> payload(data, size);
    CheckHello(payload);
    CheckCall(payload);
    return 0;
}
