/*
 * Converts between values and the bytes of the wire, and checks UTF-8 in both directions. Wider
 * integers are built from narrower ones, low half first, and floats travel as the integer with the
 * same bits, so byte order is decided in very few places. On the reading side the bounds check
 * sits in one helper that runs before the position moves. Texts pass the same length and UTF-8
 * rules whether written or read.
 */
#include "wire/byte_codec.h"

#include <bit>
#include <cstring>

namespace remoting::wire {

bool IsValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end) {
        // ASCII eight bytes at a time: the usual text is all of it.
        uint64_t word = 0;
        // The size test comes first so that memcpy never reads past the end; memcpy also avoids a
        // misaligned load. The mask picks the top bit of each byte, which is clear only in ASCII.
        while (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080u) == 0))
            p += 8;
        if (p == end) break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t length = 0;
        uint32_t code = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1Fu;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0Fu;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07u;
        } else {
            // A continuation byte (0x80 to 0xBF) cannot start a character, nor can 0xF8 and above.
            return false;
        }
        if (static_cast<std::size_t>(end - p) < length) return false;
        for (std::size_t i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i] & 0x3Fu);
        }
        // Indexed by sequence length: the smallest code point that needs that many bytes. C0 AF
        // decodes to 0x2F, below the 0x80 for two bytes, so it is refused as overlong; E2 82 AC
        // decodes to 0x20AC, above 0x800, and passes.
        static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        p += length;
    }
    return true;
}

std::string Utf8Safe(std::string_view text) {
    std::string safe(text);
    if (IsValidUtf8(safe)) return safe;
    for (char& c : safe) {
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    }
    return safe;
}

// Low byte first: 0x1234 is written as 34 12.
void ByteWriter::U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
}

void ByteWriter::U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
}

void ByteWriter::U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
}

void ByteWriter::F32(float v) {
    U32(std::bit_cast<uint32_t>(v));
}

void ByteWriter::F64(double v) {
    U64(std::bit_cast<uint64_t>(v));
}

// Both checks precede the first write, so a refused text leaves the buffer as it was. The length
// cast loses nothing as long as max fits in 32 bits.
void ByteWriter::Text(std::string_view text, std::size_t max, std::string_view what) {
    if (text.size() > max) {
        throw WireError(std::string(what) + " is longer than " + std::to_string(max) + " bytes");
    }
    if (!IsValidUtf8(text)) throw WireError(std::string(what) + " is not valid UTF-8");
    U32(static_cast<uint32_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

// The four bytes must already exist: at() throws std::out_of_range, not WireError, when they do
// not.
void ByteWriter::PatchU32(std::size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes_.at(offset + static_cast<std::size_t>(i)) = static_cast<uint8_t>(v >> (8 * i));
}

// Compares with what remains instead of adding count to the position, a sum that could overflow
// for a huge count.
void ByteReader::Need(std::size_t count, std::string_view what) const {
    if (count > Remaining()) {
        throw WireError("truncated: " + std::string(what) + " needs " + std::to_string(count) +
                        " bytes, " + std::to_string(Remaining()) + " remain");
    }
}

uint8_t ByteReader::U8(std::string_view what) {
    Need(1, what);
    return bytes_[position_++];
}

uint16_t ByteReader::U16(std::string_view what) {
    Need(2, what);
    const uint16_t v = static_cast<uint16_t>(bytes_[position_] | (bytes_[position_ + 1] << 8));
    position_ += 2;
    return v;
}

uint32_t ByteReader::U32(std::string_view what) {
    // Asking for all four bytes up front keeps a short read from consuming half the value, and the
    // error names the full size needed.
    Need(4, what);
    const uint32_t low = U16(what);
    const uint32_t high = U16(what);
    return low | (high << 16);
}

uint64_t ByteReader::U64(std::string_view what) {
    Need(8, what);
    const uint64_t low = U32(what);
    const uint64_t high = U32(what);
    return low | (high << 32);
}

float ByteReader::F32(std::string_view what) {
    return std::bit_cast<float>(U32(what));
}

double ByteReader::F64(std::string_view what) {
    return std::bit_cast<double>(U64(what));
}

std::string ByteReader::Text(std::size_t max, std::string_view what) {
    const uint32_t length = U32(what);
    // The caller's bound is tested before Raw tests the remaining bytes, and both come before the
    // copy is allocated.
    if (length > max) {
        throw WireError(std::string(what) + " of " + std::to_string(length) +
                        " bytes is longer than " + std::to_string(max));
    }
    const std::span<const uint8_t> bytes = Raw(length, what);
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!IsValidUtf8(text)) throw WireError(std::string(what) + " is not valid UTF-8");
    return text;
}

// Returns a view into the reader's input, not a copy, so it is valid only while those bytes live.
std::span<const uint8_t> ByteReader::Raw(std::size_t count, std::string_view what) {
    Need(count, what);
    const std::span<const uint8_t> bytes = bytes_.subspan(position_, count);
    position_ += count;
    return bytes;
}

uint32_t ByteReader::Count(std::size_t min_item_bytes, std::string_view what) {
    const uint32_t count = U32(what);
    // Dividing avoids the overflow that count * min_item_bytes could have. With 10 bytes left and
    // items of at least 4, 10 / 4 allows 2, so a count of 3 is refused. A minimum of 0 skips the
    // check and the division by zero.
    if (min_item_bytes > 0 && count > Remaining() / min_item_bytes) {
        throw WireError(std::string(what) + " of " + std::to_string(count) +
                        " is more than the remaining " + std::to_string(Remaining()) +
                        " bytes can hold");
    }
    return count;
}

void ByteReader::ExpectEnd(std::string_view what) const {
    if (Remaining() != 0) {
        throw WireError(std::to_string(Remaining()) + " bytes left over after " +
                        std::string(what));
    }
}

}  // namespace remoting::wire
