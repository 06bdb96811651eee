#include "base/files.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "automation/replacing_file.h"
#include "base/types.h"
#include "xmldom/xmldom.h"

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
    try {
        automation::WriteFileReplacing(path, text);
    } catch (const std::system_error& e) {
        throw InputError(e.what());
    }
}

bool IsUtf8(std::string_view text) {
    return xmldom::IsUtf8(text);
}

std::string ReadTextFile(const std::string& path, std::size_t max_bytes) {
    if (!IsUtf8(path)) throw InputError("the file name is not UTF-8 text");
    std::string text = ReadWholeFile(path, max_bytes);
    if (!IsUtf8(text)) throw InputError(path + ": not UTF-8 text");
    return text;
}

}  // namespace orvex
