// The gateway's decoders on their own: XDR items, record marking, the RPC call
// header, the VXI-11 parameter records and the address ranges a peer may come
// from. Everything here is a pure function of bytes.
#include "vxi11/gateway.h"
#include "vxi11/rpc.h"
#include "vxi11/vxi11_messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace vorlo::host::vxi11;
using Bytes = std::vector<std::uint8_t>;

// Every word goes through the gateway's own XdrWriter::U32, so the expected bytes use the same
// 4-byte big-endian encoding the decoders read.
Bytes Words(std::initializer_list<std::uint32_t> words) {
    Bytes out;
    XdrWriter w(out);
    for (const auto v : words)
        w.U32(v);
    return out;
}

// a is taken by value so the result can be built in it without touching the caller's buffer.
Bytes Cat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An XDR string is a length word, then the bytes, then zero padding up to a multiple of four, so
// "abcde" takes 12 bytes.
Bytes Opaque(const std::string &s) {
    Bytes out;
    XdrWriter(out).String(s);
    return out;
}

Bytes Opaque(const Bytes &b) {
    Bytes out;
    XdrWriter(out).Opaque(b);
    return out;
}

// An RPC record mark is one word: the high bit flags the last fragment and the low 31 bits give
// its size. Mark(3, false) is the word 3, and Mark(2, true) is 0x80000002.
Bytes Mark(std::uint32_t size, bool last) {
    return Words({(last ? 0x80000000u : 0u) | size});
}

// -- XDR ------------------------------------------------------------------------------

TEST(XdrReaderTest, OpaqueHonoursItsCapAndConsumesThePadding) {
    // Reading the word 7 right after the five data bytes proves that Opaque also consumed the
    // three pad bytes.
    const Bytes in = Cat(Opaque("abcde"), Words({7}));
    XdrReader r(in);
    const auto data = r.Opaque(5);
    EXPECT_EQ(std::string(data.begin(), data.end()), "abcde");
    EXPECT_EQ(r.U32(), 7u) << "the three padding bytes were not skipped";
    EXPECT_TRUE(r.Ok());
    EXPECT_TRUE(r.AtEnd());

    XdrReader capped(in);
    // A length of 5 over a cap of 4 is refused outright rather than cut, and the result is empty.
    EXPECT_TRUE(capped.Opaque(4).empty());
    EXPECT_FALSE(capped.Ok());
}

TEST(XdrReaderTest, AShortageFailsAndTheReaderStaysFailed) {
    // A length that claims more than is there, padding included.
    const Bytes in = Cat(Words({6}), Bytes{'a', 'b', 'c', 'd', 'e', 'f'}); // no padding
    XdrReader r(in);
    // A length of 6 needs 8 bytes with padding and only 6 follow, so the read fails. Once failed,
    // the reader returns 0 for later reads and stays failed.
    EXPECT_TRUE(r.Opaque(100).empty());
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_FALSE(r.Ok());

    const Bytes three{0, 0, 1};
    XdrReader s(three);
    s.U32();
    EXPECT_FALSE(s.Ok());

    const Bytes two = Words({2});
    XdrReader b(two);
    b.Bool();
    EXPECT_FALSE(b.Ok()) << "only 0 and 1 are booleans";
}

// -- Record marking ---------------------------------------------------------------------

std::vector<Bytes> FeedAll(RecordReader &reader, const Bytes &stream, std::size_t step, bool &ok,
                           std::string &error) {
    std::vector<Bytes> records;
    ok = true;
    // The stream is fed in chunks of step bytes, stopping at the first refusal, and every complete
    // record is collected into one vector. ok holds the answer of the last Feed.
    for (std::size_t at = 0; at < stream.size() && ok; at += step) {
        const std::size_t n = std::min(step, stream.size() - at);
        ok = reader.Feed(std::span(stream.data() + at, n), records, error);
    }
    return records;
}

