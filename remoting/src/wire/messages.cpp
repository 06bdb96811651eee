/*
 * Builds and parses the messages carried in frames. A sender starts a frame, appends a payload and
 * finishes it, which fills in the length; a receiver checks the length, splits the body into head
 * and payload, and gives a reader over the payload to the function for that kind. Each write and
 * read pair must keep the same field order, as nothing on the wire names the fields. Values pass
 * through the caller's ObjectHandles in both directions.
 */
#include "wire/messages.h"

#include "wire/limits.h"

namespace remoting::wire {
namespace {

constexpr uint8_t kReplyOk = 0;
constexpr uint8_t kReplyError = 1;
// The least a value takes: its kind byte.
constexpr std::size_t kMinValueBytes = 1;

void WriteValues(ByteWriter& out, std::span<const automation::Variant> values,
                 ObjectHandles& handles) {
    if (values.size() > kMaxArguments) {
        throw WireError("more than " + std::to_string(kMaxArguments) + " arguments");
    }
    out.U32(static_cast<uint32_t>(values.size()));
    for (const automation::Variant& v : values) WriteValue(out, v, handles);
}

std::vector<automation::Variant> ReadValues(ByteReader& in, ObjectHandles& handles) {
    // Each value takes at least one byte, so a count above the remaining bytes fails here.
    // Together with the limit below, this bounds the reserve before any value is read.
    const uint32_t count = in.Count(kMinValueBytes, "argument count");
    if (count > kMaxArguments) {
        throw WireError("argument count " + std::to_string(count) + " is more than " +
                        std::to_string(kMaxArguments));
    }
    std::vector<automation::Variant> values;
    values.reserve(count);
    for (uint32_t i = 0; i < count; ++i) values.push_back(ReadValue(in, handles));
    return values;
}

}  // namespace

ByteWriter StartFrame(uint32_t request, MessageKind kind) {
    ByteWriter out;
    // Holds the place of the length until FinishFrame knows it.
    out.U32(0);
    out.U32(request);
    out.U8(static_cast<uint8_t>(kind));
    return out;
}

std::vector<uint8_t> FinishFrame(ByteWriter&& frame) {
    // The length field does not count itself. A release has a head of 5 bytes and a handle of 8,
    // so the field says 13 and the frame takes 17. The frame must come from StartFrame, or the
    // subtraction and the patch hit other data.
    const std::size_t length = frame.Size() - 4;
    if (length > kMaxFrameBytes) {
        throw WireError("message of " + std::to_string(length) +
                        " bytes exceeds the frame bound of " + std::to_string(kMaxFrameBytes));
    }
    frame.PatchU32(0, static_cast<uint32_t>(length));
    return std::move(frame.Bytes());
}

// Accepts 5 to 16777216 inclusive; a frame of exactly 5 bytes has a head and an empty payload.
void CheckFrameLength(uint32_t length) {
    if (length > kMaxFrameBytes) {
        throw WireError("frame of " + std::to_string(length) + " bytes exceeds the bound of " +
                        std::to_string(kMaxFrameBytes));
    }
    if (length < kFrameHeadBytes) {
        throw WireError("frame of " + std::to_string(length) +
                        " bytes is shorter than its request number and kind");
    }
}

Frame ParseFrame(std::span<const uint8_t> body) {
    ByteReader in(body);
    Frame frame;
    frame.request = in.U32("request number");
    const uint8_t kind = in.U8("message kind");
    // The range test relies on Call and Describe being the lowest and highest kinds; a kind added
    // outside them would be refused.
    if (kind < static_cast<uint8_t>(MessageKind::Call) ||
        kind > static_cast<uint8_t>(MessageKind::Describe)) {
        throw WireError("unknown message kind " + std::to_string(kind));
    }
    frame.kind = static_cast<MessageKind>(kind);
    // A view into body, so the frame must not outlive the bytes it was parsed from.
    frame.payload = body.subspan(kFrameHeadBytes);
    return frame;
}

void WriteCall(ByteWriter& out, uint64_t handle, std::string_view member, automation::CallKind kind,
               std::span<const automation::Variant> arguments, ObjectHandles& handles) {
    out.U64(handle);
    out.Text(member, kMaxMemberNameBytes, "member name");
    out.U8(static_cast<uint8_t>(kind));
    WriteValues(out, arguments, handles);
}

CallMessage ReadCall(ByteReader& in, ObjectHandles& handles) {
    CallMessage call;
    call.handle = in.U64("object handle");
    call.member = in.Text(kMaxMemberNameBytes, "member name");
    const uint8_t kind = in.U8("call kind");
    // PropertyPut must remain the highest call kind for this test to hold.
    if (kind > static_cast<uint8_t>(automation::CallKind::PropertyPut)) {
        throw WireError("unknown call kind " + std::to_string(kind));
    }
    call.kind = static_cast<automation::CallKind>(kind);
    call.arguments = ReadValues(in, handles);
    // Leftover bytes mean the two sides disagree on the layout, so the call is refused rather than
    // partly understood.
    in.ExpectEnd("the call");
    return call;
}

void WriteReply(ByteWriter& out, const ReplyMessage& reply, ObjectHandles& handles) {
    if (reply.ok) {
        out.U8(kReplyOk);
        WriteValue(out, reply.result, handles);
    } else {
        out.U8(kReplyError);
        out.I32(reply.error_number);
        // This bound alone equals the whole frame's, so a very long description can pass here and
        // still be refused by FinishFrame.
        out.Text(reply.error_description, kMaxTextBytes, "error description");
    }
    // The arguments follow an error as well as a result, and ReadReply expects them in both cases.
    WriteValues(out, reply.arguments, handles);
}

ReplyMessage ReadReply(ByteReader& in, ObjectHandles& handles) {
    ReplyMessage reply;
    const uint8_t status = in.U8("reply status");
    if (status == kReplyOk) {
        reply.result = ReadValue(in, handles);
    } else if (status == kReplyError) {
        // Only this branch sets ok, so a successful reply depends on its default value.
        reply.ok = false;
        reply.error_number = in.I32("error number");
        reply.error_description = in.Text(kMaxTextBytes, "error description");
    } else {
        throw WireError("unknown reply status " + std::to_string(status));
    }
    reply.arguments = ReadValues(in, handles);
    in.ExpectEnd("the reply");
    return reply;
}

std::vector<uint8_t> ErrorReplyFrame(uint32_t request, int32_t number,
                                     std::string_view description) {
    ByteWriter out = StartFrame(request, MessageKind::Reply);
    out.U8(kReplyError);
    out.I32(number);
    // Cut first, then made valid: the cut may split a character, as when 4095 ASCII bytes precede
    // a two-byte one. Utf8Safe then turns the stray byte into '?', and since it replaces byte for
    // byte the text stays within the bound and Text accepts it.
    out.Text(Utf8Safe(description.substr(0, kMaxRefusalBytes)), kMaxRefusalBytes,
             "error description");
    // An empty argument list, without which ReadReply would find the reply truncated.
    out.U32(0);
    return FinishFrame(std::move(out));
}

uint64_t ReadRelease(ByteReader& in) {
    const uint64_t handle = in.U64("object handle");
    in.ExpectEnd("the release");
    return handle;
}

std::vector<uint8_t> GoodbyeFrame(uint32_t request, int32_t number, std::string_view description) {
    ByteWriter out = StartFrame(request, MessageKind::Goodbye);
    out.I32(number);
    out.Text(Utf8Safe(description.substr(0, kMaxRefusalBytes)), kMaxRefusalBytes, "reason");
    return FinishFrame(std::move(out));
}

GoodbyeMessage ReadGoodbye(ByteReader& in) {
    GoodbyeMessage goodbye;
    goodbye.number = in.I32("error number");
    // The same bound that GoodbyeFrame cuts to, so its reasons always fit.
    goodbye.description = in.Text(kMaxRefusalBytes, "reason");
    in.ExpectEnd("the goodbye");
    return goodbye;
}

}  // namespace remoting::wire
