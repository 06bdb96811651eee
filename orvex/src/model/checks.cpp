/*
 * Refuses values and combinations of objects that a scenario may not hold: each Check function
 * returns quietly when its input is acceptable and throws at the first rule broken. None of them
 * stores or changes anything, so a caller has to run the check before it makes the change. The
 * bounds on floating-point angles, speeds, steps and times are written as the negation of the
 * accepted range, so a NaN, which fails every ordered comparison, is refused too. CheckConstraint
 * relies on IsGroundEnd, which may look up a sensor's parent in the scenario.
 */
#include "model/checks.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "automation/convert.h"
#include "automation/object.h"
#include "base/files.h"
#include "time/time_text.h"

namespace orvex {

namespace {

// `what` must read as the rest of a sentence that starts with the class word and the object's
// name, such as "is not a sensor".
[[noreturn]] void Refuse(const SceneObject& object, std::string_view what) {
    throw InputError(std::string(ClassWord(object.cls)) + " " + object.name + " " +
                     std::string(what));
}

bool IsVehicle(ObjectClass cls) {
    return cls == ObjectClass::Aircraft || cls == ObjectClass::Ship ||
           cls == ObjectClass::GroundVehicle;
}

}  // namespace

void CheckName(std::string_view name) {
    if (name.empty()) throw InputError("the name is empty");
    if (name.size() > kMaxNameLength) throw InputError("the name is longer than 256 characters");
    // Comparing with ASCII ranges keeps the result independent of the locale and refuses the bytes
    // of multi-byte UTF-8 characters. Neither '/' nor '*' passes, so a name cannot be mistaken for
    // part of a lookup such as the one in IsGroundEnd.
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!ok) {
            throw InputError("the name '" + std::string(name) +
                             "' may hold only letters, digits, '-', '_' and '.'");
        }
    }
}

void CheckDescription(std::string_view text) {
    // The length counts bytes and is tested first, so an oversized text is not scanned for UTF-8.
    if (text.size() > kMaxDescriptionLength)
        throw InputError("a description holds at most 65536 characters");
    if (!IsUtf8(text)) throw InputError("the description is not UTF-8 text");
}

void CheckLatitude(double degrees) {
    if (!(degrees >= -90 && degrees <= 90))
        throw InputError(automation::NumberText(degrees) + " is outside -90 to 90 degrees");
}

void CheckLongitude(double degrees) {
    if (!(degrees >= -360 && degrees <= 360))
        throw InputError(automation::NumberText(degrees) + " is outside -360 to 360 degrees");
}

void CheckElevation(double degrees) {
    if (!(degrees >= -90 && degrees <= 90))
        throw InputError("the elevation must lie within -90 to 90 degrees");
}

void CheckSpeed(double km_s) {
    if (!(km_s >= 0)) throw InputError("negative");
}

void CheckStep(double seconds) {
    if (!(seconds > 0)) throw InputError("the time step must be positive");
}

void CheckTime(UtcSeconds t) {
    // The range is half open: kEarliestDateText itself passes, kEndOfReadDates does not.
    if (!(t >= kEarliestDateText && t < kEndOfReadDates))
        throw InputError("the time " + automation::NumberText(t) +
                         " s is outside 1 Jan 1900 .. 31 Dec 2200 23:59:59.99");
}

void CheckPeriod(UtcSeconds start, UtcSeconds stop) {
    CheckTime(start);
    CheckTime(stop);
    // Equal times are refused, so an accepted period is longer than zero.
    if (!(stop > start)) throw InputError("the stop time must come after the start time");
}

void CheckWaypointCount(std::size_t count) {
    if (count > kMaxRouteWaypoints) throw InputError("a route holds at most 100000 waypoints");
}

void CheckShape(const SensorShape& shape) {
    // Three comparisons bound both angles, because inner < outer also keeps inner below 180 and
    // outer above 0. The pair 0 and 45 passes; 45 and 45 does not.
    if (!(shape.inner_half_angle >= 0 && shape.outer_half_angle <= 180 &&
          shape.inner_half_angle < shape.outer_half_angle)) {
        throw InputError("the half-angles must satisfy 0 <= inner < outer <= 180 degrees");
    }
    // Unlike the half-angles, equal clock angles pass. A window from 350 to 370 is accepted, while
    // 350 to 10 is refused because its minimum is the larger.
    if (!(shape.min_clock >= -360 && shape.max_clock <= 720 && shape.min_clock <= shape.max_clock))
        throw InputError("the clock angles must satisfy minimum <= maximum, in degrees");
}

