#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "automation/export.h"
#include "automation/object.h"

namespace automation {

// An ordered list of values counted from 1, optionally keyed by text (keys compared without
// regard to letter case). Add and key lookup are O(1) expected.
//
// Items are not kept as variants: the characters of texts and keys, and the bytes of numbers,
// dates and the like, lie one after another in a single growing buffer, so adding an item
// costs no allocation of its own. Only objects and tables of texts are held as variants.
// Reading an item builds its variant; TextAt reads a text in place.
class AUTOMATION_API Collection : public Object {
  public:
    class Iterator;

    Collection();
    ~Collection() override;

    int32_t Count() const { return static_cast<int32_t>(slots_.size()); }
    // By position (1 to Count) or by key: "Subscript out of range" for a bad position,
    // "Invalid procedure call or argument" for an absent key.
    Variant Item(const Variant& index) const;
    Variant Item(std::size_t position) const;  // 1-based
    Variant Item(std::string_view key) const;
    Variant Item(const char* key) const { return Item(std::string_view(key)); }
    // The characters of the text item at a position (1-based), read in place: valid until the
    // collection next changes. "Type mismatch" for an item that is no text.
    std::string_view TextAt(std::size_t position) const;
    // The key of the item at a position (1-based), folded to lower case; none when unkeyed.
    std::optional<std::string_view> KeyAt(std::size_t position) const;
    bool Contains(std::string_view key) const;

    // A duplicate key: "This key is already associated with an element of this collection";
    // a key that is neither text nor left out: "Type mismatch". A failed Add changes nothing.
    void Add(const Variant& item, const Variant& key = Variant());
    void Add(const Variant& item, std::string_view key);
    void Add(const Variant& item, const char* key) { Add(item, std::string_view(key)); }
    // A text item, copied straight into the collection: no variant is built.
    void AddText(std::string_view text);
    void AddText(std::string_view text, std::string_view key);
    // Many keyed texts, as AddText(text, key) adds them one after the other (a duplicate key
    // stops it, with the items before it added), with room made once a call and the key index
    // read ahead. Room grows by doubling, so a long list may come in several calls.
    struct KeyedText {
        std::string_view text, key;
    };
    void AddTexts(std::span<const KeyedText> items);
    void Remove(const Variant& index);  // O(Count)

    // Room for count items in all, so that adding that many moves no item records.
    void Reserve(std::size_t count);
    // Room for that many more characters of texts and keys (and bytes of other values), so
    // that adding them moves nothing.
    void ReserveText(std::size_t characters);

    Iterator begin() const;
    Iterator end() const;

    std::string_view ClassName() const override { return "Collection"; }
    const MemberTableBase* Members() const override;
    void VisitHeld(HeldVisitor& visitor) const override;

  private:
    // Where an item lies: its bytes at an offset of the arena, its folded key right after.
    // Sixteen bytes: an arena holds far fewer than 2^48 bytes.
    struct Slot {
        uint64_t at : 48 = 0;
        uint64_t type : 8 = 0;   // the item's VarType
        uint64_t keyed : 1 = 0;  // an empty key is a key too
        uint64_t boxed : 1 = 0;  // the item is in boxed_, its index there stored as its bytes
        uint32_t size = 0;
        uint32_t key_size = 0;
    };
    // One entry of the open-addressed key index: the item's position + 1 (0: a free entry)
    // and 32 bits of its key's hash, which place the entry and settle most mismatches
    // without reading the key.
    struct Entry {
        uint32_t position = 0;
        uint32_t tag = 0;
    };
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    const Slot& SlotAt(std::size_t position) const;  // 1-based, checked
    std::string_view Bytes(const Slot& slot) const;
    std::string_view Key(const Slot& slot) const;
    Variant Read(const Slot& slot) const;
    // The 0-based position of a key, or npos (and then the free entry where it would go).
    std::size_t Find(std::string_view key, uint32_t tag, std::size_t* free_entry) const;
    std::size_t Find(std::string_view key) const;
    std::size_t BoxedIndex(const Slot& slot) const;
    // Stores an item of the given bytes (or a boxed value) with an optional key; everything
    // that may fail comes first.
    void Append(std::string_view bytes, VarType type, const Variant* boxed,
                const std::string_view* key);
    bool HasRoom(std::size_t bytes, const std::string_view* key) const;
    void Place(std::string_view bytes, VarType type, bool boxed, const std::string_view* key);
    char* Room(std::size_t bytes);  // the arena's end, with room for that many bytes
    void GrowIndex(std::size_t keys);
    void Reindex(std::size_t entries);
    void Index(uint32_t tag, std::size_t position);
    void Unindex(std::size_t position);
    void Compact();

    std::vector<Slot> slots_;
    std::unique_ptr<char[]> arena_;
    std::size_t arena_size_ = 0;
    std::size_t arena_capacity_ = 0;
    std::size_t dead_ = 0;  // bytes of removed items still in the arena
    std::vector<Variant> boxed_;
    std::vector<Entry> index_;  // a power of two in size, at most half full
    std::size_t keyed_ = 0;
};

// The items in order, each built as a variant when reached.
class AUTOMATION_API Collection::Iterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Variant;
    using difference_type = std::ptrdiff_t;
    using reference = Variant;
    using pointer = void;

    Iterator() = default;
    Variant operator*() const { return collection_->Item(position_); }
    Iterator& operator++() {
        ++position_;
        return *this;
    }
    Iterator operator++(int) {
        Iterator before = *this;
        ++position_;
        return before;
    }
    friend bool operator==(const Iterator&, const Iterator&) = default;

  private:
    friend class Collection;
    Iterator(const Collection* collection, std::size_t position)
        : collection_(collection), position_(position) {}
    const Collection* collection_ = nullptr;
    std::size_t position_ = 1;
};

inline Collection::Iterator Collection::begin() const {
    return Iterator(this, 1);
}
inline Collection::Iterator Collection::end() const {
    return Iterator(this, slots_.size() + 1);
}

}  // namespace automation
