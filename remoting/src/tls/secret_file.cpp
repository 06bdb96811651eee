#include "tls/secret_file.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "tls/error.h"
#include "tls/hex.h"

namespace remoting::tls {
namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

std::string Describe(const std::string& path, std::string_view what, std::string_view problem) {
    std::string text = path;
    text += ": the ";
    text += what;
    text += ' ';
    text += problem;
    return text;
}

[[noreturn]] void FailWith(const std::string& path, std::string_view what, std::string_view action,
                           int error) {
    std::string problem(action);
    problem += ": ";
    problem += std::strerror(error);
    throw TlsError(Describe(path, what, problem));
}

std::string Folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

std::string TemporaryBeside(const std::string& path) {
    std::array<unsigned char, 8> random{};
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
        throw TlsError(path + ": no random bytes for a temporary name");
    }
    return path + ".tmp-" + HexText(random);
}

bool WriteAll(int fd, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Renames without replacing: renameat2 where the file system has it, else a hard link, which
// also fails on an existing name.
int RenameNoReplace(const char* from, const char* to) noexcept {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (::link(from, to) != 0) return -1;
    ::unlink(from);
    return 0;
}

void SyncFolder(const std::string& path) noexcept {
    const int fd = ::open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

WipedText::~WipedText() {
    OPENSSL_cleanse(text.data(), text.size());
}

void WriteSecretFile(const std::string& path, std::string_view content, Existing existing,
                     std::string_view what) {
    const std::string temporary = TemporaryBeside(path);
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly);
    if (fd < 0) FailWith(path, what, "cannot be created", errno);
    int error = 0;
    if (::fchmod(fd, kOwnerOnly) != 0 || !WriteAll(fd, content) || ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) {
        const int renamed = existing == Existing::kReplace
                                ? ::rename(temporary.c_str(), path.c_str())
                                : RenameNoReplace(temporary.c_str(), path.c_str());
        if (renamed == 0) {
            SyncFolder(path);
            return;
        }
        error = errno;
    }
    ::unlink(temporary.c_str());
    if (error == EEXIST) {
        throw TlsError(Describe(path, what, "already exists and is not replaced"));
    }
    FailWith(path, what, "cannot be written", error);
}

std::string ReadSecretFile(const std::string& path, std::size_t max_bytes, std::string_view what) {
    // O_NONBLOCK: a FIFO planted at the path must not hang the open; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) throw TlsError(Describe(path, what, "is a symbolic link"));
        FailWith(path, what, "cannot be opened", errno);
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0) FailWith(path, what, "cannot be examined", errno);
    if (!S_ISREG(status.st_mode)) throw TlsError(Describe(path, what, "is not a regular file"));
    if (status.st_uid != ::geteuid()) {
        throw TlsError(Describe(path, what,
                                "is owned by user " + std::to_string(status.st_uid) +
                                    ", not by this process's user " + std::to_string(::geteuid())));
    }
    const mode_t mode = status.st_mode & 07777;
    if ((mode & ~kOwnerOnly) != 0) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
        throw TlsError(Describe(path, what,
                                std::string("has mode ") + octal +
                                    ": only its owner may read or write it (0600 or stricter)"));
    }
    WipedText content{std::string(max_bytes + 1, '\0')};
    std::size_t size = 0;
    while (size < content.text.size()) {
        const ssize_t n = ::read(fd, content.text.data() + size, content.text.size() - size);
        if (n < 0) {
            if (errno == EINTR) continue;
            FailWith(path, what, "cannot be read", errno);
        }
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    if (size > max_bytes) {
        throw TlsError(
            Describe(path, what, "is longer than " + std::to_string(max_bytes) + " bytes"));
    }
    content.text.resize(size);
    return std::move(content.text);
}

}  // namespace remoting::tls
