#pragma once
// The instance listing, object paths, name listings and the sensor query.
#include <memory>
#include <string>
#include <string_view>

#include "automation/automation.h"
#include "telvane/connect_core.h"
#include "telvane/enums.h"
#include "telvane/export.h"

namespace telvane {

class TELVANE_API InventoryOps : public virtual ConnectCore {
  public:
    using CollectionRef = std::shared_ptr<automation::Collection>;

    // Every object path of the scenario, separated by blanks (element 0 of the reply, blanks
    // trimmed). When c is given, each piece, trailing white space removed, is appended to it.
    std::string AllInstanceNames(std::string& serr, const CollectionRef& c = nullptr);

    // The path of the object of one class found by its name (without regard to letter case),
    // or an empty text. Each calls AllInstanceNames once and takes a non-empty serr after it
    // as the failure of the listing, so callers pass an empty serr.
    std::string GetObjectPathShip(const std::string& ShipName, std::string& serr);
    std::string GetObjectPathAircraft(const std::string& ACName, std::string& serr);
    std::string GetObjectPathSatellite(const std::string& SatName, std::string& serr);
    std::string GetObjectPathSensor(const std::string& ParentName, const std::string& SensorName,
                                    std::string& serr);
    std::string GetObjectPathMissile(const std::string& MissileName, std::string& serr);
    std::string GetObjectPathLaunchVehicle(const std::string& LVName, std::string& serr);
    std::string GetObjectPathTarget(const std::string& TargetName, std::string& serr);

    // The sensors whose path before "/Sensor/" contains ParentName, names keyed by path.
    CollectionRef GetChildSensors(const std::string& ParentName, std::string& serr);
    // The direct members of one class, names keyed by path; a failed listing gives the
    // class's single error entry.
    CollectionRef AllShips(std::string& serr);
    CollectionRef AllMissiles(std::string& serr);
    CollectionRef AllLaunchVehicles(std::string& serr);
    CollectionRef AllSensors(std::string& serr);
    CollectionRef AllTargetAreas(std::string& serr);
    CollectionRef AllFacilities(std::string& serr);
    CollectionRef AllTargets(std::string& serr);

    // The objects of one class, each cleaned text as item and key.
    CollectionRef ShowNames(ObjectType ObjType, std::string& serr);
    // A table of texts indexed column first: column 1 the name, column 2 the path, one row per
    // listed piece (at least two rows). An empty variant on failure.
    automation::Variant ShowNamesAndPath(ObjectType ObjType, std::string& serr);
    // Element 0 of the reply, unchanged. Raises its failures; serr is never used.
    std::string SensorQuery(const std::string& objpath, const std::string& serr = {});

    static void AddMembers(automation::MemberTable<Connect>& table);

  private:
    enum class SlashRule { NameHasNoSlash, NameDoesNotEndInSlash, TailHasNoSlash };
    struct Lookup;
    struct Listing;
    class InstanceListing;
    std::string FindPath(const Lookup& lookup, std::string_view name, std::string_view parent,
                         std::string& serr);
    CollectionRef ListClass(const Listing& listing, std::string_view parent, std::string& serr);
};

}  // namespace telvane
