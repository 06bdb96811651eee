#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "automation/automation.h"

namespace automation {
namespace {

int ErrorNumber(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.Number();
    }
    return 0;
}

// Many keys that differ only past their first eight characters, so the index grows several
// times and every lookup goes past the first word of the key.
TEST(CollectionKeys, ManyLongKeysFoundInAnyLetterCase) {
    Collection c;
    const int count = 3000;
    for (int i = 0; i < count; ++i) {
        const std::string key = "/Scenario/Bench/Satellite/Sat" + std::to_string(i);
        c.Add(Variant(i), std::string_view(key));
    }
    ASSERT_EQ(c.Count(), count);
    for (int i = 0; i < count; i += 7) {
        const std::string other_case = "/scenario/BENCH/satellite/sat" + std::to_string(i);
        EXPECT_EQ(c.Item(std::string_view(other_case)), Variant(i));
        EXPECT_EQ(*c.KeyAt(static_cast<std::size_t>(i) + 1),
                  "/scenario/bench/satellite/sat" + std::to_string(i));
    }
    EXPECT_FALSE(c.Contains("/Scenario/Bench/Satellite/Sat" + std::to_string(count)));
    EXPECT_FALSE(c.Contains("/Scenario/Bench/Satellite/Sat"));
    EXPECT_EQ(ErrorNumber([&] { c.Add(Variant(0), "/SCENARIO/Bench/Satellite/Sat2999"); }), 457);
    EXPECT_EQ(c.Count(), count);
}

// Only A to Z fold: other characters, bytes above 127 included, must match exactly.
TEST(CollectionKeys, FoldingTouchesOnlyTheLatinCapitals) {
    struct Case {
        std::string stored, asked;
        bool found;
    };
    const std::vector<Case> cases = {
        {"Alt", "ALT", true},
        {"[x]", "{x}", false},
        {"@bc", "`bc", false},
        {"\xC4pfel", "\xE4pfel", false},
        {"\xC4pfel", "\xC4PFEL", true},
        {"a_long_key_Z9", "A_LONG_KEY_z9", true},
        {"", "", true},
        {"abc", "abc ", false},
    };
    for (const Case& k : cases) {
        Collection c;
        c.Add(Variant(1), std::string_view(k.stored));
        EXPECT_EQ(c.Contains(k.asked), k.found) << k.stored << " / " << k.asked;
    }
}

// Unkeyed items before, between and after keyed ones; removing shifts the later keys down.
TEST(CollectionKeys, RemoveKeepsTheKeysOfTheLaterItems) {
    Collection c;
    c.Add(Variant("u1"));
    c.Add(Variant("k1"), "One");
    c.Add(Variant("u2"));
    c.Add(Variant("k2"), "Two");
    c.Add(Variant("u3"));
    EXPECT_EQ(c.KeyAt(1), std::nullopt);
    EXPECT_EQ(*c.KeyAt(2), "one");
    EXPECT_EQ(c.KeyAt(5), std::nullopt);

    c.Remove(Variant(1));
    EXPECT_EQ(*c.KeyAt(1), "one");
    EXPECT_EQ(c.Item("two"), Variant("k2"));
    c.Remove(Variant("ONE"));
    EXPECT_EQ(c.Count(), 3);
    EXPECT_EQ(c.Item("Two"), Variant("k2"));
    EXPECT_EQ(*c.KeyAt(2), "two");
    EXPECT_EQ(ErrorNumber([&] { c.Item("one"); }), 5);

    c.Add(Variant("again"), "one");  // a removed key may be used again
    EXPECT_EQ(c.Item(std::size_t{4}), Variant("again"));
    EXPECT_EQ(c.Item("ONE"), Variant("again"));
    std::vector<Variant> walked(c.begin(), c.end());
    EXPECT_EQ(walked, (std::vector<Variant>{Variant("u2"), Variant("k2"), Variant("u3"),
                                            Variant("again")}));
}

}  // namespace
}  // namespace automation
