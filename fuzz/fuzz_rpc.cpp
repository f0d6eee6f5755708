// The VXI-11 gateway's decoders, from the TCP stream in: record marking, the
// RPC call header, every VXI-11 parameter record and the XDR reader under
// them. Besides not crashing or reading past the input: records come out the
// same however the stream is cut, no record or item exceeds its cap, and what
// a parser accepts re-encodes to the bytes it came from (up to the padding and
// the unused bytes of a char's word, which readers ignore).
#include "fuzz_support.h"
#include "vxi11/rpc.h"
#include "vxi11/vxi11_messages.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace vorlo::host::vxi11;
using Bytes = std::vector<std::uint8_t>;

// Two lowercase hex digits per byte with no separators, for at most 96 bytes, then "..." if longer
// and the full size; {0x0a, 0xff} gives "0aff (2 bytes)".
std::string Hex(std::span<const std::uint8_t> b) {
    static const char *const kDigits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < b.size() && i < 96; ++i) {
        out += kDigits[b[i] >> 4];
        out += kDigits[b[i] & 15];
    }
    return out + (b.size() > 96 ? "..." : "") + " (" + std::to_string(b.size()) + " bytes)";
}

// Checks by address that a parser returned a view into its own input; an empty span passes
// whatever its data pointer is.
bool Within(std::span<const std::uint8_t> inner, std::span<const std::uint8_t> outer) {
    return inner.empty() || (inner.data() >= outer.data() &&
                             inner.data() + inner.size() <= outer.data() + outer.size());
}

// `encoded` is `args` but for the bytes [skipFrom, skipTo), which a reader
// ignores and the writer sets to zero.
void CheckReencoded(const char *what, std::span<const std::uint8_t> args, const Bytes &encoded,
                    std::size_t skipFrom, std::size_t skipTo) {
    // The sizes must match before the byte loop, so the loop can index `encoded` by the positions
    // of `args`.
    VORLO_FUZZ_CHECK(encoded.size() == args.size(),
                     std::string(what) + ": " + Hex(args) + " re-encoded as " + Hex(encoded));
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool ignored = i >= skipFrom && i < skipTo;
        // Inside the skipped range the writer's byte must be zero; everywhere else it must equal
        // the input byte.
        VORLO_FUZZ_CHECK(ignored ? encoded[i] == 0 : encoded[i] == args[i],
                         std::string(what) + ": byte " + std::to_string(i) + " of " + Hex(args) +
                             " re-encoded as " + Hex(encoded));
    }
}

// Bytes needed to reach a multiple of four: 5 gives 3, 8 gives 0, and the outer % 4 turns a
// remainder of 0 into 0 rather than 4.
std::size_t Padding(std::size_t size) {
    return (4 - size % 4) % 4;
}

