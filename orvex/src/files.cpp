/*
 * Reads a whole file into memory under a size limit, and replaces a file by writing a temporary
 * one and renaming it over the target.
 */
#include "files.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "types.h"

namespace orvex {

std::string ReadWholeFile(const std::string& path, std::size_t max_bytes) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) throw InputError(path + ": cannot open the file: no such file");
    if (!std::filesystem::is_regular_file(path, error)) throw InputError(path + ": cannot open the file: not a file");
    const auto size = std::filesystem::file_size(path, error);
    // Tested before the size, because a failed file_size returns the largest possible value and
    // would be reported as a file that is too large.
    if (error) throw InputError(path + ": cannot open the file: " + error.message());
    if (size > max_bytes) {
        throw InputError(path + ": the file is larger than " + std::to_string(max_bytes >> 20) + " MiB");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError(path + ": cannot open the file");
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file that shrank after its size was taken gives fewer bytes and is refused, not returned
    // with zeros at the end.
    if (in.gcount() != static_cast<std::streamsize>(text.size())) throw InputError(path + ": could not be read");
    return text;
}

void WriteWholeFile(const std::string& path, std::string_view text) {
    // The temporary file lies in the target's directory, so the rename stays within one file
    // system; the process id keeps two processes from writing to the same one.
    const std::string temporary = path + ".part" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) throw InputError(path + ": cannot be written");
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Pushes buffered bytes out now, so that a full disk shows in the test below and not
        // unnoticed in the destructor. The enclosing block closes the stream before the rename.
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(temporary);
            throw InputError(path + ": could not be written completely");
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        throw InputError(path + ": could not be written (" + error.message() + ")");
    }
}

}  // namespace orvex
