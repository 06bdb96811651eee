#pragma once
// A client that writes whatever bytes a test gives it, for what the proxies never send, and
// reads with bounded waits.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bounded_read.h"
#include "wire/frame_assembler.h"
#include "wire/handshake.h"
#include "wire/limits.h"
#include "wire/messages.h"

namespace remoting_test {

namespace wire = remoting::wire;

class RawClient {
  public:
    explicit RawClient(const std::string& socket_path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
        connected_ = connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { Close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return connected_; }
    bool Send(const std::vector<uint8_t>& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }
    // The handshake of protocol version 1 without a token; whether it was accepted.
    bool Greet() {
        Send(wire::EncodeHello({wire::kProtocolVersion, ""}));
        const auto answer = ReadAnswer();
        return answer && answer->status == wire::HandshakeStatus::Accepted;
    }
    std::optional<wire::Answer> ReadAnswer(
        std::chrono::milliseconds within = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
            std::size_t consumed = 0;
            const auto answer = wire::ParseAnswer(inbox_.Pending(), consumed);
            if (answer) {
                inbox_.Consume(consumed);
                return answer;
            }
            if (!ReadSome(deadline)) return std::nullopt;
        }
    }
    // The next frame's body, or nothing when the connection ends or the wait runs out.
    std::optional<std::vector<uint8_t>> ReadFrame(
        std::chrono::milliseconds within = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
            if (auto body = inbox_.Next()) return body;
            if (!ReadSome(deadline)) return std::nullopt;
        }
    }
    // Whether the server closed the connection within the wait (what it sent is skipped).
    bool ClosedWithin(std::chrono::milliseconds within) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (ReadSome(deadline)) inbox_.Consume(inbox_.Pending().size());
        return closed_;
    }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

  private:
    bool ReadSome(std::chrono::steady_clock::time_point deadline) {
        if (closed_) return false;
        std::string bytes;
        if (!ReadBefore(fd_, deadline, bytes, closed_)) return false;
        inbox_.Append({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    wire::FrameAssembler inbox_;
};

}  // namespace remoting_test
