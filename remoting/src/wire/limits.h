#pragma once
// The protocol's bounds, as docs/remote-protocol.md states them.
#include <cstddef>
#include <cstdint>

namespace remoting::wire {

// The most bytes a frame may carry after its length field.
inline constexpr uint32_t kMaxFrameBytes = 16u * 1024u * 1024u;
// Request number, then message kind.
inline constexpr uint32_t kFrameHeadBytes = 5;
inline constexpr std::size_t kMaxMemberNameBytes = 1024;
inline constexpr std::size_t kMaxTextBytes = kMaxFrameBytes;
inline constexpr std::size_t kMaxArguments = 1024;
inline constexpr std::size_t kMaxTokenBytes = 4096;
inline constexpr std::size_t kMaxRefusalBytes = 4096;
inline constexpr uint16_t kProtocolVersion = 1;
// The handle of the object a server serves, on every connection.
inline constexpr uint64_t kServedHandle = 1;

}  // namespace remoting::wire
