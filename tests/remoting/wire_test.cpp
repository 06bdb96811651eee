// The wire codec: every value kind, calls and replies round trip; malformed input of each
// kind is refused with a description and nothing is read out of bounds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "probe_object.h"
#include "wire/frame_assembler.h"
#include "wire/handshake.h"
#include "wire/limits.h"
#include "wire/member_description.h"
#include "wire/messages.h"

namespace {

using automation::Variant;
using remoting::wire::ByteReader;
using remoting::wire::ByteWriter;
using remoting::wire::WireError;
using ::testing::HasSubstr;

// Objects as handles by a plain table, both ways.
class TableHandles final : public remoting::wire::ObjectHandles {
  public:
    // Handle 0 stands for no object and takes no slot. Other handles are the table size after the
    // append, so the first object gets 1. There is no search for an earlier entry: the same object
    // written twice gets two handles, and both lead back to it.
    uint64_t HandleOf(const automation::ObjectRef& object) override {
        if (!object) return 0;
        objects.push_back(object);
        return objects.size();
    }
    // Undoes HandleOf: 0 gives null, n gives the slot n - 1. The bound is checked before indexing,
    // and the error thrown is the callee's kind, not a WireError.
    automation::ObjectRef ObjectOf(uint64_t handle) override {
        if (handle == 0) return nullptr;
        if (handle > objects.size()) throw automation::Error(91, "unknown handle");
        return objects[handle - 1];
    }
    // Only ever appended to, so a handle once given keeps its meaning for the life of the table.
    std::vector<automation::ObjectRef> objects;
};

// Takes int so that character literals and values such as 0xFF can be mixed in one list; a list of
// wider constants in a uint8_t vector would be open to narrowing errors.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> bytes;
    for (const int v : values) bytes.push_back(static_cast<uint8_t>(v));
    return bytes;
}

// Writes and reads through one table, so an object comes back as the very object that went in.
Variant RoundTrip(const Variant& value, TableHandles& handles) {
    ByteWriter out;
    remoting::wire::WriteValue(out, value, handles);
    ByteReader in(out.Bytes());
    Variant back = remoting::wire::ReadValue(in, handles);
    // Without this a reader that stopped short of what the writer produced would still pass
    // whenever the value looked right.
    in.ExpectEnd("the value");
    return back;
}

TEST(WireValues, EveryKindRoundTrips) {
    automation::TextTable table(2, 3);
    // The other four cells stay unset, so empty cells have to survive the trip as well as filled
    // ones, the last cell and non-ASCII text among them.
    table.At(0, 0) = "a";
    table.At(1, 2) = "zwölf";
    TableHandles handles;
    const auto object = std::make_shared<automation::Object>();
    // Picks edges where a codec tends to slip: the lowest 16-bit and highest 32-bit integers,
    // infinity, a fractional date, and the empty text, object and table, which must not turn into
    // one another or into Empty, Null or Missing.
    const std::vector<Variant> values = {
        Variant(),
        Variant::Null(),
        Variant(int16_t{-32768}),
        Variant(int32_t{2147483647}),
        Variant(1.5f),
        Variant(-0.1),
        Variant(std::numeric_limits<double>::infinity()),
        Variant(automation::BoolValue{1}),
        Variant(automation::Date{46388.75}),
        Variant("UTF-8 ✓ text"),
        Variant(std::string()),
        Variant(automation::ObjectRef(object)),
        Variant(automation::ObjectRef()),
        Variant::Missing(),
        Variant(table),
        Variant(automation::TextTable()),
    };
    for (const Variant& value : values) {
        const Variant back = RoundTrip(value, handles);
        // The type is compared on its own so that the check does not depend on how strictly ==
        // tells kinds apart.
        EXPECT_EQ(back.Type(), value.Type()) << automation::TypeName(value.Type());
        EXPECT_TRUE(back == value) << automation::TypeName(value.Type());
    }
    // A Boolean keeps its own 16 bits, not only its truth.
    EXPECT_EQ(
        RoundTrip(Variant(automation::BoolValue{1}), handles).Get<automation::BoolValue>()->bits,
        1);
    // Compares pointers, not contents. The object was already sent in the loop, so HandleOf
    // appends it again and a later handle must still yield the same object.
    EXPECT_EQ(RoundTrip(Variant(automation::ObjectRef(object)), handles).ToObject(), object);
}

