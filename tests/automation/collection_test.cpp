#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// Keys of every length up to five words (past two steps of sixteen characters and the
// overlapping last step): one differing in any single character is another key, one differing
// only in letter case is the same.
TEST(CollectionKeys, EveryCharacterOfShortAndLongKeysCounts) {
    for (std::size_t length = 1; length <= 40; ++length) {
        std::string key;
        for (std::size_t i = 0; i < length; ++i) key += static_cast<char>('a' + i % 26);
        Collection c;
        c.AddText("item", key);
        for (std::size_t i = 0; i < length; ++i) {
            std::string other = key;
            other[i] = '#';
            EXPECT_FALSE(c.Contains(other)) << other;
            other[i] = static_cast<char>(key[i] - 'a' + 'A');
            EXPECT_TRUE(c.Contains(other)) << other;
            EXPECT_NO_THROW(c.AddText("other", std::string(key).replace(i, 1, "#")));
        }
        EXPECT_EQ(c.Count(), static_cast<int32_t>(length) + 1);
        EXPECT_EQ(c.KeyAt(1), key);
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

// A text of the given length made of varied characters, NULs and capitals among them.
std::string VariedText(std::size_t length, std::size_t seed) {
    std::string text(length, ' ');
    for (std::size_t i = 0; i < length; ++i) {
        text[i] = static_cast<char>((seed * 31 + i * 7) % 96 + (i % 13 == 0 ? 0 : 32));
    }
    return text;
}

// Thousands of texts (empty, short, long, with NULs) and keys of every length, added without
// room reserved, so the storage grows many times: each item and key reads back unchanged, by
// position and by its key in another letter case.
TEST(CollectionStorage, TextsAndKeysSurviveGrowth) {
    Collection c;
    const std::size_t count = 5000;
    std::vector<std::string> texts, keys;
    for (std::size_t i = 0; i < count; ++i) {
        texts.push_back(i == 77 ? std::string(200000, 'x') : VariedText(i % 97, i));
        keys.push_back("Key/" + std::to_string(i) + std::string(i % 41, 'Q'));
        if (i % 3 == 0) {
            c.AddText(texts.back(), keys.back());
        } else if (i % 3 == 1) {
            c.Add(Variant(texts.back()), std::string_view(keys.back()));
        } else {
            c.Add(Variant(texts.back()), Variant(keys.back()));
        }
    }
    ASSERT_EQ(c.Count(), static_cast<int32_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(c.TextAt(i + 1), texts[i]) << i;
        ASSERT_EQ(c.KeyAt(i + 1), FoldCase(keys[i])) << i;
        std::string other_case = keys[i];
        for (char& ch : other_case) ch = ch == 'Q' ? 'q' : (ch == 'e' ? 'E' : ch);
        ASSERT_EQ(c.Item(std::string_view(other_case)), Variant(texts[i])) << i;
    }
    EXPECT_EQ(c.Item(std::size_t{2}).ToText().size(), texts[1].size());  // "\0" is kept
    EXPECT_EQ(ErrorNumber([&] { c.TextAt(0); }), 9);
    EXPECT_EQ(ErrorNumber([&] { c.KeyAt(count + 1); }), 9);
}

// A text or key read from the collection itself may be added again, even when that grows
// the storage under it.
TEST(CollectionStorage, AddsItsOwnTextsAndKeys) {
    Collection c;
    c.AddText("Seed text", "Seed");
    for (int i = 0; i < 400; ++i) {
        const std::size_t last = static_cast<std::size_t>(c.Count());
        c.AddText(c.TextAt(last));
        c.Add(c.Item(last + 1), Variant(std::string(*c.KeyAt(1)) + std::to_string(i)));
    }
    for (std::size_t p = 1; p <= static_cast<std::size_t>(c.Count()); ++p) {
        EXPECT_EQ(c.TextAt(p), "Seed text");
    }
    EXPECT_EQ(ErrorNumber([&] { c.AddText(c.TextAt(2), *c.KeyAt(1)); }), 457);
    EXPECT_EQ(c.Count(), 801);
}

// Numbers, dates, Booleans, the empty kinds, objects and tables of texts between texts: each
// comes back as it went in; TextAt takes only texts.
TEST(CollectionStorage, MixedItemsComeBackAsTheyWentIn) {
    TextTable table(2, 1);
    table.At(1, 0) = "cell";
    const std::vector<Variant> items = {
        Variant(int16_t{-7}), Variant("text"),         Variant(int32_t{1} << 30),
        Variant(1.5f),        Variant(-2.25),          Variant(true),
        Variant(false),       Variant(Date{36526.75}), Variant(),
        Variant::Null(),      Variant::Missing(),      Variant(std::make_shared<Collection>()),
        Variant(table),       Variant(std::string()),  Variant(BoolValue{7}),
    };
    Collection c;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i % 2 == 0) {
            c.Add(items[i]);
        } else {
            c.Add(items[i], Variant("k" + std::to_string(i)));
        }
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Variant item = c.Item(i + 1);
        EXPECT_EQ(item.Type(), items[i].Type()) << i;
        EXPECT_EQ(item, items[i]) << i;
        if (items[i].Type() == VarType::Text) {
            EXPECT_EQ(c.TextAt(i + 1), *items[i].Get<std::string>());
        } else {
            EXPECT_EQ(ErrorNumber([&] { c.TextAt(i + 1); }), 13) << i;
        }
    }
    EXPECT_EQ(c.Item("K11").ToObject(), items[11].ToObject());
    EXPECT_EQ(c.Item(std::size_t{15}).Get<BoolValue>()->bits, 7);
    std::vector<Variant> walked(c.begin(), c.end());
    EXPECT_EQ(walked, items);
}

