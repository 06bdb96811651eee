/*
 * Carries numbered requests from calling threads to the application and hands each reply to the
 * caller waiting for it. The opening thread runs io_ itself through connect and handshake; only
 * then does thread_ take io_ over. Request registers a Pending and Post sends or queues its frame,
 * while ReadMore, OnRead and TakeFrame bring in the reply and wake the caller. Break marks the
 * connection broken for good and wakes every waiter. Request holds mutex_ while Post takes
 * write_mutex_, so mutex_ must not be taken under write_mutex_.
 */
#include "client/connection.h"

#include "automation/error.h"
#include "remoting/errors.h"
#include "wire/handshake.h"
#include "wire/limits.h"

namespace remoting::client {
namespace {

using boost::asio::local::stream_protocol;

// Whole seconds, rounded down: 1500 ms reads "1 s".
std::string Seconds(std::chrono::milliseconds duration) {
    return std::to_string(duration.count() / 1000) + " s";
}

}  // namespace

void ConnectFailed(const std::string& why) {
    throw automation::Error(kConnectFailed, "cannot attach to the application: " + why);
}

Connection::Connection(ClientOptions options) : options_(std::move(options)) {}

// Closing the stream ends the outstanding read, and dropping work_ lets run() return after the
// last handler, so the join ends. This must not run on the I/O thread, which would then join
// itself. Without a thread, as when opening failed, there is nothing to stop.
Connection::~Connection() {
    if (thread_.joinable()) {
        boost::asio::post(io_, [this] { CloseStream(); });
        work_.reset();
        thread_.join();
    }
}

bool Connection::RunUntil(const bool& done, Clock::time_point deadline,
                          const std::function<void()>& cancel) {
    // A context that ran out of work stays stopped, and without this run_one_until would return 0
    // at once.
    io_.restart();
    while (!done && io_.run_one_until(deadline) != 0) {
    }
    if (done) return true;
    // Cancel what is outstanding and let its handlers run while their state still lives.
    cancel();
    io_.restart();
    io_.run();
    return false;
}

void Connection::OpenLocal(const std::string& socket_path) {
    // One deadline covers connect and handshake: with a 5 s timeout, a connect that takes 3 s
    // leaves 2 s for the handshake.
    const Clock::time_point deadline = Clock::now() + options_.connect_timeout;
    stream_protocol::socket socket(io_);
    boost::system::error_code error;
    bool done = false;
    // The endpoint's constructor throws for a path too long for a socket address; a failed connect
    // arrives in error instead.
    try {
        socket.async_connect(stream_protocol::endpoint(socket_path),
                             [&](const boost::system::error_code& e) {
                                 error = e;
                                 done = true;
                             });
    } catch (const boost::system::system_error& e) {
        ConnectFailed(socket_path + ": " + e.code().message());
    }
    if (!RunUntil(done, deadline, [&] { socket.close(); })) {
        ConnectFailed("no connection to " + socket_path + " within " +
                      Seconds(options_.connect_timeout));
    }
    if (error) ConnectFailed(socket_path + ": " + error.message());
    Open(transport::MakeByteStream(std::move(socket)), deadline);
}

void Connection::Open(std::unique_ptr<transport::ByteStream> stream, Clock::time_point deadline) {
    stream_ = std::move(stream);
    Handshake(deadline);
    // Without the guard run() would return, and the thread end, whenever nothing is outstanding.
    // It comes after Handshake because RunUntil, on a timeout, needs io_.run() to return.
    work_.emplace(io_.get_executor());
    io_.restart();
    thread_ = std::thread([this] { io_.run(); });
    boost::asio::post(io_, [this] { ReadMore(); });
}

void Connection::Handshake(Clock::time_point deadline) {
    const std::vector<uint8_t> hello =
        wire::EncodeHello({wire::kProtocolVersion, options_.access_token});
    boost::system::error_code error;
    bool done = false;
    const auto close_stream = [this] { stream_->Close(); };
    stream_->Write(boost::asio::buffer(hello),
                   [&](const boost::system::error_code& e, std::size_t) {
                       error = e;
                       done = true;
                   });
    if (!RunUntil(done, deadline, close_stream))
        ConnectFailed("no handshake within the connect timeout");
    if (error) ConnectFailed("the handshake could not be sent: " + error.message());
    // The answer may come in pieces: each round parses what has arrived and reads more only while
    // it is incomplete. All rounds share the deadline, so a trickle of bytes does not extend it.
    for (;;) {
        std::size_t consumed = 0;
        std::optional<wire::Answer> answer;
        try {
            answer = wire::ParseAnswer(inbox_.Pending(), consumed);
        } catch (const wire::WireError& e) {
            ConnectFailed(std::string("the server's handshake is malformed: ") + e.what());
        }
        if (answer) {
            inbox_.Consume(consumed);
            if (answer->status != wire::HandshakeStatus::Accepted) {
                ConnectFailed("the server refused the connection: " + answer->reason);
            }
            return;
        }
        std::size_t count = 0;
        done = false;
        stream_->ReadSome(boost::asio::buffer(read_buffer_),
                          [&](const boost::system::error_code& e, std::size_t n) {
                              error = e;
                              count = n;
                              done = true;
                          });
        if (!RunUntil(done, deadline, close_stream))
            ConnectFailed("no handshake within the connect timeout");
        if (error) ConnectFailed("the connection ended during the handshake: " + error.message());
        inbox_.Append(std::span<const uint8_t>(read_buffer_.data(), count));
    }
}

std::vector<uint8_t> Connection::Request(
    wire::MessageKind kind, const std::function<void(wire::ByteWriter&)>& write_payload) {
    uint32_t request = 0;
    {
        const std::lock_guard lock(mutex_);
        if (broken_) throw automation::Error(broken_number_, broken_description_);
        request = next_request_++;
        // After 4294967295 the counter wraps and skips 0, the number Release frames carry, for
        // which nobody waits.
        if (next_request_ == 0) next_request_ = 1;
    }
    std::vector<uint8_t> frame;
    try {
        wire::ByteWriter out = wire::StartFrame(request, kind);
        write_payload(out);
        frame = wire::FinishFrame(std::move(out));
    } catch (const wire::WireError& e) {
        throw automation::Error(kProtocolError,
                                std::string("the call cannot be sent: ") + e.what());
    }
    Pending pending;
    std::unique_lock lock(mutex_);
    // Checked again, as the connection may have broken during encoding. Check and registration
    // share one hold of mutex_, so Break either finds this request in pending_ or has already set
    // broken_. Registering before Post means the reply finds its Pending.
    if (broken_) throw automation::Error(broken_number_, broken_description_);
    pending_.emplace(request, &pending);
    Post(std::move(frame));
    const bool answered = pending.ready.wait_for(lock, options_.reply_timeout,
                                                 [&] { return pending.done || broken_; });
    // The map points at a Pending on this stack, so the entry must go before returning. A reply
    // that came before a break still counts, hence done is tested first. A timeout does not break
    // the connection, and later calls can go on.
    pending_.erase(request);
    if (pending.done) return std::move(pending.body);
    if (answered) throw automation::Error(broken_number_, broken_description_);
    throw automation::Error(
        kReplyTimeout, "the application did not answer within " + Seconds(options_.reply_timeout));
}

void Connection::Release(uint64_t handle) {
    {
        const std::lock_guard lock(mutex_);
        if (broken_) return;
    }
    wire::ByteWriter out = wire::StartFrame(0, wire::MessageKind::Release);
    out.U64(handle);
    Post(wire::FinishFrame(std::move(out)));
}

void Connection::Post(std::vector<uint8_t> frame) {
    const std::lock_guard lock(write_mutex_);
    // Sending directly while frames are queued or being written would put these bytes ahead of
    // them or in their middle. If TrySend takes 60 of 100 bytes, the remaining 40 are queued for
    // WriteNext.
    if (!writing_ && outbox_.empty()) {
        const std::size_t sent = stream_->TrySend(boost::asio::buffer(frame));
        if (sent == frame.size()) return;
        frame.erase(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(sent));
    }
    outbox_.push_back(std::move(frame));
    if (!writing_) {
        writing_ = true;
        boost::asio::post(io_, [this] { WriteNext(); });
    }
}

void Connection::CloseStream() {
    // Calling threads use the stream in TrySend under this lock, so closing cannot overlap with
    // that.
    const std::lock_guard lock(write_mutex_);
    stream_->Close();
}

// On the I/O thread, while writing_ is set.
void Connection::WriteNext() {
    std::unique_lock lock(write_mutex_);
    if (outbox_.empty()) {
        writing_ = false;
        return;
    }
    // Elements of a deque stay where they are while others are added at its end.
    const std::vector<uint8_t>& front = outbox_.front();
    // While writing_ is set Post only appends, so callers can queue frames during the write
    // without waiting for it.
    lock.unlock();
    stream_->Write(boost::asio::buffer(front),
                   [this](const boost::system::error_code& error, std::size_t) {
                       {
                           const std::lock_guard relock(write_mutex_);
                           outbox_.pop_front();
                           if (error) {
                               outbox_.clear();
                               writing_ = false;
                           }
                       }
                       // The lock is released by now; Break takes it again in CloseStream and
                       // would deadlock otherwise.
                       if (error) return Break(kApplicationGone, kApplicationGoneText);
                       WriteNext();
                   });
}

void Connection::ReadMore() {
    stream_->ReadSome(boost::asio::buffer(read_buffer_),
                      [this](const boost::system::error_code& error, std::size_t count) {
                          OnRead(error, count);
                      });
}

void Connection::OnRead(const boost::system::error_code& error, std::size_t count) {
    if (error) return Break(kApplicationGone, kApplicationGoneText);
    inbox_.Append(std::span<const uint8_t>(read_buffer_.data(), count));
    try {
        while (std::optional<std::vector<uint8_t>> body = inbox_.Next())
            TakeFrame(std::move(*body));
    } catch (const wire::WireError& e) {
        return Break(kProtocolError,
                     std::string("the application broke the protocol: ") + e.what());
    }
    {
        // A Goodbye breaks the connection without throwing, so broken_ decides whether to read on.
        const std::lock_guard lock(mutex_);
        if (broken_) return;
    }
    ReadMore();
}

void Connection::TakeFrame(std::vector<uint8_t> body) {
    const wire::Frame frame = wire::ParseFrame(body);
    if (frame.kind == wire::MessageKind::Goodbye) {
        wire::ByteReader in(frame.payload);
        const wire::GoodbyeMessage goodbye = wire::ReadGoodbye(in);
        return Break(goodbye.number,
                     "the application closed the connection: " + goodbye.description);
    }
    if (frame.kind != wire::MessageKind::Reply) {
        throw wire::WireError("a server may not send message kind " +
                              std::to_string(static_cast<int>(frame.kind)));
    }
    const std::lock_guard lock(mutex_);
    const auto found = pending_.find(frame.request);
    if (found == pending_.end()) return;  // its caller stopped waiting
    found->second->body.assign(frame.payload.begin(), frame.payload.end());
    found->second->done = true;
    // Notified under the lock: once it is free, the caller may see done, return and destroy the
    // Pending.
    found->second->ready.notify_one();
}

void Connection::Break(int32_t number, std::string description) {
    {
        const std::lock_guard lock(mutex_);
        // The first reason stays: a write failing after a Goodbye does not replace the Goodbye's
        // number and description.
        if (broken_) return;
        broken_ = true;
        broken_number_ = number;
        broken_description_ = std::move(description);
        for (auto& [request, pending] : pending_) pending->ready.notify_one();
    }
    CloseStream();
}

}  // namespace remoting::client
