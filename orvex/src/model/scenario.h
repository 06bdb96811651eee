#pragma once
// The scenario the engine keeps: its settings and its objects, each with the inputs that
// made its motion (kept to save the scenario) and the motion built from them.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/types.h"
#include "model/graphics_state.h"

namespace orvex {

enum class ObjectClass {
    Aircraft,
    AreaTarget,
    Chain,
    Constellation,
    Facility,
    GroundVehicle,
    LaunchVehicle,
    Missile,
    Satellite,
    Sensor,
    Ship,
    Target,
};

// The class word of object paths ("Facility" for facilities).
std::string_view ClassWord(ObjectClass cls);
// A class word of commands, letter case ignored ("GroundFacility" is a facility too).
std::optional<ObjectClass> ClassFromWord(std::string_view word);
// Classes that stand on the ground or fly: everything that has a position of its own.
bool HasOwnMotion(ObjectClass cls);

// Where an object is, from the inputs of the command that put it there.
struct SiteSpec {  // Setposition … Geodetic: a fixed site
    double lat_deg = 0, lon_deg = 0, alt_km = 0;
};
struct TimedPoint {  // Setposition … "<time>": a position at a time
    UtcSeconds time = 0;
    double lat_deg = 0, lon_deg = 0, alt_km = 0;
};
struct TimedPointsSpec {
    std::vector<TimedPoint> points;  // sorted by time
};
struct WaypointSpec {  // Addwaypoint: method 1..3 as the command names them
    int method = 1;
    double lat_deg = 0, lon_deg = 0, alt_km = 0;
    double speed_km_s = 0, accel_km_s2 = 0;
    UtcSeconds time = 0;
};
struct RouteSpec {
    std::vector<WaypointSpec> waypoints;
};
struct GreatArcSpec {  // SetStateGreatArc: the file's name and text
    std::string file, text;
};
struct MissileCommandSpec {  // Missile … TRAJECTORY: the command's values
    UtcSeconds launch_time = 0;
    double step_s = 60;
    bool launch_geocentric = false;
    double launch_lat_deg = 0, launch_lon_deg = 0, launch_alt_or_radius_km = 0;
    int trajectory = 1;  // 1 time of flight, 2 launch speed, 3 apogee altitude
    double trajectory_value = 0;
    int impact = 1;  // 1 geodetic point, 2 geocentric point, 3 launch azimuth and elevation
    double impact1 = 0, impact2 = 0, impact3 = 0;
};
struct ElementSetSpec {  // TLEFileLoad: one element set
    std::string line1, line2;
    bool propagate = true;
};
struct EphemerisSpec {  // SetState … File: the file's name and text
    std::string file, text;
};
using MotionSpec = std::variant<std::monostate, SiteSpec, TimedPointsSpec, RouteSpec, GreatArcSpec,
                                MissileCommandSpec, ElementSetSpec, EphemerisSpec>;

// A motion answers for a time with a state in one frame; it throws InputError for a time it
// cannot answer (an ephemeris outside its span).
class Motion {
  public:
    virtual ~Motion() = default;
    virtual FramedState At(UtcSeconds t) const = 0;
    // The span the motion is defined over, when it has one of its own.
    virtual std::optional<std::pair<UtcSeconds, UtcSeconds>> Span() const { return std::nullopt; }
};

class AttitudeEphemeris;
class EarthOrientation;

struct AttitudeSpec {  // SetAttitude … File
    std::string file, text;
};

struct SensorShape {  // Define … Conical, degrees
    double inner_half_angle = 0, outer_half_angle = 45, min_clock = 0, max_clock = 360;
};
struct SensorPointing {  // Point … Fixed AzEl, degrees
    double azimuth = 0, elevation = 90;
};
struct ConstraintSpec {
    std::string name;  // as the engine knows it (ElevationAngle, Range, …)
    std::optional<double> min, max;
};

struct SceneObject {
    ObjectClass cls = ObjectClass::Satellite;
    std::string name;
    std::string parent;  // the parent's key, empty for an object of the scenario itself
    std::string long_description, short_description;
    MotionSpec motion;
    std::shared_ptr<const Motion> built;  // null while the object has no motion
    std::optional<AttitudeSpec> attitude;
    std::shared_ptr<const AttitudeEphemeris> built_attitude;
    std::optional<SensorShape> shape;
    std::optional<SensorPointing> pointing;
    std::vector<ConstraintSpec> constraints;
    std::vector<std::string> members;  // chains and constellations: keys of their objects
    // The object's own time period and report step (element sets loaded with them).
    std::optional<UtcSeconds> start, stop;
    std::optional<double> step_s;
    ObjectGraphics graphics;  // Graphics and VO settings
};

// The engine's animation: no window and no thread, a time that commands move.
struct Animation {
    UtcSeconds time = 0, start = 0, stop = 0;
    double step_s = 60, refresh = 0, real_time_multiplier = 1, real_time_offset_s = 0;
    bool paused = true, loop = false;
    std::string refresh_mode = "UpdateDelta", animation_mode = "Normal";
};

// An access the scenario keeps (Access <a> <b> On|Off On|Off On|Off): its ends, graphics
// switches, and the intervals computed over the span given.
struct AccessInterval {
    UtcSeconds start = 0, stop = 0;
};
struct AccessRecord {
    std::string from, to;  // keys of the two ends
    bool line_graphics = true, animation_graphics = true, static_graphics = true;
    UtcSeconds computed_from = 0, computed_to = 0;
    std::vector<AccessInterval> intervals;
};

inline constexpr UtcSeconds kDefaultEpoch = UtcFromCalendar(2027, 1, 1);

class Scenario {
  public:
    Scenario();

