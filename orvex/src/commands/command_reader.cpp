/*
 * Splits a command into words once, keeps the original text beside them, and then hands the words
 * out one at a time as typed values. CommandLine::Read checks the whole text and throws before a
 * caller sees a word. Arguments holds a reference to that line and a cursor, so the line must
 * outlive it. A read that succeeds moves the cursor past what it took; one that fails leaves it on
 * the bad word, so the error names the right position. A handler reads in order and calls End last
 * to refuse leftovers.
 */
#include "commands/command_reader.h"

#include <charconv>

#include "automation/convert.h"
#include "automation/object.h"
#include "base/files.h"
#include "base/number_text.h"
#include "time/time_text.h"

namespace orvex {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Ordinal(std::size_t position) {
    return std::to_string(position);
}

}  // namespace

CommandLine CommandLine::Read(std::string_view command) {
    if (command.size() > kMaxCommandLength) {
        throw InputError("the command is longer than " + std::to_string(kMaxCommandLength) +
                         " characters");
    }
    // Every text a command leaves in the scenario comes from here, and the scenario file
    // holds UTF-8 only.
    if (!IsUtf8(command)) throw InputError("the command is not UTF-8 text");
    CommandLine line;
    line.text_ = std::string(command);
    const std::string& text = line.text_;
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        if (i >= text.size()) break;
        // Tested before a word is added, so a command of exactly 4096 words passes and the start
        // of word 4097 throws.
        if (line.words_.size() == kMaxCommandWords) {
            throw InputError("the command has more than " + std::to_string(kMaxCommandWords) +
                             " words");
        }
        Word word;
        word.begin = i;
        if (text[i] == '"') {
            // The next quote closes the word, with no escape, so a quoted word cannot hold a
            // double quote itself. For "" the close is at i + 1 and the length is 0: an empty word
            // that still counts as an argument.
            const std::size_t close = text.find('"', i + 1);
            if (close == std::string::npos) {
                throw InputError("the quote opened at character " + std::to_string(i + 1) +
                                 " is not closed");
            }
            word.text = text.substr(i + 1, close - i - 1);
            word.quoted = true;
            i = close + 1;
            // The offset just past the closing quote equals that quote's position counted from 1,
            // so the message needs no + 1: in "ab"c the quote closes at offset 3, i is 4, and
            // character 4 is reported.
            if (i < text.size() && !IsBlank(text[i])) {
                throw InputError("a blank must follow the quote closed at character " +
                                 std::to_string(i));
            }
        } else {
            const std::size_t start = i;
            while (i < text.size() && !IsBlank(text[i])) {
                if (text[i] == '"') {
                    throw InputError("a quote inside the word at character " +
                                     std::to_string(start + 1));
                }
                ++i;
            }
            word.text = text.substr(start, i - start);
        }
        for (char c : word.text) {
            const auto u = static_cast<unsigned char>(c);
            // The unsigned value keeps UTF-8 bytes of 128 and up from looking negative, and so
            // below 32, where char is signed. A line end outside quotes is a blank and ends the
            // word; inside quotes it is refused here.
            if ((u < 32 && c != '\t') || u == 127) {
                throw InputError("a control character in the command");
            }
        }
        line.words_.push_back(std::move(word));
    }
    if (line.words_.empty()) throw InputError("the command is empty");
    return line;
}

std::string_view CommandLine::RawFrom(std::size_t i) const {
    if (i >= words_.size()) return {};
    // The view points into text_, so it is valid only as long as this CommandLine.
    std::string_view rest = std::string_view(text_).substr(words_[i].begin);
    while (!rest.empty() && IsBlank(rest.back())) rest.remove_suffix(1);
    return rest;
}

bool Arguments::PeekIs(std::string_view keyword) const {
    return !AtEnd() && automation::EqualsNoCase(line_[next_].text, keyword);
}

// Word 0 is the command's name, so the cursor is also the argument's number: in VO * Viev the bad
// word is argument 2.
void Arguments::Fail(std::string_view what, std::string_view why) const {
    throw InputError("argument " + Ordinal(next_) + " (" + std::string(what) +
                     "): " + std::string(why));
}

