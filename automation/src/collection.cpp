#include "automation/collection.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fold.h"

namespace automation {

namespace {

using detail::FoldWord;
using detail::LoadWord;

uint64_t Mix(uint64_t h) {
    h *= 0x9E3779B97F4A7C15ULL;
    return h ^ (h >> 29);
}

// The hash of a key as folded, read from the key as given: folded and unfolded keys agree.
uint64_t FoldedHash(std::string_view key) {
    const std::size_t size = key.size();
    uint64_t h = Mix(size + 1);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) h = Mix(h ^ FoldWord(LoadWord(key.data() + i, 8)));
    if (i < size) h = Mix(h ^ FoldWord(LoadWord(key.data() + i, size - i)));
    return Mix(h ^ (h >> 32));
}

// Whether a folded key equals a key as given, without regard to letter case.
bool EqualsFolded(const std::string& folded, std::string_view key) {
    const std::size_t size = key.size();
    if (folded.size() != size) return false;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        if (LoadWord(folded.data() + i, 8) != FoldWord(LoadWord(key.data() + i, 8))) return false;
    }
    return i == size ||
           LoadWord(folded.data() + i, size - i) == FoldWord(LoadWord(key.data() + i, size - i));
}

// Room for one more element without giving up the doubling growth (reserve(size + 1) would).
template <class V>
void RoomForOne(V& v) {
    if (v.size() == v.capacity()) v.reserve(v.capacity() < 8 ? 8 : 2 * v.capacity());
}

}  // namespace

std::size_t Collection::Find(std::string_view key, uint64_t hash) const {
    if (keyed_ == 0) return npos;
    const std::size_t mask = index_.size() - 1;
    const auto tag = static_cast<uint32_t>(hash);
    for (std::size_t e = static_cast<std::size_t>(hash >> 32) & mask;; e = (e + 1) & mask) {
        const Entry& entry = index_[e];
        if (entry.position == 0) return npos;
        const std::size_t position = entry.position - 1;
        if (entry.tag == tag && EqualsFolded(keys_[position].folded, key)) return position;
    }
}

std::size_t Collection::Find(std::string_view key) const {
    return Find(key, FoldedHash(key));
}

void Collection::Index(uint64_t hash, std::size_t position) {
    const std::size_t mask = index_.size() - 1;
    std::size_t e = static_cast<std::size_t>(hash >> 32) & mask;
    while (index_[e].position != 0) e = (e + 1) & mask;
    index_[e] = {static_cast<uint32_t>(position + 1), static_cast<uint32_t>(hash)};
}

// A fresh index of the given size (a power of two) holding every keyed position.
void Collection::Reindex(std::size_t entries) {
    std::vector<Entry> fresh(entries);
    index_.swap(fresh);
    for (std::size_t p = 0; p < keys_.size(); ++p) {
        if (keys_[p].keyed) Index(keys_[p].hash, p);
    }
}

const Variant& Collection::Item(std::size_t position) const {
    if (position < 1 || position > items_.size()) throw Error(ErrorCode::SubscriptOutOfRange);
    return items_[position - 1];
}

const Variant& Collection::Item(std::string_view key) const {
    const std::size_t position = Find(key);
    if (position == npos) throw Error(ErrorCode::InvalidProcedureCall);
    return items_[position];
}

const Variant& Collection::Item(const Variant& index) const {
    if (index.Type() == VarType::Text) return Item(std::string_view(*index.Get<std::string>()));
    if (!index.IsNumeric()) throw Error(ErrorCode::TypeMismatch);
    double position = index.ToDouble();
    if (!(position >= 0.5 && position < static_cast<double>(items_.size()) + 0.5)) {
        throw Error(ErrorCode::SubscriptOutOfRange);
    }
    return Item(static_cast<std::size_t>(index.ToInt32()));
}

void Collection::Add(Variant item, std::string_view key) {
    const uint64_t hash = FoldedHash(key);
    if (Find(key, hash) != npos) throw Error(ErrorCode::KeyAlreadyExists);
    // Everything that may fail comes first, so a failed Add leaves the collection as it was.
    Key entry{FoldCase(key), hash, true};
    if (2 * (keyed_ + 1) > index_.size()) {
        // The first key sizes the index for the room reserved, so a reserved collection is
        // indexed once.
        const std::size_t wanted =
            index_.empty() ? std::max(keyed_ + 1, items_.capacity()) : keyed_ + 1;
        std::size_t entries = index_.empty() ? 16 : 2 * index_.size();
        while (2 * wanted > entries) entries *= 2;
        Reindex(entries);
    }
    RoomForOne(items_);
    if (keys_.capacity() < items_.size() + 1) keys_.reserve(items_.capacity());
    keys_.resize(items_.size());  // the unkeyed items before this one
    const std::size_t position = items_.size();
    items_.push_back(std::move(item));
    keys_.push_back(std::move(entry));
    Index(hash, position);
    ++keyed_;
}

void Collection::Add(Variant item, const Variant& key) {
    if (!key.IsEmpty() && !key.IsMissing()) {
        if (key.Type() != VarType::Text) throw Error(ErrorCode::TypeMismatch);
        Add(std::move(item), std::string_view(*key.Get<std::string>()));
        return;
    }
    items_.push_back(std::move(item));
}

void Collection::Reserve(std::size_t count) {
    items_.reserve(count);
    if (keyed_ > 0) keys_.reserve(count);
}

bool Collection::Contains(std::string_view key) const {
    return Find(key) != npos;
}

const std::string* Collection::KeyAt(std::size_t position) const {
    if (position < 1 || position > items_.size()) throw Error(ErrorCode::SubscriptOutOfRange);
    if (position > keys_.size() || !keys_[position - 1].keyed) return nullptr;
    return &keys_[position - 1].folded;
}

void Collection::Remove(const Variant& index) {
    std::size_t position;
    if (index.Type() == VarType::Text) {
        position = Find(*index.Get<std::string>());
        if (position == npos) throw Error(ErrorCode::InvalidProcedureCall);
    } else {
        double p = index.ToDouble();
        if (!(p >= 0.5 && p < static_cast<double>(items_.size()) + 0.5)) {
            throw Error(ErrorCode::SubscriptOutOfRange);
        }
        position = static_cast<std::size_t>(index.ToInt32()) - 1;
    }
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
    if (position < keys_.size()) {
        if (keys_[position].keyed) --keyed_;
        keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(position));
        // The positions after it moved down by one.
        Reindex(index_.size());
    }
}

namespace {
Variant CountMember(Collection& c) {
    return Variant(c.Count());
}
Variant ItemMember(Collection& c, const Variant& index) {
    return c.Item(index);
}
void AddMember(Collection& c, const Variant& item, const Variant& key) {
    c.Add(item, key);
}
void RemoveMember(Collection& c, const Variant& index) {
    c.Remove(index);
}
}  // namespace

const MemberTableBase* Collection::Members() const {
    static const auto table = MemberTable<Collection>()
                                  .Get("Count", &CountMember)
                                  .Method("Item", &ItemMember, 1)
                                  .Method("Add", &AddMember, 1)
                                  .Method("Remove", &RemoveMember, 1)
                                  .Default("Item");
    return &table;
}

}  // namespace automation
