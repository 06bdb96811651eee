#pragma once
// The engine's command reader: a command is words separated by blanks; a word in double
// quotes may hold blanks ("" is an empty word). The first word names the command and is
// matched without regard to letter case, like every keyword.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/number_text.h"
#include "base/types.h"

namespace orvex {

inline constexpr std::size_t kMaxCommandLength = 1 << 20;
inline constexpr std::size_t kMaxCommandWords = 4096;

struct Word {
    std::string text;
    bool quoted = false;
    std::size_t begin = 0;  // offset of the word (of its opening quote) in the command
};

class CommandLine {
  public:
    // Throws InputError for an unclosed quote, a quote inside a bare word, a command over
    // the length or word bounds, or a control character other than tab and line ends.
    static CommandLine Read(std::string_view command);

    std::size_t Count() const { return words_.size(); }
    const Word& operator[](std::size_t i) const { return words_.at(i); }
    const std::string& Name() const { return words_.front().text; }
    // The command's text from word i to its end, as written (quotes kept), trailing blanks
    // and line ends removed; empty when there is no word i.
    std::string_view RawFrom(std::size_t i) const;

  private:
    std::string text_;
    std::vector<Word> words_;
};

// Reads the arguments of one command in order and says what was wrong with a bad one.
class Arguments {
  public:
    Arguments(const CommandLine& line, std::size_t first) : line_(line), next_(first) {}

    bool AtEnd() const { return next_ >= line_.Count(); }
    std::size_t Position() const { return next_; }
    std::size_t Left() const { return AtEnd() ? 0 : line_.Count() - next_; }
    // The next word without taking it; empty when there is none.
    std::string_view Peek() const { return AtEnd() ? std::string_view() : line_[next_].text; }
    bool PeekIs(std::string_view keyword) const;

    std::string Text(std::string_view what);  // any word
    void Keyword(std::string_view keyword);   // exactly this word, letter case ignored
    bool TakeIf(std::string_view keyword);    // the keyword when it comes next
    // One of the choices, letter case ignored; returns its index.
    std::size_t Choice(std::string_view what, std::initializer_list<std::string_view> choices);
    std::size_t Choice(std::string_view what, std::span<const std::string_view> choices);
    double Number(std::string_view what);
    // A number that passes the check, a function throwing InputError saying why not.
    double Number(std::string_view what, void (*check)(double));
    int64_t Integer(std::string_view what);
    // A UTCG date: one quoted word, or four bare words ("1 Jan 2027 00:00:00.00").
    UtcSeconds Time(std::string_view what);
    bool NextIsTime() const;  // a quoted word, or four bare words that read as a date
    void End();               // no words may follow

    // InputError "argument <n> (<what>): <why>".
    [[noreturn]] void Fail(std::string_view what, std::string_view why) const;

  private:
    const CommandLine& line_;
    std::size_t next_;
};

}  // namespace orvex
