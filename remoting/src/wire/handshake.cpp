/*
 * Encodes and parses the two opening messages of a connection, each a fixed part ending in a u16
 * length and then that many bytes of text. The parsers keep no state: while bytes are missing they
 * return nothing, and the caller tries again from the same start with more. Once a message is
 * complete, consumed tells how many bytes it took, and whatever follows belongs to the next stage.
 */
#include "wire/handshake.h"

#include <algorithm>

#include "wire/byte_codec.h"
#include "wire/limits.h"

namespace remoting::wire {
namespace {

void WriteMagic(ByteWriter& out) {
    for (const char c : kMagic) out.U8(static_cast<uint8_t>(c));
}

void CheckMagic(std::span<const uint8_t> bytes) {
    // bytes holds at most the magic's length: a prefix that differs is refused at once.
    if (!std::equal(bytes.begin(), bytes.end(), std::begin(kMagic),
                    [](uint8_t b, char a) { return static_cast<uint8_t>(a) == b; })) {
        throw WireError("the connection does not start with the protocol's magic bytes");
    }
}

// Reads a u16-counted text after the fixed part, once all of it is there.
std::optional<std::string> CountedText(std::span<const uint8_t> bytes, std::size_t fixed,
                                       std::size_t max, std::string_view what,
                                       std::size_t& consumed) {
    // The length is the last two bytes of the fixed part: offset 6 of a hello's 8, offset 7 of an
    // answer's 9. The caller must have checked that the fixed part is there.
    ByteReader in(bytes.subspan(fixed - 2, 2));
    const uint16_t length = in.U16(what);
    // Refused before waiting for the text, so a peer cannot make the caller buffer more than max
    // bytes of it.
    if (length > max) {
        throw WireError(std::string(what) + " of " + std::to_string(length) +
                        " bytes is longer than " + std::to_string(max));
    }
    if (bytes.size() < fixed + length) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(bytes.data() + fixed), length);
    if (!IsValidUtf8(text)) throw WireError(std::string(what) + " is not valid UTF-8");
    // Set only on success; when bytes are missing or the text is refused, the caller's value stays
    // untouched.
    consumed = fixed + length;
    return text;
}

}  // namespace

std::vector<uint8_t> EncodeHello(const Hello& hello) {
    ByteWriter out;
    WriteMagic(out);
    out.U16(hello.version);
    if (hello.token.size() > kMaxTokenBytes) throw WireError("access token is too long");
    out.U16(static_cast<uint16_t>(hello.token.size()));
    out.Raw({reinterpret_cast<const uint8_t*>(hello.token.data()), hello.token.size()});
    // Bytes() returns a reference, so without the move the buffer would be copied.
    return std::move(out.Bytes());
}

std::optional<Hello> ParseHello(std::span<const uint8_t> bytes, std::size_t& consumed) {
    // Runs before the size check so that a wrong first byte is refused without waiting for eight;
    // no bytes at all pass as an empty prefix.
    CheckMagic(bytes.first(std::min(bytes.size(), sizeof kMagic)));
    if (bytes.size() < kHelloFixedBytes) return std::nullopt;
    Hello hello;
    // The version is only reported here; whether it is supported is left to the caller.
    hello.version = ByteReader(bytes.subspan(4, 2)).U16("version");
    std::optional<std::string> token =
        CountedText(bytes, kHelloFixedBytes, kMaxTokenBytes, "access token", consumed);
    if (!token) return std::nullopt;
    hello.token = std::move(*token);
    return hello;
}

// With an empty reason the answer is just the fixed part: 4 + 2 + 1 + 2 = 9 bytes.
std::vector<uint8_t> EncodeAnswer(const Answer& answer) {
    ByteWriter out;
    WriteMagic(out);
    out.U16(answer.version);
    out.U8(static_cast<uint8_t>(answer.status));
    const std::string_view reason = std::string_view(answer.reason).substr(0, kMaxRefusalBytes);
    out.U16(static_cast<uint16_t>(reason.size()));
    out.Raw({reinterpret_cast<const uint8_t*>(reason.data()), reason.size()});
    return std::move(out.Bytes());
}

std::optional<Answer> ParseAnswer(std::span<const uint8_t> bytes, std::size_t& consumed) {
    CheckMagic(bytes.first(std::min(bytes.size(), sizeof kMagic)));
    if (bytes.size() < kAnswerFixedBytes) return std::nullopt;
    Answer answer;
    ByteReader in(bytes.subspan(4, 3));
    answer.version = in.U16("version");
    const uint8_t status = in.U8("status");
    // Relies on Malformed being the highest status: 3 is accepted, 4 is refused before the cast.
    if (status > static_cast<uint8_t>(HandshakeStatus::Malformed)) {
        throw WireError("unknown handshake status " + std::to_string(status));
    }
    answer.status = static_cast<HandshakeStatus>(status);
    std::optional<std::string> reason =
        CountedText(bytes, kAnswerFixedBytes, kMaxRefusalBytes, "refusal reason", consumed);
    if (!reason) return std::nullopt;
    answer.reason = std::move(*reason);
    return answer;
}

}  // namespace remoting::wire
