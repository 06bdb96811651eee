#pragma once
// The frames of a connection after its handshake and the messages they carry. A frame is a
// u32 length of what follows (at most kMaxFrameBytes), a u32 request number, a u8 message
// kind and the message's payload.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "automation/object.h"
#include "wire/byte_codec.h"
#include "wire/values.h"

namespace remoting::wire {

enum class MessageKind : uint8_t {
    Call = 1,      // client to server: a member call, answered by a Reply of the same number
    Reply = 2,     // server to client
    Release = 3,   // client to server: the client holds the handle no more; no answer
    Quit = 4,      // client to server: asks the serving program to end; answered by a Reply
    Goodbye = 5,   // server to client: why the server closes the connection, then it does
    Describe = 6,  // client to server: an object's member table, answered by a Reply
};

struct Frame {
    uint32_t request = 0;
    MessageKind kind = MessageKind::Call;
    std::span<const uint8_t> payload;
};

// A frame's writer: the length is filled in by FinishFrame.
ByteWriter StartFrame(uint32_t request, MessageKind kind);
// The whole frame; raises WireError when it exceeds the bound.
std::vector<uint8_t> FinishFrame(ByteWriter&& frame);
// Checks a length field against the bounds.
void CheckFrameLength(uint32_t length);
// The frame of the bytes after a length field.
Frame ParseFrame(std::span<const uint8_t> body);

struct CallMessage {
    uint64_t handle = 0;
    std::string member;
    automation::CallKind kind = automation::CallKind::Method;
    std::vector<automation::Variant> arguments;
};
void WriteCall(ByteWriter& out, uint64_t handle, std::string_view member, automation::CallKind kind,
               std::span<const automation::Variant> arguments, ObjectHandles& handles);
CallMessage ReadCall(ByteReader& in, ObjectHandles& handles);

// A call's outcome: its result or an error, and the final values of its arguments (what the
// callee wrote into those passed by reference, the others as they were sent).
struct ReplyMessage {
    bool ok = true;
    automation::Variant result;
    int32_t error_number = 0;
    std::string error_description;
    std::vector<automation::Variant> arguments;
};
void WriteReply(ByteWriter& out, const ReplyMessage& reply, ObjectHandles& handles);
ReplyMessage ReadReply(ByteReader& in, ObjectHandles& handles);

// A reply that carries an error and no values; a description that is not UTF-8 is made so.
std::vector<uint8_t> ErrorReplyFrame(uint32_t request, int32_t number,
                                     std::string_view description);

// A Release's or Describe's handle.
uint64_t ReadRelease(ByteReader& in);

struct GoodbyeMessage {
    int32_t number = 0;
    std::string description;
};
std::vector<uint8_t> GoodbyeFrame(uint32_t request, int32_t number, std::string_view description);
GoodbyeMessage ReadGoodbye(ByteReader& in);

}  // namespace remoting::wire