// Every record parser is tried on the same bytes independently, because one input may parse as
// several records. Each success is re-encoded field by field and compared with `args`.
void CheckRecords(std::span<const std::uint8_t> args, std::size_t maxData) {
    const std::size_t n = args.size();
    if (const auto p = ParseCreateLink(args)) {
        VORLO_FUZZ_CHECK(p->device.size() <= kMaxDeviceName, Hex(args));
        Bytes e;
        XdrWriter w(e);
        w.I32(p->clientId), w.Bool(p->lockDevice), w.U32(p->lockTimeout), w.String(p->device);
        // The string is the last item, so its padding is the final bytes of `args`. A 5-byte
        // device name makes the record 4+4+4+4+5+3 = 28 bytes, and bytes 25 to 27 are skipped.
        CheckReencoded("create_link", args, e, n - Padding(p->device.size()), n);
    }
    if (const auto p = ParseWrite(args, maxData)) {
        // The payload must respect the cap and be a view into `args`, not something outside it.
        VORLO_FUZZ_CHECK(p->data.size() <= maxData && Within(p->data, args), Hex(args));
        Bytes e;
        XdrWriter w(e);
        w.U32(p->lid), w.U32(p->ioTimeout), w.U32(p->lockTimeout), w.U32(p->flags);
        w.Opaque(p->data);
        CheckReencoded("device_write", args, e, n - Padding(p->data.size()), n);
    }
    // This is six words, 24 bytes. termChar's word is bytes 20 to 23, and big-endian puts its low
    // byte at 23, so only bytes 20 to 22 are skipped.
    if (const auto p = ParseRead(args)) {
        Bytes e;
        XdrWriter w(e);
        w.U32(p->lid), w.U32(p->requestSize), w.U32(p->ioTimeout), w.U32(p->lockTimeout);
        w.U32(p->flags), w.U32(p->termChar);
        // The termination character is the low byte of its word.
        CheckReencoded("device_read", args, e, 20, 23);
    }
    // Fixed-size records have no padding or narrow fields, so the skip range [0, 0) is empty and
    // every byte must match.
    if (const auto p = ParseGeneric(args)) {
        Bytes e;
        XdrWriter w(e);
        w.U32(p->lid), w.U32(p->flags), w.U32(p->lockTimeout), w.U32(p->ioTimeout);
        CheckReencoded("generic", args, e, 0, 0);
    }
    if (const auto p = ParseLock(args)) {
        Bytes e;
        XdrWriter w(e);
        w.U32(p->lid), w.U32(p->flags), w.U32(p->lockTimeout);
        CheckReencoded("device_lock", args, e, 0, 0);
    }
    if (const auto p = ParseLink(args)) {
        Bytes e;
        XdrWriter(e).U32(*p);
        CheckReencoded("device_link", args, e, 0, 0);
    }
    if (const auto p = ParseEnableSrq(args)) {
        VORLO_FUZZ_CHECK(p->handle.size() <= kMaxSrqHandle, Hex(args));
        Bytes e;
        XdrWriter w(e);
        w.U32(p->lid), w.Bool(p->enable), w.Opaque(p->handle);
        CheckReencoded("device_enable_srq", args, e, n - Padding(p->handle.size()), n);
    }
    if (const auto p = ParseDocmd(args, maxData)) {
        VORLO_FUZZ_CHECK(p->dataIn.size() <= maxData && Within(p->dataIn, args), Hex(args));
        Bytes e;
        XdrWriter w(e);
        w.U32(p->lid), w.U32(p->flags), w.U32(p->ioTimeout), w.U32(p->lockTimeout);
        w.I32(p->cmd), w.Bool(p->networkOrder), w.I32(p->dataSize), w.Opaque(p->dataIn);
        CheckReencoded("device_docmd", args, e, n - Padding(p->dataIn.size()), n);
    }
    if (const auto p = ParseRemoteFunc(args)) {
        Bytes e;
        XdrWriter w(e);
        w.U32(p->hostAddr), w.U32(p->hostPort), w.U32(p->progNum), w.U32(p->progVers);
        w.U32(p->progFamily);
        CheckReencoded("create_intr_chan", args, e, 0, 0);
    }
    // The void parser accepts exactly the empty input and nothing else.
    VORLO_FUZZ_CHECK(ParseVoid(args) == args.empty(), Hex(args));
}

void CheckMessage(std::span<const std::uint8_t> message, std::size_t maxData) {
    RpcCall call;
    const CallCheck check = ParseCall(message, call);
    if (check == CallCheck::kOk) {
        // The arguments must end where the message ends, so everything after the call header is
        // handed on as the arguments.
        VORLO_FUZZ_CHECK(Within(call.args, message) &&
                             call.args.data() + call.args.size() == message.data() + message.size(),
                         "the arguments are not the message's tail: " + Hex(message));
        VORLO_FUZZ_CHECK(call.credFlavor == kAuthNone || call.credFlavor == kAuthSys, Hex(message));
        // A call without credentials is exactly what the host itself sends.
        const std::size_t header = message.size() - call.args.size();
        // ONC RPC's call header with empty AUTH_NONE credentials and verifier is ten words, 40
        // bytes. Only that form is re-encoded, since EncodeCall takes no credentials to reproduce
        // a longer header.
        if (header == 40 && call.credFlavor == kAuthNone) {
            Bytes e;
            EncodeCall(e, call.xid, call.prog, call.vers, call.proc, call.args);
            CheckReencoded("call", message, e, 0, 0);
        }
        CheckRecords(call.args, maxData);
    }
    // The whole message also goes to the record parsers, so raw record bytes reach them without a
    // call header.
    CheckRecords(message, maxData);

    std::span<const std::uint8_t> body;
    if (message.size() >= 4) {
        // The reply's xid is taken from the message's own first four bytes, big-endian, so the xid
        // match can succeed and the body checks are reached.
        const std::uint32_t xid = static_cast<std::uint32_t>(message[0]) << 24 |
                                  static_cast<std::uint32_t>(message[1]) << 16 |
                                  static_cast<std::uint32_t>(message[2]) << 8 | message[3];
        if (ParseSuccessReply(message, xid, body))
            VORLO_FUZZ_CHECK(Within(body, message) &&
                                 body.data() + body.size() == message.data() + message.size(),
                             Hex(message));
    }
}

