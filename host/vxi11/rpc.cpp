/*
 * Implements the framing and header coding that rpc.h declares. RecordReader::Feed cuts a TCP byte
 * stream into records at 4-byte marks. ParseCall checks a call's header and leaves its arguments
 * as a span into that message. The Reply functions build unmarked reply messages, which a caller
 * then wraps with AppendRecord. EncodeCall and ParseSuccessReply cover the calls the host makes
 * itself. Every builder appends to `out` through an XdrWriter, so several messages can share one
 * buffer.
 */
#include "rpc.h"

namespace vorlo::host::vxi11 {

namespace {
constexpr std::uint32_t kCall = 0;
constexpr std::uint32_t kReply = 1;
constexpr std::uint32_t kMsgAccepted = 0;
constexpr std::uint32_t kMsgDenied = 1;
constexpr std::uint32_t kRpcMismatchStat = 0;
constexpr std::uint32_t kAuthErrorStat = 1;
// In a record mark the top bit flags the last fragment of a record, and the low 31 bits give that
// fragment's length.
constexpr std::uint32_t kLastFragment = 0x80000000u;

void Header(XdrWriter &w, std::uint32_t xid) {
    w.U32(xid);
    w.U32(kReply);
}
// Writes eight bytes: the AUTH_NONE flavour and an empty body. EncodeCall also uses it for the
// credentials.
void NullVerifier(XdrWriter &w) {
    w.U32(kAuthNone);
    w.U32(0);
}
} // namespace

// Takes whole fragments from the front of `pending_` and keeps the rest for the next call. For
// example, the bytes 80 00 00 0C followed by 12 data bytes give mark 0x8000000C: size 12 with the
// last bit set, so a 12-byte record is emitted. If only 10 data bytes have arrived, all 14 bytes
// wait.
bool RecordReader::Feed(std::span<const std::uint8_t> bytes,
                        std::vector<std::vector<std::uint8_t>> &records, std::string &error) {
    if (broken_) {
        error = "the stream is already broken";
        return false;
    }
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    std::size_t pos = 0;
    while (pending_.size() - pos >= 4) {
        const std::uint8_t *h = pending_.data() + pos;
        const std::uint32_t mark = static_cast<std::uint32_t>(h[0]) << 24 |
                                   static_cast<std::uint32_t>(h[1]) << 16 |
                                   static_cast<std::uint32_t>(h[2]) << 8 | h[3];
        const std::size_t size = mark & ~kLastFragment;
        // The size is checked before waiting for the fragment body, so an oversized length is
        // refused from its header alone. The sum with `record_` also catches many small fragments
        // that add up past the limit.
        if (size > maxRecord_ || record_.size() + size > maxRecord_) {
            broken_ = true;
            error = "a record fragment of " + std::to_string(size) + " bytes (at most " +
                    std::to_string(maxRecord_) + " in a record)";
            return false;
        }
        // The fragment is incomplete, so its header stays in `pending_` and is read again on the
        // next Feed.
        if (pending_.size() - pos - 4 < size)
            break;
        record_.insert(record_.end(), h + 4, h + 4 + size);
        pos += 4 + size;
        if ((mark & kLastFragment) != 0) {
            // After the move, clear() puts `record_` back into a known empty state for the next
            // record.
            records.push_back(std::move(record_));
            record_.clear();
        }
    }
    // Consumed bytes are erased once, after the loop, rather than per fragment. An unfinished
    // header or body stays behind and keeps Partial() true.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pos));
    return true;
}

void AppendRecord(std::vector<std::uint8_t> &out, std::span<const std::uint8_t> message) {
    XdrWriter w(out);
    // Always one last fragment. For example, a 20-byte message gets the mark 0x80000014.
    w.U32(kLastFragment | static_cast<std::uint32_t>(message.size()));
    out.insert(out.end(), message.begin(), message.end());
}

// `call.xid` is set before any check, so the caller can answer kRpcMismatch and kBadAuth with the
// right xid.
CallCheck ParseCall(std::span<const std::uint8_t> message, RpcCall &call) {
    XdrReader r(message);
    call.xid = r.U32();
    const std::uint32_t type = r.U32();
    if (!r.Ok() || type != kCall)
        return CallCheck::kNotACall;
    const std::uint32_t rpcvers = r.U32();
    call.prog = r.U32();
    call.vers = r.U32();
    call.proc = r.U32();
    if (!r.Ok())
        return CallCheck::kNotACall;
    if (rpcvers != kRpcVersion)
        return CallCheck::kRpcMismatch;
    call.credFlavor = r.U32();
    // Credential and verifier bodies are only length-checked against kMaxAuthBytes and skipped;
    // their contents are never read.
    r.Opaque(kMaxAuthBytes);
    const std::uint32_t verfFlavor = r.U32();
    r.Opaque(kMaxAuthBytes);
    if (!r.Ok() || (call.credFlavor != kAuthNone && call.credFlavor != kAuthSys) ||
        (verfFlavor != kAuthNone))
        return CallCheck::kBadAuth;
    // `args` views `message`, so it is valid only while that buffer lives.
    call.args = message.subspan(message.size() - r.Left());
    return CallCheck::kOk;
}

void ReplySuccess(std::vector<std::uint8_t> &out, std::uint32_t xid,
                  std::span<const std::uint8_t> body) {
    XdrWriter w(out);
    Header(w, xid);
    w.U32(kMsgAccepted);
    NullVerifier(w);
    w.U32(static_cast<std::uint32_t>(AcceptStat::kSuccess));
    out.insert(out.end(), body.begin(), body.end());
}

void ReplyAccepted(std::vector<std::uint8_t> &out, std::uint32_t xid, AcceptStat stat,
                   std::uint32_t low, std::uint32_t high) {
    XdrWriter w(out);
    Header(w, xid);
    w.U32(kMsgAccepted);
    NullVerifier(w);
    w.U32(static_cast<std::uint32_t>(stat));
    // Only PROG_MISMATCH carries the lowest and highest supported versions; the other statuses end
    // after the status word.
    if (stat == AcceptStat::kProgMismatch) {
        w.U32(low);
        w.U32(high);
    }
}

void ReplyRpcMismatch(std::vector<std::uint8_t> &out, std::uint32_t xid) {
    XdrWriter w(out);
    Header(w, xid);
    w.U32(kMsgDenied);
    w.U32(kRpcMismatchStat);
    // Version 2 is given as both the lowest and the highest version supported.
    w.U32(kRpcVersion);
    w.U32(kRpcVersion);
}

void ReplyAuthError(std::vector<std::uint8_t> &out, std::uint32_t xid, AuthStat stat) {
    XdrWriter w(out);
    Header(w, xid);
    w.U32(kMsgDenied);
    w.U32(kAuthErrorStat);
    w.U32(static_cast<std::uint32_t>(stat));
}

void EncodeCall(std::vector<std::uint8_t> &out, std::uint32_t xid, std::uint32_t prog,
                std::uint32_t vers, std::uint32_t proc, std::span<const std::uint8_t> args) {
    XdrWriter w(out);
    w.U32(xid);
    w.U32(kCall);
    w.U32(kRpcVersion);
    w.U32(prog);
    w.U32(vers);
    w.U32(proc);
    NullVerifier(w); // credentials: none
    NullVerifier(w);
    out.insert(out.end(), args.begin(), args.end());
}

bool ParseSuccessReply(std::span<const std::uint8_t> message, std::uint32_t xid,
                       std::span<const std::uint8_t> &body) {
    XdrReader r(message);
    if (r.U32() != xid || r.U32() != kReply || r.U32() != kMsgAccepted)
        return false;
    // The verifier's flavour and body are read and ignored.
    r.U32();
    r.Opaque(kMaxAuthBytes);
    // Ok() is tested after the status, so a shortage anywhere earlier also makes this return
    // false.
    if (r.U32() != static_cast<std::uint32_t>(AcceptStat::kSuccess) || !r.Ok())
        return false;
    body = message.subspan(message.size() - r.Left());
    return true;
}

} // namespace vorlo::host::vxi11
