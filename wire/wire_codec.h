#pragma once

// The board host's protocol: how one call of the 22 driver functions, and its
// reply, travel as bytes. No sockets and no platform calls here, so the codec
// builds for every target and can be fuzzed alone. The encoders and decoders
// of every function are generated from QOGPIB_FUNCTIONS and the functions'
// own signatures: a function added to the list is carried by both sides, and
// a signature that changes changes the digest both sides compare at the
// handshake.

#include "qoGPIBlink_table.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vorlo::wire {

// Raised only when the frame layout itself changes; a new function or a
// changed signature shows in the digest instead.
inline constexpr std::uint16_t kProtocolVersion = 1;
// The port the host listens on unless told otherwise ("488" for IEEE 488).
inline constexpr std::uint16_t kDefaultPort = 48488;
// The longest text either side carries: what the text boxes of the window allow.
inline constexpr std::size_t kMaxText = 65535;
inline constexpr std::size_t kMaxToken = 1024;
inline constexpr std::size_t kMaxDriverName = 4096;
inline constexpr std::size_t kMaxHumanText = 1024;
// Every frame starts with its payload length; a larger one is refused unread.
inline constexpr std::size_t kFrameHeader = 4;
inline constexpr std::size_t kMaxPayload = kMaxText + 256;
// The first bytes of a client's hello: a peer that is not a Vorlo client is
// told apart at once.
inline constexpr std::array<std::uint8_t, 4> kMagic{'V', 'R', 'L', 'O'};

// The error flag a remote call reports when the host cannot be reached or the
// connection breaks: not a value the board itself writes.
inline constexpr std::int16_t kRemoteFailureFlag = -1;

enum class MessageType : std::uint8_t {
    kHello = 1,   // client → host: magic, version, digest, token
    kWelcome = 2, // host → client: version, digest, the driver file the host bound
    kRefusal = 3, // host → client: reason, version, digest, one line of text; then close
    kCall = 4,    // client → host: function number, arguments
    kReturn = 5,  // host → client: function number, result, by-reference values
};

enum class RefusalReason : std::uint8_t {
    kVersion = 1,      // another protocol version
    kFunctionList = 2, // another list of functions or signatures
    kToken = 3,        // no token, or not the host's
    kBusy = 4,         // another client is being served
    kMalformed = 5,    // the hello could not be read
};

// -- Bytes in, bytes out: little-endian, bounds-checked ------------------------