// Arbitrary reads in a row: nothing beyond the input, caps kept, a failed
// reader stays failed.
void CheckReader(std::span<const std::uint8_t> in, std::span<const std::uint8_t> ops) {
    XdrReader r(in);
    for (const std::uint8_t op : ops) {
        const bool wasOk = r.Ok();
        const std::size_t left = r.Left();
        // op % 4 picks the read, and op / 4 gives Opaque and String a cap of 0 to 63.
        switch (op % 4) {
        case 0:
            r.U32();
            break;
        case 1:
            r.Bool();
            break;
        case 2: {
            const std::size_t cap = op / 4;
            const auto data = r.Opaque(cap);
            VORLO_FUZZ_CHECK(data.size() <= cap && Within(data, in), Hex(in));
            break;
        }
        default:
            r.String(op / 4);
            break;
        }
        // A read never gains bytes, and a reader that has failed stays failed.
        VORLO_FUZZ_CHECK(r.Left() <= left && (wasOk || !r.Ok()), Hex(in));
        // The U32 call runs only on a failed reader, which must then yield 0.
        VORLO_FUZZ_CHECK(r.Ok() || r.U32() == 0, Hex(in));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    // A cap of 0 is allowed, so even an empty record must fit or be refused.
    const std::size_t cap = in.ConsumeIntegralInRange<std::size_t>(0, 4096);
    const std::size_t step = in.ConsumeIntegralInRange<std::size_t>(1, 64);
    const Bytes stream = in.ConsumeRemainingBytes<std::uint8_t>();

    // The stream whole, and cut into pieces of `step` bytes.
    RecordReader whole(cap);
    std::vector<Bytes> records;
    std::string error;
    const bool wholeOk = whole.Feed(stream, records, error);
    RecordReader pieces(cap);
    std::vector<Bytes> pieceRecords;
    bool piecesOk = true;
    // The pieces stop at the first failed feed; an empty stream feeds nothing and leaves piecesOk
    // true, so the whole reader must accept an empty feed too.
    for (std::size_t at = 0; at < stream.size() && piecesOk; at += step)
        piecesOk = pieces.Feed(std::span(stream).subspan(at, std::min(step, stream.size() - at)),
                               pieceRecords, error);
    // Cutting the stream must change neither success nor the records produced.
    VORLO_FUZZ_CHECK(wholeOk == piecesOk && records == pieceRecords,
                     Hex(stream) + " cut every " + std::to_string(step));
    if (wholeOk)
        VORLO_FUZZ_CHECK(whole.Partial() == pieces.Partial(), Hex(stream));
    else
        VORLO_FUZZ_CHECK(!whole.Feed(Bytes{0x80, 0, 0, 0}, records, error),
                         "a broken stream recovered: " + Hex(stream));
    std::size_t total = 0;
    for (const Bytes &record : records) {
        VORLO_FUZZ_CHECK(record.size() <= cap, Hex(record) + " over " + std::to_string(cap));
        total += record.size();
        CheckMessage(record, cap);
    }
    // Every record cost at least one 4-byte fragment header in the stream.
    VORLO_FUZZ_CHECK(total + 4 * records.size() <= stream.size(), Hex(stream));

    // Every record taken again as one fragment reads back the same.
    if (wholeOk && !records.empty()) {
        Bytes again;
        // Each record is written as one final fragment, and reading them back must leave no
        // partial record behind.
        for (const Bytes &record : records)
            AppendRecord(again, record);
        RecordReader reader(cap);
        std::vector<Bytes> back;
        VORLO_FUZZ_CHECK(reader.Feed(again, back, error) && back == records && !reader.Partial(),
                         Hex(stream));
    }

    // The raw bytes as a message and as a reader's input too.
    CheckMessage(stream, cap);
    // The first half is the reader's input and the second half its script of operations, so the
    // same bytes drive both.
    const std::size_t half = stream.size() / 2;
    CheckReader(std::span(stream).first(half), std::span(stream).subspan(half));
    return 0;
}
