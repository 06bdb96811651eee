#pragma once
// The values a scenario may hold, checked alike by the commands that set them and by the
// scenario and object files that load them. Each check throws InputError saying what is
// wrong; the caller names the argument or the file's key.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/scenario.h"
#include "propagators/routes.h"

namespace orvex {

inline constexpr std::size_t kMaxNameLength = 256;
inline constexpr std::size_t kMaxDescriptionLength = 65536;
inline constexpr std::size_t kMaxMembers = 100000;  // a chain's or constellation's
inline constexpr std::string_view kConstraintNames[] = {"ElevationAngle", "Range", "AzimuthAngle",
                                                        "SunElevationAngle"};

// Letters, digits, '-', '_' and '.', at most 256: an object's or scenario's name.
void CheckName(std::string_view name);
void CheckDescription(std::string_view text);  // UTF-8, at most 65536 bytes
void CheckLatitude(double degrees);            // -90..90
void CheckLongitude(double degrees);           // -360..360
void CheckElevation(double degrees);           // a sensor's pointing: -90..90
void CheckSpeed(double km_s);                  // not negative
void CheckStep(double seconds);                // positive
// An instant the date texts read and write (the years 1900..2200), so that every step of
// seconds or more moves it.
void CheckTime(UtcSeconds t);
void CheckPeriod(UtcSeconds start, UtcSeconds stop);  // two such instants, stop after start
void CheckWaypointCount(std::size_t count);           // at most kMaxRouteWaypoints
void CheckShape(
    const SensorShape& shape);  // 0 <= inner < outer <= 180; clock -360..720, min <= max

// What an object of its class may be given, as the commands that give it allow: a motion of
// the kind of `motion`, an attitude, a sensor's shape and pointing, a constraint.
void CheckMotionFor(const SceneObject& object, const MotionSpec& motion);
void CheckAttitudeFor(const SceneObject& object);
void CheckSensor(const SceneObject& object);
void CheckConstraint(const Scenario& scenario, const SceneObject& object,
                     const ConstraintSpec& constraint);
// Only a sensor is attached, and only to an object with a motion of its own.
void CheckAttach(ObjectClass cls, const SceneObject& owner);
// A chain holds no chain, a constellation no chain or constellation; once each, at most
// kMaxMembers. `group_key` names the group ("Chain/C").
void CheckMember(ObjectClass group, std::string_view group_key,
                 const std::vector<std::string>& members, const SceneObject& member);
// Facilities, targets, area targets, ships, ground vehicles.
bool IsGroundClass(ObjectClass cls);
// Ground classes and their sensors: the ends that can carry ElevationAngle, AzimuthAngle and
// SunElevationAngle.
bool IsGroundEnd(const Scenario& scenario, const SceneObject& object);

}  // namespace orvex
