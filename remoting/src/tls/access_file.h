#pragma once
// The access file: what a client on another machine needs to reach the server, the token it
// presents and the fingerprint of the certificate it pins, in one 0600 file of two lines:
//
//   token <64 lowercase hex digits>
//   fingerprint sha256:<64 lowercase hex digits>
//
// each ended by a newline (the last one optional). docs/remote-access.md describes it.
#include <string>
#include <string_view>

#include "tls/certificate.h"
#include "tls/secret_file.h"

namespace remoting::tls {

struct AccessFile {
    std::string token;
    Fingerprint fingerprint;
};

std::string AccessFileText(const AccessFile& access);

// The access file `text` holds; `where` names it in refusals (TlsError "<where>: line 2: ..."),
// which never show the token.
AccessFile ParseAccessFile(std::string_view text, std::string_view where);

// Written as WriteSecretFile does; refuses a token TokenFromText refuses.
void WriteAccessFile(const std::string& path, const AccessFile& access,
                     Existing existing = Existing::kRefuse);

// Read as ReadSecretFile does, then parsed.
AccessFile ReadAccessFile(const std::string& path);

}  // namespace remoting::tls
