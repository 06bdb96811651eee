#pragma once
// The access token a client presents after the TLS handshake: 256 random bits written as 64
// lowercase hex digits, kept in a 0600 file, compared in constant time.
#include <cstddef>
#include <string>
#include <string_view>

#include "tls/secret_file.h"

namespace remoting::tls {

inline constexpr std::size_t kTokenBytes = 32;
inline constexpr std::size_t kTokenDigits = 2 * kTokenBytes;

// A fresh token from the OpenSSL random generator; throws TlsError when it has no entropy.
std::string GenerateToken();

// The token `text` holds: exactly kTokenDigits lowercase hex digits. Otherwise throws TlsError
// "<where>: not a token: ..." telling the length or that a character is not a hex digit,
// never the text itself.
std::string TokenFromText(std::string_view text, std::string_view where);
// The check of TokenFromText alone.
void RequireTokenText(std::string_view text, std::string_view where);

// The token file: the token and a newline, written as WriteSecretFile does. Refuses (TlsError)
// a token that TokenFromText refuses, and by default a file already at `path`.
void WriteTokenFile(const std::string& path, std::string_view token,
                    Existing existing = Existing::kRefuse);

// The token of a token file that ReadSecretFile accepts, its newline optional.
std::string ReadTokenFile(const std::string& path);

// True when both are tokens' length and equal. Both are copied into fixed-length buffers and
// compared with CRYPTO_memcmp, so the time taken tells neither content nor where they differ.
bool TokensEqual(std::string_view a, std::string_view b) noexcept;

// The server's check of a presented token: false for an empty, short, long or different token
// and whenever `expected` is not a well-formed token, in the same time for any presented one.
bool CheckToken(std::string_view presented, std::string_view expected) noexcept;

}  // namespace remoting::tls
