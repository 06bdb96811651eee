#include "telvane/inventory.h"

#include <algorithm>
#include <optional>

#include "reply_text.h"
#include "telvane/connect.h"

namespace telvane {

using automation::Collection;
using automation::Variant;
using text::Pieces;

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The class word of a ShowNames class, or null for a class the command does not take.
const char* ShowNamesClass(ObjectType type, bool facilities) {
    switch (type) {
        case ObjectType::Aircraft:
            return "Aircraft";
        case ObjectType::GroundFacility:
            return facilities ? "Facility" : nullptr;
        case ObjectType::Missile:
            return "Missile";
        case ObjectType::Sensor:
            return "Sensor";
        case ObjectType::Ship:
            return "Ship";
        case ObjectType::Target:
            return "Target";
        default:
            return nullptr;
    }
}

// The ShowNames command of a class. A class without a command sends nothing and fails as a
// reply without element 0 does.
std::string ShowNamesCommand(const char* class_name) {
    if (!class_name) throw automation::Error(automation::ErrorCode::SubscriptOutOfRange);
    return std::string("ShowNames * Class ") + class_name;
}

// A piece without its blanks at both ends and its trailing white space.
std::string_view Cleaned(std::string_view piece) {
    return text::TrimTrailingWhite(text::TrimBlanks(piece));
}

// About how many pieces of a listing hold a class word: those among its first 64 KiB,
// scaled to the whole listing, with some to spare. A listing whose later pieces are shorter
// makes more room as it goes.
std::size_t EstimatedPieces(std::string_view names, std::string_view class_word) {
    constexpr std::size_t kSample = std::size_t{1} << 16;
    if (names.size() <= kSample) return text::CountOf(names, ' ') + 1;
    std::string_view sample = names.substr(0, kSample);
    // The sample ends at its last blank, when it has one past its first character.
    if (const std::size_t cut = sample.rfind(' '); cut != std::string_view::npos && cut > 0)
        sample = sample.substr(0, cut);
    std::size_t found = 0;
    text::ClassWordPieces pieces(sample, class_word);
    std::string_view piece;
    for (std::size_t at; pieces.Next(piece, at);) ++found;
    return found * (names.size() / sample.size() + 1) * 9 / 8 + 64;
}

}  // namespace

struct InventoryOps::Lookup {
    std::string_view class_word;
    bool trim;  // the tail before comparing and the path returned lose trailing white space
    SlashRule rule;
    bool parent_test;  // the path before the class word must contain the parent name
};

struct InventoryOps::Listing {
    std::string_view class_word;
    bool trim_item;
    bool parent_test;
    // The single entry of a failed listing; no entry when the item is null.
    const char* error_item;
    const char* error_key;
};

// The instance listing (element 0 of the reply, blanks trimmed), read in place; a failure is
// written into serr.
class InventoryOps::InstanceListing {
  public:
    InstanceListing(InventoryOps& ops, std::string& serr) {
        CatchInto(serr, [&] {
            reply_.emplace(ops.Send("AllInstanceNames /"));
            names_ = text::TrimBlanks(reply_->Line(0, scratch_));
        });
    }
    InstanceListing(const InstanceListing&) = delete;
    InstanceListing& operator=(const InstanceListing&) = delete;
    std::string_view Names() const { return names_; }

  private:
    std::optional<Reply> reply_;
    std::string scratch_;  // the line, when the reply cannot hand it over
    std::string_view names_;
};

std::string InventoryOps::AllInstanceNames(std::string& serr, const CollectionRef& c) {
    const InstanceListing listed(*this, serr);
    const std::string_view names = listed.Names();
    std::string listing(names);
    if (!c || names.empty()) return listing;
    CatchInto(serr, [&] {
        // Room for every piece at once: they hold no more characters than the listing. The
        // pieces are read from the reply, not from the copy just made: a long copy may be
        // written past the cache.
        c->Reserve(static_cast<std::size_t>(c->Count()) + text::CountOf(names, ' ') + 1);
        c->ReserveText(names.size());
        Pieces pieces(names, ' ');
        for (std::string_view piece; pieces.Next(piece);) {
            c->AddText(text::TrimTrailingWhite(piece));
        }
    });
    return listing;
}

