#pragma once
// A client's connection: requests from any thread, each waiting (bounded) for the reply of
// its own number; one I/O thread reads the replies and writes the requests. When the
// connection breaks, every waiting request and every later one fails at once.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "remoting/client.h"
#include "transport/asio.h"
#include "transport/byte_stream.h"
#include "wire/frame_assembler.h"
#include "wire/messages.h"

namespace remoting::client {

// Raises automation::Error kConnectFailed saying why.
[[noreturn]] void ConnectFailed(const std::string& why);

class Connection {
  public:
    using Clock = std::chrono::steady_clock;
    explicit Connection(ClientOptions options);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects to a local socket and shakes hands, both before the deadline; raises
    // automation::Error kConnectFailed.
    void OpenLocal(const std::string& socket_path);
    // The same over a stream another transport opened on IoContext().
    void Open(std::unique_ptr<transport::ByteStream> stream, Clock::time_point deadline);
    boost::asio::io_context& IoContext() { return io_; }
    // Runs the I/O context on the calling thread until done or the deadline; past it, cancel
    // ends what is outstanding. Before Open only, for the transport opening the stream.
    bool RunUntil(const bool& done, Clock::time_point deadline,
                  const std::function<void()>& cancel);

    // Sends one request and waits for its reply; the payload of the reply frame.
    std::vector<uint8_t> Request(wire::MessageKind kind,
                                 const std::function<void(wire::ByteWriter&)>& write_payload);
    // Tells the server a handle is no longer held; nothing is waited for.
    void Release(uint64_t handle);

  private:
    struct Pending {
        std::condition_variable ready;
        bool done = false;
        std::vector<uint8_t> body;
    };

    void Handshake(Clock::time_point deadline);
    // Sends a frame: at once from the calling thread when the way is free, else queued.
    void Post(std::vector<uint8_t> frame);
    void CloseStream();
    void ReadMore();
    void OnRead(const boost::system::error_code& error, std::size_t count);
    void TakeFrame(std::vector<uint8_t> body);
    void WriteNext();
    void Break(int32_t number, std::string description);

    ClientOptions options_;
    boost::asio::io_context io_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::unique_ptr<transport::ByteStream> stream_;
    std::thread thread_;

    // I/O thread (and the opening thread before it starts).
    wire::FrameAssembler inbox_;
    std::vector<uint8_t> read_buffer_ = std::vector<uint8_t>(64 * 1024);

    // The requests not yet written, and whether a write is under way; callers write
    // directly while neither is so.
    std::mutex write_mutex_;
    std::deque<std::vector<uint8_t>> outbox_;
    bool writing_ = false;

    std::mutex mutex_;
    std::unordered_map<uint32_t, Pending*> pending_;
    uint32_t next_request_ = 1;
    bool broken_ = false;
    int32_t broken_number_ = 0;
    std::string broken_description_;
};

}  // namespace remoting::client
