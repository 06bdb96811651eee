#pragma once
#include <cstdint>
#include <string>
#include <string_view>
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
    struct Key {
        std::string folded;
        uint64_t hash = 0;
        bool keyed = false;
    };
    // One entry of the open-addressed key index: the item's position + 1 (0: a free entry)
    // and the low half of its key's hash, which settles most mismatches without the key.
    struct Entry {
        uint32_t position = 0;
        uint32_t tag = 0;
    };
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    std::size_t Find(std::string_view key, uint64_t hash) const;  // 0-based position or npos
    std::size_t Find(std::string_view key) const;
    void Index(uint64_t hash, std::size_t position);
    void Reindex(std::size_t entries);

    std::vector<Variant> items_;
    // The key of each position up to the last keyed item: unkeyed items past it take no room.
    std::vector<Key> keys_;
    std::vector<Entry> index_;  // a power of two in size, at most half full
    std::size_t keyed_ = 0;
};

}  // namespace automation
