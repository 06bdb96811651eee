// Tokens of both rule-file languages, read on demand.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ftr {

enum class Tok {
    End,
    Invalid,
    Ident,
    Number,
    Assign,
    Colon,
    Semi,
    Comma,
    LParen,
    RParen,
    DotDot,
    Minus,
    Plus,
    Bar
};

struct Token {
    Tok kind = Tok::End;
    std::string_view text;
    double number = 0.0;
    int line = 1;
    int column = 1;
    std::size_t offset = 0;
    const char* problem = "";  // Invalid only: what the lexer expected
};

// A text as a diagnostic shows it: quoted, control bytes escaped, cut after
// a few dozen characters.
std::string Quote(std::string_view text);
// A token as a diagnostic shows it: quoted, or "end of file".
std::string Describe(const Token& t);

// Splits the text into tokens on demand, skipping blanks and both comment
// forms; with hashComments (FLL) `#` starts a comment too.
class Lexer {
  public:
    Lexer(std::string_view s, bool hashComments);

    Token Next();
    void RestartAt(std::size_t offset, int line, int column);
    // The text from token `from` up to (not including) the first ';' or end
    // of line, blanks trimmed; the lexer continues at that stop.
    std::string_view RawFrom(const Token& from, bool toLineEnd = false);

  private:
    char PeekChar(std::size_t k) const { return pos_ + k < s_.size() ? s_[pos_ + k] : '\0'; }
    void Advance(std::size_t n);
    Token TokenAt(Tok kind, std::size_t start, std::size_t n) const;
    Token Take(Tok kind, std::size_t n);
    Token MarkInvalid(std::size_t start, std::size_t n, const char* problem);
    std::optional<Token> SkipBlanks();
    Token NumberToken();

    std::string_view s_;
    std::size_t pos_ = 0;
    int line_ = 1;
    int column_ = 1;
    bool failed_ = false;
    bool hashComments_;
};

}  // namespace ftr