class Writer {
public:
    explicit Writer(std::vector<std::uint8_t> &out) : out_(out) {}
    void U8(std::uint8_t v) { out_.push_back(v); }
    void U16(std::uint16_t v) {
        U8(static_cast<std::uint8_t>(v));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        U16(static_cast<std::uint16_t>(v));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    void U64(std::uint64_t v) {
        U32(static_cast<std::uint32_t>(v));
        U32(static_cast<std::uint32_t>(v >> 32));
    }
    void Bytes(const void *data, std::size_t size) {
        const auto *p = static_cast<const std::uint8_t *>(data);
        out_.insert(out_.end(), p, p + size);
    }
    // A text with a 16-bit length; the caller keeps it within its cap.
    void Text(std::string_view text) {
        U16(static_cast<std::uint16_t>(text.size()));
        Bytes(text.data(), text.size());
    }

private:
    std::vector<std::uint8_t> &out_;
};

// Reads until the first shortage; after that every read yields zero and Ok()
// stays false, so a decoder checks once at its end.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
    bool Ok() const { return ok_; }
    bool AtEnd() const { return pos_ == in_.size(); }
    void Fail() { ok_ = false; }
    std::uint8_t U8() { return Take(1) ? in_[pos_ - 1] : 0; }
    // A presence byte: 0 or 1, nothing else.
    bool Presence() {
        const std::uint8_t v = U8();
        if (v > 1)
            ok_ = false;
        return v == 1;
    }
    std::uint16_t U16() {
        const std::uint16_t lo = U8();
        return static_cast<std::uint16_t>(lo | (U8() << 8));
    }
    std::uint32_t U32() {
        const std::uint32_t lo = U16();
        return lo | (static_cast<std::uint32_t>(U16()) << 16);
    }
    std::uint64_t U64() {
        const std::uint64_t lo = U32();
        return lo | (static_cast<std::uint64_t>(U32()) << 32);
    }
    bool Bytes(void *to, std::size_t size) {
        if (!Take(size))
            return false;
        std::memcpy(to, in_.data() + pos_ - size, size);
        return true;
    }
    // A text of at most `cap` bytes with no NUL inside (the driver's texts end
    // at their first NUL: one inside would change what the other side sees).
    std::string Text(std::size_t cap) {
        const std::size_t size = U16();
        if (!ok_ || size > cap || !Take(size)) {
            ok_ = false;
            return {};
        }
        std::string text(reinterpret_cast<const char *>(in_.data() + pos_ - size), size);
        if (text.find('\0') != std::string::npos) {
            ok_ = false;
            return {};
        }
        return text;
    }

private:
    bool Take(std::size_t n) {
        if (!ok_ || in_.size() - pos_ < n) {
            ok_ = false;
            return false;
        }
        pos_ += n;
        return true;
    }
    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// -- The function list ------------------------------------------------------

enum class Function : std::uint8_t {
#define QOGPIB_WIRE_ENUM(name) name,
    QOGPIB_FUNCTIONS(QOGPIB_WIRE_ENUM)
#undef QOGPIB_WIRE_ENUM
};

inline constexpr std::array<std::string_view, kQoGPIBFunctionCount> kFunctionNames{
#define QOGPIB_WIRE_NAME(name) #name,
    QOGPIB_FUNCTIONS(QOGPIB_WIRE_NAME)
#undef QOGPIB_WIRE_NAME
};

// How one argument or result type travels. Only the types the driver's
// signatures use have an entry; any other does not compile.
template <typename T> struct Kind;
template <> struct Kind<void> { static constexpr char code = 'v'; };
template <> struct Kind<std::uint8_t> {
    static constexpr char code = 'b';
    static void Put(Writer &w, std::uint8_t v) { w.U8(v); }
    static std::uint8_t Get(Reader &r) { return r.U8(); }
};
template <> struct Kind<std::int32_t> {
    static constexpr char code = 'i';
    static void Put(Writer &w, std::int32_t v) { w.U32(static_cast<std::uint32_t>(v)); }
    static std::int32_t Get(Reader &r) { return static_cast<std::int32_t>(r.U32()); }
};
template <> struct Kind<qoTRByt61> {
    static constexpr char code = 'R';
    static void Put(Writer &w, const qoTRByt61 &v) { w.Bytes(v.bt, sizeof v.bt); }
    static qoTRByt61 Get(Reader &r) {
        qoTRByt61 v{};
        r.Bytes(v.bt, sizeof v.bt);
        return v;
    }
};
// A text: a presence byte (the driver may be handed or may return a null
// pointer) and, when present, the bytes up to its NUL.
template <> struct Kind<const char *> { static constexpr char code = 's'; };
// By-reference byte and error flag: a presence byte and the value, sent with
// the call and returned with the reply.
template <> struct Kind<std::uint8_t *> { static constexpr char code = 'B'; };
template <> struct Kind<std::int16_t *> { static constexpr char code = 'F'; };

// FNV-1a over every function's name and the codes of its result and arguments.
constexpr std::uint64_t Fnv(std::uint64_t h, std::string_view s) {
    for (char c : s) {
        h ^= static_cast<std::uint8_t>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}
template <typename Fn> struct SignatureDigest;
template <typename R, typename... A> struct SignatureDigest<R(QOGPIB_CALL *)(A...)> {
    static constexpr std::uint64_t Add(std::uint64_t h) {
        const char codes[] = {Kind<R>::code, '(', Kind<A>::code..., ')', ';'};
        return Fnv(h, std::string_view(codes, sizeof codes));
    }
};
constexpr std::uint64_t FunctionListDigest() {
    std::uint64_t h = 0xcbf29ce484222325ULL;
#define QOGPIB_WIRE_DIGEST(name)                                                                   \
    h = Fnv(h, #name);                                                                             \
    h = SignatureDigest<decltype(TQoGPIBlink::name)>::Add(h);
    QOGPIB_FUNCTIONS(QOGPIB_WIRE_DIGEST)
#undef QOGPIB_WIRE_DIGEST
    return h;
}
inline constexpr std::uint64_t kFunctionListDigest = FunctionListDigest();

// -- Frames -----------------------------------------------------------------

// Starts a frame in `out` (cleared); FinishFrame writes its length.
inline Writer BeginFrame(std::vector<std::uint8_t> &out, MessageType type) {
    out.assign(kFrameHeader, 0);
    Writer w(out);
    w.U8(static_cast<std::uint8_t>(type));
    return w;
}
inline void FinishFrame(std::vector<std::uint8_t> &out) {
    const auto size = static_cast<std::uint32_t>(out.size() - kFrameHeader);
    for (std::size_t i = 0; i < kFrameHeader; ++i)
        out[i] = static_cast<std::uint8_t>(size >> (8 * i));
}
// The payload length a frame header announces.
inline std::uint32_t PayloadLength(const std::uint8_t *header) {
    return static_cast<std::uint32_t>(header[0]) | static_cast<std::uint32_t>(header[1]) << 8 |
           static_cast<std::uint32_t>(header[2]) << 16 |
           static_cast<std::uint32_t>(header[3]) << 24;
}

struct Hello {
    std::uint16_t version = kProtocolVersion;
    std::uint64_t digest = kFunctionListDigest;
    std::string token;
};
struct Welcome {
    std::uint16_t version = kProtocolVersion;
    std::uint64_t digest = kFunctionListDigest;
    std::string driver; // the driver file the host bound
};
struct Refusal {
    RefusalReason reason = RefusalReason::kMalformed;
    std::uint16_t version = kProtocolVersion;
    std::uint64_t digest = kFunctionListDigest;
    std::string text; // one line, for the operator
};

void EncodeHello(std::vector<std::uint8_t> &frame, const Hello &hello);
void EncodeWelcome(std::vector<std::uint8_t> &frame, const Welcome &welcome);
void EncodeRefusal(std::vector<std::uint8_t> &frame, const Refusal &refusal);

// Payload decoders (the frame's length already taken off). False: malformed.
// A hello whose magic matches but whose version differs still yields its
// version, so the host can say which one it met.
bool DecodeHello(std::span<const std::uint8_t> payload, Hello &hello);
// The host's first frame, as the client reads it: a welcome or a refusal.
enum class HostAnswer { kWelcome, kRefusal, kMalformed };
HostAnswer DecodeHostAnswer(std::span<const std::uint8_t> payload, Welcome &welcome,
                            Refusal &refusal);

// -- Calls --------------------------------------------------------------------

// The host's side: decodes one call payload, makes the call on `table`, and
// writes the whole reply frame into `reply`. False, with `reply` untouched
// and `error` saying why, when the payload is not a well-formed call.
bool Dispatch(const TQoGPIBlink &table, std::span<const std::uint8_t> payload,
              std::vector<std::uint8_t> &reply, std::string &error);

// The client's side: a table of 22 functions that send each call through
// `exchange` and decode its reply. `exchange` sends the request frame and
// fills the reply payload; false means the call failed (connection lost, no
// reply in time, or a reply that does not fit the call), and the function
// then returns its failure values: 0, an empty text, a zeroed record, and
// kRemoteFailureFlag in its error flag. A returned text stays valid until the
// next call of the same function.
//
// Function pointers carry no context, so the stubs reach the exchange through
// one process-wide slot: one remote table at a time.
using Exchange = bool (*)(void *context, const std::vector<std::uint8_t> &request,
                          std::vector<std::uint8_t> &replyPayload);
// Told when a reply came but does not fit its call: the stream can no longer
// be trusted to pair replies with calls.
using Mismatch = void (*)(void *context);
TQoGPIBlink RemoteTable(Exchange exchange, void *context, Mismatch mismatch = nullptr);

// For tests and fuzzing: decodes a reply payload for `function` as the stub
// would, with the stub's failure values when it is malformed. Returns whether
// the reply was accepted.
bool DecodeReplyForTest(Function function, std::span<const std::uint8_t> payload);

} // namespace vorlo::wire
