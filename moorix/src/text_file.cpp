/*
 * Collects text lines in a memory buffer and sends them to a file in blocks, each line ended by CR
 * LF. A line can be appended once Initialize has opened the file; when opening fails, the error is
 * kept and thrown again for later lines. Inside, a failed write travels as an errno value, and it
 * becomes an automation error where it leaves a method that may throw. CloseFile reports what went
 * wrong, while the destructor writes the rest silently.
 */
#include "moorix/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace moorix {
namespace {

// The platform's description of a failed file operation.
automation::Error FileError(int err) {
    using automation::ErrorCode;
    switch (err) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return automation::Error(ErrorCode::PathNotFound);
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
        case EBUSY:
            return automation::Error(ErrorCode::PermissionDenied);
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return automation::Error(ErrorCode::DiskFull);
        case EMFILE:
        case ENFILE:
            return automation::Error(67, "Too many files");
        default:
            return automation::Error(ErrorCode::DeviceIOError);
    }
}

// Writes all bytes; 0 or the errno of the failure.
int WriteAll(int fd, const char* data, std::size_t size) noexcept {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            // A signal can interrupt the call before a byte is written, so the same range is tried
            // again.
            if (errno == EINTR) continue;
            return errno;
        }
        // One call may take fewer bytes than asked: with 10 bytes left and n = 4, the loop goes on
        // with the last 6.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

LineFileWriter::LineFileWriter() = default;

LineFileWriter::~LineFileWriter() {
    // A release has nobody to report to: what can be written is written.
    if (fd_ >= 0) {
        Flush();
        ::close(fd_);
    }
}

void LineFileWriter::Initialize() {
    // Closing flushes the earlier file and may throw, in which case the new path is not opened.
    if (fd_ >= 0) CloseFile();
    started_ = true;
    create_error_.reset();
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
    if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
    used_ = 0;
    // Comes last, when the descriptor, the buffer and used_ are ready to take lines.
    WriteOpeningLines();
}

void LineFileWriter::RaiseNotOpen() const {
    if (create_error_) throw *create_error_;
    throw automation::Error(automation::ErrorCode::BadFileNameOrNumber);
}

void LineFileWriter::Append(std::string_view line) {
    if (fd_ < 0) RaiseNotOpen();
    // Two bytes more than the text, for CR LF.
    const std::size_t need = line.size() + 2;
    if (used_ + need > kBufferSize) {
        if (int err = Flush()) throw FileError(err);
        if (need > kBufferSize) {
            // A line longer than the buffer goes out on its own.
            int err = WriteAll(fd_, line.data(), line.size());
            if (err == 0) err = WriteAll(fd_, "\r\n", 2);
            if (err != 0) throw FileError(err);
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
    // The request is capped at kMaxLineRoom, with two bytes kept for the line end. used_ stays as
    // it is here, since the line is not written yet.
    if (used_ + std::min(max_size, kMaxLineRoom) + 2 > kBufferSize) {
        if (int err = Flush()) throw FileError(err);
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

void LineFileWriter::CloseFile() {
    if (fd_ < 0) return;
    // The buffer must go out while the descriptor is open. Both results are held back until fd_
    // and started_ are reset, so the writer counts as closed even when this throws; a flush
    // failure takes precedence over a close failure.
    const int flush_errno = Flush();
    const int close_result = ::close(fd_);
    const int close_errno = close_result != 0 ? errno : 0;
    fd_ = -1;
    started_ = false;
    if (flush_errno != 0) throw FileError(flush_errno);
    if (close_errno != 0 && close_errno != EINTR) throw FileError(close_errno);
}

}  // namespace moorix
