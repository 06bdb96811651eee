#pragma once
// Cutting and scanning reply texts without copying them: pieces at a separator, blank and
// white-space trims, and searches without regard to letter case.
#include <algorithm>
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

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TELVANE_WIDE_SEARCH 1
// The occurrences of a character in the whole blocks of 64 characters from position i on,
// each block's matches a bit mask counted at once; i is left where the whole blocks end.
__attribute__((target("avx512bw,popcnt"))) inline std::size_t CountOfWide(const char* t,
                                                                          std::size_t& i,
                                                                          std::size_t n, char c) {
    const __m512i wanted = _mm512_set1_epi8(c);
    std::size_t count = 0;
    for (; i + 64 <= n; i += 64) {
        const __m512i chunk = _mm512_loadu_si512(t + i);
        count +=
            static_cast<std::size_t>(__builtin_popcountll(_mm512_cmpeq_epi8_mask(chunk, wanted)));
    }
    return count;
}

// Whether the machine has the 64-character searches.
inline bool HasAvx512() {
    static const bool has = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("popcnt");
    return has;
}
#endif

// How many times a character occurs in a text, 64 or sixteen characters a step where the
// machine allows (a plain count of characters is widened to 64 bits character by character).
inline std::size_t CountOf(std::string_view text, char c) {
    const char* t = text.data();
    const std::size_t n = text.size();
    std::size_t count = 0;
    std::size_t i = 0;
#if defined(TELVANE_WIDE_SEARCH)
    if (HasAvx512()) count += CountOfWide(t, i, n, c);
#endif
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

#if defined(TELVANE_WIDE_SEARCH)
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

// The first blank at or after position i, or the end of the text: sixteen characters a step
// where the machine allows, inline, for the short scans to a piece's end.
inline std::size_t BlankAtOrAfter(std::string_view text, std::size_t i) {
    const char* t = text.data();
    const std::size_t n = text.size();
#if defined(__SSE2__)
    const __m128i blank = _mm_set1_epi8(' ');
    for (; i + 16 <= n; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, blank)));
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
#endif
    for (; i < n; ++i) {
        if (t[i] == ' ') return i;
    }
    return n;
}

// A stretch of a text searched for a class word by ClassWordPieces, in blocks of 64
// positions: each block's candidate positions (the word's first and last characters match)
// and blanks as bit masks, the start of the piece each block begins in, and the blocks with a
// candidate in order. A stretch is searched without a branch that depends on the text, so
// that candidates scattered at random cost no mispredicted jumps.
struct WordStretch {
    static constexpr std::size_t kBlocks = 32;
    uint64_t candidates[kBlocks];
    uint64_t blanks[kBlocks];
    std::size_t piece_starts[kBlocks];
    uint8_t with_candidates[kBlocks];
    std::size_t count = 0;  // of blocks with candidates
};

// Records a block's masks; piece_start moves past the block's last blank, and count counts
// the blocks with candidates. Both are the caller's locals, so that they stay in registers:
// the stretch's arrays may alias anything of their type. No branch on the text.
inline void AddBlock(WordStretch& stretch, std::size_t block, std::size_t at, uint64_t candidates,
                     uint64_t blanks, std::size_t& piece_start, std::size_t& count) {
    stretch.candidates[block] = candidates;
    stretch.blanks[block] = blanks;
    stretch.piece_starts[block] = piece_start;
    const std::size_t after_last = at + 64 - static_cast<std::size_t>(__builtin_clzll(blanks | 1));
    const std::size_t moved = std::size_t{0} - std::size_t{blanks != 0};  // all ones when moved
    piece_start = (after_last & moved) | (piece_start & ~moved);
    stretch.with_candidates[count] = static_cast<uint8_t>(block);
    count += candidates != 0 ? 1 : 0;
}

