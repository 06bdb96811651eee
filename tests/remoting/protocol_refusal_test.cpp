// What the server does with clients that break the protocol: a goodbye with the reason and
// the connection closed, while the other clients go on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "probe_object.h"
#include "raw_client.h"
#include "remoting/errors.h"
#include "remoting_fixture.h"

namespace {

using remoting_test::Probe;
using remoting_test::RawClient;
using remoting_test::Served;
using ::testing::HasSubstr;
namespace wire = remoting::wire;

// Plays clients that break the rules by sending raw bytes through RawClient, then reads the
// goodbye or handshake answer and checks that the connection closes. Frames are built by hand:
// Framed takes the length apart from the body so that the two can disagree, while EchoCall makes a
// correct call of a chosen size. The fixture keeps a well-behaved client attached throughout, and
// ExpectOthersGoOn makes a call with it to show that the server still serves it.
std::vector<uint8_t> Framed(uint32_t length, const std::vector<uint8_t>& body) {
    wire::ByteWriter out;
    out.U32(length);
    out.Raw(body);
    return std::move(out.Bytes());
}

// An Echo call on the served object with a text of the given size.
std::vector<uint8_t> EchoCall(uint32_t request, std::size_t text_bytes) {
    wire::ByteWriter out = wire::StartFrame(request, wire::MessageKind::Call);
    out.U64(wire::kServedHandle);
    out.Text("Echo", 64, "member");
    out.U8(0);
    // One argument follows, the text to echo. The Hold call in the last test has 0 here.
    out.U32(1);
    out.U8(static_cast<uint8_t>(automation::VarType::Text));
    out.U32(static_cast<uint32_t>(text_bytes));
    out.Raw(std::vector<uint8_t>(text_bytes, 'x'));
    // The length at offset 0 leaves out its own 4 bytes. Besides the text a call takes 35 bytes,
    // so a text of 3 makes 38 bytes in all and a length of 34.
    out.PatchU32(0, static_cast<uint32_t>(out.Size() - 4));
    return std::move(out.Bytes());
}

// The goodbye's reason, or what came instead.
std::string GoodbyeReason(RawClient& client) {
    const auto body = client.ReadFrame();
    // Marker texts stand in for a missing or different frame, so the caller's check on the reason
    // fails and shows what came.
    if (!body) return "no frame";
    const wire::Frame frame = wire::ParseFrame(*body);
    if (frame.kind != wire::MessageKind::Goodbye) return "another message";
    wire::ByteReader in(frame.payload);
    return wire::ReadGoodbye(in).description;
}

class Refusals : public ::testing::Test {
  protected:
    // One second for each timeout lets the tests that run into them end soon. It is static because
    // served is initialised with it.
    static remoting::ServerOptions Quick() {
        remoting::ServerOptions options;
        options.frame_timeout = std::chrono::seconds(1);
        options.handshake_timeout = std::chrono::seconds(1);
        return options;
    }
    // Another client works all the while.
    void ExpectOthersGoOn() {
        EXPECT_EQ(automation::GetProperty(bystander, "Name").ToText(), "probe");
    }
    // Must stay ahead of bystander, which attaches to it during construction.
    Served served{std::make_shared<Probe>(), Quick()};
    automation::ObjectRef bystander = served.Attach();
};

TEST_F(Refusals, MalformedFramesGetAGoodbyeAndAreClosed) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // A body starts with four bytes of request number and one of kind: 1 is a call, 2 a reply, 3 a
    // release. The cut call has 3 of the 8 bytes of its handle. The release is 5 + 8 bytes long
    // with two 9s too many, which makes 15. The frame above the bound sends no body at all, so its
    // length alone must lead to the refusal.
    const Case cases[] = {
        {"zero-byte frame", Framed(0, {}), "shorter than"},
        {"above the bound", Framed(wire::kMaxFrameBytes + 1, {}), "exceeds the bound"},
        {"unknown kind", Framed(5, {1, 0, 0, 0, 77}), "unknown message kind"},
        {"a reply from a client", Framed(5, {1, 0, 0, 0, 2}), "may not send"},
        {"call cut short", Framed(8, {1, 0, 0, 0, 1, 1, 0, 0}), "truncated"},
        {"release with bytes left over", Framed(15, {0, 0, 0, 0, 3, 2, 0, 0, 0, 0, 0, 0, 0, 9, 9}),
         "left over"},
    };
    for (const Case& c : cases) {
        // A new connection for each case, as the server closes the one before.
        RawClient client(served.SocketPath());
        // The handshake must succeed first, or the server would take the bytes for a hello.
        ASSERT_TRUE(client.Greet()) << c.name;
        client.Send(c.bytes);
        EXPECT_THAT(GoodbyeReason(client), HasSubstr(c.reason)) << c.name;
        EXPECT_TRUE(client.ClosedWithin(std::chrono::seconds(10))) << c.name;
        ExpectOthersGoOn();
    }
}

