#pragma once
// Cutting and scanning reply texts without copying them: pieces at a separator, blank and
// white-space trims, and searches without regard to letter case.
#include <cstddef>
#include <cstring>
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

// Without trailing CR, LF, form feed, vertical tab, NUL, tab and blank: the set of the
// shared trailing trim, on a view.
inline std::string_view TrimTrailingWhite(std::string_view text) {
    while (!text.empty()) {
        const char c = text.back();
        if (c != '\r' && c != '\n' && c != '\f' && c != '\v' && c != '\0' && c != '\t' &&
            c != ' ') {
            break;
        }
        text.remove_suffix(1);
    }
    return text;
}

inline char Fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Position (from 0) of the first occurrence of word in text, letters compared without regard
// to case; npos when there is none. An empty word is found at 0.
inline std::size_t FindNoCase(std::string_view text, std::string_view word) {
    if (word.empty()) return 0;
    if (word.size() > text.size()) return std::string_view::npos;
    const std::size_t last = text.size() - word.size();
    const std::string_view after_first = word.substr(1);
    const char first = word.front();
    const char folded = Fold(first);
    if (folded < 'a' || folded > 'z') {
        // A first character without case: let memchr find the candidates.
        std::size_t from = 0;
        while (from <= last) {
            const void* hit = std::memchr(text.data() + from, first, last - from + 1);
            if (!hit) break;
            const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
            if (automation::EqualsNoCase(text.substr(at + 1, after_first.size()), after_first)) {
                return at;
            }
            from = at + 1;
        }
        return std::string_view::npos;
    }
    for (std::size_t at = 0; at <= last; ++at) {
        if (Fold(text[at]) == folded &&
            automation::EqualsNoCase(text.substr(at + 1, after_first.size()), after_first)) {
            return at;
        }
    }
    return std::string_view::npos;
}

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