void CheckMotionFor(const SceneObject& object, const MotionSpec& motion) {
    const ObjectClass cls = object.cls;
    // The branch is picked at compile time for each alternative of the variant. An alternative
    // that no branch names is accepted for every class, so a new kind of motion that has a rule
    // needs a branch here.
    std::visit(
        [&](const auto& inputs) {
            using T = std::decay_t<decltype(inputs)>;
            if constexpr (std::is_same_v<T, RouteSpec> || std::is_same_v<T, GreatArcSpec>) {
                if (!IsVehicle(cls))
                    Refuse(object, "has no route (aircraft, ships and ground vehicles have)");
            } else if constexpr (std::is_same_v<T, MissileCommandSpec>) {
                if (cls != ObjectClass::Missile && cls != ObjectClass::LaunchVehicle)
                    Refuse(object,
                           "flies no ballistic trajectory (missiles and launch vehicles do)");
            } else if constexpr (std::is_same_v<T, SiteSpec> ||
                                 std::is_same_v<T, TimedPointsSpec>) {
                if (!HasOwnMotion(cls) || cls == ObjectClass::Satellite)
                    Refuse(object, "cannot be given a position (a satellite moves by its orbit)");
            } else if constexpr (std::is_same_v<T, ElementSetSpec>) {
                if (cls != ObjectClass::Satellite)
                    Refuse(object, "has no element set (satellites have)");
            } else if constexpr (std::is_same_v<T, EphemerisSpec>) {
                if (!HasOwnMotion(cls)) Refuse(object, "has no state of its own");
            }
        },
        motion);
}

void CheckAttitudeFor(const SceneObject& object) {
    if (!HasOwnMotion(object.cls)) Refuse(object, "has no attitude of its own");
}

void CheckSensor(const SceneObject& object) {
    if (object.cls != ObjectClass::Sensor) Refuse(object, "is not a sensor");
}

void CheckConstraint(const Scenario& scenario, const SceneObject& object, const ConstraintSpec& c) {
    if (object.cls == ObjectClass::Chain || object.cls == ObjectClass::Constellation)
        Refuse(object, "takes no constraints");
    // The name must match the table exactly, letter case included.
    const auto known = std::find(std::begin(kConstraintNames), std::end(kConstraintNames), c.name);
    if (known == std::end(kConstraintNames))
        throw InputError("unknown constraint '" + c.name + "'");
    if (!c.min && !c.max) throw InputError("give Min, Max or both");
    if (c.min && c.max && *c.min > *c.max) {
        throw InputError("the minimum " + automation::NumberText(*c.min) +
                         " is above the maximum " + automation::NumberText(*c.max));
    }
    const bool range = c.name == "Range";
    if (range && c.min && *c.min < 0) throw InputError("a range cannot be negative");
    // Elevation, azimuth and Sun elevation are measured in a ground object's local horizon.
    if (!range && !IsGroundEnd(scenario, object)) {
        Refuse(object, "cannot carry " + c.name +
                           " (only facilities, targets, area targets, ships, ground vehicles "
                           "and their sensors can)");
    }
}

// Takes only the class of what is to be attached, so it can run before that object exists.
void CheckAttach(ObjectClass cls, const SceneObject& owner) {
    if (cls != ObjectClass::Sensor || !HasOwnMotion(owner.cls)) {
        throw InputError(std::string(ClassWord(cls)) + " cannot be attached to " +
                         Scenario::KeyOf(owner));
    }
}

void CheckMember(ObjectClass group, std::string_view group_key,
                 const std::vector<std::string>& members, const SceneObject& member) {
    // A constellation inside a chain passes both tests below; a chain inside a chain, and either
    // kind inside a constellation, do not.
    const bool nested =
        member.cls == ObjectClass::Chain || member.cls == ObjectClass::Constellation;
    if (group == ObjectClass::Constellation && nested)
        throw InputError("a constellation holds no chains or constellations");
    if (group == ObjectClass::Chain && member.cls == ObjectClass::Chain)
        throw InputError("a chain cannot be a member of a chain");
    if (group != ObjectClass::Chain && group != ObjectClass::Constellation)
        throw InputError("only chains and constellations have members");
    const std::string key = Scenario::KeyOf(member);
    // Keys are compared without regard to letter case. The list is walked on each call, so the
    // cost of adding members one by one grows with the square of their number.
    for (const std::string& m : members) {
        if (automation::EqualsNoCase(m, key))
            throw InputError(key + " is in " + std::string(group_key) + " already");
    }
    // `members` is the list before the addition: with 99999 present one more passes, with 100000
    // it does not.
    if (members.size() >= kMaxMembers) throw InputError("a grouping holds at most 100000 objects");
}

bool IsGroundClass(ObjectClass cls) {
    return cls == ObjectClass::Facility || cls == ObjectClass::Target ||
           cls == ObjectClass::AreaTarget || cls == ObjectClass::Ship ||
           cls == ObjectClass::GroundVehicle;
}

bool IsGroundEnd(const Scenario& scenario, const SceneObject& object) {
    if (object.cls == ObjectClass::Sensor) {
        // A sensor is judged by what carries it, one level up only. With no parent, or one that is
        // not found, the answer is false; so it is when the parent is itself a sensor, which
        // IsGroundClass does not list.
        const auto parent = object.parent.empty() ? nullptr : scenario.Find("*/" + object.parent);
        return parent && IsGroundClass(parent->cls);
    }
    return IsGroundClass(object.cls);
}

}  // namespace orvex