TEST(WireMessages, CallsAndRepliesRoundTrip) {
    TableHandles handles;
    std::vector<Variant> args = {Variant("GetEpoch *"), Variant(int32_t{7}), Variant::Missing()};
    ByteWriter call;
    // The table is empty, so looking up 42 would throw. ReadCall hands the target back as a bare
    // number and leaves resolving it to its caller.
    remoting::wire::WriteCall(call, 42, "ExecuteCommand", automation::CallKind::PropertyPut, args,
                              handles);
    ByteReader call_in(call.Bytes());
    const remoting::wire::CallMessage read = remoting::wire::ReadCall(call_in, handles);
    EXPECT_EQ(read.handle, 42u);
    EXPECT_EQ(read.member, "ExecuteCommand");
    EXPECT_EQ(read.kind, automation::CallKind::PropertyPut);
    ASSERT_EQ(read.arguments.size(), 3u);
    EXPECT_TRUE(read.arguments[0] == args[0]);
    EXPECT_TRUE(read.arguments[2].IsMissing());

    // One message is filled with both a result and an error, and only the half that matches ok is
    // compared. The arguments are checked both times, since they travel with a failed call too.
    for (const bool ok : {true, false}) {
        remoting::wire::ReplyMessage reply{ok, Variant(2.5), 440, "it failed: ✗", {Variant("out")}};
        ByteWriter out;
        remoting::wire::WriteReply(out, reply, handles);
        ByteReader in(out.Bytes());
        const remoting::wire::ReplyMessage back = remoting::wire::ReadReply(in, handles);
        EXPECT_EQ(back.ok, ok);
        if (ok) {
            EXPECT_TRUE(back.result == Variant(2.5));
        } else {
            EXPECT_EQ(back.error_number, 440);
            EXPECT_EQ(back.error_description, "it failed: ✗");
        }
        ASSERT_EQ(back.arguments.size(), 1u);
        EXPECT_EQ(back.arguments[0].ToText(), "out");
    }
}

TEST(WireFrames, FramesAreCutFromAStreamByteByByte) {
    ByteWriter first = remoting::wire::StartFrame(9, remoting::wire::MessageKind::Release);
    first.U64(5);
    // FinishFrame takes over the writer, so first must not be used after this.
    std::vector<uint8_t> stream = remoting::wire::FinishFrame(std::move(first));
    const std::vector<uint8_t> second = remoting::wire::GoodbyeFrame(0, 30002, "bye");
    stream.insert(stream.end(), second.begin(), second.end());
    remoting::wire::FrameAssembler assembler;
    std::vector<std::vector<uint8_t>> frames;
    for (const uint8_t byte : stream) {
        // One byte at a time puts a cut at each possible place, inside the length prefix as well.
        // The byte lives for one turn of the loop, so the assembler has to keep its own copy.
        assembler.Append({&byte, 1});
        while (auto body = assembler.Next()) frames.push_back(std::move(*body));
    }
    ASSERT_EQ(frames.size(), 2u);
    // Both frames were taken out exactly, with no byte of the stream left behind.
    EXPECT_FALSE(assembler.HasPending());
    const remoting::wire::Frame release = remoting::wire::ParseFrame(frames[0]);
    EXPECT_EQ(release.request, 9u);
    EXPECT_EQ(release.kind, remoting::wire::MessageKind::Release);
    ByteReader in(release.payload);
    EXPECT_EQ(remoting::wire::ReadRelease(in), 5u);
    EXPECT_EQ(remoting::wire::ParseFrame(frames[1]).kind, remoting::wire::MessageKind::Goodbye);
}

TEST(WireFrames, LengthsOutOfBoundsAreRefusedFromTheirFourBytes) {
    struct Case {
        uint32_t length;
        const char* refusal;
    };
    const Case cases[] = {{0, "shorter than"},
                          {4, "shorter than"},
                          {remoting::wire::kMaxFrameBytes + 1, "exceeds the bound"},
                          {0xFFFFFFFFu, "exceeds the bound"}};
    for (const Case& c : cases) {
        ByteWriter length;
        length.U32(c.length);
        remoting::wire::FrameAssembler assembler;
        // Only the length is supplied, so the refusal must come before a body arrives or is waited
        // for. Append stands outside the try: it is Next that has to throw.
        assembler.Append(length.Bytes());
        try {
            assembler.Next();
            ADD_FAILURE() << "accepted a frame of " << c.length << " bytes";
        } catch (const WireError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.refusal)) << c.length;
        }
    }
    // The bound itself is taken: the assembler waits for the body.
    ByteWriter at_bound;
    at_bound.U32(remoting::wire::kMaxFrameBytes);
    remoting::wire::FrameAssembler assembler;
    assembler.Append(at_bound.Bytes());
    EXPECT_FALSE(assembler.Next().has_value());
}

// A payload the call decoder refuses, and a word its description holds.
struct Malformed {
    const char* name;
    std::vector<uint8_t> payload;
    const char* refusal;
};

