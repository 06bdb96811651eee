#pragma once
// Reading collections back in tests (items as texts, items with their keys), and the standard
// failure descriptions the tests expect.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "automation/automation.h"

namespace telvane::testing {

using Keyed = std::vector<std::pair<std::string, std::string>>;  // key, item
using Strings = std::vector<std::string>;

inline constexpr char kNoElement[] = "Subscript out of range";
inline constexpr char kNotANumber[] = "Type mismatch";
inline constexpr char kBadCall[] = "Invalid procedure call or argument";
inline constexpr char kDuplicateKey[] =
    "This key is already associated with an element of this collection";

// The items in order, as texts.
inline std::vector<std::string> Texts(const std::shared_ptr<automation::Collection>& c) {
    std::vector<std::string> texts;
    for (const automation::Variant& item : *c) texts.push_back(item.ToText());
    return texts;
}

// The items in order with their keys (keys compare without regard to letter case, so they
// are given folded); an unkeyed item has the key "(none)".
inline Keyed KeyedTexts(const std::shared_ptr<automation::Collection>& c) {
    Keyed keyed;
    for (int32_t i = 1; i <= c->Count(); ++i) {
        const std::optional<std::string_view> key = c->KeyAt(static_cast<std::size_t>(i));
        keyed.emplace_back(key ? std::string(*key) : "(none)",
                           c->Item(static_cast<std::size_t>(i)).ToText());
    }
    return keyed;
}

inline Keyed Folded(Keyed keyed) {
    for (auto& [key, item] : keyed) key = automation::FoldCase(key);
    return keyed;
}

}  // namespace telvane::testing
