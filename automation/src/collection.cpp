#include "automation/collection.h"

#include <cmath>

namespace automation {

const Variant& Collection::Item(std::size_t position) const {
    if (position < 1 || position > items_.size()) throw Error(ErrorCode::SubscriptOutOfRange);
    return items_[position - 1];
}

const Variant& Collection::Item(std::string_view key) const {
    auto it = index_.find(FoldCase(key));
    if (it == index_.end()) throw Error(ErrorCode::InvalidProcedureCall);
    return items_[it->second];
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
    std::string folded = FoldCase(key);
    if (!index_.try_emplace(folded, items_.size()).second) {
        throw Error(ErrorCode::KeyAlreadyExists);
    }
    items_.push_back(std::move(item));
    keys_.push_back(std::move(folded));
    keyed_.push_back(true);
}

void Collection::Add(Variant item, const Variant& key) {
    if (!key.IsEmpty() && !key.IsMissing()) {
        if (key.Type() != VarType::Text) throw Error(ErrorCode::TypeMismatch);
        Add(std::move(item), std::string_view(*key.Get<std::string>()));
        return;
    }
    items_.push_back(std::move(item));
    keys_.emplace_back();
    keyed_.push_back(false);
}

void Collection::Reserve(std::size_t count) {
    items_.reserve(count);
    keys_.reserve(count);
    keyed_.reserve(count);
}

bool Collection::Contains(std::string_view key) const {
    return index_.count(FoldCase(key)) != 0;
}

const std::string* Collection::KeyAt(std::size_t position) const {
    if (position < 1 || position > items_.size()) throw Error(ErrorCode::SubscriptOutOfRange);
    return keyed_[position - 1] ? &keys_[position - 1] : nullptr;
}

void Collection::Remove(const Variant& index) {
    std::size_t position;
    if (index.Type() == VarType::Text) {
        auto it = index_.find(FoldCase(*index.Get<std::string>()));
        if (it == index_.end()) throw Error(ErrorCode::InvalidProcedureCall);
        position = it->second;
    } else {
        double p = index.ToDouble();
        if (!(p >= 0.5 && p < static_cast<double>(items_.size()) + 0.5)) {
            throw Error(ErrorCode::SubscriptOutOfRange);
        }
        position = static_cast<std::size_t>(index.ToInt32()) - 1;
    }
    if (keyed_[position]) index_.erase(keys_[position]);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(position));
    keyed_.erase(keyed_.begin() + static_cast<std::ptrdiff_t>(position));
    for (auto& [k, p] : index_) {
        if (p > position) --p;
    }
}

namespace {
Variant CountMember(Collection& c) { return Variant(c.Count()); }
Variant ItemMember(Collection& c, const Variant& index) { return c.Item(index); }
void AddMember(Collection& c, const Variant& item, const Variant& key) { c.Add(item, key); }
void RemoveMember(Collection& c, const Variant& index) { c.Remove(index); }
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