std::string Arguments::Text(std::string_view what) {
    if (AtEnd()) Fail(what, "missing");
    return line_[next_++].text;
}

void Arguments::Keyword(std::string_view keyword) {
    if (AtEnd()) Fail(keyword, "missing");
    if (!PeekIs(keyword))
        Fail(keyword, "expected " + std::string(keyword) + ", found '" + line_[next_].text + "'");
    ++next_;
}

bool Arguments::TakeIf(std::string_view keyword) {
    if (!PeekIs(keyword)) return false;
    ++next_;
    return true;
}

std::size_t Arguments::Choice(std::string_view what,
                              std::initializer_list<std::string_view> choices) {
    return Choice(what, std::span<const std::string_view>(choices.begin(), choices.size()));
}

// The index returned is the place in `choices`, which callers switch on, so the order of their
// lists carries meaning. The cursor moves only on a match.
std::size_t Arguments::Choice(std::string_view what, std::span<const std::string_view> choices) {
    if (AtEnd()) Fail(what, "missing");
    std::size_t index = 0;
    std::string list;
    for (std::string_view choice : choices) {
        if (automation::EqualsNoCase(line_[next_].text, choice)) {
            ++next_;
            return index;
        }
        if (!list.empty()) list += ", ";
        list += choice;
        ++index;
    }
    Fail(what, "'" + line_[next_].text + "' is not one of " + list);
}

double Arguments::Number(std::string_view what) {
    if (AtEnd()) Fail(what, "missing");
    const std::optional<double> value = ReadNumber(line_[next_].text);
    if (!value) Fail(what, "'" + line_[next_].text + "' is not a number");
    ++next_;
    return *value;
}

double Arguments::Number(std::string_view what, void (*check)(double)) {
    // Number has already moved past the word when the check refuses it; going back makes Fail
    // report the number and not the word after it.
    const std::size_t at = next_;
    const double value = Number(what);
    try {
        check(value);
    } catch (const InputError& e) {
        next_ = at;
        Fail(what, e.what());
    }
    return value;
}

int64_t Arguments::Integer(std::string_view what) {
    if (AtEnd()) Fail(what, "missing");
    const std::string& text = line_[next_].text;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so 12x yields 12 with `end` short of
    // the text's end. Requiring both conditions refuses that, an empty word and a value beyond 64
    // bits.
    if (error != std::errc() || end != text.data() + text.size()) {
        Fail(what, "'" + text + "' is not a whole number");
    }
    ++next_;
    return value;
}

bool Arguments::NextIsTime() const {
    if (AtEnd()) return false;
    // A quoted word is taken for a date unread, so a malformed one is reported later by Time.
    if (line_[next_].quoted) return true;
    if (Left() < 4) return false;
    std::string joined;
    for (std::size_t k = 0; k < 4; ++k) {
        if (line_[next_ + k].quoted) return false;
        if (k) joined += ' ';
        joined += line_[next_ + k].text;
    }
    try {
        ParseUtcgText(joined);
        return true;
    } catch (const InputError&) {
        return false;
    }
}

UtcSeconds Arguments::Time(std::string_view what) {
    if (AtEnd()) Fail(what, "missing");
    std::string text;
    std::size_t words = 1;
    if (line_[next_].quoted) {
        text = line_[next_].text;
    } else {
        if (Left() < 4) Fail(what, "a date needs four words, as in 1 Jan 2027 00:00:00.00");
        words = 4;
        for (std::size_t k = 0; k < 4; ++k) {
            if (k) text += ' ';
            text += line_[next_ + k].text;
        }
    }
    try {
        const UtcSeconds t = ParseUtcgText(text);
        // Moved only after the parse succeeds, by one word or four, so a bad date is reported at
        // its first word.
        next_ += words;
        return t;
    } catch (const InputError& e) {
        Fail(what, e.what());
    }
}

void Arguments::End() {
    if (!AtEnd()) {
        throw InputError("unexpected argument " + Ordinal(next_) + " '" + line_[next_].text +
                         "' (" + std::to_string(line_.Count() - 1) + " arguments given)");
    }
}

}  // namespace orvex
