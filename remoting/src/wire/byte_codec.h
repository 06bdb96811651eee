#pragma once
// Little-endian integers, IEEE floats and length-prefixed UTF-8 texts of the wire, written
// into a growing buffer and read strictly from a bounded one: every read checks what remains
// and a failure raises WireError with a description, never reading past the end.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace remoting::wire {

// Malformed input: a frame, message, value or handshake that breaks the protocol.
class WireError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view text);
// The text itself when it is UTF-8, else with every byte above 0x7F made '?'.
std::string Utf8Safe(std::string_view text);

class ByteWriter {
  public:
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void U64(uint64_t v);
    void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v);
    void F64(double v);
    // A u32 byte count, then the bytes; refuses text that is not UTF-8 or longer than max.
    void Text(std::string_view text, std::size_t max, std::string_view what);
    void Raw(std::span<const uint8_t> bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    // Overwrites four bytes at offset (a length written once the rest is known).
    void PatchU32(std::size_t offset, uint32_t v);

    std::size_t Size() const { return bytes_.size(); }
    std::vector<uint8_t>& Bytes() { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

class ByteReader {
  public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint8_t U8(std::string_view what);
    uint16_t U16(std::string_view what);
    uint32_t U32(std::string_view what);
    uint64_t U64(std::string_view what);
    int16_t I16(std::string_view what) { return static_cast<int16_t>(U16(what)); }
    int32_t I32(std::string_view what) { return static_cast<int32_t>(U32(what)); }
    float F32(std::string_view what);
    double F64(std::string_view what);
    std::string Text(std::size_t max, std::string_view what);
    std::span<const uint8_t> Raw(std::size_t count, std::string_view what);
    // A count of items each at least min_item_bytes long, checked against what remains.
    uint32_t Count(std::size_t min_item_bytes, std::string_view what);

    std::size_t Remaining() const { return bytes_.size() - position_; }
    // Refuses bytes left over after a message.
    void ExpectEnd(std::string_view what) const;

  private:
    void Need(std::size_t count, std::string_view what) const;

    std::span<const uint8_t> bytes_;
    std::size_t position_ = 0;
};

}  // namespace remoting::wire
