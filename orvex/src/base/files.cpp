/*
 * Reads and writes whole files for the engine and resolves the names that a confined caller may
 * open. Reading goes through POSIX calls on one descriptor; ReadTextFile adds UTF-8 checks around
 * that, while writing hands over to automation::WriteFileReplacing. ConfinedPath first checks a
 * name as written, then follows its links with RealPath and checks the result again with Below.
 * Failures that these functions detect are thrown as InputError, which Engine::Execute turns into
 * a refusal with the command word in front.
 */
#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "automation/replacing_file.h"
#include "base/types.h"
#include "xmldom/xmldom.h"

namespace orvex {

std::string ReadWholeFile(const std::string& path, std::size_t max_bytes) {
    // One opening: what is checked is what is read, even while the path is renamed over.
    // Non-blocking, so that a FIFO at the path is refused instead of waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved first, because building the message may itself change errno.
        const int error = errno;
        if (error == ENOENT) throw InputError(path + ": cannot open the file: no such file");
        throw InputError(path + ": cannot open the file: " + std::strerror(error));
    }
    // Closes the descriptor on every way out, including the throws below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        throw InputError(path + ": cannot open the file: " + std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) throw InputError(path + ": cannot open the file: not a file");
    const auto too_large = [&] {
        // The shift gives whole MiB, rounded down: a bound of 64 << 20 bytes reads as "64 MiB".
        return InputError(path + ": the file is larger than " + std::to_string(max_bytes >> 20) +
                          " MiB");
    };
    if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) throw too_large();
    // Read to the end, which may lie past the size seen if the file grows meanwhile.
    std::string text(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t length = 0;
    // The spare byte lets an unchanged file end without growing the buffer: 3 bytes get a buffer
    // of 4, and the second read returns 0. A full buffer doubles, but only to max_bytes + 1,
    // enough to prove that the file is too large.
    for (;;) {
        if (length == text.size()) {
            if (length > max_bytes) throw too_large();
            text.resize(std::min(max_bytes + 1, text.size() * 2));
        }
        const ssize_t n = ::read(fd, text.data() + length, text.size() - length);
        // A signal came before any byte was read, so the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw InputError(path + ": could not be read: " + std::strerror(errno));
        if (n == 0) break;
        length += static_cast<std::size_t>(n);
    }
    if (length > max_bytes) throw too_large();
    text.resize(length);
    return text;
}

void WriteWholeFile(const std::string& path, std::string_view text) {
    try {
        automation::WriteFileReplacing(path, text);
    } catch (const std::system_error& e) {
        // Left as a system_error, the failure would reach the last handler in Engine::Execute and
        // be reported as an internal error.
        throw InputError(e.what());
    }
}

std::string LowerExtension(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "runs.d/OUT" has no extension,
    // "runs.d/OUT.TXT" gives ".txt".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "";
    std::string extension(path.substr(dot));
    // std::tolower is undefined for negative values, which bytes of 0x80 and above may be as plain
    // char.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

bool IsUtf8(std::string_view text) {
    return xmldom::IsUtf8(text);
}

std::string ReadTextFile(const std::string& path, std::size_t max_bytes) {
    // Checked before the file is opened, so the messages below only ever quote a name that is
    // UTF-8.
    if (!IsUtf8(path)) throw InputError("the file name is not UTF-8 text");
    std::string text = ReadWholeFile(path, max_bytes);
    if (!IsUtf8(text)) throw InputError(path + ": not UTF-8 text");
    return text;
}

namespace {

namespace fs = std::filesystem;

// Links followed on one path at most, as the kernel does.
constexpr int kMaxLinks = 40;

// The real path of an absolute path: each name from the root that is a link is replaced by
// its target (dangling ones too), ".." goes up from the real folder reached; names past the
// last existing folder stay as written.
fs::path RealPath(const fs::path& path, int& links) {
    fs::path done = "/";
    for (auto part = path.begin(); part != path.end(); ++part) {
        if (part->empty() || *part == "/" || *part == ".") continue;
        if (*part == "..") {
            // `done` holds no links at this point, so its parent is the real one; the parent of
            // "/" is "/" itself.
            done = done.parent_path();
            continue;
        }
        fs::path next = done / *part;
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(next, error))) {
            done = std::move(next);
            continue;
        }
        // The count is passed by reference through the recursion, so links that point at each
        // other end here instead of recursing without end.
        if (++links > kMaxLinks) throw InputError(path.string() + ": too many links");
        const fs::path target = fs::read_symlink(next, error);
        if (error) throw InputError(next.string() + ": cannot read the link: " + error.message());
        // A relative target counts from the folder holding the link. With /data/a linking to /etc,
        // /data/a/x becomes /etc/x, and the walk starts again at the root because the target may
        // hold links too.
        fs::path rest = target.is_absolute() ? target : done / target;
        for (auto after = std::next(part); after != path.end(); ++after) rest /= *after;
        return RealPath(rest, links);
    }
    return done;
}

// Whether `path` lies below `folder`, name by name.
bool Below(const fs::path& folder, const fs::path& path) {
    // Comparing names rather than characters keeps /database from counting as below /data. The
    // folder itself is not below itself, as no name is left over.
    const auto [end, at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end() && at != path.end();
}

}  // namespace

std::string ConfinedPath(const std::string& folder, const std::string& file) {
    if (file.empty()) throw InputError("the file name is empty");
    if (file.find('\0') != std::string::npos) throw InputError("the file name holds a NUL byte");
    const fs::path name(file);
    for (const fs::path& part : name) {
        if (part == "..") throw InputError("'" + file + "' leaves the data folder by '..'");
    }
    std::error_code error;
    const fs::path root = fs::canonical(folder, error);
    if (!fs::path(folder).is_absolute() || error || !fs::is_directory(root)) {
        throw InputError("the data folder " + folder + " is not an absolute path to a folder" +
                         (error ? " (" + error.message() + ")" : ""));
    }
    // An absolute name may use either spelling of the folder. If /srv/d links to /mnt/d, both
    // /srv/d/f and /mnt/d/f pass the first check.
    fs::path as_named = fs::path(folder).lexically_normal();
    if (as_named.filename().empty()) as_named = as_named.parent_path();  // a trailing '/'
    const fs::path wanted = name.is_absolute() ? name : root / name;
    if (!Below(root, wanted) && !Below(as_named, wanted))
        throw InputError("'" + file + "' lies outside the data folder");
    int links = 0;
    const fs::path real = RealPath(wanted, links);
    // Reached by a name such as "." or by a link back to the folder. It must come before the next
    // check, which would otherwise blame a link.
    if (real == root) throw InputError("'" + file + "' names the data folder itself");
    if (!Below(root, real))
        throw InputError("'" + file + "' leads outside the data folder through a link");
    return real.string();
}

}  // namespace orvex