    std::string name = "Scenario1";
    std::string file;  // where it was last loaded from or saved to; empty for a new one
    std::string long_description, short_description;
    UtcSeconds epoch = kDefaultEpoch;
    UtcSeconds start = kDefaultEpoch, stop = kDefaultEpoch + kSecondsPerDay;
    double step_s = 60;
    Animation animation;
    std::vector<AccessRecord> accesses;  // in the order computed
    // Earth orientation from an IERS file (EarthOrientation * File "<file>"): its name and
    // text, kept with the scenario, and the table read from it. None: UT1 = UTC, no polar
    // motion.
    std::string earth_orientation_file, earth_orientation_text;
    std::shared_ptr<const EarthOrientation> earth_orientation;
    SceneGraphics graphics;  // the view, annotations, batch and recording switches

    // Objects in the order they were made.
    const std::vector<std::shared_ptr<const SceneObject>>& Objects() const { return objects_; }
    // The object of a path as commands write it: "*/Satellite/Sat1", "/Scenario/S/Satellite/Sat1",
    // "Scenario/S/Satellite/Sat1" or "Satellite/Sat1"; class words and names without regard to
    // letter case. Null when there is none.
    std::shared_ptr<const SceneObject> Find(std::string_view path) const;
    // The same, throwing InputError "no object <path>".
    std::shared_ptr<const SceneObject> Require(std::string_view path) const;
    // The key of a path without the scenario part ("Satellite/Sat1"), as Find reads it;
    // nullopt when the scenario part names another scenario or the path is malformed.
    std::optional<std::string> KeyOf(std::string_view path) const;

    static std::string KeyOf(const SceneObject& object);  // "Satellite/Sat1/Sensor/Sen1"
    std::string PathOf(const SceneObject& object) const;  // "/Scenario/<name>/…"

    // What Add refuses: a name already taken in its class and parent, a parent that is not
    // the key of an object, an object that cannot be attached to its parent (CheckAttach).
    void CheckAdd(const SceneObject& object) const;
    // Changes. Add checks the object (CheckAdd), Replace needs the object to exist, Remove takes
    // its attached objects with it and its key out of chains and constellations.
    void Add(std::shared_ptr<const SceneObject> object);
    void Replace(std::shared_ptr<const SceneObject> object);
    void Remove(std::string_view key);
    void Clear();

  private:
    std::vector<std::shared_ptr<const SceneObject>> objects_;
    std::unordered_map<std::string, std::size_t> index_;  // folded key -> position
    void Reindex();
};

}  // namespace orvex
