/*
 * Writes a file so that its path shows either the old contents or the complete new ones. Bytes go
 * to a randomly named temporary in the same folder; Commit flushes and closes it, then renames it
 * over the target. Until that rename succeeds, any failure or the destructor removes the temporary
 * and leaves the target alone. An open fd_ means writable, and a non-empty temporary_ means there
 * is a file to remove.
 */
#include "automation/replacing_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace automation {
namespace {

// Room left in a file name (255 bytes on Linux) for the temporary's suffix.
constexpr std::size_t kMaxStemBytes = 230;
constexpr int kNameAttempts = 100;

std::string RandomSuffix() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    // The bounds are inclusive and sizeof counts the terminating zero: 37 - 2 = 35 is the index of
    // the last character.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string suffix = ".tmp-";
    for (int i = 0; i < 12; ++i) suffix += kLetters[pick(device)];
    return suffix;
}

// The folder part of a path ("" for the current folder) and its last name.
std::pair<std::string, std::string> Split(const std::string& path) {
    // The slash stays with the folder, so folder + name is the path again and "/x" keeps "/" as
    // its folder.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {"", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Makes the rename itself durable. Errors are ignored because the new file is already in place by
// then.
void SyncFolder(const std::string& folder) noexcept {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
    const auto [folder, name] = Split(path_);
    if (name.empty()) Fail(EISDIR);
    const std::string stem = folder + name.substr(0, kMaxStemBytes);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string candidate = stem + RandomSuffix();
        // O_EXCL fails on any existing name, a symbolic link included.
        fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temporary_ = std::move(candidate);
            return;
        }
        // Only a name collision is worth another suffix; other errors would recur.
        if (errno != EEXIST) Fail(errno);
    }
    Fail(EEXIST);
}

// The source is left with no descriptor and no temporary, so its destructor cannot close or unlink
// what now belongs here.
ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : path_(std::move(other.path_)),
      temporary_(std::exchange(other.temporary_, {})),
      fd_(std::exchange(other.fd_, -1)) {}

ReplacingFile::~ReplacingFile() {
    Discard();
}

void ReplacingFile::Write(std::string_view bytes) {
    if (fd_ < 0) throw std::logic_error(path_ + ": written after it was closed or failed");
    while (!bytes.empty()) {
        // May write fewer bytes than asked; the loop goes on with the remainder.
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Repeating it after a successful close does nothing, which lets Commit call it in either case.
void ReplacingFile::Close() {
    if (fd_ < 0) {
        if (temporary_.empty()) throw std::logic_error(path_ + ": closed after it failed");
        return;
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete contents.
    if (::fsync(fd_) != 0) Fail(errno);
    // Cleared before closing, so that Discard does not close the same number again if close
    // reports an error.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) Fail(errno);
}

void ReplacingFile::Commit() {
    Close();
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) Fail(errno);
    // The temporary's name no longer exists; forgetting it keeps the destructor from unlinking it.
    temporary_.clear();
    SyncFolder(Split(path_).first);
}

// Takes the error as an argument because the calls in Discard may overwrite errno.
void ReplacingFile::Fail(int error) {
    Discard();
    throw std::system_error(error, std::generic_category(), path_ + ": cannot be written");
}

void ReplacingFile::Discard() noexcept {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!temporary_.empty()) ::unlink(std::exchange(temporary_, {}).c_str());
}

void WriteFileReplacing(const std::string& path, std::string_view bytes) {
    ReplacingFile file(path);
    file.Write(bytes);
    file.Commit();
}

}  // namespace automation