TEST(RecordReaderTest, FragmentsMakeOneRecordHoweverTheStreamIsCut) {
    // Record one in three fragments (one of them empty), record two whole.
    const Bytes stream = Cat(Cat(Cat(Mark(3, false), Bytes{1, 2, 3}), Mark(0, false)),
                             Cat(Cat(Mark(2, true), Bytes{4, 5}), Cat(Mark(1, true), Bytes{9})));
    // Step 1 splits marks byte by byte, steps 3 and 7 cut across mark and body boundaries, and the
    // full size feeds everything at once. Every cut must give the same two records, with the empty
    // middle fragment adding nothing to the 1,2,3,4,5 of record one.
    for (const std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{7}, stream.size()}) {
        RecordReader reader(64);
        bool ok = false;
        std::string error;
        const auto records = FeedAll(reader, stream, step, ok, error);
        ASSERT_TRUE(ok) << error;
        ASSERT_EQ(records.size(), 2u) << "step " << step;
        EXPECT_EQ(records[0], (Bytes{1, 2, 3, 4, 5}));
        EXPECT_EQ(records[1], (Bytes{9}));
        EXPECT_FALSE(reader.Partial());
    }
}

// The cap is checked against the size in each mark, so a mark alone is enough to refuse; in the
// third case 10 + 7 = 17 goes past 16. After a refusal the reader stays broken, and even a
// well-formed record is then refused without being emitted.
TEST(RecordReaderTest, OversizeIsRefusedFromTheMarkAloneAndTheStreamStaysBroken) {
    struct Case {
        const char *what;
        Bytes stream;
    };
    const std::vector<Case> cases = {
        // Nothing but the mark: the fragment's bytes need not arrive to be refused.
        {"one fragment over the cap", Mark(17, true)},
        {"the largest size a mark can say", Mark(0x7FFFFFFF, false)},
        {"fragments adding up past the cap",
         Cat(Cat(Mark(10, false), Bytes(10, 0)), Mark(7, true))},
    };
    for (const auto &c : cases) {
        RecordReader reader(16);
        std::vector<Bytes> records;
        std::string error;
        EXPECT_FALSE(reader.Feed(c.stream, records, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_TRUE(records.empty()) << c.what;
        const Bytes fine = Cat(Mark(1, true), Bytes{1});
        error.clear();
        EXPECT_FALSE(reader.Feed(fine, records, error)) << c.what << ": a broken stream recovered";
        EXPECT_TRUE(records.empty());
    }
    // Exactly the cap is fine.
    RecordReader reader(16);
    std::vector<Bytes> records;
    std::string error;
    // A record of exactly 16 bytes under a cap of 16 is accepted, so the cap is inclusive.
    EXPECT_TRUE(reader.Feed(Cat(Mark(16, true), Bytes(16, 7)), records, error)) << error;
    EXPECT_EQ(records.size(), 1u);
}

TEST(RecordReaderTest, PartialTellsAHalfReceivedRecord) {
    // {0x80, 0} is two of the mark's four bytes. {0, 2, 1} completes the mark 0x80000002 and one
    // of its two body bytes, and {2} finishes the record.
    RecordReader reader(64);
    std::vector<Bytes> records;
    std::string error;
    ASSERT_TRUE(reader.Feed(Bytes{0x80, 0}, records, error));
    EXPECT_TRUE(reader.Partial()) << "half a mark";
    ASSERT_TRUE(reader.Feed(Bytes{0, 2, 1}, records, error));
    EXPECT_TRUE(reader.Partial()) << "half a fragment";
    ASSERT_TRUE(reader.Feed(Bytes{2}, records, error));
    EXPECT_FALSE(reader.Partial());
    EXPECT_EQ(records, (std::vector<Bytes>{{1, 2}}));
}

// -- The call header --------------------------------------------------------------------

TEST(ParseCallTest, HeadersAreSortedIntoTheAnswerTheyGet) {
    const Bytes args = Words({0xAB});
    auto header = [&](std::uint32_t type, std::uint32_t rpcvers, std::uint32_t cred,
                      const Bytes &credBody, std::uint32_t verf) {
        // The words are xid, message type, RPC version, program, program version 1, procedure 10
        // and credential flavour, followed by the credential body, the verifier flavour with an
        // empty body, and the arguments.
        Bytes m = Words({0x1234, type, rpcvers, kCoreProgram, 1, 10, cred});
        m = Cat(m, credBody);
        m = Cat(m, Words({verf, 0}));
        return Cat(m, args);
    };
    // An empty opaque body is a single zero length word.
    const Bytes none = Words({0});
    // An AUTH_SYS body: stamp, machine name, uid, gid, no groups.
    const Bytes sys = Cat(Cat(Words({1}), Opaque("bench-pc")), Words({1000, 1000, 0}));
    struct Case {
        const char *what;
        Bytes message;
        CallCheck expected;
    };
    // Replies, unknown message types and messages too short for a header give kNotACall. Any RPC
    // version other than 2 gives kRpcMismatch. Credential flavours other than none and AUTH_SYS,
    // an AUTH_SYS verifier, a credential body of 404 bytes, and a body whose length word (40)
    // promises more than the one word that follows all give kBadAuth.
    const std::vector<Case> cases = {
        {"a call without credentials", header(0, 2, kAuthNone, none, kAuthNone), CallCheck::kOk},
        {"a call with AUTH_SYS", header(0, 2, kAuthSys, Opaque(std::string(20, 'x')), kAuthNone),
         CallCheck::kOk},
        {"a real AUTH_SYS body", header(0, 2, kAuthSys, Opaque(sys), kAuthNone), CallCheck::kOk},
        {"a reply", header(1, 2, kAuthNone, none, kAuthNone), CallCheck::kNotACall},
        {"a message type that is neither", header(7, 2, kAuthNone, none, kAuthNone),
         CallCheck::kNotACall},
        {"too short for a header", Words({0x1234, 0, 2, kCoreProgram}), CallCheck::kNotACall},
        {"RPC version 3", header(0, 3, kAuthNone, none, kAuthNone), CallCheck::kRpcMismatch},
        {"RPC version 1", header(0, 1, kAuthNone, none, kAuthNone), CallCheck::kRpcMismatch},
        {"RPCSEC_GSS credentials", header(0, 2, 6, none, kAuthNone), CallCheck::kBadAuth},
        {"AUTH_SHORT credentials", header(0, 2, 2, none, kAuthNone), CallCheck::kBadAuth},
        {"an AUTH_SYS verifier", header(0, 2, kAuthNone, none, kAuthSys), CallCheck::kBadAuth},
        {"a credential body over 400 bytes",
         header(0, 2, kAuthSys, Opaque(std::string(404, 'x')), kAuthNone), CallCheck::kBadAuth},
        {"a credential cut short", Words({0x1234, 0, 2, kCoreProgram, 1, 10, kAuthSys, 40, 1}),
         CallCheck::kBadAuth},
    };
    for (const auto &c : cases) {
        RpcCall call;
        EXPECT_EQ(ParseCall(c.message, call), c.expected) << c.what;
        if (c.expected == CallCheck::kOk) {
            EXPECT_EQ(call.xid, 0x1234u);
            EXPECT_EQ(call.prog, kCoreProgram);
            EXPECT_EQ(call.vers, 1u);
            EXPECT_EQ(call.proc, 10u);
            // On success, args spans exactly what follows the verifier, here the single word 0xAB.
            EXPECT_EQ(Bytes(call.args.begin(), call.args.end()), args) << c.what;
        }
        if (c.expected == CallCheck::kRpcMismatch) {
            // The version refusal still fills the xid, because the RPC_MISMATCH reply has to echo
            // it.
            EXPECT_EQ(call.xid, 0x1234u) << "the refusal needs the xid";
        }
    }
}

TEST(ParseCallTest, ACallTheHostEncodesParsesBackAndItsSuccessReplyToo) {
    const Bytes args = Words({1, 2, 3});
    Bytes call;
    // EncodeCall and ParseCall are checked against each other, and so are ReplySuccess and
    // ParseSuccessReply. A reply whose xid differs from the one expected is rejected.
    EncodeCall(call, 77, kInterruptProgram, 1, kDeviceIntrSrq, args);
    RpcCall parsed;
    ASSERT_EQ(ParseCall(call, parsed), CallCheck::kOk);
    EXPECT_EQ(parsed.xid, 77u);
    EXPECT_EQ(parsed.prog, kInterruptProgram);
    EXPECT_EQ(parsed.proc, static_cast<std::uint32_t>(kDeviceIntrSrq));
    EXPECT_EQ(Bytes(parsed.args.begin(), parsed.args.end()), args);

    Bytes reply;
    ReplySuccess(reply, 77, args);
    std::span<const std::uint8_t> body;
    ASSERT_TRUE(ParseSuccessReply(reply, 77, body));
    EXPECT_EQ(Bytes(body.begin(), body.end()), args);
    EXPECT_FALSE(ParseSuccessReply(reply, 78, body)) << "another call's reply";

    Bytes refused;
    ReplyAccepted(refused, 77, AcceptStat::kProgMismatch, 2, 4);
    EXPECT_FALSE(ParseSuccessReply(refused, 77, body));
    // xid, REPLY, MSG_ACCEPTED, null verifier, PROG_MISMATCH, low, high.
    EXPECT_EQ(refused, Words({77, 1, 0, 0, 0, 2, 2, 4}));
    Bytes denied;
    ReplyRpcMismatch(denied, 5);
    // A denied reply is xid, REPLY (1), MSG_DENIED (1), RPC_MISMATCH (0), and then the lowest and
    // highest supported versions, both 2.
    EXPECT_EQ(denied, Words({5, 1, 1, 0, 2, 2}));
}

// -- VXI-11 parameter records ------------------------------------------------------------

TEST(Vxi11MessagesTest, EveryRecordParsesWholeAndNothingLessOrMore) {
    using Parser = std::function<bool(std::span<const std::uint8_t>)>;
    struct Case {
        const char *what;
        Bytes valid;
        Parser parse;
    };
    // Each row holds one well-formed record. Adding a trailing word, or cutting any number of
    // bytes down to the empty span, must make the parse fail, so every parser has to consume its
    // input exactly.
    const std::vector<Case> cases = {
        {"create_link", Cat(Words({9, 1, 500}), Opaque("gpib0,22")),
         [](auto b) { return ParseCreateLink(b).has_value(); }},
        {"device_write", Cat(Words({1, 1000, 0, kEnd}), Opaque("*IDN?")),
         [](auto b) { return ParseWrite(b, 16).has_value(); }},
        {"device_read", Words({1, 512, 1000, 0, kTermCharSet, '\n'}),
         [](auto b) { return ParseRead(b).has_value(); }},
        {"generic", Words({1, 0, 0, 1000}), [](auto b) { return ParseGeneric(b).has_value(); }},
        {"device_lock", Words({1, kWaitLock, 100}),
         [](auto b) { return ParseLock(b).has_value(); }},
        {"a link alone", Words({1}), [](auto b) { return ParseLink(b).has_value(); }},
        {"device_enable_srq", Cat(Words({1, 1}), Opaque("handle")),
         [](auto b) { return ParseEnableSrq(b).has_value(); }},
        {"device_docmd",
         Cat(Words({1, 0, 1000, 0, static_cast<std::uint32_t>(kCmdRenControl), 1, 2}),
             Bytes{0, 0, 0, 2, 0, 1, 0, 0}),
         [](auto b) { return ParseDocmd(b, 16).has_value(); }},
        {"create_intr_chan", Words({0x7F000001, 4000, kInterruptProgram, 1, 0}),
         [](auto b) { return ParseRemoteFunc(b).has_value(); }},
    };
    for (const auto &c : cases) {
        EXPECT_TRUE(c.parse(c.valid)) << c.what;
        EXPECT_FALSE(c.parse(Cat(c.valid, Words({0})))) << c.what << " with a word too many";
        for (std::size_t cut = 1; cut <= c.valid.size(); ++cut)
            EXPECT_FALSE(c.parse(std::span(c.valid.data(), c.valid.size() - cut)))
                << c.what << " cut by " << cut << " bytes";
    }
    // ParseVoid accepts only an empty body.
    EXPECT_TRUE(ParseVoid({}));
    EXPECT_FALSE(ParseVoid(Words({0})));
}

TEST(Vxi11MessagesTest, LengthsAndFlagsAreHeldToTheirLimits) {
    // Size limits are inclusive: kMaxDeviceName bytes pass and one more fails, and the same holds
    // for kMaxSrqHandle.
    EXPECT_TRUE(ParseCreateLink(Cat(Words({1, 0, 0}), Opaque(std::string(kMaxDeviceName, 'g')))));
    EXPECT_FALSE(
        ParseCreateLink(Cat(Words({1, 0, 0}), Opaque(std::string(kMaxDeviceName + 1, 'g')))));
    EXPECT_FALSE(ParseCreateLink(Cat(Words({1, 2, 0}), Opaque("gpib0,22"))))
        << "lockDevice is a boolean";
    EXPECT_TRUE(ParseEnableSrq(Cat(Words({1, 1}), Opaque(std::string(kMaxSrqHandle, 'h')))));
    EXPECT_FALSE(ParseEnableSrq(Cat(Words({1, 1}), Opaque(std::string(kMaxSrqHandle + 1, 'h')))));
    const Bytes write = Cat(Words({1, 0, 0, kEnd}), Opaque(std::string(17, 'w')));
    // The second argument of ParseWrite is the most data it accepts, so 17 bytes need at least 17.
    EXPECT_FALSE(ParseWrite(write, 16)) << "more data than the caller takes";
    EXPECT_TRUE(ParseWrite(write, 17));

    // Only the low byte of the termination character's word counts.
    const auto read = ParseRead(Words({3, 100, 200, 300, kTermCharSet, 0x10A}));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->termChar, '\n');
    EXPECT_EQ(read->requestSize, 100u);
    EXPECT_EQ(read->ioTimeout, 200u);
    EXPECT_EQ(read->lockTimeout, 300u);

    // A dataSize word of 0xFFFFFFFF comes back as the signed -1 while dataIn stays empty, so
    // dataSize is read as a signed field and accepted here with an empty body.
    const auto docmd = ParseDocmd(
        Cat(Words({1, 0, 0, 0, static_cast<std::uint32_t>(kCmdIfcControl), 0, 0xFFFFFFFF}),
            Words({0})),
        16);
    ASSERT_TRUE(docmd);
    EXPECT_EQ(docmd->cmd, kCmdIfcControl);
    EXPECT_EQ(docmd->dataSize, -1);
    EXPECT_TRUE(docmd->dataIn.empty());
}

// -- Address ranges ---------------------------------------------------------------------

Bytes V4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    // Four bytes in network order, as the address argument of Contains takes them.
    return {a, b, c, d};
}
Bytes V6(std::initializer_list<std::uint8_t> head, std::uint8_t last) {
    // Sixteen bytes with head at the front, last in byte 15 and zeros in between.
    Bytes out(16, 0);
    std::copy(head.begin(), head.end(), out.begin());
    out[15] = last;
    return out;
}

