/*
 * Keeps a scenario's objects in the order they were added, with an index from each object's
 * case-folded key to its position in that list. A path from a command is first reduced to a key
 * with standard class words, then folded and looked up. Stored objects are shared and const, so a
 * change puts a new object in the old one's place and holders of the old pointer keep what they
 * had. Adding and replacing leave the other positions alone, while removing shifts them and so
 * rebuilds the index.
 */
#include "model/scenario.h"

#include "automation/object.h"
#include "model/checks.h"

namespace orvex {

namespace {

struct ClassEntry {
    ObjectClass cls;
    std::string_view word;
};
// The spelling here is the one that goes into keys and messages; input may use any letter case.
constexpr ClassEntry kClasses[] = {
    {ObjectClass::Aircraft, "Aircraft"},
    {ObjectClass::AreaTarget, "AreaTarget"},
    {ObjectClass::Chain, "Chain"},
    {ObjectClass::Constellation, "Constellation"},
    {ObjectClass::Facility, "Facility"},
    {ObjectClass::GroundVehicle, "GroundVehicle"},
    {ObjectClass::LaunchVehicle, "LaunchVehicle"},
    {ObjectClass::Missile, "Missile"},
    {ObjectClass::Satellite, "Satellite"},
    {ObjectClass::Sensor, "Sensor"},
    {ObjectClass::Ship, "Ship"},
    {ObjectClass::Target, "Target"},
};

// Splits "A/b/C/d" into its words; empty words (a doubled or trailing "/") are refused.
std::optional<std::vector<std::string_view>> SplitPath(std::string_view path) {
    // The words are views into the caller's text and are good only while that text lives.
    std::vector<std::string_view> words;
    while (true) {
        const std::size_t slash = path.find('/');
        std::string_view word = path.substr(0, slash);
        if (word.empty()) return std::nullopt;
        words.push_back(word);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return words;
}

}  // namespace

std::string_view ClassWord(ObjectClass cls) {
    for (const ClassEntry& entry : kClasses) {
        if (entry.cls == cls) return entry.word;
    }
    return "Object";
}

std::optional<ObjectClass> ClassFromWord(std::string_view word) {
    // The alias is taken on input only. ClassWord answers "Facility", so "GroundFacility/X" and
    // "Facility/X" lead to the same key.
    if (automation::EqualsNoCase(word, "GroundFacility")) return ObjectClass::Facility;
    for (const ClassEntry& entry : kClasses) {
        if (automation::EqualsNoCase(word, entry.word)) return entry.cls;
    }
    return std::nullopt;
}

bool HasOwnMotion(ObjectClass cls) {
    return cls != ObjectClass::Chain && cls != ObjectClass::Constellation &&
           cls != ObjectClass::Sensor;
}

// Member defaults are already set when this body runs, so the animation takes the scenario's
// default period in place of its own zeros.
Scenario::Scenario() {
    animation.time = animation.start = start;
    animation.stop = stop;
}

// With the scenario named S, "/Scenario/S/satellite/Sat1" loses its slash and "Scenario/", then
// "S/", and the remaining "satellite/Sat1" gives the key "Satellite/Sat1". The result says only
// that the path is well formed, not that the object exists.
std::optional<std::string> Scenario::KeyOf(std::string_view path) const {
    if (path.starts_with("*/")) {
        path.remove_prefix(2);
    } else {
        std::string_view rest = path;
        if (rest.starts_with('/')) rest.remove_prefix(1);
        if (rest.size() > 9 && automation::EqualsNoCase(rest.substr(0, 9), "Scenario/")) {
            rest.remove_prefix(9);
            const std::size_t slash = rest.find('/');
            const std::string_view scenario = rest.substr(0, slash);
            // "Scenario//…" (no name given) and "Scenario/*/…" mean the current scenario.
            if (!scenario.empty() && scenario != "*" && !automation::EqualsNoCase(scenario, name)) {
                return std::nullopt;
            }
            // "Scenario/S" alone names the scenario and no object in it.
            if (slash == std::string_view::npos) return std::nullopt;
            path = rest.substr(slash + 1);
        } else if (path.starts_with('/')) {
            // A leading slash is accepted only in front of "Scenario/".
            return std::nullopt;
        }
    }
    const auto words = SplitPath(path);
    // Class words and names come in pairs, so "Satellite/Sat1/Sensor" with its three words is
    // refused.
    if (!words || words->size() % 2 != 0) return std::nullopt;
    std::string key;
    for (std::size_t i = 0; i < words->size(); i += 2) {
        const auto cls = ClassFromWord((*words)[i]);
        if (!cls) return std::nullopt;
        if (!key.empty()) key += '/';
        key += ClassWord(*cls);
        key += '/';
        // The name keeps the letter case it was typed in, which is why lookups fold the key
        // afterwards.
        key += (*words)[i + 1];
    }
    return key;
}

std::shared_ptr<const SceneObject> Scenario::Find(std::string_view path) const {
    const std::optional<std::string> key = KeyOf(path);
    if (!key) return nullptr;
    const auto it = index_.find(automation::FoldCase(*key));
    return it == index_.end() ? nullptr : objects_[it->second];
}

std::shared_ptr<const SceneObject> Scenario::Require(std::string_view path) const {
    auto object = Find(path);
    if (!object) throw InputError("no object " + std::string(path) + " in the scenario");
    return object;
}

// The parent field is itself a full key, so nesting needs no walk up the tree: parent
// "Satellite/Sat1" and sensor "Sen1" give "Satellite/Sat1/Sensor/Sen1".
std::string Scenario::KeyOf(const SceneObject& object) {
    std::string key = object.parent;
    if (!key.empty()) key += '/';
    key += ClassWord(object.cls);
    key += '/';
    key += object.name;
    return key;
}

std::string Scenario::PathOf(const SceneObject& object) const {
    return "/Scenario/" + name + "/" + KeyOf(object);
}

void Scenario::CheckAdd(const SceneObject& object) const {
    if (index_.contains(automation::FoldCase(KeyOf(object)))) {
        throw InputError(std::string(ClassWord(object.cls)) + " " + object.name +
                         " already exists");
    }
    if (object.parent.empty()) return;
    const auto parent = index_.find(automation::FoldCase(object.parent));
    // The lookup ignores letter case but the spelling must then match exactly, because the child's
    // own key is built from this text.
    if (parent == index_.end() || KeyOf(*objects_[parent->second]) != object.parent)
        throw InputError("no object " + object.parent + " to attach " + object.name + " to");
    CheckAttach(object.cls, *objects_[parent->second]);
}

void Scenario::Add(std::shared_ptr<const SceneObject> object) {
    CheckAdd(*object);
    // Taken before the move below, which leaves the pointer null.
    const std::string folded = automation::FoldCase(KeyOf(*object));
    objects_.push_back(std::move(object));
    index_.emplace(folded, objects_.size() - 1);
}

// The new object takes the old one's position, so the index stays valid without a rebuild. Only
// existence is checked here, not the attachment to a parent.
void Scenario::Replace(std::shared_ptr<const SceneObject> object) {
    const auto it = index_.find(automation::FoldCase(KeyOf(*object)));
    if (it == index_.end()) throw InputError("no object " + KeyOf(*object) + " in the scenario");
    objects_[it->second] = std::move(object);
}

void Scenario::Remove(std::string_view key) {
    const std::string folded = automation::FoldCase(key);
    // The slash limits the match to attached objects: removing "Satellite/Sat1" takes
    // "Satellite/Sat1/Sensor/Sen1" but not "Satellite/Sat10".
    const std::string below = folded + "/";
    std::vector<std::shared_ptr<const SceneObject>> kept;
    kept.reserve(objects_.size());
    std::vector<std::string> gone;
    for (const auto& object : objects_) {
        const std::string own = automation::FoldCase(KeyOf(*object));
        if (own == folded || own.starts_with(below)) {
            gone.push_back(own);
        } else {
            kept.push_back(object);
        }
    }
    // Chains and constellations lose the members that went.
    for (auto& object : kept) {
        if (object->members.empty()) continue;
        std::vector<std::string> members;
        for (const std::string& member : object->members) {
            const std::string m = automation::FoldCase(member);
            bool removed = false;
            for (const std::string& g : gone) removed = removed || m == g;
            if (!removed) members.push_back(member);
        }
        if (members.size() != object->members.size()) {
            // Stored objects are const and may be held elsewhere, so the shortened member list
            // goes into a copy. Objects that lost no member keep their pointer.
            auto copy = std::make_shared<SceneObject>(*object);
            copy->members = std::move(members);
            object = std::move(copy);
        }
    }
    objects_ = std::move(kept);
    // Positions have shifted, so the old index would point at the wrong objects.
    Reindex();
    // Accesses of an object that went go with it.
    std::erase_if(accesses, [&](const AccessRecord& r) {
        for (const std::string& g : gone) {
            if (automation::FoldCase(r.from) == g || automation::FoldCase(r.to) == g) return true;
        }
        return false;
    });
}

// Drops objects and accesses only; the name, times, animation and graphics settings stay as they
// are.
void Scenario::Clear() {
    accesses.clear();
    objects_.clear();
    index_.clear();
}

void Scenario::Reindex() {
    index_.clear();
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        index_.emplace(automation::FoldCase(KeyOf(*objects_[i])), i);
    }
}

}  // namespace orvex
