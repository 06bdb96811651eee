// The texts the remote-access module reads: the first byte chooses the reader (an access
// file, a token file read from the disk, a fingerprint, a listen address), the rest is the
// text. Anything refused is a TlsError with a description; anything accepted writes back to a
// text that reads to the same value.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "tls/access_file.h"
#include "tls/certificate.h"
#include "tls/error.h"
#include "tls/host_port.h"
#include "tls/token.h"

using namespace remoting::tls;

namespace {

template <typename F>
bool Reads(F read) {
    try {
        read();
        return true;
    } catch (const TlsError& error) {
        if (error.what()[0] == '\0') std::abort();
        return false;
    }
}

void AccessText(std::string_view text) {
    AccessFile access;
    if (!Reads([&] { access = ParseAccessFile(text, "fuzz"); })) return;
    const std::string written = remoting::tls::AccessFileText(access);
    if (written != text && written != std::string(text) + "\n") std::abort();
}

// The text as a token file in a fresh folder, removed again after the reading.
void TokenFile(std::string_view text) {
    std::string folder = "/tmp/fuzz_tls_XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) std::abort();
    const std::string path = folder + "/token";
    WriteSecretFile(path, text, Existing::kRefuse, "token file");
    std::string token;
    const bool read = Reads([&] { token = ReadTokenFile(path); });
    std::remove(path.c_str());
    std::remove(folder.c_str());
    if (read && (!CheckToken(token, token) || (text != token && text != token + "\n"))) {
        std::abort();
    }
}

void FingerprintText(std::string_view text) {
    Fingerprint fingerprint;
    if (!Reads([&] { fingerprint = Fingerprint::Parse(text, "fuzz"); })) return;
    if (fingerprint.Text() != text) std::abort();
}

void ListenAddress(std::string_view text) {
    HostPort where;
    if (!Reads([&] { where = ParseHostPort(text); })) return;
    if (where.host.empty() || !(ParseHostPort(HostPortText(where)) == where)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text = fuzz::AsText(data + 1, size - 1);
    switch (data[0] % 4) {
        case 0:
            AccessText(text);
            break;
        case 1:
            TokenFile(text);
            break;
        case 2:
            FingerprintText(text);
            break;
        default:
            ListenAddress(text);
            break;
    }
    return 0;
}