TEST(CidrTest, RangesHoldExactlyTheirAddresses) {
    struct Case {
        const char *range;
        Bytes address;
        bool inside;
    };
    // Contains compares only the first prefix-length bits, so host bits written in the range are
    // ignored, and a range with no length holds exactly one address. The address family must
    // match: a 4-byte address is never inside an IPv6 range, and a 16-byte one is never inside an
    // IPv4 range.
    const std::vector<Case> cases = {
        {"192.0.2.0/24", V4(192, 0, 2, 0), true},
        {"192.0.2.0/24", V4(192, 0, 2, 255), true},
        {"192.0.2.0/24", V4(192, 0, 3, 0), false},
        {"192.0.2.77/24", V4(192, 0, 2, 1), true}, // host bits in the range do not count
        {"10.0.0.0/8", V4(10, 255, 255, 255), true},
        {"10.0.0.0/8", V4(11, 0, 0, 0), false},
        {"10.0.0.0/8", V4(127, 0, 0, 1), false},
        {"198.51.100.6/31", V4(198, 51, 100, 7), true},
        {"198.51.100.6/31", V4(198, 51, 100, 8), false},
        {"198.51.100.7", V4(198, 51, 100, 7), true}, // no length: one address
        {"198.51.100.7", V4(198, 51, 100, 6), false},
        {"0.0.0.0/0", V4(203, 0, 113, 9), true},
        {"0.0.0.0/0", V6({0x20, 0x01}, 1), false}, // an IPv4 range holds no IPv6 address
        {"2001:db8::/32", V6({0x20, 0x01, 0x0d, 0xb8, 0xff}, 9), true},
        {"2001:db8::/32", V6({0x20, 0x01, 0x0d, 0xb9}, 9), false},
        {"2001:db8::/32", V4(32, 1, 13, 184), false},
        {"::/0", V6({0xfe, 0x80}, 1), true},
    };
    for (const auto &c : cases) {
        const auto cidr = Cidr::Parse(c.range);
        ASSERT_TRUE(cidr) << c.range;
        EXPECT_EQ(cidr->Contains(c.address), c.inside)
            << c.range << " and address byte " << int(c.address[0]) << "..."
            << int(c.address.back());
    }
}

