#pragma once
// Small files that hold a secret: written only by their owner's process, readable by no one
// else, never read through a link. `what` names the file in descriptions ("token file").
#include <cstddef>
#include <string>
#include <string_view>

namespace remoting::tls {

// A string that holds a secret, wiped from memory when it goes out of scope.
struct WipedText {
    std::string text;
    ~WipedText();
};

// Whether a write may take the place of a file that already exists at the path.
enum class Existing { kRefuse, kReplace };

// Writes `content` as the whole of `path`, mode 0600: into a new file beside it (created with
// O_CREAT | O_EXCL | O_NOFOLLOW, so never through a planted link), flushed to the disk, then
// renamed into place in one step. With Existing::kRefuse a file already at `path` is left as
// it is and the write fails; kReplace replaces it (a link there is replaced, not followed).
// Throws TlsError naming the path and the system's reason; the content is never shown.
void WriteSecretFile(const std::string& path, std::string_view content, Existing existing,
                     std::string_view what);

// The content of `path` when it is a regular file, not a symbolic link, owned by this
// process's user, with no permission beyond 0600, and at most `max_bytes` long; otherwise
// throws TlsError saying which of these failed, never showing the content.
std::string ReadSecretFile(const std::string& path, std::size_t max_bytes, std::string_view what);

}  // namespace remoting::tls
