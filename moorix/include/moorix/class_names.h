#pragma once
// The names under which the library registers its classes, for CreateObject.

namespace moorix {

inline constexpr const char* kMoorixClassName = "MoorixLib.Moorix";
inline constexpr const char* kArticulateFileClassName = "MoorixLib.ArticulateFile";
inline constexpr const char* kTraceFileClassName = "MoorixLib.TraceFile";
inline constexpr const char* kWaypointClassName = "MoorixLib.Waypoint";
inline constexpr const char* kColWaypointClassName = "MoorixLib.colWaypoint";

}  // namespace moorix
