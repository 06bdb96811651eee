#pragma once
// Cutting and scanning reply texts without copying them: pieces at a separator, blank and
// white-space trims, and searches without regard to letter case.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "automation/automation.h"

namespace telvane::text {

// The pieces of a text cut at every separator, in order. Two separators in a row give an
// empty piece; an empty text has no pieces at all.
class Pieces {
  public:
    Pieces(std::string_view text, char separator)
        : rest_(text), separator_(separator), done_(text.empty()) {}

    // The next piece; false once the last piece has been given.
    bool Next(std::string_view& piece) {
        if (done_) return false;
        const void* hit = std::memchr(rest_.data(), separator_, rest_.size());
        if (!hit) {
            piece = rest_;
            done_ = true;
            return true;
        }
        const std::size_t at =
            static_cast<std::size_t>(static_cast<const char*>(hit) - rest_.data());
        piece = rest_.substr(0, at);
        rest_.remove_prefix(at + 1);
        return true;
    }

  private:
    std::string_view rest_;
    char separator_;
    bool done_;
};

// How many times a character occurs in a text, sixteen characters a step where the machine
// allows (a plain count of characters is widened to 64 bits character by character).
inline std::size_t CountOf(std::string_view text, char c) {
    const char* t = text.data();
    const std::size_t n = text.size();
    std::size_t count = 0;
    std::size_t i = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    const __m128i wanted = _mm_set1_epi8(c);
    const auto matches = [&](std::size_t at) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + at)), wanted);
    };
    while (i + 64 <= n) {
        // Byte counters, four sets of them so the steps overlap, summed before any of them
        // can overflow.
        __m128i counters[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                               _mm_setzero_si128()};
        const std::size_t block_end = i + 255 * 64;
        for (; i + 64 <= n && i < block_end; i += 64) {
            for (std::size_t k = 0; k < 4; ++k) {
                counters[k] = _mm_sub_epi8(counters[k], matches(i + 16 * k));
            }
        }
        for (const __m128i& counter : counters) {
            const __m128i sums = _mm_sad_epu8(counter, _mm_setzero_si128());
            count += static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
                     static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
        }
    }
#endif
    for (; i < n; ++i) count += t[i] == c ? 1 : 0;
    return count;
}

// All pieces of a text (see Pieces).
inline std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    Pieces pieces(text, separator);
    for (std::string_view piece; pieces.Next(piece);) fields.push_back(piece);
    return fields;
}

// Field i of a split text; a field the text does not have is "Subscript out of range".
inline std::string_view Field(const std::vector<std::string_view>& fields, std::size_t i) {
    if (i >= fields.size()) throw automation::Error(automation::ErrorCode::SubscriptOutOfRange);
    return fields[i];
}

// Without leading and trailing blanks (only the blank itself, not other white space).
inline std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// The white space the shared trailing trim removes: CR, LF, form feed, vertical tab, NUL,
// tab and blank.
inline bool IsTrailingWhite(char c) {
    return c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == '\0' || c == '\t' || c == ' ';
}

// Without trailing white space (IsTrailingWhite), on a view.
inline std::string_view TrimTrailingWhite(std::string_view text) {
    while (!text.empty() && IsTrailingWhite(text.back())) text.remove_suffix(1);
    return text;
}

// Whether text holds word (already folded) at position i, its letters folded; the first
// character is known to match.
inline bool RestMatches(const char* text, std::size_t i, std::string_view word) {
    for (std::size_t k = 1; k < word.size(); ++k) {
        if (automation::FoldChar(text[i + k]) != word[k]) return false;
    }
    return true;
}

// A lower-case letter of the word matches both cases of a listed character once the listed
// character's 0x20 bit is set; any other character must match exactly.
inline char LetterBit(char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? 0x20 : 0);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TELVANE_WIDE_SEARCH 1
// The candidate positions from i on, 64 at a time, each tested first on the word's first and
// last characters; i is left where the whole blocks end. A match's position, or npos.
__attribute__((target("avx2"))) inline std::size_t FindWide(const char* t, std::size_t& i,
                                                            std::size_t last,
                                                            std::string_view word) {
    const std::size_t n = word.size();
    const __m256i first = _mm256_set1_epi8(word.front());
    const __m256i final = _mm256_set1_epi8(word.back());
    const __m256i first_bit = _mm256_set1_epi8(LetterBit(word.front()));
    const __m256i final_bit = _mm256_set1_epi8(LetterBit(word.back()));
    for (; i + 63 <= last; i += 64) {
        __m256i halves[2];
        for (std::size_t h = 0; h < 2; ++h) {
            const char* at = t + i + 32 * h;
            const __m256i a = _mm256_or_si256(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), first_bit);
            const __m256i b = _mm256_or_si256(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + n - 1)), final_bit);
            halves[h] = _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, final));
        }
        const __m256i low = halves[0];
        const __m256i high = halves[1];
        const __m256i any = _mm256_or_si256(low, high);
        if (_mm256_testz_si256(any, any)) continue;
        uint64_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
                        static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high)))
                            << 32;
        for (; mask != 0; mask &= mask - 1) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(mask));
            if (RestMatches(t, at, word)) return at;
        }
    }
    return std::string_view::npos;
}
#endif

