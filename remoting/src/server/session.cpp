/*
 * Speaks the server's side of the protocol on one connection: a handshake, then framed requests.
 * Bytes read on the I/O thread gather in an inbox, whole frames become jobs on the executor, and
 * replies leave through an outbox that is written one frame at a time. The handle table belongs to
 * the executor, reading and the deadline to the I/O thread, and write_mutex_ guards the outbox
 * they share. Fail sends last words and lingers, while Finish closes at once. Pending operations
 * keep the session alive through shared_from_this.
 */
#include "server/session.h"

#include <string>

#include "automation/caller.h"
#include "automation/error.h"
#include "automation/object.h"
#include "remoting/errors.h"
#include "wire/handshake.h"
#include "wire/limits.h"
#include "wire/member_description.h"
#include "wire/messages.h"

namespace remoting::server {
namespace {

using wire::MessageKind;

// Calls a connection may have waiting at the executor before its reading pauses.
constexpr std::size_t kMaxQueuedCalls = 256;
// Reply bytes a connection may leave unread before it is dropped.
constexpr std::size_t kMaxOutboxBytes = 4 * std::size_t{wire::kMaxFrameBytes};
// How long the last words (a goodbye, a refusing answer) may take to go out.
constexpr std::chrono::seconds kLinger(5);

std::string Seconds(std::chrono::milliseconds duration) {
    // Keeps the first four characters of the decimal form: 1500 ms gives "1.50 s".
    return std::to_string(duration.count() / 1000.0).substr(0, 4) + " s";
}

// Objects may not travel in a call carried out on the I/O thread.
class NoObjects final : public wire::ObjectHandles {
  public:
    uint64_t HandleOf(const automation::ObjectRef& object) override {
        return object ? Refuse() : 0;
    }
    automation::ObjectRef ObjectOf(uint64_t handle) override {
        if (handle != 0) Refuse();
        return nullptr;
    }

