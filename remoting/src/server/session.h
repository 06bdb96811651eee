#pragma once
// One client connection on the server. Reading, framing and writing run on the I/O thread;
// the calls, releases and the handle table on the executor thread. A frame or handshake
// that breaks the protocol gets a Goodbye with the reason and the connection is closed.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "remoting/server.h"
#include "server/call_queue.h"
#include "server/handle_table.h"
#include "server/server_access.h"
#include "transport/asio.h"
#include "transport/byte_stream.h"
#include "wire/frame_assembler.h"

namespace remoting::server {

class Session;

struct SessionContext {
    boost::asio::io_context& io;
    CallQueue& queue;
    automation::ObjectRef served;
    const ServerOptions& options;
    // On the I/O thread, once the connection is closed.
    std::function<void(const std::shared_ptr<Session>&)> on_closed;
};

class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(std::unique_ptr<transport::ByteStream> stream, SessionContext& context,
            ConnectionTerms terms = {});
    // On the I/O thread: the handshake, then frames.
    void Start();
    // Refuses the connection at once, before its handshake (a peer of another user).
    void Refuse(std::string_view reason);
    // On the I/O thread: closes without a goodbye (the server stopping).
    void Close();

  private:
    enum class State { Handshake, Frames, Closing, Closed };

    void ReadMore();
    void OnRead(const boost::system::error_code& error, std::size_t count);
    void TakeHandshake();
    void TakeFrames();
    void TakeFrame(std::vector<uint8_t> body);
    void ArmDeadline(std::chrono::milliseconds within, const char* what);
    void CancelDeadline();
    void Send(std::vector<uint8_t> frame);
    void WriteNext();
    // Sends a goodbye (or the refusing answer) and closes once it is written.
    void Fail(std::vector<uint8_t> last_words);
    void Fail(std::string_view reason);
    void Finish();
    void ReplyFromExecutor(std::vector<uint8_t> frame);

    // On the executor thread.
    void Execute(uint32_t request, const std::vector<uint8_t>& body);

    std::unique_ptr<transport::ByteStream> stream_;
    SessionContext& context_;
    const ConnectionTerms terms_;
    boost::asio::steady_timer deadline_;
    uint64_t deadline_generation_ = 0;  // a timer's handler acts only for its own arming
    bool deadline_armed_ = false;
    State state_ = State::Handshake;
    wire::FrameAssembler inbox_;
    std::array<uint8_t, 64 * 1024> read_buffer_{};
    bool reading_ = false;
    std::size_t queued_calls_ = 0;  // calls sent to the executor and not yet answered
    // What waits to be written, under write_mutex_: the executor writes a reply itself
    // when nothing waits and no write is under way.
    std::mutex write_mutex_;
    std::deque<std::vector<uint8_t>> outbox_;
    std::size_t outbox_bytes_ = 0;
    bool writing_ = false;
    bool replies_open_ = false;  // after the handshake, until the connection closes
    // Set once the connection broke the protocol: its queued calls are skipped.
    std::atomic<bool> broken_{false};
    HandleTable handles_;  // executor thread only
};

}  // namespace remoting::server
