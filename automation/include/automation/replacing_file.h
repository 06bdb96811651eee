#pragma once
// Whole files written beside their target and renamed over it, so that a reader finds the
// previous content or the complete new one, never a part.
#include <string>
#include <string_view>

#include "automation/export.h"

namespace automation {

// A new file under a fresh unpredictable name in the target's folder, created exclusively
// (never through a link planted there), renamed over the target by Commit. Failures throw
// std::system_error with the errno of the failing call ("<path>: cannot be written: No space
// left on device"); the temporary is then removed and the target is untouched.
class AUTOMATION_API ReplacingFile {
  public:
    explicit ReplacingFile(std::string path);
    ReplacingFile(ReplacingFile&& other) noexcept;
    ReplacingFile& operator=(ReplacingFile&&) = delete;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Removes the temporary unless committed.
    ~ReplacingFile();

    void Write(std::string_view bytes);
    // Flushes the bytes to the disk and closes the temporary: a full disk shows here at the
    // latest, before anything is renamed.
    void Close();
    // Closes if still open, then renames the temporary over the target.
    void Commit();

    const std::string& Path() const noexcept { return path_; }
    // The open temporary, for writers that must also seek in it (-1 once closed or failed).
    int Descriptor() const noexcept { return fd_; }

  private:
    [[noreturn]] void Fail(int error);
    void Discard() noexcept;

    std::string path_;
    std::string temporary_;
    int fd_ = -1;
};

// The bytes as the whole content of `path`, through a ReplacingFile.
AUTOMATION_API void WriteFileReplacing(const std::string& path, std::string_view bytes);

}  // namespace automation
