/*
 * Cuts the text of a rule base into tokens on demand, each a view into that text with the line,
 * column and offset of its start, so the text must outlive them. Next() skips blanks and comments,
 * then chooses the token by its first character. Reading moves forward through Advance(), which
 * keeps line and column in step with the position. Bad input yields one Invalid token and then
 * only End, until RestartAt() or RawFrom() sets a new place.
 */
#include "lexer.h"

#include <charconv>
#include <cmath>

namespace ftr {

namespace {

bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string Quote(std::string_view text) {
    constexpr std::size_t kShown = 40;
    std::string out = "'";
    for (char c : text.substr(0, kShown)) {
        // Through unsigned char, since a negative char would give a bad index into kHex. A tab,
        // 0x09, comes out as \x09, and a character of several bytes as one escape for each byte.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    if (text.size() > kShown) out += "...";
    return out + "'";
}

std::string Describe(const Token& t) {
    return t.kind == Tok::End ? "end of file" : Quote(t.text);
}

Lexer::Lexer(std::string_view s, bool hashComments) : s_(s), hashComments_(hashComments) {
    // Set directly, not through Advance(), so the first visible character is still at the starting
    // column.
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;  // byte order mark
}

Token Lexer::Next() {
    if (failed_) return TokenAt(Tok::End, pos_, 0);
    if (auto bad = SkipBlanks()) return *bad;
    if (pos_ >= s_.size()) return TokenAt(Tok::End, pos_, 0);
    const char c = s_[pos_];
    if (IsAlpha(c)) {
        std::size_t n = 1;
        while (pos_ + n < s_.size()) {
            const char d = s_[pos_ + n];
            // A hyphen joins names such as `simple-dimmer`, never a name and a number.
            if (IsAlpha(d) || IsDigit(d) ||
                (d == '-' && pos_ + n + 1 < s_.size() && IsAlpha(s_[pos_ + n + 1])))
                ++n;
            else
                break;
        }
        return Take(Tok::Ident, n);
    }
    if (IsDigit(c) || (c == '.' && IsDigit(PeekChar(1)))) return NumberToken();
    // The pairs are tried before the single characters; otherwise `:=` would give a Colon and then
    // an invalid `=`.
    if (c == ':' && PeekChar(1) == '=') return Take(Tok::Assign, 2);
    if (c == '.' && PeekChar(1) == '.') return Take(Tok::DotDot, 2);
    switch (c) {
        case ':':
            return Take(Tok::Colon, 1);
        case ';':
            return Take(Tok::Semi, 1);
        case ',':
            return Take(Tok::Comma, 1);
        case '(':
            return Take(Tok::LParen, 1);
        case ')':
            return Take(Tok::RParen, 1);
        case '-':
            return Take(Tok::Minus, 1);
        case '+':
            return Take(Tok::Plus, 1);
        case '|':
            return Take(Tok::Bar, 1);
        default:
            break;
    }
    return MarkInvalid(pos_, 1, "a keyword, name, number or punctuation");
}

// The three values must describe the same place, as nothing here checks them against each other.
void Lexer::RestartAt(std::size_t offset, int line, int column) {
    pos_ = offset;
    line_ = line;
    column_ = column;
    failed_ = false;
}

std::string_view Lexer::RawFrom(const Token& from, bool toLineEnd) {
    pos_ = from.offset;
    line_ = from.line;
    column_ = from.column;
    failed_ = false;
    std::size_t end = pos_;
    while (end < s_.size() && (toLineEnd || s_[end] != ';') && s_[end] != '\n' && s_[end] != '\r')
        ++end;
    std::string_view raw = s_.substr(pos_, end - pos_);
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t')) raw.remove_suffix(1);
    // Moves by the untrimmed length, past the trailing blanks that raw has lost, and stops in
    // front of the semicolon or line end.
    Advance(end - pos_);
    return raw;
}

void Lexer::Advance(std::size_t n) {
    for (std::size_t i = 0; i < n && pos_ < s_.size(); ++i, ++pos_) {
        // Only the line feed counts as a new line, so CR LF is one line end and not two.
        if (s_[pos_] == '\n') {
            ++line_;
            column_ = 1;
        } else {
            ++column_;
        }
    }
}

Token Lexer::TokenAt(Tok kind, std::size_t start, std::size_t n) const {
    Token t;
    t.kind = kind;
    t.text = s_.substr(start, n);
    t.line = line_;
    t.column = column_;
    t.offset = start;
    return t;
}

Token Lexer::Take(Tok kind, std::size_t n) {
    Token t = TokenAt(kind, pos_, n);
    Advance(n);
    return t;
}

Token Lexer::MarkInvalid(std::size_t start, std::size_t n, const char* problem) {
    Token t = TokenAt(Tok::Invalid, start, n);
    t.problem = problem;
    // The position stays at the bad text; this flag is what keeps Next() from reporting it again.
    failed_ = true;
    return t;
}

std::optional<Token> Lexer::SkipBlanks() {
    while (pos_ < s_.size()) {
        const char c = s_[pos_];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            Advance(1);
        } else if ((c == '/' && PeekChar(1) == '/') || (c == '#' && hashComments_)) {
            while (pos_ < s_.size() && s_[pos_] != '\n') Advance(1);
        } else if (c == '(' && PeekChar(1) == '*') {
            // Searching from pos_ + 2 keeps `(*)` from closing itself. Comments do not nest: the
            // first `*)` ends them.
            const std::size_t close = s_.find("*)", pos_ + 2);
            if (close == std::string_view::npos) {
                Token t = MarkInvalid(pos_, 2, "'*)' closing the comment");
                t.text = {};  // reported as end of file
                t.kind = Tok::Invalid;
                return t;
            }
            Advance(close + 2 - pos_);
        } else {
            break;
        }
    }
    return std::nullopt;
}

Token Lexer::NumberToken() {
    std::size_t n = 0;
    while (IsDigit(PeekChar(n))) ++n;
    // The point belongs to the number only when a digit follows, so `1..5` reads as 1, DotDot and
    // 5.
    if (PeekChar(n) == '.' && IsDigit(PeekChar(n + 1))) {
        ++n;
        while (IsDigit(PeekChar(n))) ++n;
    }
    // Likewise an `e` without digits is left for the next token. The step of 2 covers the `e` and
    // the sign or first digit.
    if ((PeekChar(n) == 'e' || PeekChar(n) == 'E') &&
        (IsDigit(PeekChar(n + 1)) ||
         ((PeekChar(n + 1) == '+' || PeekChar(n + 1) == '-') && IsDigit(PeekChar(n + 2))))) {
        n += 2;
        while (IsDigit(PeekChar(n))) ++n;
    }
    Token t = TokenAt(Tok::Number, pos_, n);
    // from_chars reads the C form whatever the locale says.
    const auto r = std::from_chars(t.text.data(), t.text.data() + t.text.size(), t.number);
    // A literal such as 1e999 has the right form but no finite double, and becomes an Invalid
    // token.
    if (r.ec != std::errc() || !std::isfinite(t.number))
        return MarkInvalid(pos_, n, "a number within the range of a double");
    Advance(n);
    return t;
}

}  // namespace ftr