// Position of the first occurrence of word (already folded) in text (as listed, compared with
// its letters folded), from position from; npos when there is none. Many candidate positions
// at a time are tested on the word's first and last characters, so a long listing is
// searched without folding or copying it.
inline std::size_t FindNoCase(std::string_view text, std::string_view word, std::size_t from = 0) {
    constexpr std::size_t npos = std::string_view::npos;
    if (from > text.size()) return npos;
    const std::size_t n = word.size();
    if (n == 0) return from;
    if (text.size() - from < n) return npos;
    const std::size_t last = text.size() - n;  // the last position the word can start at
    const char* t = text.data();
    std::size_t i = from;
#if defined(TELVANE_WIDE_SEARCH)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide && i + 63 <= last) {
        const std::size_t at = FindWide(t, i, last, word);
        if (at != npos) return at;
    }
#endif
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(word.front());
    const __m128i final = _mm_set1_epi8(word.back());
    const __m128i first_bit = _mm_set1_epi8(LetterBit(word.front()));
    const __m128i final_bit = _mm_set1_epi8(LetterBit(word.back()));
    for (; i + 15 <= last; i += 16) {
        const __m128i a =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i)), first_bit);
        const __m128i b = _mm_or_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + n - 1)), final_bit);
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, final))));
        for (; mask != 0; mask &= mask - 1) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            if (RestMatches(t, at, word)) return at;
        }
    }
#endif
    for (; i <= last; ++i) {
        if (automation::FoldChar(t[i]) == word[0] && RestMatches(t, i, word)) return i;
    }
    return npos;
}

// The start of the piece (cut at blanks) that holds position i, searching back no further
// than from, itself the start of a piece.
inline std::size_t PieceStart(std::string_view text, std::size_t from, std::size_t i) {
    const void* blank = ::memrchr(text.data() + from, ' ', i - from);
    return blank ? static_cast<std::size_t>(static_cast<const char*>(blank) - text.data()) + 1
                 : from;
}

// The end (the next blank, or the end of the text) of the piece that holds position i.
inline std::size_t PieceEnd(std::string_view text, std::size_t i) {
    const std::size_t blank = text.find(' ', i);
    return blank == std::string_view::npos ? text.size() : blank;
}

// The blank-separated pieces of a text that contain a class word (compared without regard to
// case), in order, each with the position of the word's first occurrence in it. One pass:
// pieces without the word cost nothing but the search.
class ClassWordPieces {
  public:
    ClassWordPieces(std::string_view text, std::string_view word)
        : text_(text), word_(automation::FoldCase(word)) {}

    // The next such piece and where the word starts in it.
    bool Next(std::string_view& piece, std::size_t& at) {
        const std::size_t hit = FindNoCase(text_, word_, from_);
        if (hit == std::string_view::npos) {
            from_ = text_.size() + 1;
            return false;
        }
        // A class word holds no blank, so the hit lies inside one piece.
        const std::size_t start = PieceStart(text_, from_, hit);
        const std::size_t end = PieceEnd(text_, hit + word_.size());
        piece = text_.substr(start, end - start);
        at = hit - start;
        from_ = end + 1;
        return true;
    }

  private:
    std::string_view text_;
    std::string word_;
    std::size_t from_ = 0;  // where the next piece starts
};

// The text with every occurrence of what (exact, left to right, not overlapping) removed.
inline std::string RemoveAll(std::string_view text, std::string_view what) {
    std::string result;
    result.reserve(text.size());
    std::size_t from = 0;
    if (!what.empty()) {
        for (std::size_t at = text.find(what); at != std::string_view::npos;
             at = text.find(what, from)) {
            result.append(text.substr(from, at - from));
            from = at + what.size();
        }
    }
    result.append(text.substr(from));
    return result;
}

}  // namespace telvane::text
