#pragma once
// The handshake that opens every connection: the client's hello (magic, protocol version,
// access token) and the server's answer (magic, version, status, reason).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace remoting::wire {

inline constexpr char kMagic[4] = {'T', 'M', 'R', 'P'};
// Magic, version and token length; the token follows.
inline constexpr std::size_t kHelloFixedBytes = 8;
// Magic, version, status and reason length; the reason follows.
inline constexpr std::size_t kAnswerFixedBytes = 9;

enum class HandshakeStatus : uint8_t {
    Accepted = 0,
    UnsupportedVersion = 1,
    Refused = 2,  // the peer or its token may not connect
    Malformed = 3,
};

struct Hello {
    uint16_t version = 0;
    std::string token;
};
struct Answer {
    uint16_t version = 0;
    HandshakeStatus status = HandshakeStatus::Accepted;
    std::string reason;
};

std::vector<uint8_t> EncodeHello(const Hello& hello);
// The hello at the start of the bytes, or nothing yet when more bytes are needed; raises
// WireError for a wrong magic or an oversized token. consumed gets the hello's length.
std::optional<Hello> ParseHello(std::span<const uint8_t> bytes, std::size_t& consumed);

std::vector<uint8_t> EncodeAnswer(const Answer& answer);
std::optional<Answer> ParseAnswer(std::span<const uint8_t> bytes, std::size_t& consumed);

}  // namespace remoting::wire
