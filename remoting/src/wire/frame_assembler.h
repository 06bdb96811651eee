#pragma once
// Cuts a byte stream into frames as bytes arrive: a length that breaks the bounds is refused
// as soon as its four bytes are in, without waiting for (or keeping) the body.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace remoting::wire {

class FrameAssembler {
  public:
    void Append(std::span<const uint8_t> bytes);
    // The bytes of the next whole frame after its length field, or nothing yet; raises
    // WireError for a length out of bounds.
    std::optional<std::vector<uint8_t>> Next();
    // The bytes received and not yet handed out (the start of a frame, or a handshake).
    std::span<const uint8_t> Pending() const;
    void Consume(std::size_t count);
    bool HasPending() const { return !Pending().empty(); }

  private:
    std::vector<uint8_t> bytes_;
    std::size_t start_ = 0;
};

}  // namespace remoting::wire
