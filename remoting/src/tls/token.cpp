#include "tls/token.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "tls/error.h"
#include "tls/hex.h"

namespace remoting::tls {
namespace {

// Room for the token, its newline and a few stray bytes, so a long file is told as such.
constexpr std::size_t kTokenFileMaxBytes = kTokenDigits + 64;

using TokenBuffer = std::array<char, kTokenDigits>;

// The first kTokenDigits bytes of `text`, zero-filled: a fixed-size operand for comparing.
void FillBuffer(TokenBuffer& buffer, std::string_view text) noexcept {
    buffer.fill('\0');
    std::memcpy(buffer.data(), text.data(), std::min(text.size(), buffer.size()));
}

}  // namespace

std::string GenerateToken() {
    std::array<unsigned char, kTokenBytes> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw TlsError("no random bytes for an access token");
    }
    std::string token = HexText(bytes);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return token;
}

void RequireTokenText(std::string_view text, std::string_view where) {
    std::string prefix(where);
    prefix += ": not a token: ";
    if (text.size() != kTokenDigits) {
        throw TlsError(prefix + "it holds " + std::to_string(text.size()) +
                       " characters, a token is " + std::to_string(kTokenDigits) +
                       " lowercase hex digits");
    }
    if (!IsLowerHex(text, kTokenDigits)) {
        throw TlsError(prefix + "it holds a character that is not a lowercase hex digit");
    }
}

std::string TokenFromText(std::string_view text, std::string_view where) {
    RequireTokenText(text, where);
    return std::string(text);
}

void WriteTokenFile(const std::string& path, std::string_view token, Existing existing) {
    RequireTokenText(token, path + ": the token to write");
    WipedText content{std::string(token)};
    content.text += '\n';
    WriteSecretFile(path, content.text, existing, "token file");
}

std::string ReadTokenFile(const std::string& path) {
    const WipedText content{ReadSecretFile(path, kTokenFileMaxBytes, "token file")};
    std::string_view text = content.text;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    return TokenFromText(text, path);
}

bool TokensEqual(std::string_view a, std::string_view b) noexcept {
    TokenBuffer left;
    TokenBuffer right;
    FillBuffer(left, a);
    FillBuffer(right, b);
    // Lengths are not secret; the contents are compared whatever the lengths are.
    const bool lengths = a.size() == kTokenDigits && b.size() == kTokenDigits;
    const int differ = CRYPTO_memcmp(left.data(), right.data(), kTokenDigits);
    OPENSSL_cleanse(left.data(), left.size());
    OPENSSL_cleanse(right.data(), right.size());
    return lengths && differ == 0;
}

bool CheckToken(std::string_view presented, std::string_view expected) noexcept {
    // The server's own token is checked first: it never depends on what a client sends.
    if (!IsLowerHex(expected, kTokenDigits)) return false;
    return TokensEqual(presented, expected);
}

}  // namespace remoting::tls
