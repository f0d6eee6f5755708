#pragma once

// ONC RPC version 2 (RFC 5531) as a server over TCP needs it: record marking,
// the call header, and the replies, accepted or denied. Pure functions over
// bytes, so that the decoder can be fuzzed without sockets.

#include "xdr.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vorlo::host::vxi11 {

inline constexpr std::uint32_t kRpcVersion = 2;
inline constexpr std::uint32_t kAuthNone = 0;
inline constexpr std::uint32_t kAuthSys = 1;
// Credentials and verifiers are at most this long (RFC 5531).
inline constexpr std::size_t kMaxAuthBytes = 400;

enum class AcceptStat : std::uint32_t {
    kSuccess = 0,
    kProgUnavail = 1,
    kProgMismatch = 2,
    kProcUnavail = 3,
    kGarbageArgs = 4,
    kSystemErr = 5,
};
enum class AuthStat : std::uint32_t { kBadCred = 1, kRejectedCred = 2, kTooWeak = 5 };

// Reassembles records from a TCP stream. Fragments and whole records above
// `maxRecord` bytes break the stream: nobody here sends them, and reading
// them would let a peer make the host hold any amount of memory.
class RecordReader {
public:
    explicit RecordReader(std::size_t maxRecord) : maxRecord_(maxRecord) {}
    // Appends `bytes`; every record completed is moved to `records`. False,
    // with `error`, when the stream is broken; it stays broken.
    bool Feed(std::span<const std::uint8_t> bytes, std::vector<std::vector<std::uint8_t>> &records,
              std::string &error);
    // True while part of a record is held.
    bool Partial() const { return !pending_.empty() || !record_.empty(); }

private:
    std::size_t maxRecord_;
    std::vector<std::uint8_t> pending_; // bytes not yet taken into a fragment
    std::vector<std::uint8_t> record_;  // fragments of the record so far
    bool broken_ = false;
};

// Appends `message` as one record (a single last fragment).
void AppendRecord(std::vector<std::uint8_t> &out, std::span<const std::uint8_t> message);

struct RpcCall {
    std::uint32_t xid = 0;
    std::uint32_t prog = 0;
    std::uint32_t vers = 0;
    std::uint32_t proc = 0;
    std::uint32_t credFlavor = 0;
    std::span<const std::uint8_t> args; // the procedure's parameters, still in XDR
};

enum class CallCheck {
    kOk,
    kNotACall,    // a reply, or too short to hold a header: nothing to answer
    kRpcMismatch, // another RPC version: denied with RPC_MISMATCH
    kBadAuth,     // a credential flavour other than none or sys, or a malformed one
};
CallCheck ParseCall(std::span<const std::uint8_t> message, RpcCall &call);

// Reply messages (without record marking).
void ReplySuccess(std::vector<std::uint8_t> &out, std::uint32_t xid,
                  std::span<const std::uint8_t> body);
void ReplyAccepted(std::vector<std::uint8_t> &out, std::uint32_t xid, AcceptStat stat,
                   std::uint32_t low = 0, std::uint32_t high = 0);
void ReplyRpcMismatch(std::vector<std::uint8_t> &out, std::uint32_t xid);
void ReplyAuthError(std::vector<std::uint8_t> &out, std::uint32_t xid, AuthStat stat);

// A call message with no credentials, for the calls the host makes itself.
void EncodeCall(std::vector<std::uint8_t> &out, std::uint32_t xid, std::uint32_t prog,
                std::uint32_t vers, std::uint32_t proc, std::span<const std::uint8_t> args);
// Reads a reply to such a call: true when accepted with SUCCESS, `body` then
// holds the results.
bool ParseSuccessReply(std::span<const std::uint8_t> message, std::uint32_t xid,
                       std::span<const std::uint8_t> &body);

} // namespace vorlo::host::vxi11