TEST(CidrTest, TextsThatAreNoRangeAreRefused) {
    // Refused texts include those missing an address or a length, a length above 32 (or 128 for
    // IPv6), a signed length or one with leading zeros, trailing characters, a host name, a second
    // slash and an octet above 255.
    for (const char *text :
         {"", "/8", "10.0.0.0/", "10.0.0.0/33", "10.0.0.0/8x", "10.0.0.0/-1", "10.0.0.0/0008",
          "::1/129", "lab-pc/24", "10.0.0.0/8/8", "300.0.0.1/8"})
        EXPECT_FALSE(Cidr::Parse(text)) << '"' << text << '"';
}

TEST(CidrTest, OnlyFourDecimalPartsMakeAnIpv4Range) {
    // The C library's lenient forms would each stand for another range than
    // the one the operator meant: "10.1/16" is 10.0.0.1, "010" is octal 8.
    for (const char *text :
         {"10.1/16", "10.0.0/8", "192.168/16", "167772160/8", "010.0.0.0/8", "10.0.0.010",
          "0x0a.0.0.0/8", "10.0.0.0./8", "1.2.3.4.5", " 10.0.0.0/8", "10.0.0.0 /8"})
        EXPECT_FALSE(Cidr::Parse(text)) << '"' << text << '"';
    for (const char *text : {"0.0.0.0/0", "10.0.0.0/8", "255.255.255.255", "192.0.2.10/32"})
        EXPECT_TRUE(Cidr::Parse(text)) << '"' << text << '"';
    const auto zero = Cidr::Parse("10.0.0.0/8");
    ASSERT_TRUE(zero);
    // prefix holds the address bytes of the range as written, in network order.
    EXPECT_EQ(zero->prefix, V4(10, 0, 0, 0));
}

} // namespace
