#pragma once
// Helpers shared by the fuzz targets: the input as text, cut into lines or fields.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

inline std::string_view AsText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Cuts the text at every LF; a CR before the LF stays in the line, as a reply may carry it.
inline std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Splits off the text before the first NUL; the rest of the input is returned in tail.
inline std::string_view HeadBeforeNul(std::string_view text, std::string_view& tail) {
    const size_t nul = text.find('\0');
    if (nul == std::string_view::npos) {
        tail = {};
        return text;
    }
    tail = text.substr(nul + 1);
    return text.substr(0, nul);
}

// Reads doubles from raw bytes, eight at a time.
inline std::vector<double> Doubles(std::string_view bytes) {
    std::vector<double> values(bytes.size() / sizeof(double));
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
    return values;
}

}  // namespace fuzz