  private:
    // Declared to return uint64_t so that it can stand in HandleOf's conditional expression; it
    // always throws.
    [[noreturn]] static uint64_t Refuse() {
        throw automation::Error(automation::ErrorCode::InvalidProcedureCall,
                                "an interrupt carries no objects");
    }
};

// Whether a call asks the served object to Interrupt, with no arguments: such a call is
// carried out at once, so that it reaches the command running on the executor.
bool IsInterrupt(std::span<const uint8_t> payload) {
    try {
        wire::ByteReader in(payload);
        // The fields are read in the order a call is laid out. Only handle 1, the served object,
        // qualifies, and the name matches in any case.
        if (in.U64("handle") != wire::kServedHandle) return false;
        const std::string member = in.Text(wire::kMaxMemberNameBytes, "member");
        return automation::EqualsNoCase(member, "Interrupt") &&
               in.U8("kind") == static_cast<uint8_t>(automation::CallKind::Method) &&
               in.U32("count") == 0 && in.Remaining() == 0;
    } catch (const wire::WireError&) {
        return false;  // the executor refuses it in full
    }
}

// Carries out a call; what it raises becomes the reply's error.
wire::ReplyMessage Carry(const automation::ObjectRef& target, const std::string& member,
                         automation::CallKind kind, std::vector<automation::Variant> arguments) {
    wire::ReplyMessage reply;
    try {
        reply.result = automation::Invoke(target, member, kind, arguments);
    } catch (const automation::Error& e) {
        reply.ok = false;
        reply.error_number = e.Number();
        reply.error_description = e.Description();
    } catch (...) {
        // Nothing the object throws may escape: on the executor, an exception that leaves the
        // thread's function ends the process.
        reply.ok = false;
        reply.error_number = static_cast<int32_t>(automation::ErrorCode::MethodFailed);
        reply.error_description = automation::DescribeCurrentException();
    }
    // The arguments go back as they stand after the call, also when it failed.
    reply.arguments = std::move(arguments);
    return reply;
}

// The reply's frame, or an error reply when it cannot be sent.
std::vector<uint8_t> ReplyFrame(uint32_t request, const wire::ReplyMessage& reply,
                                wire::ObjectHandles& handles) {
    try {
        wire::ByteWriter out = wire::StartFrame(request, MessageKind::Reply);
        wire::WriteReply(out, reply, handles);
        return wire::FinishFrame(std::move(out));
    } catch (const std::exception& e) {
        // What was written of the reply is discarded with its writer. The error carries the same
        // request number, so the client's call still gets an answer.
        return wire::ErrorReplyFrame(request, kProtocolError,
                                     std::string("the reply cannot be sent: ") + e.what());
    }
}

// The member table of the object a handle stands for: empty when it has none.
wire::ReplyMessage Describe(HandleTable& handles, uint64_t handle) {
    wire::ReplyMessage reply;
    try {
        const automation::ObjectRef object = handles.ObjectOf(handle);
        if (!object) throw automation::Error(automation::ErrorCode::ObjectNotSet);
        if (const automation::MemberTableBase* members = object->Members()) {
            reply.result = automation::Variant(wire::DescribeMembers(*members));
        }
    } catch (const automation::Error& e) {
        reply = wire::ReplyMessage{false, {}, e.Number(), e.Description(), {}};
    }
    return reply;
}

std::vector<uint8_t> RefusingAnswer(wire::HandshakeStatus status, std::string reason) {
    return wire::EncodeAnswer({wire::kProtocolVersion, status, std::move(reason)});
}

}  // namespace

Session::Session(std::unique_ptr<transport::ByteStream> stream, SessionContext& context,
                 ConnectionTerms terms)
    : stream_(std::move(stream)),
      context_(context),
      terms_(std::move(terms)),
      deadline_(context.io),
      handles_(context.served) {}

void Session::Start() {
    // The deadline covers the whole handshake: reading part of a hello does not extend it.
    ArmDeadline(context_.options.handshake_timeout, "handshake");
    ReadMore();
}

void Session::Refuse(std::string_view reason) {
    Fail(RefusingAnswer(wire::HandshakeStatus::Refused, std::string(reason)));
}

void Session::Close() {
    Finish();
}

void Session::ReadMore() {
    // One read is pending at a time. When 256 requests wait at the executor, reading stops, and
    // ReplyFromExecutor starts it again as they finish. Frames that are already in the inbox are
    // still taken, so the count can go past 256.
    if (reading_ || queued_calls_ >= kMaxQueuedCalls ||
        (state_ != State::Handshake && state_ != State::Frames)) {
        return;
    }
    reading_ = true;
    stream_->ReadSome(
        boost::asio::buffer(read_buffer_),
        [self = shared_from_this()](const boost::system::error_code& error, std::size_t count) {
            self->OnRead(error, count);
        });
}

void Session::OnRead(const boost::system::error_code& error, std::size_t count) {
    reading_ = false;
    if (state_ == State::Closed || state_ == State::Closing) return;
    if (error) return Finish();
    inbox_.Append(std::span<const uint8_t>(read_buffer_.data(), count));
    // Both steps may run for one read, since a client can send its first frames together with the
    // hello.
    if (state_ == State::Handshake) TakeHandshake();
    if (state_ == State::Frames) TakeFrames();
    ReadMore();
}

void Session::TakeHandshake() {
    try {
        std::size_t consumed = 0;
        const std::optional<wire::Hello> hello = wire::ParseHello(inbox_.Pending(), consumed);
        // The hello is not complete yet; more is read under the same deadline.
        if (!hello) return;
        inbox_.Consume(consumed);
        if (hello->version != wire::kProtocolVersion) {
            return Fail(RefusingAnswer(wire::HandshakeStatus::UnsupportedVersion,
                                       "protocol version " + std::to_string(hello->version) +
                                           " is not served; this server speaks version " +
                                           std::to_string(wire::kProtocolVersion)));
        }
        // The connection's own check replaces the server's. With neither set, only a client that
        // sends no token is accepted.
        const auto& accept_token =
            terms_.accept_token ? terms_.accept_token : context_.options.accept_token;
        const bool accepted = accept_token ? accept_token(hello->token) : hello->token.empty();
        if (!accepted) {
            return Fail(RefusingAnswer(wire::HandshakeStatus::Refused,
                                       hello->token.empty() ? "an access token is required"
                                                            : "the access token is not accepted"));
        }
        Send(wire::EncodeAnswer({wire::kProtocolVersion, wire::HandshakeStatus::Accepted, ""}));
        state_ = State::Frames;
        // From here the executor may write to the stream itself, which it must not do before the
        // accepting answer has been queued.
        const std::lock_guard lock(write_mutex_);
        replies_open_ = true;
        CancelDeadline();
    } catch (const wire::WireError& e) {
        Fail(RefusingAnswer(wire::HandshakeStatus::Malformed, e.what()));
    }
}

void Session::TakeFrames() {
    bool took = false;
    try {
        while (state_ == State::Frames) {
            std::optional<std::vector<uint8_t>> body = inbox_.Next();
            if (!body) break;
            took = true;
            TakeFrame(std::move(*body));
        }
    } catch (const wire::WireError& e) {
        return Fail(e.what());
    }
    if (state_ != State::Frames) return;
    // The frame deadline runs only while part of a frame is waiting. It starts afresh when a whole
    // frame was taken and stays as it is otherwise, so a client that sends one byte at a time
    // gains no time by it.
    if (!inbox_.HasPending()) {
        CancelDeadline();
    } else if (took || !deadline_armed_) {
        ArmDeadline(context_.options.frame_timeout, "frame");
    }
}

void Session::TakeFrame(std::vector<uint8_t> body) {
    const wire::Frame frame = wire::ParseFrame(body);
    const uint32_t request = frame.request;
    switch (frame.kind) {
        case MessageKind::Call:
            // Answered on the I/O thread, because the executor may be busy with the very command
            // to be interrupted. The handle table is not used on this thread, so NoObjects stands
            // in for it.
            if (IsInterrupt(frame.payload)) {
                NoObjects none;
                return Send(ReplyFrame(
                    request, Carry(context_.served, "Interrupt", automation::CallKind::Method, {}),
                    none));
            }
            ++queued_calls_;
            // The job takes the raw body, as reading the arguments looks up handles, and that is
            // left to the executor.
            context_.queue.Push([self = shared_from_this(), request, body = std::move(body)] {
                self->Execute(request, body);
            });
            return;
        case MessageKind::Release: {
            wire::ByteReader in(frame.payload);
            const uint64_t handle = wire::ReadRelease(in);
            // Goes through the queue so that calls sent before the release still find the object.
            // It is not counted in queued_calls_, since no reply would count it down again.
            context_.queue.Push(
                [self = shared_from_this(), handle] { self->handles_.Release(handle); });
            return;
        }
        case MessageKind::Quit:
            // Without a handler the request is refused here, and the connection goes on.
            if (!context_.options.on_quit) {
                return Send(wire::ErrorReplyFrame(request, kQuitRefused,
                                                  "this server does not take Quit requests"));
            }
            ++queued_calls_;
            context_.queue.Push([self = shared_from_this(), request] {
                // The reply is handed over before on_quit runs, since on_quit may bring the server
                // down.
                self->ReplyFromExecutor(ReplyFrame(request, wire::ReplyMessage{}, self->handles_));
                self->context_.options.on_quit();
            });
            return;
        case MessageKind::Describe: {
            wire::ByteReader in(frame.payload);
            // A Describe request carries a single handle, as a Release does, and is read with the
            // same function.
            const uint64_t handle = wire::ReadRelease(in);
            ++queued_calls_;
            context_.queue.Push([self = shared_from_this(), request, handle] {
                self->ReplyFromExecutor(
                    ReplyFrame(request, Describe(self->handles_, handle), self->handles_));
            });
            return;
        }
        case MessageKind::Reply:
        case MessageKind::Goodbye:
            break;
    }
    throw wire::WireError("a client may not send message kind " +
                          std::to_string(static_cast<int>(frame.kind)));
}

void Session::Execute(uint32_t request, const std::vector<uint8_t>& body) {
    // The connection has failed, so the calls still queued are not carried out. The empty reply
    // only counts the call down.
    if (broken_) return ReplyFromExecutor({});
    wire::ReplyMessage reply;
    try {
        wire::ByteReader in(std::span<const uint8_t>(body).subspan(wire::kFrameHeadBytes));
        wire::CallMessage call = wire::ReadCall(in, handles_);
        // File paths of a confined caller stay inside its folder.
        const automation::CallerScope caller(terms_.caller);
        reply = Carry(handles_.ObjectOf(call.handle), call.member, call.kind,
                      std::move(call.arguments));
    } catch (const wire::WireError& e) {
        // Set at once, so that the next job on this thread sees it before the posted Fail has run.
        // Fail itself touches state of the I/O thread and has to be posted there.
        broken_ = true;
        boost::asio::post(context_.io, [self = shared_from_this(), reason = std::string(e.what())] {
            self->Fail(reason);
        });
        return ReplyFromExecutor({});
    } catch (const automation::Error& e) {
        // An unknown handle, for instance, fails this one call and leaves the connection open.
        reply = wire::ReplyMessage{false, {}, e.Number(), e.Description(), {}};
    }
    ReplyFromExecutor(ReplyFrame(request, reply, handles_));
}

void Session::ReplyFromExecutor(std::vector<uint8_t> frame) {
    if (!frame.empty()) {
        // Straight from the executor when nothing is waiting to be written: one thread less
        // on the way. Replies may pass each other; their numbers tell them apart.
        const std::lock_guard lock(write_mutex_);
        // With a write under way or a frame waiting, bytes sent from here would land in the middle
        // of another frame or ahead of its rest.
        if (replies_open_ && !writing_ && outbox_.empty()) {
            const std::size_t sent = stream_->TrySend(boost::asio::buffer(frame));
            if (sent > 0) {
                // What the stream did not take goes into the outbox under the same lock, so
                // nothing can get between the two halves. Of 100 bytes with 60 sent, the last 40
                // are queued and counted.
                if (sent < frame.size()) {
                    frame.erase(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(sent));
                    outbox_bytes_ += frame.size();
                    outbox_.push_back(std::move(frame));
                }
                frame.clear();
            }
        }
    }
    // Posted even when the frame is already gone: queued_calls_ is changed on the I/O thread only,
    // and a paused read or a queued rest has to be set going there. If nothing was sent, the whole
    // frame travels along and is sent now.
    boost::asio::post(context_.io, [self = shared_from_this(), frame = std::move(frame)]() mutable {
        --self->queued_calls_;
        if (!frame.empty() && self->state_ == State::Frames) self->Send(std::move(frame));
        self->WriteNext();
        self->ReadMore();
    });
}

void Session::ArmDeadline(std::chrono::milliseconds within, const char* what) {
    // Cancelling cannot call back a timer handler that is already queued to run with success. Such
    // a handler finds a newer generation and does nothing.
    const uint64_t generation = ++deadline_generation_;
    deadline_armed_ = true;
    deadline_.expires_after(within);
    deadline_.async_wait([self = shared_from_this(), generation, within,
                          what](const boost::system::error_code& error) {
        if (error || generation != self->deadline_generation_) return;
        self->deadline_armed_ = false;
        // The last words did not go out in time, so the connection is closed without any more.
        if (self->state_ == State::Closing) return self->Finish();
        const std::string reason = std::string("no whole ") + what + " within " + Seconds(within);
        if (self->state_ == State::Handshake) {
            return self->Fail(RefusingAnswer(wire::HandshakeStatus::Malformed, reason));
        }
        self->Fail(reason);
    });
}

void Session::CancelDeadline() {
    ++deadline_generation_;
    deadline_armed_ = false;
    deadline_.cancel();
}

void Session::Send(std::vector<uint8_t> frame) {
    if (state_ == State::Closed) return;
    bool overflowing = false;
    {
        const std::lock_guard lock(write_mutex_);
        outbox_bytes_ += frame.size();
        // The new frame is counted before the test, and a session that passes the limit is closed
        // without sending it.
        overflowing = outbox_bytes_ > kMaxOutboxBytes;
        if (!overflowing) outbox_.push_back(std::move(frame));
    }
    if (overflowing) return Finish();  // the client reads nothing of what it is sent
    WriteNext();
}

void Session::WriteNext() {
    std::unique_lock lock(write_mutex_);
    // Runs on the I/O thread. writing_ keeps a second write from starting and also keeps the front
    // frame in place, since only the write's own handler removes it.
    if (writing_ || outbox_.empty() || state_ == State::Closed) return;
    writing_ = true;
    // Elements of a deque stay where they are while others are added at its end.
    const std::vector<uint8_t>& front = outbox_.front();
    lock.unlock();
    stream_->Write(
        boost::asio::buffer(front),
        [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
            bool drained = false;
            {
                const std::lock_guard relock(self->write_mutex_);
                self->writing_ = false;
                if (self->state_ == State::Closed) return;
                // The bytes are counted off only once the frame is written, so the outbox limit
                // includes the frame on its way.
                self->outbox_bytes_ -= self->outbox_.front().size();
                self->outbox_.pop_front();
                drained = self->outbox_.empty();
            }
            if (error) return self->Finish();
            // The last words are out, so there is no need to wait for the linger deadline.
            if (drained && self->state_ == State::Closing) return self->Finish();
            self->WriteNext();
        });
}

void Session::Fail(std::vector<uint8_t> last_words) {
    // Only the first failure speaks; later ones, and failures after closing, are ignored.
    if (state_ == State::Closing || state_ == State::Closed) return;
    state_ = State::Closing;
    broken_ = true;
    {
        const std::lock_guard lock(write_mutex_);
        // Stops the executor's direct writes before the last words are queued, so that no reply
        // follows them.
        replies_open_ = false;
    }
    Send(std::move(last_words));
    // Replaces whichever deadline was running. When it expires, the state is Closing and the
    // session finishes.
    ArmDeadline(kLinger, "goodbye");
}

void Session::Fail(std::string_view reason) {
    // Used once frames are spoken; during the handshake the last words are a refusing answer
    // instead.
    Fail(wire::GoodbyeFrame(0, kProtocolError, reason));
}

void Session::Finish() {
    // Can be reached from a read, a write, the deadline and the server's Stop, and only the first
    // call acts.
    if (state_ == State::Closed) return;
    broken_ = true;
    CancelDeadline();
    {
        const std::lock_guard lock(write_mutex_);
        state_ = State::Closed;
        replies_open_ = false;
        // Closed under the lock that guards the executor's TrySend, so that a direct write cannot
        // meet a stream being closed.
        stream_->Close();
    }
    // The table is emptied on the executor, after the jobs queued before it. If the queue has
    // stopped, the job is dropped and the objects go with the session.
    context_.queue.Push([self = shared_from_this()] { self->handles_.Clear(); });
    // The server lets go of its reference here; the temporary pointer keeps the session alive
    // through the call.
    context_.on_closed(shared_from_this());
}

}  // namespace remoting::server
