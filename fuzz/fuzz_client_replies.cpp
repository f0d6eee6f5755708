// The client's decoders over anything a host could answer: the reply of each
// of the 22 functions, and the first answer of the handshake. A reply the
// stub takes must be the one the host writes byte for byte from the values
// the stub returned; a reply it refuses must leave the failure values (0, an
// empty text, a zeroed record, byte pointers at 0, the remote failure flag).
//
// Input: the function (first byte, modulo 22), which pointers the call passes
// as null (second byte: bits 0 and 1 the byte pointers, bit 2 the flag), then
// the reply payload.
#include "fuzz_support.h"
#include "wire_codec.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace wire = vorlo::wire;

bool SamePayload(const std::vector<std::uint8_t> &frame, std::span<const std::uint8_t> payload) {
    return frame.size() >= wire::kFrameHeader &&
           std::equal(frame.begin() + wire::kFrameHeader, frame.end(), payload.begin(),
                      payload.end());
}

// -- The handshake's answer -------------------------------------------------------

void CheckHostAnswer(std::span<const std::uint8_t> payload) {
    wire::Welcome welcome;
    wire::Refusal refusal;
    std::vector<std::uint8_t> frame;
    switch (wire::DecodeHostAnswer(payload, welcome, refusal)) {
    case wire::HostAnswer::kMalformed:
        return;
    case wire::HostAnswer::kWelcome:
        if (welcome.version != wire::kProtocolVersion) {
            // Another version's welcome is read up to its version only.
            VORLO_FUZZ_CHECK(payload.size() >= 3 &&
                                 (payload[1] | payload[2] << 8) == welcome.version,
                             vorlo::fuzz::ShowBytes(payload));
            return;
        }
        wire::EncodeWelcome(frame, welcome);
        break;
    case wire::HostAnswer::kRefusal:
        wire::EncodeRefusal(frame, refusal);
        break;
    }
    VORLO_FUZZ_CHECK(SamePayload(frame, payload),
                     "taken: " + vorlo::fuzz::ShowBytes(payload) + "\n   written: " +
                         vorlo::fuzz::ShowBytes(std::span(frame).subspan(wire::kFrameHeader)));
}

// -- A call's reply -----------------------------------------------------------------

// What the stub returned, and what the host's driver answers when the reply
// is written again from it.
struct Outcome {
    std::uint8_t byte = 0;
    std::int32_t number = 0;
    qoTRByt61 record{};
    std::optional<std::string> text; // none: a null pointer
    std::array<std::uint8_t, 2> bytes{};
    std::int16_t flag = 0;
} g_outcome;

template <typename R> void Keep(const R &result) {
    if constexpr (std::is_same_v<R, const char *>) {
        if (result != nullptr)
            g_outcome.text.emplace(result);
        else
            g_outcome.text.reset();
    } else if constexpr (std::is_same_v<R, qoTRByt61>) {
        g_outcome.record = result;
    } else if constexpr (std::is_same_v<R, std::int32_t>) {
        g_outcome.number = result;
    } else {
        g_outcome.byte = result;
    }
}

template <typename R> bool IsFailureValue() {
    if constexpr (std::is_same_v<R, const char *>)
        return g_outcome.text && g_outcome.text->empty();
    else if constexpr (std::is_same_v<R, qoTRByt61>)
        return std::all_of(std::begin(g_outcome.record.bt), std::end(g_outcome.record.bt),
                           [](std::uint8_t b) { return b == 0; });
    else if constexpr (std::is_same_v<R, std::int32_t>)
        return g_outcome.number == 0;
    else if constexpr (std::is_same_v<R, std::uint8_t>)
        return g_outcome.byte == 0;
    else
        return true;
}

// The host's driver for writing the reply again: answers with the outcome.
template <typename Fn> struct Echo;
template <typename R, typename... A> struct Echo<R(QOGPIB_CALL *)(A...)> {
    static R QOGPIB_CALL Call(A... args) {
        std::size_t next = 0;
        (Leave(args, next), ...);
        if constexpr (std::is_same_v<R, const char *>)
            return g_outcome.text ? g_outcome.text->c_str() : nullptr;
        else if constexpr (std::is_same_v<R, qoTRByt61>)
            return g_outcome.record;
        else if constexpr (std::is_same_v<R, std::int32_t>)
            return g_outcome.number;
        else if constexpr (!std::is_void_v<R>)
            return g_outcome.byte;
    }
    template <typename T> static void Leave(T, std::size_t &) {}
    static void Leave(std::uint8_t *p, std::size_t &next) {
        if (p != nullptr)
            *p = g_outcome.bytes[next];
        ++next;
    }
    static void Leave(std::int16_t *p, std::size_t &) {
        if (p != nullptr)
            *p = g_outcome.flag;
    }
};