// Removing objects, texts and keyed items in the middle: the later items keep their values
// and keys, removed keys are gone, and a removed object is released.
TEST(CollectionStorage, RemoveInTheMiddleKeepsTheRest) {
    auto first = std::make_shared<Collection>();
    auto second = std::make_shared<Collection>();
    std::weak_ptr<Collection> released = first;
    Collection c;
    c.Add(Variant(first), "first");
    c.AddText("one", "One");
    c.Add(Variant(second));
    c.AddText("two", "TWO");
    c.Add(Variant(3.5), "three");
    first.reset();

    c.Remove(Variant(1));
    EXPECT_TRUE(released.expired());
    EXPECT_EQ(c.Item(std::size_t{2}).ToObject(), second);
    EXPECT_FALSE(c.Contains("first"));
    c.Remove(Variant("two"));
    EXPECT_EQ(c.Count(), 3);
    EXPECT_EQ(c.Item("ONE"), Variant("one"));
    EXPECT_EQ(c.Item("Three"), Variant(3.5));
    EXPECT_EQ(c.KeyAt(3), "three");
    EXPECT_EQ(c.KeyAt(2), std::nullopt);
    EXPECT_EQ(ErrorNumber([&] { c.Remove(Variant("two")); }), 5);
    EXPECT_EQ(ErrorNumber([&] { c.Remove(Variant(4)); }), 9);
}

// A collection used as a queue (add at the end, remove the first) keeps every item and key
// right while the room of removed texts is reclaimed under it, many times over.
TEST(CollectionStorage, AQueueKeepsItsKeysAndReclaimsRoom) {
    Collection c;
    const std::string filler(100, 'f');
    int next = 0;
    for (; next < 50; ++next) c.AddText(filler + std::to_string(next), "Q" + std::to_string(next));
    for (int round = 0; round < 5000; ++round, ++next) {
        c.Remove(Variant(1));
        c.AddText(filler + std::to_string(next), "Q" + std::to_string(next));
        if (round % 499 == 0) {
            for (int k = next - 49; k <= next; ++k) {
                ASSERT_EQ(c.Item(Variant("q" + std::to_string(k))),
                          Variant(filler + std::to_string(k)));
            }
            EXPECT_FALSE(c.Contains("q" + std::to_string(next - 50)));
        }
    }
    EXPECT_EQ(c.Count(), 50);
    EXPECT_EQ(c.TextAt(1), filler + std::to_string(next - 50));
}

