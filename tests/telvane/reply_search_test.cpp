#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "reply_text.h"

namespace telvane {
namespace {

// The search one character at a time over a folded copy: what the block search must give.
std::size_t Reference(std::string_view text, std::string_view word, std::size_t from) {
    return automation::FoldCase(text).find(word, from);
}

// Every position of the word in texts long enough for the wide blocks, the narrow blocks and
// the character-wise tail, with characters around it that differ from the letters only in
// the 0x20 bit ('@' and '`', '[' and '{') and bytes above 127.
TEST(FindNoCase, AgreesWithTheCharacterWiseSearch) {
    const std::vector<std::string> words = {"/satellite/sat9", "/sensor/", "[x]", "a", "@b`"};
    const std::string filler = "/Sat`[{@\xC1\xE1/SENSOR x SATELLITE";
    for (const std::string& word : words) {
        for (std::size_t length : {0, 1, 15, 16, 17, 63, 64, 65, 95, 130, 200}) {
            std::string text;
            while (text.size() < length) text += filler;
            text.resize(length);
            for (std::size_t at = 0; at + word.size() <= length; at += 3) {
                std::string with = text;
                std::string placed = word;
                for (std::size_t k = 0; k < placed.size(); k += 2) {
                    if (placed[k] >= 'a' && placed[k] <= 'z')
                        placed[k] = static_cast<char>(placed[k] - 32);
                }
                with.replace(at, placed.size(), placed);
                for (std::size_t from : {std::size_t{0}, at, at + 1}) {
                    EXPECT_EQ(text::FindNoCase(with, word, from), Reference(with, word, from))
                        << word << " in " << length << " at " << at << " from " << from;
                }
            }
            EXPECT_EQ(text::FindNoCase(text, word), Reference(text, word, 0)) << word << length;
        }
    }
}

TEST(FindNoCase, EmptyWordsAndStartsPastTheEnd) {
    EXPECT_EQ(text::FindNoCase("abc", "", 2), 2u);
    EXPECT_EQ(text::FindNoCase("abc", "c", 3), std::string_view::npos);
    EXPECT_EQ(text::FindNoCase("abc", "", 4), std::string_view::npos);
    EXPECT_EQ(text::FindNoCase("ab", "abc"), std::string_view::npos);
}

}  // namespace
}  // namespace telvane