// Builds a call that is valid up to its kind: the handle 1 in eight bytes, the name length 1 in
// four, low byte first, then the name X. The tail starts with the call kind, followed by a
// four-byte argument count and the values.
std::vector<uint8_t> CallHead(std::initializer_list<int> tail) {
    std::vector<uint8_t> bytes = Bytes({1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'X'});
    for (const int v : tail) bytes.push_back(static_cast<uint8_t>(v));
    return bytes;
}

TEST(WireMessages, MalformedCallsAreRefusedWithADescription) {
    // The expected words also fix the order of checks. A name length of 0, 0, 1, 0 is 65536 and is
    // refused as too long although no name bytes follow, while 50 with one byte left is truncated.
    // Counts are weighed against the bytes that remain before values are read: 2 values cannot fit
    // in one byte, and a table of 65535 by 65535 cells has no bytes at all.
    const Malformed cases[] = {
        {"empty", {}, "truncated"},
        {"handle cut short", Bytes({1, 0, 0}), "truncated"},
        {"name longer than the frame", Bytes({1, 0, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0, 'X'}),
         "truncated"},
        {"name above its bound", Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}), "longer than"},
        {"name not UTF-8", Bytes({1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0xC3, 0x28, 0, 0, 0, 0, 0}),
         "UTF-8"},
        {"overlong UTF-8", Bytes({1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0xC0, 0xAF, 0, 0, 0, 0, 0}),
         "UTF-8"},
        {"unknown call kind", CallHead({3, 0, 0, 0, 0}), "call kind"},
        {"count beyond the frame", CallHead({0, 0xFF, 0xFF, 0xFF, 0x7F}),
         "more than the remaining"},
        {"count of values cut short", CallHead({0, 2, 0, 0, 0, 0}), "more than the remaining"},
        {"unknown value kind", CallHead({0, 1, 0, 0, 0, 12}), "unknown value kind"},
        {"text value cut short", CallHead({0, 1, 0, 0, 0, 8, 9, 0, 0, 0, 'a'}), "truncated"},
        {"table beyond the frame",
         CallHead({0, 1, 0, 0, 0, 11, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0}),
         "more than the remaining"},
        {"double cut short", CallHead({0, 1, 0, 0, 0, 5, 0, 0}), "truncated"},
        {"bytes left over", CallHead({0, 0, 0, 0, 0, 0}), "left over"},
    };
    TableHandles handles;
    for (const Malformed& c : cases) {
        ByteReader in(c.payload);
        try {
            // ReadCall checks for the end of the payload itself, which is why the case with one
            // spare byte fails without a call to ExpectEnd.
            remoting::wire::ReadCall(in, handles);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const WireError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.refusal)) << c.name;
        }
    }
}

TEST(WireMessages, MalformedRepliesFramesAndUnknownHandlesAreRefused) {
    TableHandles handles;
    // The first byte is the status. After 1 comes a four-byte error number, 5 in this case, and
    // then the description that is absent; after 0 a value must follow.
    const Malformed replies[] = {
        {"unknown status", Bytes({2, 0}), "reply status"},
        {"error without a description", Bytes({1, 5, 0, 0, 0}), "truncated"},
        {"value missing", Bytes({0}), "truncated"},
    };
    for (const Malformed& c : replies) {
        ByteReader in(c.payload);
        EXPECT_THROW(remoting::wire::ReadReply(in, handles), WireError) << c.name;
    }
    // Five bytes hold the request 1 and the kind 9, which no message has. The next line ends
    // inside the request number.
    EXPECT_THROW(remoting::wire::ParseFrame(Bytes({1, 0, 0, 0, 9})), WireError);
    EXPECT_THROW(remoting::wire::ParseFrame(Bytes({1, 0, 0})), WireError);
    // A handle the receiving side never gave is the callee's error, not a broken frame.
    const std::vector<uint8_t> unknown = Bytes({9, 7, 0, 0, 0, 0, 0, 0, 0});
    ByteReader in(unknown);
    // The bytes are the object kind 9 and the handle 7. As the table is empty, 7 > 0 makes
    // ObjectOf throw, and ReadValue lets that error through.
    EXPECT_THROW(remoting::wire::ReadValue(in, handles), automation::Error);
}

TEST(WireMessages, WhatCannotTravelIsRefusedBeforeItIsSent) {
    TableHandles handles;
    ByteWriter out;
    // The bytes 0xFF and 0xFE cannot occur in UTF-8, so the writer has to check text as the reader
    // does.
    EXPECT_THROW(remoting::wire::WriteValue(out, Variant(std::string("\xff\xfe")), handles),
                 WireError);
    ByteWriter big = remoting::wire::StartFrame(1, remoting::wire::MessageKind::Call);
    // The payload alone fills the bound, so the request and kind already written by StartFrame
    // push the frame over it.
    big.Raw(std::vector<uint8_t>(remoting::wire::kMaxFrameBytes, 0));
    EXPECT_THROW(remoting::wire::FinishFrame(std::move(big)), WireError);
}

