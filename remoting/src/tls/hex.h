#pragma once
// Lowercase hexadecimal text of bytes, the form tokens and fingerprints are written in.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace remoting::tls {

std::string HexText(std::span<const unsigned char> bytes);

// True when `text` is exactly `digits` lowercase hex digits.
bool IsLowerHex(std::string_view text, std::size_t digits) noexcept;

// The bytes of lowercase hex text that IsLowerHex accepts; `out` holds text.size() / 2 bytes.
void HexBytes(std::string_view text, std::span<unsigned char> out) noexcept;

}  // namespace remoting::tls
