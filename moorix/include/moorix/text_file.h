#pragma once
// The text-file service behind the controller's writers: a file created on the first line,
// 8-bit text (UTF-8 bytes as given), each line ended by CR LF, an existing file overwritten.
// A file that cannot be created or written raises an automation error: its number and
// standard description, then the platform's reason ("Disk full: No space left on device").
// A file whose lines cannot all be written (a failed write, flush or close) is removed at
// once, so that a file left behind holds every line given to it; the failure is raised again
// by each later line and by CloseFile, after which the next line creates the file anew.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "automation/automation.h"
#include "moorix/export.h"

namespace moorix {

class MOORIX_API LineFileWriter : public automation::Object {
  public:
    LineFileWriter();
    ~LineFileWriter() override;  // flushes and closes an open file

    // The path used the next time the file is created; an open file is not affected.
    void SetPath(std::string path) { path_ = std::move(path); }
    const std::string& Path() const { return path_; }
    bool IsOpen() const { return fd_ >= 0; }
    // Why lines fail until the file is created anew (a failed creation or write); null while
    // lines go out.
    const automation::Error* Failure() const {
        return write_error_ ? &*write_error_ : create_error_ ? &*create_error_ : nullptr;
    }

    // Creates the file at the path (overwriting), after closing one that is open, then writes
    // the opening lines of the file's kind.
    void Initialize();
    // Writes one line of finished text, creating the file first when none was created since
    // the writer's creation or the last CloseFile.
    void WriteLine(std::string_view line) {
        EnsureStarted();
        Append(line);
    }
    // Flushes and closes an open file and forgets it: the next line creates the file anew.
    // Raises the failure of a file removed after a failed write, flush or close.
    void CloseFile();

    // Lines are gathered in a buffer of this size and written to the file in blocks of it.
    static constexpr std::size_t kBufferSize = 64 * 1024;

    // Room for one line of at most max_size bytes (up to kMaxLineRoom), creating the file
    // as WriteLine does; EndLine ends the line written there with CR LF.
    static constexpr std::size_t kMaxLineRoom = 4096;
    char* BeginLine(std::size_t max_size) {
        const std::size_t room = max_size < kMaxLineRoom ? max_size : kMaxLineRoom;
        if (fd_ >= 0 && used_ + room + 2 <= kBufferSize) return buffer_.get() + used_;
        return BeginLineAfterFlush(max_size);
    }
    void EndLine(char* end) {
        end[0] = '\r';
        end[1] = '\n';
        used_ = static_cast<std::size_t>(end + 2 - buffer_.get());
    }

  protected:
    virtual void WriteOpeningLines() {}
    void EnsureStarted() {
        if (!started_) Initialize();
    }
    void Append(std::string_view line);  // into the open file, without creating it

  private:
    // BeginLine when the file is yet to be created or the buffer to be written out.
    char* BeginLineAfterFlush(std::size_t max_size);
    int Flush() noexcept;  // 0 or the errno of the failed write
    // Closes and removes the file that could not be written and raises err's error.
    [[noreturn]] void Fail(int err);
    void RemoveFile() noexcept;  // the file created at open_path_, when it is a regular one
    [[noreturn]] void RaiseNotOpen() const;

    std::string path_;
    bool started_ = false;  // a creation was attempted since creation or the last CloseFile
    int fd_ = -1;
    // Why the last creation failed, raised again by the lines written after it.
    std::optional<automation::Error> create_error_;
    // Why the file was removed after a failed write, raised by later lines and CloseFile.
    std::optional<automation::Error> write_error_;
    std::string open_path_;  // where the open file was created; empty for a device
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

}  // namespace moorix
