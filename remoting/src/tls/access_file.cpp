/*
 * Turns the pair a client needs, token and fingerprint, into the two-line text and back. Writing
 * goes from AccessFileText to WriteSecretFile, reading from ReadSecretFile to ParseAccessFile, and
 * both directions take the same two key constants, so they cannot drift apart. The order of the
 * lines is fixed, token first.
 */
#include "tls/access_file.h"

#include <openssl/crypto.h>

#include "tls/error.h"
#include "tls/token.h"

namespace remoting::tls {
namespace {

constexpr std::string_view kTokenKey = "token ";
constexpr std::string_view kFingerprintKey = "fingerprint ";
constexpr std::size_t kAccessFileMaxBytes = 512;

// The next line of `text` without its newline; `text` keeps what follows.
std::string_view NextLine(std::string_view& text) {
    // Without a newline `end` is npos: substr then yields the whole rest and `text` becomes empty.
    // So "a\nb" gives "a", then "b", and the last newline may be missing.
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

// What follows `key` on a line, or a refusal naming the line and the form expected.
std::string_view Value(std::string_view line, std::string_view key, std::string_view where,
                       int number, std::string_view form) {
    if (!line.starts_with(key)) {
        // Names the expected form, not the line found, since that line may hold the token.
        throw TlsError(std::string(where) + ": line " + std::to_string(number) + ": expected \"" +
                       std::string(key) + std::string(form) + "\"");
    }
    return line.substr(key.size());
}

}  // namespace

std::string AccessFileText(const AccessFile& access) {
    return std::string(kTokenKey) + access.token + "\n" + std::string(kFingerprintKey) +
           access.fingerprint.Text() + "\n";
}

AccessFile ParseAccessFile(std::string_view text, std::string_view where) {
    const std::string line_one = std::string(where) + ": line 1";
    const std::string line_two = std::string(where) + ": line 2";
    AccessFile access;
    access.token = TokenFromText(Value(NextLine(text), kTokenKey, where, 1, "<token>"), line_one);
    access.fingerprint = Fingerprint::Parse(
        Value(NextLine(text), kFingerprintKey, where, 2, "sha256:<digits>"), line_two);
    // One newline after the second line is already consumed here, so even an extra blank line is
    // refused.
    if (!text.empty()) {
        OPENSSL_cleanse(access.token.data(), access.token.size());
        throw TlsError(std::string(where) + ": more than the two lines of an access file");
    }
    return access;
}

void WriteAccessFile(const std::string& path, const AccessFile& access, Existing existing) {
    // Checked before the text is built, so a malformed token never reaches the disk.
    RequireTokenText(access.token, path + ": the token to write");
    const WipedText content{AccessFileText(access)};
    WriteSecretFile(path, content.text, existing, "access file");
}

AccessFile ReadAccessFile(const std::string& path) {
    const WipedText content{ReadSecretFile(path, kAccessFileMaxBytes, "access file")};
    return ParseAccessFile(content.text, path);
}

}  // namespace remoting::tls
