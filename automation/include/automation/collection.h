#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "automation/export.h"
#include "automation/object.h"

namespace automation {

// An ordered list of values counted from 1, optionally keyed by text (keys compared without
// regard to letter case). Add and key lookup are O(1) expected.
class AUTOMATION_API Collection : public Object {
public:
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    // By position (1 to Count) or by key: "Subscript out of range" for a bad position,
    // "Invalid procedure call or argument" for an absent key.
    const Variant& Item(const Variant& index) const;
    const Variant& Item(std::size_t position) const;  // 1-based
    const Variant& Item(std::string_view key) const;
    const Variant& Item(const char* key) const { return Item(std::string_view(key)); }
    // A duplicate key: "This key is already associated with an element of this collection".
    void Add(Variant item, const Variant& key = Variant());
    void Add(Variant item, std::string_view key);
    void Add(Variant item, const char* key) { Add(std::move(item), std::string_view(key)); }
    void Remove(const Variant& index);  // O(Count)
    // Room for count items in all, so that adding that many moves nothing.
    void Reserve(std::size_t count);
    bool Contains(std::string_view key) const;
    const std::string* KeyAt(std::size_t position) const;  // 1-based; null when unkeyed

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    std::string_view ClassName() const override { return "Collection"; }
    const MemberTableBase* Members() const override;

private:
    std::vector<Variant> items_;
    std::vector<std::string> keys_;  // folded key of each item, empty when unkeyed
    std::vector<bool> keyed_;
    std::unordered_map<std::string, std::size_t> index_;  // folded key -> 0-based position
};

}  // namespace automation