TEST(WireMembers, AMemberTableTravelsWithItsSignaturesAndAMalformedOneIsRefused) {
    // The probe is a temporary that is gone after this statement, so the table it points to must
    // outlive it.
    const automation::MemberTableBase& members = *remoting_test::Probe().Members();
    // Starts with a value the reader must overwrite, which shows that a table without a default
    // member yields an empty name.
    std::string default_member = "unset";
    const std::vector<remoting::wire::MemberInfo> read = remoting::wire::ReadMemberDescription(
        remoting::wire::DescribeMembers(members), default_member);
    ASSERT_EQ(read.size(), members.Names().size());
    EXPECT_EQ(default_member, "");
    const auto add =
        std::find_if(read.begin(), read.end(), [](const auto& m) { return m.name == "Add"; });
    // Must stop the test on failure, because add is dereferenced next.
    ASSERT_NE(add, read.end());
    EXPECT_EQ(add->method, "Boolean(Long,Long,Long&,String&)");
    EXPECT_EQ(add->get, "");
    const remoting::wire::SignatureParts parts = remoting::wire::ReadSignature(add->method);
    EXPECT_EQ(parts.result, "Boolean");
    ASSERT_EQ(parts.parameters.size(), 4u);
    // The second half of a parameter tells whether its type carried an ampersand: true for Long&
    // at index 2, false for Long at index 0.
    EXPECT_TRUE(parts.parameters[2].second);
    EXPECT_FALSE(parts.parameters[0].second);

    automation::TextTable wrong_shape(1, 2);
    // Has the right shape and a member name, so the refusal rests on the word in column 4, where a
    // number is expected.
    automation::TextTable bad_count(2, 6);
    bad_count.At(1, 0) = "M";
    bad_count.At(1, 4) = "many";
    automation::TextTable bad_signature(2, 6);
    bad_signature.At(1, 0) = "M";
    bad_signature.At(1, 1) = "Void(Long";
    // Gives both number columns a valid value, leaving the unclosed parenthesis as the reason for
    // the refusal.
    bad_signature.At(1, 4) = bad_signature.At(1, 5) = "0";
    for (const automation::TextTable* table : {&wrong_shape, &bad_count, &bad_signature}) {
        EXPECT_THROW(remoting::wire::ReadMemberDescription(*table, default_member), WireError);
    }
}

TEST(WireHandshake, HelloAndAnswerRoundTripAndWaitForTheirBytes) {
    const std::vector<uint8_t> hello = remoting::wire::EncodeHello({1, "token"});
    std::size_t consumed = 0;
    // Runs over each proper prefix, the empty one included. An incomplete hello returns nothing,
    // and the caller tries again with more bytes; an exception is kept for bytes that can never
    // become valid.
    for (std::size_t cut = 0; cut < hello.size(); ++cut) {
        EXPECT_FALSE(remoting::wire::ParseHello(std::span(hello).first(cut), consumed)) << cut;
    }
    const auto read = remoting::wire::ParseHello(hello, consumed);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->version, 1);
    EXPECT_EQ(read->token, "token");
    // Tells the caller where the bytes after the hello begin in its buffer.
    EXPECT_EQ(consumed, hello.size());
    const std::vector<uint8_t> answer =
        remoting::wire::EncodeAnswer({1, remoting::wire::HandshakeStatus::Refused, "not you"});
    const auto back = remoting::wire::ParseAnswer(answer, consumed);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->status, remoting::wire::HandshakeStatus::Refused);
    EXPECT_EQ(back->reason, "not you");
}

TEST(WireHandshake, WrongMagicOversizedTokenAndUnknownStatusAreRefused) {
    std::size_t consumed = 0;
    // These must throw, not wait. G already differs from the first magic byte, so two bytes are
    // enough, and a token length of 65535 is refused before a token byte arrives.
    const Malformed cases[] = {
        {"wrong magic at once", Bytes({'G', 'E'}), "magic"},
        {"token above its bound", Bytes({'T', 'M', 'R', 'P', 1, 0, 0xFF, 0xFF}), "longer than"},
        {"token not UTF-8", Bytes({'T', 'M', 'R', 'P', 1, 0, 1, 0, 0xFF}), "UTF-8"},
    };
    for (const Malformed& c : cases) {
        try {
            remoting::wire::ParseHello(c.payload, consumed);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const WireError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.refusal)) << c.name;
        }
    }
    // The status is 9 and the zeros after it give an empty reason, so the answer is complete and
    // fails on its status alone.
    EXPECT_THROW(remoting::wire::ParseAnswer(Bytes({'T', 'M', 'R', 'P', 1, 0, 9, 0, 0}), consumed),
                 WireError);
}

}  // namespace
