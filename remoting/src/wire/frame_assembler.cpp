/*
 * Buffers received bytes and hands out whole frame bodies, with start_ marking how much of the
 * buffer is already used.
 */
#include "wire/frame_assembler.h"

#include "wire/byte_codec.h"
#include "wire/messages.h"

namespace remoting::wire {

void FrameAssembler::Append(std::span<const uint8_t> bytes) {
    // Used bytes are dropped when nothing else is left, or once they exceed 1 MiB, so small frames
    // do not each cost a move of the tail. Spans from Pending do not survive this call.
    if (start_ > 0 && start_ == bytes_.size()) {
        bytes_.clear();
        start_ = 0;
    } else if (start_ > (1u << 20)) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

std::span<const uint8_t> FrameAssembler::Pending() const {
    return std::span<const uint8_t>(bytes_).subspan(start_);
}

void FrameAssembler::Consume(std::size_t count) {
    start_ += std::min(count, Pending().size());
}

std::optional<std::vector<uint8_t>> FrameAssembler::Next() {
    const std::span<const uint8_t> pending = Pending();
    if (pending.size() < 4) return std::nullopt;
    const uint32_t length = ByteReader(pending.first(4)).U32("frame length");
    // Throws before anything is consumed, so a bad length is met again on the next call.
    CheckFrameLength(length);
    if (pending.size() - 4 < length) return std::nullopt;
    std::vector<uint8_t> body(pending.begin() + 4, pending.begin() + 4 + length);
    Consume(4 + std::size_t{length});
    return body;
}

}  // namespace remoting::wire