// A failed Add (a duplicate key in any letter case, a key that is no text) changes nothing:
// the count, the items, the keys; and the next Add goes where it should.
// Adding many keyed texts at once gives what adding them one by one gives, also past what was
// there, and a duplicate key stops it with the items before it added.
TEST(CollectionStorage, ManyKeyedTextsAtOnceAsOneByOne) {
    std::vector<std::string> texts, keys;
    for (int i = 0; i < 2000; ++i) {
        texts.push_back(i % 3 == 0 ? "" : "Sen" + std::to_string(i));
        keys.push_back("/Scenario/Bench/Satellite/Sat" + std::to_string(i) + "/Sensor/SEN" +
                       std::to_string(i));
    }
    std::vector<Collection::KeyedText> items;
    for (std::size_t i = 0; i < texts.size(); ++i) items.push_back({texts[i], keys[i]});
    Collection bulk, single;
    for (Collection* c : {&bulk, &single}) {
        c->Add(Variant(7.5));
        c->AddText("first", "FIRST");
    }
    bulk.AddTexts(items);
    for (const auto& item : items) single.AddText(item.text, item.key);
    ASSERT_EQ(bulk.Count(), single.Count());
    for (std::size_t p = 1; p <= static_cast<std::size_t>(bulk.Count()); ++p) {
        EXPECT_EQ(bulk.Item(p), single.Item(p)) << p;
        EXPECT_EQ(bulk.KeyAt(p), single.KeyAt(p)) << p;
    }
    EXPECT_EQ(bulk.TextAt(bulk.Count()), "Sen1999");

    // Texts of every length around the short copies' steps, keys of every length around the
    // hash's steps, in both letter cases.
    std::vector<std::string> sized_texts, sized_keys;
    for (std::size_t n = 0; n < 140; ++n) {
        std::string text, key;
        for (std::size_t k = 0; k < n % 40; ++k) text += static_cast<char>('a' + (n + k) % 26);
        for (std::size_t k = 0; k <= n; ++k) key += static_cast<char>((k % 2 ? 'A' : 'a') + k % 26);
        sized_texts.push_back(text);
        sized_keys.push_back(key + std::to_string(n));
    }
    std::vector<Collection::KeyedText> sized;
    for (std::size_t n = 0; n < sized_texts.size(); ++n) {
        sized.push_back({sized_texts[n], sized_keys[n]});
    }
    Collection sized_bulk;
    sized_bulk.AddTexts(sized);
    for (std::size_t n = 0; n < sized_texts.size(); ++n) {
        EXPECT_EQ(sized_bulk.TextAt(n + 1), sized_texts[n]) << n;
        const std::string folded = FoldCase(sized_keys[n]);
        EXPECT_EQ(sized_bulk.Item(std::string_view(folded)), Variant(sized_texts[n])) << n;
    }
    EXPECT_EQ(bulk.Item(std::string_view("/scenario/bench/satellite/sat1000/sensor/sen1000")),
              Variant("Sen1000"));

    // A key already there, in another letter case, and one repeated within the batch.
    Collection c;
    c.AddText("a", "alpha");
    const std::vector<Collection::KeyedText> twice = {
        {"b", "beta"}, {"c", "gamma"}, {"d", "BETA"}, {"e", "delta"}};
    EXPECT_EQ(ErrorNumber([&] { c.AddTexts(twice); }), 457);
    ASSERT_EQ(c.Count(), 3);
    EXPECT_EQ(c.TextAt(3), "c");
    EXPECT_FALSE(c.Contains("delta"));
    const std::vector<Collection::KeyedText> again = {{"f", "ALPHA"}};
    EXPECT_EQ(ErrorNumber([&] { c.AddTexts(again); }), 457);
    EXPECT_EQ(c.Count(), 3);
    c.AddTexts({});
    EXPECT_EQ(c.Count(), 3);

    // A repeat in a later batch of a long list: the items before it stay added.
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i) names.push_back("/Scenario/Ship/S" + std::to_string(i));
    names[70] = "/SCENARIO/SHIP/S3";
    std::vector<Collection::KeyedText> repeat;
    for (const std::string& name : names) repeat.push_back({"x", name});
    Collection many;
    EXPECT_EQ(ErrorNumber([&] { many.AddTexts(repeat); }), 457);
    EXPECT_EQ(many.Count(), 70);
    EXPECT_TRUE(many.Contains("/scenario/ship/s69"));
    EXPECT_FALSE(many.Contains("/scenario/ship/s71"));

    // Texts and keys read from the collection itself, the first item making it grow.
    const std::string long_key(5000, 'k');
    const std::vector<Collection::KeyedText> own = {{c.TextAt(2), long_key},
                                                    {c.TextAt(1), c.TextAt(3)}};
    c.AddTexts(own);
    EXPECT_EQ(c.Item(std::string_view(long_key)), Variant("b"));
    EXPECT_EQ(c.Item(std::string_view("C")), Variant("a"));
}

TEST(CollectionStorage, AFailedAddChangesNothing) {
    Collection c;
    c.AddText("a", "Alpha");
    c.Add(Variant(2), "beta");
    c.AddText("unkeyed");
    struct Failure {
        std::function<void()> add;
        int number;
    };
    const std::vector<Failure> failures = {
        {[&] { c.AddText("x", "ALPHA"); }, 457},
        {[&] { c.Add(Variant(9), "Beta"); }, 457},
        {[&] { c.Add(Variant("y"), Variant(3)); }, 13},
        {[&] { c.Add(Variant(std::make_shared<Collection>()), Variant("alpha")); }, 457},
    };
    for (const Failure& f : failures) {
        EXPECT_EQ(ErrorNumber(f.add), f.number);
        ASSERT_EQ(c.Count(), 3);
        EXPECT_EQ(c.TextAt(1), "a");
        EXPECT_EQ(c.Item("BETA"), Variant(2));
        EXPECT_EQ(c.KeyAt(3), std::nullopt);
        EXPECT_FALSE(c.Contains("x"));
    }
    c.AddText("gamma", "Gamma");
    EXPECT_EQ(c.Count(), 4);
    EXPECT_EQ(c.KeyAt(4), "gamma");
    EXPECT_EQ(c.Item("GAMMA"), Variant("gamma"));
}

}  // namespace
}  // namespace automation