// Searches the given number of blocks (at most WordStretch::kBlocks) from position at for
// word (already folded); every position searched must be one the word can start at.
// piece_start is the start of the piece that position at lies in, and moves on with the blanks.
inline void SearchStretch(const char* t, std::size_t at, std::size_t blocks, std::string_view word,
                          std::size_t& piece_start, WordStretch& stretch) {
    const std::size_t n = word.size();
    std::size_t count = 0;
    std::size_t start = piece_start;
    for (std::size_t block = 0; block < blocks; ++block) {
        const std::size_t i = at + 64 * block;
        uint64_t found = 0;
        uint64_t spaces = 0;
#if defined(__SSE2__)
        const __m128i first = _mm_set1_epi8(word.front());
        const __m128i final = _mm_set1_epi8(word.back());
        const __m128i first_bit = _mm_set1_epi8(LetterBit(word.front()));
        const __m128i final_bit = _mm_set1_epi8(LetterBit(word.back()));
        const __m128i blank = _mm_set1_epi8(' ');
        for (std::size_t q = 0; q < 4; ++q) {
            const char* p = t + i + 16 * q;
            const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i a = _mm_or_si128(raw, first_bit);
            const __m128i b = _mm_or_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 1)), final_bit);
            const auto hits = static_cast<uint32_t>(_mm_movemask_epi8(
                _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, final))));
            const auto gaps = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(raw, blank)));
            found |= uint64_t{hits} << (16 * q);
            spaces |= uint64_t{gaps} << (16 * q);
        }
#else
        for (std::size_t k = 0; k < 64; ++k) {
            const char c = t[i + k];
            const bool hit = automation::FoldChar(c) == word.front() &&
                             automation::FoldChar(t[i + k + n - 1]) == word.back();
            found |= uint64_t{hit} << k;
            spaces |= uint64_t{c == ' '} << k;
        }
#endif
        AddBlock(stretch, block, i, found, spaces, start, count);
    }
    stretch.count = count;
    piece_start = start;
}

#if defined(TELVANE_WIDE_SEARCH)
// SearchStretch, 32 positions a step.
__attribute__((target("avx2,popcnt,bmi"))) inline void SearchStretchWide(
    const char* t, std::size_t at, std::size_t blocks, std::string_view word,
    std::size_t& piece_start, WordStretch& stretch) {
    const std::size_t n = word.size();
    const __m256i first = _mm256_set1_epi8(word.front());
    const __m256i final = _mm256_set1_epi8(word.back());
    const __m256i first_bit = _mm256_set1_epi8(LetterBit(word.front()));
    const __m256i final_bit = _mm256_set1_epi8(LetterBit(word.back()));
    const __m256i blank = _mm256_set1_epi8(' ');
    std::size_t count = 0;
    std::size_t start = piece_start;
    for (std::size_t block = 0; block < blocks; ++block) {
        const std::size_t i = at + 64 * block;
        // The halves' masks in named values, not an array: halves stored and read back whole
        // stall the load.
        const __m256i raw_low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i));
        const __m256i raw_high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + 32));
        const __m256i last_low = _mm256_or_si256(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + n - 1)), final_bit);
        const __m256i last_high = _mm256_or_si256(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + 32 + n - 1)), final_bit);
        const __m256i hits_low =
            _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(raw_low, first_bit), first),
                             _mm256_cmpeq_epi8(last_low, final));
        const __m256i hits_high =
            _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(raw_high, first_bit), first),
                             _mm256_cmpeq_epi8(last_high, final));
        const auto hits = static_cast<uint32_t>(_mm256_movemask_epi8(hits_low)) |
                          uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(hits_high))} << 32;
        const auto blanks =
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(raw_low, blank))) |
            uint64_t{
                static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(raw_high, blank)))}
                << 32;
        AddBlock(stretch, block, i, hits, blanks, start, count);
    }
    stretch.count = count;
    piece_start = start;
}

