// The characters an XML document can hold: see xmldom.h.
#include <cstdio>

#include "xmldom/xmldom.h"

namespace xmldom {
namespace {

// The code point that starts at text[i] and its length in bytes; length 0 when the bytes there
// are not well-formed UTF-8 (overlong forms, surrogates, beyond U+10FFFF, cut short).
struct CodePoint {
    char32_t code;
    std::size_t length;
};
// Decodes by lead byte first, then folds in six bits per continuation byte. For C3 A9 the lead
// leaves 0x03, and (0x03 << 6) | 0x29 gives U+00E9 with length 2. The index i must lie inside the
// text.
CodePoint Decode(std::string_view text, std::size_t i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    char32_t code = byte;
    if (byte >= 0xF0 && byte <= 0xF4) {
        length = 4;
        code = byte & 0x07;
    } else if (byte >= 0xE0) {
        // F5 to FF also land in this branch and get length 0, as no valid sequence starts with
        // them.
        length = byte <= 0xEF ? 3 : 0;
        code = byte & 0x0F;
    } else if (byte >= 0xC2) {
        length = 2;
        code = byte & 0x1F;
    } else if (byte >= 0x80) {
        length = 0;
    }
    // The bounds test comes before the loop, so a sequence cut short at the end never reads past
    // the text.
    if (length == 0 || i + length > text.size()) return {0, 0};
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return {0, 0};
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms show up only after decoding: E0 80 80 gives 0, below 0x800. Two-byte ones
    // need no test here because C0 and C1 were refused as lead bytes.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
        return {0, 0};
    }
    return {code, length};
}

}  // namespace

bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const CodePoint point = Decode(text, i);
        if (point.length == 0) return false;
        i += point.length;
    }
    return true;
}

std::string CharacterProblem(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const CodePoint point = Decode(text, i);
        char described[48];
        if (point.length == 0) {
            // Names the byte where the sequence starts, even when a later one breaks it: E2 28 is
            // reported as 0xE2.
            std::snprintf(described, sizeof described, "the non-UTF-8 byte 0x%02X",
                          static_cast<unsigned>(static_cast<unsigned char>(text[i])));
            return described;
        }
        if (point.code < 0x20 && point.code != '\t' && point.code != '\n' && point.code != '\r')
            return "the control character " + std::to_string(point.code);
        if (point.code == 0xFFFE || point.code == 0xFFFF) {
            std::snprintf(described, sizeof described, "the noncharacter U+%04X",
                          static_cast<unsigned>(point.code));
            return described;
        }
        i += point.length;
    }
    return {};
}

}  // namespace xmldom
