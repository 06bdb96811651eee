#pragma once
// Cutting and scanning reply texts without copying them: pieces at a separator, blank and
// white-space trims, and searches without regard to letter case.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

inline char Fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A text with its letters folded to lower case, for searches without regard to case. Eight
// characters at a time without branches, so long listings fold at memory speed.
class FoldedText {
  public:
    explicit FoldedText(std::string_view text)
        : size_(text.size()), chars_(std::make_unique_for_overwrite<char[]>(text.size())) {
        constexpr uint64_t kOnes = 0x0101010101010101ULL;
        constexpr uint64_t kHigh = 0x8080808080808080ULL;
        char* out = chars_.get();
        std::size_t i = 0;
        for (; i + 8 <= size_; i += 8) {
            uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            // Per character: the high bit set when it lies in 'A'..'Z' (and is 7-bit).
            const uint64_t low7 = word & ~kHigh;
            const uint64_t above_z = low7 + kOnes * (0x7F - 'Z');
            const uint64_t from_a = low7 + kOnes * (0x80 - 'A');
            const uint64_t upper = (from_a ^ above_z) & ~word & kHigh;
            word |= upper >> 2;  // sets the 0x20 bit of the capitals
            std::memcpy(out + i, &word, 8);
        }
        for (; i < size_; ++i) out[i] = Fold(text[i]);
    }
    std::string_view View() const { return {chars_.get(), size_}; }

  private:
    std::size_t size_;
    std::unique_ptr<char[]> chars_;
};

inline std::string FoldedCopy(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) c = Fold(c);
    return folded;
}

// Position of the first occurrence of word in text (both already folded), from position
// from; npos when there is none.
inline std::size_t Find(std::string_view text, std::string_view word, std::size_t from = 0) {
    if (from > text.size()) return std::string_view::npos;
    if (word.empty()) return from;
    const void* hit = ::memmem(text.data() + from, text.size() - from, word.data(), word.size());
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data())
               : std::string_view::npos;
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
    ClassWordPieces(std::string_view text, std::string_view folded_text, std::string_view word)
        : text_(text), folded_(folded_text), word_(FoldedCopy(word)) {}

    // The next such piece, as listed and folded, and where the word starts in it.
    bool Next(std::string_view& piece, std::string_view& folded_piece, std::size_t& at) {
        const std::size_t hit = Find(folded_, word_, from_);
        if (hit == std::string_view::npos) {
            from_ = folded_.size() + 1;
            return false;
        }
        // A class word holds no blank, so the hit lies inside one piece.
        const std::size_t start = PieceStart(folded_, from_, hit);
        const std::size_t end = PieceEnd(folded_, hit + word_.size());
        piece = text_.substr(start, end - start);
        folded_piece = folded_.substr(start, end - start);
        at = hit - start;
        from_ = end + 1;
        return true;
    }

  private:
    std::string_view text_;
    std::string_view folded_;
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