// SearchStretch, 64 positions a step, each compare giving its block's mask at once.
__attribute__((target("avx512bw,popcnt,bmi"))) inline void SearchStretch512(
    const char* t, std::size_t at, std::size_t blocks, std::string_view word,
    std::size_t& piece_start, WordStretch& stretch) {
    const std::size_t n = word.size();
    const __m512i first = _mm512_set1_epi8(word.front());
    const __m512i final = _mm512_set1_epi8(word.back());
    const __m512i first_bit = _mm512_set1_epi8(LetterBit(word.front()));
    const __m512i final_bit = _mm512_set1_epi8(LetterBit(word.back()));
    const __m512i blank = _mm512_set1_epi8(' ');
    std::size_t count = 0;
    std::size_t start = piece_start;
    for (std::size_t block = 0; block < blocks; ++block) {
        const std::size_t i = at + 64 * block;
        const __m512i raw = _mm512_loadu_si512(t + i);
        const __m512i last = _mm512_or_si512(_mm512_loadu_si512(t + i + n - 1), final_bit);
        const uint64_t firsts = _mm512_cmpeq_epi8_mask(_mm512_or_si512(raw, first_bit), first);
        const uint64_t hits = _mm512_mask_cmpeq_epi8_mask(firsts, last, final);
        const uint64_t blanks = _mm512_cmpeq_epi8_mask(raw, blank);
        AddBlock(stretch, block, i, hits, blanks, start, count);
    }
    stretch.count = count;
    piece_start = start;
}
#endif

// The blank-separated pieces of a text that contain a class word (compared without regard to
// case), in order, each with the position of the word's first occurrence in it. One pass over
// stretches of the text (WordStretch), each searched for candidates and blanks together; a
// piece's start then comes from the blanks found, its end from a short scan ahead. Positions
// past the last whole block are searched as FindNoCase does.
class ClassWordPieces {
  public:
    ClassWordPieces(std::string_view text, std::string_view word)
        : text_(text), word_(automation::FoldCase(word)) {
        const std::size_t n = word_.size();
        // Whole blocks cover the positions the word can start at (to text size - n) with every
        // load inside the text.
        blocks_ = n == 0 || text_.size() < n + 63 ? 0 : (text_.size() - n - 63) / 64 + 1;
        if (n <= 16) {
            std::memcpy(padded_word_, word_.data(), n);
            word_mask_ = (1u << n) - 1;
        }
    }

    // What follows the class word in a piece given by Next: its tail.
    struct Tail {
        bool has_slash = false;
        std::size_t trimmed_size = 0;  // without its trailing white space (IsTrailingWhite)
    };

    // The next such piece and where the word starts in it.
    bool Next(std::string_view& piece, std::size_t& at) {
        Tail tail;
        return Next(piece, at, tail);
    }

    // The same, with the piece's tail described.
    [[gnu::always_inline]] bool Next(std::string_view& piece, std::size_t& at, Tail& tail) {
        for (;;) {
            while (mask_ == 0) {
                while (next_ == stretch_.count) {
                    if (!NextStretch()) return NextInTail(piece, at, tail);
                }
                block_ = stretch_.with_candidates[next_++];
                mask_ = stretch_.candidates[block_];
            }
            const auto bit = static_cast<std::size_t>(__builtin_ctzll(mask_));
            mask_ &= mask_ - 1;
            const std::size_t block_at = stretch_at_ + 64 * block_;
            const std::size_t hit = block_at + bit;
            // Hits before from_ lie in a piece already given, after its first class word.
            if (hit < from_ || !Matches(hit)) continue;
            // A class word holds no blank, so the hit lies inside one piece.
            const uint64_t before = stretch_.blanks[block_] & ((uint64_t{1} << bit) - 1);
            const std::size_t after_blank =
                block_at + 64 - static_cast<std::size_t>(__builtin_clzll(before | 1));
            std::size_t start = before != 0 ? after_blank : stretch_.piece_starts[block_];
            start = std::max(start, from_);
            const std::size_t end = TailEnd(hit + word_.size(), tail);
            piece = text_.substr(start, end - start);
            at = hit - start;
            from_ = end + 1;
            return true;
        }
    }

  private:
    // Searches the next stretch of whole blocks; false once they are all searched.
    bool NextStretch() {
        if (scanned_ == blocks_) return false;
        const std::size_t blocks = std::min(WordStretch::kBlocks, blocks_ - scanned_);
        stretch_at_ = 64 * scanned_;
#if defined(TELVANE_WIDE_SEARCH)
        static const bool wide = __builtin_cpu_supports("avx2") &&
                                 __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
        static const bool widest = HasAvx512() && __builtin_cpu_supports("bmi");
        if (widest) {
            SearchStretch512(text_.data(), stretch_at_, blocks, word_, piece_start_, stretch_);
        } else if (wide) {
            SearchStretchWide(text_.data(), stretch_at_, blocks, word_, piece_start_, stretch_);
        } else {
            SearchStretch(text_.data(), stretch_at_, blocks, word_, piece_start_, stretch_);
        }
#else
        SearchStretch(text_.data(), stretch_at_, blocks, word_, piece_start_, stretch_);
#endif
        scanned_ += blocks;
        next_ = 0;
        mask_ = 0;
        return true;
    }

