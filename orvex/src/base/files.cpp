#include "base/files.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/types.h"

namespace orvex {

std::string ReadWholeFile(const std::string& path, std::size_t max_bytes) {
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        throw InputError(path + ": cannot open the file: no such file");
    if (!std::filesystem::is_regular_file(path, error))
        throw InputError(path + ": cannot open the file: not a file");
    const auto size = std::filesystem::file_size(path, error);
    if (error) throw InputError(path + ": cannot open the file: " + error.message());
    if (size > max_bytes) {
        throw InputError(path + ": the file is larger than " + std::to_string(max_bytes >> 20) +
                         " MiB");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError(path + ": cannot open the file");
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.gcount() != static_cast<std::streamsize>(text.size()))
        throw InputError(path + ": could not be read");
    return text;
}

void WriteWholeFile(const std::string& path, std::string_view text) {
    const std::string temporary = path + ".part" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) throw InputError(path + ": cannot be written");
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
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

bool IsUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        char32_t code = byte;
        if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            code = byte & 0x07;
        } else if (byte >= 0xE0) {
            length = byte <= 0xEF ? 3 : 0;
            code = byte & 0x0F;
        } else if (byte >= 0xC2) {
            length = 2;
            code = byte & 0x1F;
        } else if (byte >= 0x80) {
            return false;
        }
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // No overlong forms, no surrogates, nothing beyond U+10FFFF.
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string ReadTextFile(const std::string& path, std::size_t max_bytes) {
    if (!IsUtf8(path)) throw InputError("the file name is not UTF-8 text");
    std::string text = ReadWholeFile(path, max_bytes);
    if (!IsUtf8(text)) throw InputError(path + ": not UTF-8 text");
    return text;
}

}  // namespace orvex
