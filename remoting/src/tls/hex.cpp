#include "tls/hex.h"

namespace remoting::tls {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

unsigned char DigitValue(char c) noexcept {
    return static_cast<unsigned char>(c <= '9' ? c - '0' : c - 'a' + 10);
}

}  // namespace

std::string HexText(std::span<const unsigned char> bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0xF];
    }
    return text;
}

bool IsLowerHex(std::string_view text, std::size_t digits) noexcept {
    if (text.size() != digits) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

void HexBytes(std::string_view text, std::span<unsigned char> out) noexcept {
    for (std::size_t i = 0; i < out.size() && 2 * i + 1 < text.size(); ++i) {
        out[i] =
            static_cast<unsigned char>(DigitValue(text[2 * i]) << 4 | DigitValue(text[2 * i + 1]));
    }
}

}  // namespace remoting::tls