    // Whether the word starts at a candidate position: sixteen characters folded and compared
    // at once where the word and the text allow.
    bool Matches(std::size_t hit) const {
#if defined(__SSE2__)
        if (word_.size() <= 16 && hit + 16 <= text_.size()) {
            const __m128i listed =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + hit));
            const __m128i capitals = _mm_and_si128(_mm_cmpgt_epi8(listed, _mm_set1_epi8('A' - 1)),
                                                   _mm_cmplt_epi8(listed, _mm_set1_epi8('Z' + 1)));
            const __m128i folded =
                _mm_or_si128(listed, _mm_and_si128(capitals, _mm_set1_epi8(0x20)));
            const __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(padded_word_));
            const auto same =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(folded, word)));
            return (same & word_mask_) == word_mask_;
        }
#endif
        return RestMatches(text_.data(), hit, word_);
    }

    // The end of the piece whose tail starts at position i, and the tail described: sixteen
    // characters at once, without a branch on them, when its end lies among them.
    std::size_t TailEnd(std::size_t i, Tail& tail) const {
#if defined(__SSE2__)
        if (i + 16 <= text_.size()) {
            const __m128i chunk =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + i));
            const auto blanks =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(' '))));
            if (blanks != 0) {
                const auto size = static_cast<unsigned>(__builtin_ctz(blanks));
                const unsigned inside = (1u << size) - 1;
                const auto slashes = static_cast<unsigned>(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('/'))));
                // Tab to carriage return, and NUL (the blank ends the tail).
                const __m128i controls =
                    _mm_and_si128(_mm_cmpgt_epi8(chunk, _mm_set1_epi8('\t' - 1)),
                                  _mm_cmplt_epi8(chunk, _mm_set1_epi8('\r' + 1)));
                const auto white = static_cast<unsigned>(_mm_movemask_epi8(
                    _mm_or_si128(controls, _mm_cmpeq_epi8(chunk, _mm_setzero_si128()))));
                const unsigned kept = inside & ~white;
                tail.has_slash = (slashes & inside) != 0;
                tail.trimmed_size =
                    kept != 0 ? 32 - static_cast<std::size_t>(__builtin_clz(kept)) : 0;
                return i + size;
            }
        }
#endif
        const std::size_t end = BlankAtOrAfter(text_, i);
        const std::string_view rest = text_.substr(i, end - i);
        tail.has_slash = rest.find('/') != std::string_view::npos;
        tail.trimmed_size = TrimTrailingWhite(rest).size();
        return end;
    }

    // The pieces whose class word starts past the whole blocks.
    bool NextInTail(std::string_view& piece, std::size_t& at, Tail& tail) {
        const std::size_t hit = FindNoCase(text_, word_, std::max(from_, 64 * blocks_));
        if (hit == std::string_view::npos) {
            from_ = text_.size() + 1;
            return false;
        }
        const std::size_t start = PieceStart(text_, from_, hit);
        const std::size_t end = TailEnd(hit + word_.size(), tail);
        piece = text_.substr(start, end - start);
        at = hit - start;
        from_ = end + 1;
        return true;
    }

    std::string_view text_;
    std::string word_;
    std::size_t from_ = 0;         // where the next piece starts
    std::size_t blocks_ = 0;       // the whole blocks of the text
    std::size_t scanned_ = 0;      // the blocks searched so far
    std::size_t piece_start_ = 0;  // the start of the piece the next block begins in
    std::size_t stretch_at_ = 0;   // where the current stretch starts
    std::size_t next_ = 0;         // its next block with candidates
    std::size_t block_ = 0;        // the block whose candidates are in mask_
    uint64_t mask_ = 0;            // the candidates of that block not yet tried
    WordStretch stretch_;
    char padded_word_[16] = {};  // a word of at most sixteen characters, for Matches
    unsigned word_mask_ = 0;     // its characters' bits in a compare's mask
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
