/*
 * Names the VXI-11 programs, procedures, flag and reason bits and error codes, and declares the
 * parsers that fill the parameter records. The program number and version of an RPC call pick the
 * channel, and the procedure number then picks the operation within that program. Flags and
 * reasons are bit masks combined with OR. Error values are sent back in replies.
 */
#pragma once

// The VXI-11 core, abort and interrupt channels: program and procedure
// numbers, flags, error codes and the parameter records, decoded from XDR.

#include "xdr.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorlo::host::vxi11 {

inline constexpr std::uint32_t kCoreProgram = 0x0607AF;
inline constexpr std::uint32_t kAbortProgram = 0x0607B0;
inline constexpr std::uint32_t kInterruptProgram = 0x0607B1;
inline constexpr std::uint32_t kVxiVersion = 1;

// The enum is unscoped, so its values compare directly with RpcCall::proc. kDeviceAbort and
// kDeviceIntrSrq belong to other programs, so a procedure number has meaning only together with
// its program.
enum Procedure : std::uint32_t {
    kCreateLink = 10,
    kDeviceWrite = 11,
    kDeviceRead = 12,
    kDeviceReadStb = 13,
    kDeviceTrigger = 14,
    kDeviceClear = 15,
    kDeviceRemote = 16,
    kDeviceLocal = 17,
    kDeviceLock = 18,
    kDeviceUnlock = 19,
    kDeviceEnableSrq = 20,
    kDeviceDocmd = 22,
    kDestroyLink = 23,
    kCreateIntrChan = 25,
    kDestroyIntrChan = 26,
    kDeviceAbort = 1,    // abort channel
    kDeviceIntrSrq = 30, // interrupt channel
};

// Operation flags.
inline constexpr std::uint32_t kWaitLock = 0x01;
// These are bits tested within `flags`. For example, flags 0x89 set kWaitLock, kEnd and
// kTermCharSet together.
inline constexpr std::uint32_t kEnd = 0x08;
inline constexpr std::uint32_t kTermCharSet = 0x80;
// Reasons a read ended.
inline constexpr std::uint32_t kReasonReqCnt = 0x01;
// Reasons combine, so 0x06 means the read stopped at the term character and at END together.
inline constexpr std::uint32_t kReasonChr = 0x02;
inline constexpr std::uint32_t kReasonEnd = 0x04;

// These numbers go out on the wire in replies, so renumbering one changes what clients see.
enum Error : std::uint32_t {
    kNoError = 0,
    kSyntaxError = 1,
    kDeviceNotAccessible = 3,
    kInvalidLink = 4,
    kParameterError = 5,
    kChannelNotEstablished = 6,
    kNotSupported = 8,
    kOutOfResources = 9,
    kLockedByAnother = 11,
    kNoLockHeld = 12,
    kIoTimeout = 15,
    kIoError = 17,
    kInvalidAddress = 21,
    kAbort = 23,
    kChannelAlreadyEstablished = 29,
};

// The GPIB extension's docmd commands.
inline constexpr std::int32_t kCmdRenControl = 0x020003;
inline constexpr std::int32_t kCmdIfcControl = 0x020010;

// Longest device name and SRQ handle the records allow.
inline constexpr std::size_t kMaxDeviceName = 256;
// These caps are passed to XdrReader, and a longer item fails the whole parse.
inline constexpr std::size_t kMaxSrqHandle = 40;

struct CreateLinkParms {
    std::int32_t clientId = 0;
    bool lockDevice = false;
    std::uint32_t lockTimeout = 0;
    std::string device;
};
struct WriteParms {
    std::uint32_t lid = 0, ioTimeout = 0, lockTimeout = 0, flags = 0;
    // The span points into the call's argument bytes and owns nothing.
    std::span<const std::uint8_t> data;
};
struct ReadParms {
    std::uint32_t lid = 0, requestSize = 0, ioTimeout = 0, lockTimeout = 0, flags = 0;
    // Only the low byte of the transmitted 32-bit unit is kept.
    std::uint8_t termChar = 0;
};
struct GenericParms {
    std::uint32_t lid = 0, flags = 0, lockTimeout = 0, ioTimeout = 0;
};
struct LockParms {
    std::uint32_t lid = 0, flags = 0, lockTimeout = 0;
};
struct EnableSrqParms {
    std::uint32_t lid = 0;
    bool enable = false;
    std::vector<std::uint8_t> handle;
};
struct DocmdParms {
    std::uint32_t lid = 0, flags = 0, ioTimeout = 0, lockTimeout = 0;
    std::int32_t cmd = 0;
    bool networkOrder = false;
    std::int32_t dataSize = 0;
    // Like WriteParms::data, this views the call's bytes and is bounded by the parser's `maxData`.
    std::span<const std::uint8_t> dataIn;
};
struct RemoteFuncParms {
    // Each field is kept exactly as its raw 32-bit value was received.
    std::uint32_t hostAddr = 0, hostPort = 0, progNum = 0, progVers = 0, progFamily = 0;
};

// Each parses the whole argument list or fails: nothing may follow.
std::optional<CreateLinkParms> ParseCreateLink(std::span<const std::uint8_t> args);
// `maxData` is the caller's limit on the data item. Larger data rejects the call.
std::optional<WriteParms> ParseWrite(std::span<const std::uint8_t> args, std::size_t maxData);
std::optional<ReadParms> ParseRead(std::span<const std::uint8_t> args);
std::optional<GenericParms> ParseGeneric(std::span<const std::uint8_t> args);
std::optional<LockParms> ParseLock(std::span<const std::uint8_t> args);
std::optional<std::uint32_t> ParseLink(std::span<const std::uint8_t> args);
std::optional<EnableSrqParms> ParseEnableSrq(std::span<const std::uint8_t> args);
std::optional<DocmdParms> ParseDocmd(std::span<const std::uint8_t> args, std::size_t maxData);
std::optional<RemoteFuncParms> ParseRemoteFunc(std::span<const std::uint8_t> args);
// Returns a bool because there is no record to fill; true only for an empty list.
bool ParseVoid(std::span<const std::uint8_t> args);

} // namespace vorlo::host::vxi11