std::string InventoryOps::FindPath(const Lookup& lookup, std::string_view name,
                                   std::string_view parent, std::string& serr) {
    const InstanceListing listing(*this, serr);
    if (!serr.empty()) return {};
    // The rules on the name alone reject every piece at once; a tail that must have no "/"
    // equals the name, so that rule is one on the name too.
    if (lookup.rule != SlashRule::NameDoesNotEndInSlash && name.find('/') != npos) return {};
    if (lookup.rule == SlashRule::NameDoesNotEndInSlash && !name.empty() && name.back() == '/') {
        return {};
    }
    // A piece holds no blank, and a trimmed tail never ends in white space.
    if (name.find(' ') != npos) return {};
    if (lookup.trim && !name.empty() && text::IsTrailingWhite(name.back())) return {};

    // A matching piece ends in the class word and the name (then only white space, when
    // trimmed), and that is the first occurrence of the class word in it. Search the listing
    // for the two together, without regard to case: one pass, whatever the number of pieces.
    const std::string word = automation::FoldCase(lookup.class_word);
    const std::string wanted = word + automation::FoldCase(name);
    const std::string folded_parent = automation::FoldCase(parent);
    const std::string_view listed = listing.Names();
    std::size_t from = 0;  // the start of a piece not yet searched
    for (std::size_t hit; (hit = text::FindNoCase(listed, wanted, from)) != npos;) {
        const std::size_t start = text::PieceStart(listed, from, hit);
        const std::size_t end = text::PieceEnd(listed, hit + wanted.size());
        const std::string_view after =
            listed.substr(hit + wanted.size(), end - hit - wanted.size());
        const bool at_end = lookup.trim ? text::TrimTrailingWhite(after).empty() : after.empty();
        const bool first_word =
            text::FindNoCase(listed.substr(0, hit + word.size() - 1), word, start) == npos;
        const bool parent_in_front =
            !lookup.parent_test ||
            text::FindNoCase(listed.substr(0, hit + 1), folded_parent, start) != npos;
        if (at_end && first_word && parent_in_front) {
            const std::string_view piece = listed.substr(start, end - start);
            return std::string(lookup.trim ? text::TrimTrailingWhite(piece) : piece);
        }
        // Any later hit in this piece is not at the first class word: go on with the next.
        from = end + 1;
    }
    return {};
}

std::string InventoryOps::GetObjectPathShip(const std::string& ShipName, std::string& serr) {
    return FindPath({"/Ship/", false, SlashRule::NameHasNoSlash, false}, ShipName, {}, serr);
}

std::string InventoryOps::GetObjectPathAircraft(const std::string& ACName, std::string& serr) {
    return FindPath({"/Aircraft/", true, SlashRule::NameDoesNotEndInSlash, false}, ACName, {},
                    serr);
}

std::string InventoryOps::GetObjectPathSatellite(const std::string& SatName, std::string& serr) {
    return FindPath({"/Satellite/", true, SlashRule::NameDoesNotEndInSlash, false}, SatName, {},
                    serr);
}

std::string InventoryOps::GetObjectPathSensor(const std::string& ParentName,
                                              const std::string& SensorName, std::string& serr) {
    return FindPath({"/Sensor/", true, SlashRule::NameHasNoSlash, true}, SensorName, ParentName,
                    serr);
}

std::string InventoryOps::GetObjectPathMissile(const std::string& MissileName, std::string& serr) {
    return FindPath({"/Missile/", false, SlashRule::TailHasNoSlash, false}, MissileName, {}, serr);
}

std::string InventoryOps::GetObjectPathLaunchVehicle(const std::string& LVName, std::string& serr) {
    return FindPath({"/LaunchVehicle/", false, SlashRule::TailHasNoSlash, false}, LVName, {}, serr);
}

std::string InventoryOps::GetObjectPathTarget(const std::string& TargetName, std::string& serr) {
    return FindPath({"/Target/", false, SlashRule::TailHasNoSlash, false}, TargetName, {}, serr);
}

InventoryOps::CollectionRef InventoryOps::ListClass(const Listing& listing, std::string_view parent,
                                                    std::string& serr) {
    auto result = std::make_shared<Collection>();
    const InstanceListing listed(*this, serr);
    const std::string_view names = listed.Names();
    if (!serr.empty()) {
        if (listing.error_item) result->AddText(listing.error_item, listing.error_key);
        return result;
    }
    CatchInto(serr, [&] {
        const std::string folded_parent = automation::FoldCase(parent);
        // Room for the items at once: about as many as a sample of the listing promises, their
        // keys no more characters than the listing. The items then go in a batch at a time,
        // straight from the search.
        result->Reserve(EstimatedPieces(names, listing.class_word));
        result->ReserveText(names.size());
        constexpr std::size_t kBatch = 64;
        Collection::KeyedText batch[kBatch];
        std::size_t batched = 0;
        text::ClassWordPieces pieces(names, listing.class_word);
        std::string_view piece;
        text::ClassWordPieces::Tail facts;
        for (std::size_t at; pieces.Next(piece, at, facts);) {
            if (facts.has_slash) continue;
            if (listing.parent_test &&
                text::FindNoCase(piece.substr(0, at + 1), folded_parent) == npos) {
                continue;
            }
            std::string_view tail = piece.substr(at + listing.class_word.size());
            if (listing.trim_item) tail = tail.substr(0, facts.trimmed_size);
            batch[batched++] = {tail, piece};
            if (batched == kBatch) {
                result->AddTexts(batch);
                batched = 0;
            }
        }
        result->AddTexts({batch, batched});
    });
    return result;
}

InventoryOps::CollectionRef InventoryOps::GetChildSensors(const std::string& ParentName,
                                                          std::string& serr) {
    return ListClass({"/Sensor/", false, true, nullptr, nullptr}, ParentName, serr);
}

InventoryOps::CollectionRef InventoryOps::AllShips(std::string& serr) {
    return ListClass({"/Ship/", false, false, "a", "Error Loading All Ships"}, {}, serr);
}

