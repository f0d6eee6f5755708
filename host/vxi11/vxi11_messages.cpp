/*
 * Decodes each VXI-11 procedure's XDR argument list into the records from vxi11_messages.h,
 * reading fields in wire order. XdrReader stays failed after its first error, so each parser reads
 * every field unconditionally and decides only once, in Done. The spans in WriteParms and
 * DocmdParms point into `args` and live only as long as it does.
 */
#include "vxi11_messages.h"

namespace vorlo::host::vxi11 {

namespace {
// Fails on any read error and on any bytes left over. For example, ParseRead takes six 32-bit
// units: 24 bytes parse, but 28 bytes leave 4 unread and give nullopt.
template <typename T> std::optional<T> Done(const XdrReader &r, T value) {
    if (!r.Ok() || !r.AtEnd())
        return std::nullopt;
    return value;
}
} // namespace

std::optional<CreateLinkParms> ParseCreateLink(std::span<const std::uint8_t> args) {
    XdrReader r(args);
    CreateLinkParms p;
    p.clientId = r.I32();
    p.lockDevice = r.Bool();
    p.lockTimeout = r.U32();
    // A name longer than kMaxDeviceName fails the reader, so the whole parse gives nullopt.
    p.device = r.String(kMaxDeviceName);
    return Done(r, std::move(p));
}

std::optional<WriteParms> ParseWrite(std::span<const std::uint8_t> args, std::size_t maxData) {
    XdrReader r(args);
    WriteParms p;
    p.lid = r.U32();
    p.ioTimeout = r.U32();
    p.lockTimeout = r.U32();
    p.flags = r.U32();
    // Data longer than `maxData` fails the whole call; it is not cut short.
    p.data = r.Opaque(maxData);
    return Done(r, p);
}

std::optional<ReadParms> ParseRead(std::span<const std::uint8_t> args) {
    XdrReader r(args);
    ReadParms p;
    p.lid = r.U32();
    p.requestSize = r.U32();
    p.ioTimeout = r.U32();
    p.lockTimeout = r.U32();
    p.flags = r.U32();
    // A char travels as a 32-bit unit; only its low byte counts.
    p.termChar = static_cast<std::uint8_t>(r.U32());
    return Done(r, p);
}

std::optional<GenericParms> ParseGeneric(std::span<const std::uint8_t> args) {
    XdrReader r(args);
    GenericParms p;
    p.lid = r.U32();
    p.flags = r.U32();
    p.lockTimeout = r.U32();
    p.ioTimeout = r.U32();
    return Done(r, p);
}

std::optional<LockParms> ParseLock(std::span<const std::uint8_t> args) {
    XdrReader r(args);
    LockParms p;
    p.lid = r.U32();
    p.flags = r.U32();
    p.lockTimeout = r.U32();
    return Done(r, p);
}

std::optional<std::uint32_t> ParseLink(std::span<const std::uint8_t> args) {
    XdrReader r(args);
    const std::uint32_t lid = r.U32();
    return Done(r, lid);
}

std::optional<EnableSrqParms> ParseEnableSrq(std::span<const std::uint8_t> args) {
    XdrReader r(args);
    EnableSrqParms p;
    p.lid = r.U32();
    p.enable = r.Bool();
    const auto handle = r.Opaque(kMaxSrqHandle);
    // The handle is copied into owned storage, unlike the data spans, so it outlives `args`.
    p.handle.assign(handle.begin(), handle.end());
    return Done(r, std::move(p));
}

std::optional<DocmdParms> ParseDocmd(std::span<const std::uint8_t> args, std::size_t maxData) {
    XdrReader r(args);
    DocmdParms p;
    p.lid = r.U32();
    p.flags = r.U32();
    p.ioTimeout = r.U32();
    p.lockTimeout = r.U32();
    // `cmd` and `dataSize` are read as signed values, matching their int32 fields.
    p.cmd = r.I32();
    p.networkOrder = r.Bool();
    p.dataSize = r.I32();
    p.dataIn = r.Opaque(maxData);
    return Done(r, p);
}

std::optional<RemoteFuncParms> ParseRemoteFunc(std::span<const std::uint8_t> args) {
    XdrReader r(args);
    RemoteFuncParms p;
    p.hostAddr = r.U32();
    p.hostPort = r.U32();
    p.progNum = r.U32();
    p.progVers = r.U32();
    p.progFamily = r.U32();
    return Done(r, p);
}

// A procedure without parameters must have exactly zero argument bytes.
bool ParseVoid(std::span<const std::uint8_t> args) {
    return args.empty();
}

} // namespace vorlo::host::vxi11