TQoGPIBlink EchoTable() {
    TQoGPIBlink table;
#define VORLO_FUZZ_ECHO(name) table.name = &Echo<decltype(&::name)>::Call;
    QOGPIB_FUNCTIONS(VORLO_FUZZ_ECHO)
#undef VORLO_FUZZ_ECHO
    return table;
}
const TQoGPIBlink g_echo = EchoTable();

// The exchange: keeps the request, answers with the fuzzer's reply.
struct Host {
    std::vector<std::uint8_t> request;
    std::span<const std::uint8_t> reply;
    static bool Exchange(void *context, const std::vector<std::uint8_t> &request,
                         std::vector<std::uint8_t> &replyPayload) {
        auto &self = *static_cast<Host *>(context);
        self.request = request;
        replyPayload.assign(self.reply.begin(), self.reply.end());
        return true;
    }
} g_host;

template <typename R, typename... A>
void CheckReply(const char *name, R(QOGPIB_CALL *stub)(A...), std::uint8_t nulls,
                std::span<const std::uint8_t> payload, std::optional<bool> verdict) {
    std::array<std::uint8_t, 2> bytes{0x5A, 0xA5};
    std::int16_t flag = 0x1234;
    std::size_t bytePointers = 0;
    bool hasFlag = false;
    const auto make = [&]<typename T>(T *) -> T {
        if constexpr (std::is_same_v<T, std::uint8_t>) {
            return 1;
        } else if constexpr (std::is_same_v<T, const char *>) {
            return "*IDN?";
        } else if constexpr (std::is_same_v<T, std::uint8_t *>) {
            const std::size_t i = bytePointers++;
            return (nulls >> i & 1) != 0 ? nullptr : &bytes[i];
        } else if constexpr (std::is_same_v<T, std::int16_t *>) {
            hasFlag = true;
            return (nulls & 4) != 0 ? nullptr : &flag;
        } else {
            return qoTRByt61{};
        }
    };
    const std::tuple<A...> args{make(static_cast<A *>(nullptr))...};
    g_host.reply = payload;
    g_host.request.clear();
    if constexpr (std::is_void_v<R>)
        std::apply(stub, args);
    else
        Keep(std::apply(stub, args));
    g_outcome.bytes = bytes;
    g_outcome.flag = flag;

    const bool bytesPassed[2] = {bytePointers > 0 && (nulls & 1) == 0,
                                 bytePointers > 1 && (nulls & 2) == 0};
    const bool flagPassed = hasFlag && (nulls & 4) == 0;
    const bool failureValues = IsFailureValue<R>() && (!bytesPassed[0] || bytes[0] == 0) &&
                               (!bytesPassed[1] || bytes[1] == 0) &&
                               (!flagPassed || flag == wire::kRemoteFailureFlag);

    // The reply the host writes for this call from the stub's values.
    std::vector<std::uint8_t> again;
    std::string error;
    VORLO_FUZZ_CHECK(g_host.request.size() > wire::kFrameHeader,
                     std::string(name) + ": no request");
    VORLO_FUZZ_CHECK(
        wire::Dispatch(g_echo, std::span(g_host.request).subspan(wire::kFrameHeader), again, error),
        std::string(name) + ": the host refuses the stub's own request: " + error);
    const bool same = SamePayload(again, payload);

    if (!same)
        VORLO_FUZZ_CHECK(failureValues,
                         std::string(name) + ": took a reply the host does not write: " +
                             vorlo::fuzz::ShowBytes(payload) + "\n   the host writes: " +
                             vorlo::fuzz::ShowBytes(std::span(again).subspan(wire::kFrameHeader)));
    if (verdict) {
        VORLO_FUZZ_CHECK(*verdict == same,
                         std::string(name) + (*verdict ? ": taken" : ": refused") +
                             " by the decoder, reply " + vorlo::fuzz::ShowBytes(payload) +
                             "\n   the host writes: " +
                             vorlo::fuzz::ShowBytes(std::span(again).subspan(wire::kFrameHeader)));
    }
}

void CheckReply(std::uint8_t function, std::uint8_t nulls, std::span<const std::uint8_t> payload) {
    const TQoGPIBlink stubs = wire::RemoteTable(&Host::Exchange, &g_host);
    // The decoder's own verdict, for a call that passes every pointer.
    const bool taken = wire::DecodeReplyForTest(static_cast<wire::Function>(function), payload);
    const std::optional<bool> verdict = (nulls & 7) == 0 ? std::optional(taken) : std::nullopt;
    switch (static_cast<wire::Function>(function)) {
#define VORLO_FUZZ_REPLY(name)                                                                     \
    case wire::Function::name:                                                                     \
        CheckReply(#name, stubs.name, nulls, payload, verdict);                                    \
        break;
        QOGPIB_FUNCTIONS(VORLO_FUZZ_REPLY)
#undef VORLO_FUZZ_REPLY
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    const std::span<const std::uint8_t> payload(data + 2, size - 2);
    CheckHostAnswer(payload);
    CheckReply(static_cast<std::uint8_t>(data[0] % kQoGPIBFunctionCount), data[1], payload);
    return 0;
}
