/*
 * Lets callers reach an object's members by name without regard to letter case. A call enters
 * through the free Invoke, which refuses a null reference, goes on to Object::Invoke, and from
 * there to the member table, if the object has one. The table stores its entries under names
 * folded by FoldCase, so lookups have to fold in the same way.
 */
#include "automation/object.h"

#include <cstring>

#include "fold.h"

namespace automation {

Object::~Object() = default;

Variant Object::Invoke(std::string_view member, CallKind kind, std::span<Variant> args) {
    if (const MemberTableBase* members = Members()) {
        return members->Invoke(*this, member, kind, args);
    }
    throw Error(ErrorCode::MemberNotSupported);
}

// Whole words of eight characters are folded first and the rest one by one: 11 characters take one
// word and three single steps. Both paths must fold alike, or a key would depend on its length.
std::string FoldCase(std::string_view text) {
    std::string folded(text);
    std::size_t i = 0;
    for (; i + 8 <= folded.size(); i += 8) {
        const uint64_t word = detail::FoldWord(detail::LoadWord(folded.data() + i, 8));
        std::memcpy(folded.data() + i, &word, 8);
    }
    for (; i < folded.size(); ++i) folded[i] = FoldChar(folded[i]);
    return folded;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldChar(a[i]) != FoldChar(b[i])) return false;
    }
    return true;
}

// Adding a name twice, even in another letter case, returns the existing entry. The first spelling
// and the first position stay.
MemberTableBase::Entry& MemberTableBase::Add(std::string_view name) {
    std::string key = FoldCase(name);
    auto [it, inserted] = entries_.try_emplace(key);
    if (inserted) {
        it->second.name = std::string(name);
        order_.push_back(key);
    }
    return it->second;
}

// An empty name selects the default member. default_ is looked up as it stands, so it must already
// hold a folded key.
const MemberTableBase::Entry* MemberTableBase::Find(std::string_view name) const {
    auto it = entries_.find(name.empty() ? default_ : FoldCase(name));
    return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> MemberTableBase::Names() const {
    std::vector<std::string> names;
    names.reserve(order_.size());
    for (const auto& key : order_) names.push_back(entries_.at(key).name);
    return names;
}

namespace {
// The size is tested first, so a position past the end is never read. An argument marked missing
// counts as absent.
void CheckRequired(std::span<Variant> args, std::size_t required) {
    for (std::size_t i = 0; i < required; ++i) {
        if (i >= args.size() || args[i].IsMissing()) throw Error(ErrorCode::ArgumentNotOptional);
    }
}
}  // namespace

Variant MemberTableBase::Invoke(Object& self, std::string_view member, CallKind kind,
                                std::span<Variant> args) const {
    const Entry* entry = Find(member);
    if (!entry) throw Error(ErrorCode::MemberNotSupported);
    switch (kind) {
        case CallKind::Method:
            if (entry->method) {
                CheckRequired(args, entry->required_method);
                return entry->method(self, args);
            }
            // A method call on a member with only a getter reads the property, and a property get
            // below falls back to the method. Each path checks the required count of the function
            // it runs.
            if (entry->get) {
                CheckRequired(args, entry->required_get);
                return entry->get(self, args);
            }
            break;
        case CallKind::PropertyGet:
            if (entry->get) {
                CheckRequired(args, entry->required_get);
                return entry->get(self, args);
            }
            if (entry->method) {
                CheckRequired(args, entry->required_method);
                return entry->method(self, args);
            }
            break;
        case CallKind::PropertyPut:
            if (entry->put) {
                // A put needs at least one argument. It has no fallback to a method or getter.
                if (args.empty()) throw Error(ErrorCode::WrongNumberOfArguments);
                return entry->put(self, args);
            }
            break;
    }
    throw Error(ErrorCode::MemberNotSupported);
}

Variant Invoke(const ObjectRef& object, std::string_view member, CallKind kind,
               std::span<Variant> args) {
    if (!object) throw Error(ErrorCode::ObjectNotSet);
    return object->Invoke(member, kind, args);
}

}  // namespace automation