InventoryOps::CollectionRef InventoryOps::AllMissiles(std::string& serr) {
    // The same key as the ships' entry: clients look the failure up by it.
    return ListClass({"/Missile/", false, false, "Error", "Error Loading All Ships"}, {}, serr);
}

InventoryOps::CollectionRef InventoryOps::AllLaunchVehicles(std::string& serr) {
    return ListClass(
        {"/LaunchVehicle/", false, false, "Error", "Error Loading All Launch Vehicles"}, {}, serr);
}

InventoryOps::CollectionRef InventoryOps::AllSensors(std::string& serr) {
    return ListClass({"/Sensor/", true, false, "Error", "Error Loading All Sensors"}, {}, serr);
}

InventoryOps::CollectionRef InventoryOps::AllTargetAreas(std::string& serr) {
    return ListClass({"/AreaTarget/", false, false, "a", "Error Loading All Area"}, {}, serr);
}

InventoryOps::CollectionRef InventoryOps::AllFacilities(std::string& serr) {
    return ListClass({"/Facility/", false, false, "a", "Error Loading Facilities"}, {}, serr);
}

InventoryOps::CollectionRef InventoryOps::AllTargets(std::string& serr) {
    return ListClass({"/Target/", false, false, "a", "Error Loading Targets"}, {}, serr);
}

InventoryOps::CollectionRef InventoryOps::ShowNames(ObjectType ObjType, std::string& serr) {
    auto result = std::make_shared<Collection>();
    CatchInto(serr, [&] {
        const Reply reply = Send(ShowNamesCommand(ShowNamesClass(ObjType, false)));
        std::string scratch;
        Pieces pieces(reply.Line(0, scratch), ' ');
        for (std::string_view piece; pieces.Next(piece);) {
            if (piece.empty()) continue;
            const std::string_view name = Cleaned(piece);
            result->AddText(name, name);
        }
    });
    return result;
}

Variant InventoryOps::ShowNamesAndPath(ObjectType ObjType, std::string& serr) {
    Variant result;
    CatchInto(serr, [&] {
        const char* class_name = ShowNamesClass(ObjType, true);
        const std::string names = Send(ShowNamesCommand(class_name)).Line(0);
        const std::string word = automation::FoldCase(std::string("/") + class_name + "/");
        const std::string_view listed = text::TrimBlanks(names);
        const std::vector<std::string_view> pieces = text::Split(listed, ' ');
        automation::TextTable table(3, std::max<std::size_t>(2, pieces.size()));
        for (std::size_t row = 0; row < pieces.size(); ++row) {
            const std::string_view piece = pieces[row];
            if (piece.empty()) continue;
            const std::size_t at = text::FindNoCase(piece, word);
            if (at != npos) {
                const std::string_view tail = piece.substr(at + word.size());
                if (tail.find('/') == npos) table.At(1, row) = text::TrimTrailingWhite(tail);
            }
            table.At(2, row) = Cleaned(piece);
        }
        result = Variant(std::move(table));
    });
    return result;
}

std::string InventoryOps::SensorQuery(const std::string& objpath, const std::string& /*serr*/) {
    return Send("SensorQuery " + objpath + " Pointing").Line(0);
}

void InventoryOps::AddMembers(automation::MemberTable<Connect>& table) {
    table.Method("AllInstanceNames", &InventoryOps::AllInstanceNames, 1)
        .Method("GetObjectPathShip", &InventoryOps::GetObjectPathShip, 2)
        .Method("GetObjectPathAircraft", &InventoryOps::GetObjectPathAircraft, 2)
        .Method("GetObjectPathSatellite", &InventoryOps::GetObjectPathSatellite, 2)
        .Method("GetObjectPathSensor", &InventoryOps::GetObjectPathSensor, 3)
        .Method("GetObjectPathMissile", &InventoryOps::GetObjectPathMissile, 2)
        .Method("GetObjectPathLaunchVehicle", &InventoryOps::GetObjectPathLaunchVehicle, 2)
        .Method("GetObjectPathTarget", &InventoryOps::GetObjectPathTarget, 2)
        .Method("GetChildSensors", &InventoryOps::GetChildSensors, 2)
        .Method("AllShips", &InventoryOps::AllShips, 1)
        .Method("AllMissiles", &InventoryOps::AllMissiles, 1)
        .Method("AllLaunchVehicles", &InventoryOps::AllLaunchVehicles, 1)
        .Method("AllSensors", &InventoryOps::AllSensors, 1)
        .Method("AllTargetAreas", &InventoryOps::AllTargetAreas, 1)
        .Method("AllFacilities", &InventoryOps::AllFacilities, 1)
        .Method("AllTargets", &InventoryOps::AllTargets, 1)
        .Method("ShowNames", &InventoryOps::ShowNames, 2)
        .Method("ShowNamesAndPath", &InventoryOps::ShowNamesAndPath, 2)
        .Method("SensorQuery", &InventoryOps::SensorQuery, 1);
}

}  // namespace telvane
