#include "moorix/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace moorix {
namespace {

// The error of a failed file operation: its number and standard description, then the
// platform's reason, as in "Disk full: No space left on device".
automation::Error FileError(int err) {
    using automation::ErrorCode;
    const std::string reason = ": " + std::error_code(err, std::generic_category()).message();
    ErrorCode code = ErrorCode::DeviceIOError;
    switch (err) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            code = ErrorCode::PathNotFound;
            break;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
        case EBUSY:
            code = ErrorCode::PermissionDenied;
            break;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            code = ErrorCode::DiskFull;
            break;
        case EMFILE:
        case ENFILE:
            return automation::Error(67, "Too many files" + reason);
        default:
            break;
    }
    return automation::Error(code, automation::StandardDescription(code) + reason);
}

// Writes all bytes; 0 or the errno of the failure.
int WriteAll(int fd, const char* data, std::size_t size) noexcept {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;  // no progress: a failure, never a loop
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

LineFileWriter::LineFileWriter() = default;

LineFileWriter::~LineFileWriter() {
    // A release has nobody to report to: what can be written is written, and a file that
    // cannot be finished is removed.
    if (fd_ >= 0) {
        const int flush_errno = Flush();
        const bool closed = ::close(fd_) == 0 || errno == EINTR;
        if (flush_errno != 0 || !closed) RemoveFile();
    }
}

void LineFileWriter::Initialize() {
    if (fd_ >= 0) CloseFile();
    started_ = true;
    create_error_.reset();
    write_error_.reset();
    if (path_.empty()) {
        create_error_ = automation::Error(automation::ErrorCode::BadFileNameOrNumber);
        throw *create_error_;
    }
    int fd;
    do {
        fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        create_error_ = FileError(errno);
        throw *create_error_;
    }
    fd_ = fd;
    // Only a regular file is removed when it cannot be finished, never a device.
    struct stat st;
    open_path_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? path_ : std::string();
    if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
    used_ = 0;
    WriteOpeningLines();
}

void LineFileWriter::RaiseNotOpen() const {
    if (write_error_) throw *write_error_;
    if (create_error_) throw *create_error_;
    throw automation::Error(automation::ErrorCode::BadFileNameOrNumber);
}

void LineFileWriter::Append(std::string_view line) {
    if (fd_ < 0) RaiseNotOpen();
    const std::size_t need = line.size() + 2;
    if (used_ + need > kBufferSize) {
        if (int err = Flush()) Fail(err);
        if (need > kBufferSize) {
            // A line longer than the buffer goes out on its own.
            int err = WriteAll(fd_, line.data(), line.size());
            if (err == 0) err = WriteAll(fd_, "\r\n", 2);
            if (err != 0) Fail(err);
            return;
        }
    }
    char* out = buffer_.get() + used_;
    std::memcpy(out, line.data(), line.size());
    out[line.size()] = '\r';
    out[line.size() + 1] = '\n';
    used_ += need;
}

char* LineFileWriter::BeginLineAfterFlush(std::size_t max_size) {
    EnsureStarted();
    if (fd_ < 0) RaiseNotOpen();
    if (used_ + std::min(max_size, kMaxLineRoom) + 2 > kBufferSize) {
        if (int err = Flush()) Fail(err);
    }
    return buffer_.get() + used_;
}

int LineFileWriter::Flush() noexcept {
    if (fd_ < 0 || used_ == 0) return 0;
    // What could not be written is dropped, so that one failure is reported once.
    const std::size_t size = used_;
    used_ = 0;
    return WriteAll(fd_, buffer_.get(), size);
}

void LineFileWriter::RemoveFile() noexcept {
    if (!open_path_.empty()) ::unlink(open_path_.c_str());
}

void LineFileWriter::Fail(int err) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    used_ = 0;
    RemoveFile();
    write_error_ = FileError(err);
    throw *write_error_;
}

void LineFileWriter::CloseFile() {
    if (fd_ < 0) {
        // A file removed after a failed write: its error once more, then the next line
        // creates the file anew.
        if (!write_error_) return;
        const automation::Error error = *write_error_;
        write_error_.reset();
        started_ = false;
        throw error;
    }
    const int flush_errno = Flush();
    const int close_result = ::close(fd_);
    const int close_errno = close_result != 0 && errno != EINTR ? errno : 0;
    fd_ = -1;
    started_ = false;
    if (flush_errno != 0 || close_errno != 0) {
        RemoveFile();
        throw FileError(flush_errno != 0 ? flush_errno : close_errno);
    }
}

}  // namespace moorix
