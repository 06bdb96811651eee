#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "automation/replacing_file.h"
#include "base/types.h"
#include "xmldom/xmldom.h"

namespace orvex {

std::string ReadWholeFile(const std::string& path, std::size_t max_bytes) {
    // One opening: what is checked is what is read, even while the path is renamed over.
    // Non-blocking, so that a FIFO at the path is refused instead of waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) throw InputError(path + ": cannot open the file: no such file");
        throw InputError(path + ": cannot open the file: " + std::strerror(error));
    }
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
        return InputError(path + ": the file is larger than " + std::to_string(max_bytes >> 20) +
                          " MiB");
    };
    if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) throw too_large();
    // Read to the end, which may lie past the size seen if the file grows meanwhile.
    std::string text(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t length = 0;
    for (;;) {
        if (length == text.size()) {
            if (length > max_bytes) throw too_large();
            text.resize(std::min(max_bytes + 1, text.size() * 2));
        }
        const ssize_t n = ::read(fd, text.data() + length, text.size() - length);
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
        throw InputError(e.what());
    }
}

std::string LowerExtension(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "";
    std::string extension(path.substr(dot));
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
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
