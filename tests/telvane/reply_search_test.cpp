#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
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

struct ClassPiece {
    std::string_view piece;
    std::size_t at;
    bool operator==(const ClassPiece&) const = default;
};

void PrintTo(const ClassPiece& p, std::ostream* os) {
    *os << "\"" << p.piece << "\" at " << p.at;
}

// Every blank-separated piece, searched on its own over a folded copy: what the block search
// over the whole text must give.
std::vector<ClassPiece> ReferencePieces(std::string_view text, std::string_view word) {
    std::vector<ClassPiece> pieces;
    for (const std::string_view piece : text::Split(text, ' ')) {
        const std::size_t at = Reference(piece, automation::FoldCase(word), 0);
        if (at != std::string_view::npos) pieces.push_back({piece, at});
    }
    return pieces;
}

// The pieces the block search gives, each tail as described checked against the piece.
std::vector<ClassPiece> BlockPieces(std::string_view text, std::string_view word) {
    std::vector<ClassPiece> pieces;
    text::ClassWordPieces search(text, word);
    std::string_view piece;
    text::ClassWordPieces::Tail tail;
    for (std::size_t at; search.Next(piece, at, tail);) {
        pieces.push_back({piece, at});
        const std::string_view rest = piece.substr(at + word.size());
        EXPECT_EQ(tail.has_slash, rest.find('/') != std::string_view::npos) << piece;
        EXPECT_EQ(tail.trimmed_size, text::TrimTrailingWhite(rest).size()) << piece;
    }
    return pieces;
}

// Texts of every length up to a few stretches of blocks, of characters that make the block
// search's candidates likely: the word's own letters in both cases, blanks (runs of them give
// empty pieces), '@' and '`' beside the letters, bytes above 127, trailing white space, the
// word whole now and then (twice in one piece, at a block's edge, in the tail past the last
// block).
TEST(ClassWordPieces, AgreeWithThePieceByPieceSearch) {
    const std::vector<std::string> words = {"/Sensor/", "/LaunchVehicle/", "sat", "/",
                                            "/AreaTarget/Zone/Far"};
    uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    for (const std::string& word : words) {
        const std::string alphabet = word + "  SENSORsat/@`\xC1\xE1x\t\r\n" + std::string(1, '\0');
        for (std::size_t length = 0; length < 5000; length += 1 + next() % 97) {
            std::string text;
            while (text.size() < length) {
                if (next() % 23 == 0) {
                    text += next() % 2 ? word : automation::FoldCase(word);
                } else {
                    text += alphabet[next() % alphabet.size()];
                }
            }
            text.resize(length);
            EXPECT_EQ(BlockPieces(text, word), ReferencePieces(text, word))
                << word << " in " << length << " characters";
        }
    }
}

// The search of a stretch 16 positions a step against the character-wise masks, and the wide
// search, where the machine has it, against both.
TEST(ClassWordPieces, StretchSearchesAgree) {
    std::string text;
    for (std::size_t i = 0; text.size() < 64 * text::WordStretch::kBlocks + 16; ++i) {
        text += (i * 7919) % 5 == 0 ? " " : (i % 3 == 0 ? "/S" : "ar/");
    }
    for (const std::string word : {"/s", "ar/", "/sar/"}) {
        const std::size_t blocks = text::WordStretch::kBlocks;
        std::size_t narrow_start = 3;
        text::WordStretch narrow;
        text::SearchStretch(text.data(), 0, blocks, word, narrow_start, narrow);
        std::size_t piece_start = 3;
        std::vector<std::size_t> piece_starts;
        std::vector<std::size_t> with_candidates;
        for (std::size_t block = 0; block < blocks; ++block) {
            uint64_t candidates = 0;
            uint64_t blanks = 0;
            for (std::size_t k = 0; k < 64; ++k) {
                const std::size_t i = 64 * block + k;
                const bool hit = automation::FoldChar(text[i]) == word.front() &&
                                 automation::FoldChar(text[i + word.size() - 1]) == word.back();
                candidates |= uint64_t{hit} << k;
                blanks |= uint64_t{text[i] == ' '} << k;
            }
            EXPECT_EQ(narrow.candidates[block], candidates) << word << " block " << block;
            EXPECT_EQ(narrow.blanks[block], blanks) << word << " block " << block;
            EXPECT_EQ(narrow.piece_starts[block], piece_start) << word << " block " << block;
            if (candidates != 0) with_candidates.push_back(block);
            const std::size_t last = text.substr(0, 64 * block + 64).rfind(' ');
            if (last != std::string::npos && last >= 64 * block) piece_start = last + 1;
        }
        EXPECT_EQ(narrow_start, piece_start);
        ASSERT_EQ(narrow.count, with_candidates.size());
        for (std::size_t k = 0; k < narrow.count; ++k) {
            EXPECT_EQ(narrow.with_candidates[k], with_candidates[k]);
        }
#if defined(TELVANE_WIDE_SEARCH)
        // A wider search, run from the same piece start, gives the same stretch.
        const auto agrees = [&](auto search) {
            std::size_t start = 3;
            text::WordStretch stretch;
            search(text.data(), 0, blocks, word, start, stretch);
            EXPECT_EQ(start, narrow_start);
            ASSERT_EQ(stretch.count, narrow.count);
            for (std::size_t block = 0; block < blocks; ++block) {
                EXPECT_EQ(stretch.candidates[block], narrow.candidates[block]);
                EXPECT_EQ(stretch.blanks[block], narrow.blanks[block]);
                EXPECT_EQ(stretch.piece_starts[block], narrow.piece_starts[block]);
            }
            for (std::size_t k = 0; k < narrow.count; ++k) {
                EXPECT_EQ(stretch.with_candidates[k], narrow.with_candidates[k]);
            }
        };
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
            __builtin_cpu_supports("bmi")) {
            agrees(text::SearchStretchWide);
        }
        if (text::HasAvx512() && __builtin_cpu_supports("bmi")) agrees(text::SearchStretch512);
#endif
    }
}

// The blank count, 64 and sixteen characters a step, at every length and start around the
// steps' edges, and over more than 255 steps of 64 (where the byte counters are summed).
TEST(CountOf, AgreesWithACountCharacterByCharacter) {
    std::string text;
    for (std::size_t i = 0; i < 20000; ++i) text += (i * 7919) % 7 < 3 ? ' ' : 'a';
    for (std::size_t start = 0; start < 70; start += 3) {
        for (std::size_t length : {0, 1, 15, 16, 17, 63, 64, 65, 127, 129, 300, 19000}) {
            const std::string_view part = std::string_view(text).substr(start, length);
            EXPECT_EQ(text::CountOf(part, ' '),
                      static_cast<std::size_t>(std::count(part.begin(), part.end(), ' ')))
                << start << " + " << length;
        }
    }
}

TEST(ClassWordPieces, FindLongPiecesAndTheLastPieceWithoutBlank) {
    const std::string long_piece = "/Scenario/" + std::string(300, 'x') + "/sensor/Far";
    const std::string text = "a/Sensor/b " + long_piece + " /Ship/S1 " + long_piece;
    EXPECT_EQ(BlockPieces(text, "/Sensor/"),
              (std::vector<ClassPiece>{{"a/Sensor/b", 1}, {long_piece, 310}, {long_piece, 310}}));
    EXPECT_EQ(BlockPieces(text, ""), ReferencePieces(text, ""));
    EXPECT_TRUE(BlockPieces("", "/Sensor/").empty());
}

}  // namespace
}  // namespace telvane