TEST_F(Refusals, AFrameOfTheBoundIsTakenAndItsTooLargeReplyRefused) {
    RawClient client(served.SocketPath());
    ASSERT_TRUE(client.Greet());
    // Of the 35 bytes around the text, 31 count towards the length, so this text fills a frame to
    // exactly kMaxFrameBytes. With the length field the call takes 4 bytes more.
    const std::vector<uint8_t> call = EchoCall(7, wire::kMaxFrameBytes - 31);
    ASSERT_EQ(call.size(), wire::kMaxFrameBytes + 4);
    client.Send(call);
    const auto body = client.ReadFrame();
    ASSERT_TRUE(body);
    const wire::Frame frame = wire::ParseFrame(*body);
    EXPECT_EQ(frame.request, 7u);
    // A reply and not a goodbye: the call itself was valid, and it is the echoed text with the
    // fields around it that no longer fits.
    ASSERT_EQ(frame.kind, wire::MessageKind::Reply);
    EXPECT_EQ(body->size(), frame.payload.size() + 5);
    wire::ByteReader in(frame.payload);
    // ReadReply needs something to turn handles into objects. An error reply carries none, so
    // empty answers will do.
    class NoObjects final : public wire::ObjectHandles {
        uint64_t HandleOf(const automation::ObjectRef&) override { return 0; }
        automation::ObjectRef ObjectOf(uint64_t) override { return nullptr; }
    } handles;
    const wire::ReplyMessage reply = wire::ReadReply(in, handles);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error_number, remoting::kProtocolError);
    EXPECT_THAT(reply.error_description, HasSubstr("exceeds the frame bound"));
    // The connection goes on.
    client.Send(EchoCall(8, 3));
    const auto next = client.ReadFrame();
    ASSERT_TRUE(next);
    // Number 8 shows that this reply belongs to the new call and that nothing was left over from
    // the large one.
    EXPECT_EQ(wire::ParseFrame(*next).request, 8u);
    ExpectOthersGoOn();
}

TEST_F(Refusals, WrongHandshakesAreAnsweredAndClosed) {
    struct Case {
        const char* name;
        std::vector<uint8_t> hello;
        wire::HandshakeStatus status;
        const char* reason;
    };
    // These bytes are the first on the connection, with no Greet before them. The last case sends
    // two bytes and then falls silent, so its answer comes only when the handshake timeout of one
    // second runs out.
    const Case cases[] = {
        {"not the protocol",
         {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T'},
         wire::HandshakeStatus::Malformed,
         "magic"},
        {"another version", wire::EncodeHello({2, ""}), wire::HandshakeStatus::UnsupportedVersion,
         "version 2"},
        {"a token on a local socket", wire::EncodeHello({1, "secret"}),
         wire::HandshakeStatus::Refused, "token"},
        {"no hello in time", {'T', 'M'}, wire::HandshakeStatus::Malformed, "within"},
    };
    for (const Case& c : cases) {
        RawClient client(served.SocketPath());
        client.Send(c.hello);
        const auto answer = client.ReadAnswer();
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->status, c.status) << c.name;
        EXPECT_THAT(answer->reason, HasSubstr(c.reason)) << c.name;
        EXPECT_TRUE(client.ClosedWithin(std::chrono::seconds(10))) << c.name;
        ExpectOthersGoOn();
    }
}

TEST_F(Refusals, ASlowClientIsCutOffWithoutHoldingUpOthers) {
    RawClient slow(served.SocketPath());
    ASSERT_TRUE(slow.Greet());
    // The call is 100 + 35 = 135 bytes long. The 40 sent take about 2 s, so the limit passes while
    // bytes are still arriving: a steady trickle must not extend it.
    const std::vector<uint8_t> call = EchoCall(1, 100);
    // A byte every 50 ms: the frame would take 7 s, the bound is 1 s.
    for (std::size_t i = 0; i < 40; ++i) {
        slow.Send({call[i]});
        // Called between the bytes, so a server that waited on the slow client would be caught at
        // once.
        ExpectOthersGoOn();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_THAT(GoodbyeReason(slow), HasSubstr("no whole frame within"));
    EXPECT_TRUE(slow.ClosedWithin(std::chrono::seconds(10)));
}

TEST_F(Refusals, AClientGoneMidCallChangesNothingForOthers) {
    // A probe and server of its own, because the test must reach the object directly to see the
    // call begin and to end it.
    const auto probe = std::make_shared<Probe>();
    Served holding(probe);
    const automation::ObjectRef other = holding.Attach();
    {
        RawClient leaving(holding.SocketPath());
        ASSERT_TRUE(leaving.Greet());
        wire::ByteWriter out = wire::StartFrame(1, wire::MessageKind::Call);
        out.U64(wire::kServedHandle);
        out.Text("Hold", 64, "member");
        out.U8(0);
        out.U32(0);
        // The wait that follows makes sure the call is in progress when the block ends and leaving
        // is destroyed.
        leaving.Send(wire::FinishFrame(std::move(out)));
        while (!probe->Holding()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Called on the object itself, since the probe does not serve this member. Without it Hold
    // would go on for up to ten seconds.
    probe->ReleaseHold();
    // The finished call has no client left to reply to. The server must cope with that and go on
    // answering this one.
    EXPECT_EQ(automation::GetProperty(other, "Name").ToText(), "probe");
    EXPECT_EQ(automation::CallMethod(other, "Echo", "still here").ToText(), "still here");
}

}  // namespace
