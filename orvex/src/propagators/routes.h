#pragma once
// Routes of aircraft, ships and ground vehicles: waypoints joined by geodesic legs on the
// WGS-84 ellipsoid, with the timing of each leg set by the method of the waypoint it arrives
// at; and the great-arc route files.
//
// Geometry of a leg. The leg from waypoint i-1 to waypoint i follows the geodesic between
// their ground points; its ground length d is the geodesic distance (the inverse problem).
// The altitude changes linearly with the ground distance flown, from the altitude of the
// first waypoint to that of the second. The leg's path length L, along which its speeds and
// accelerations are counted, is d; on a leg with no ground length (one waypoint directly
// above another) it is the altitude change, so the vehicle climbs or descends vertically.
// A leg with neither is a stop at the same point.
//
// Speeds are the speed of the point below the vehicle on the ellipsoid (the ground speed),
// or the climb rate on a vertical leg. The velocity answered is the exact time derivative of
// the position: at altitude h the horizontal velocity is the ground speed scaled by
// (N+h)/N east and (M+h)/M north (N, M the radii of curvature), plus the altitude rate up.
//
// Every waypoint has a departure speed, the speed the vehicle leaves it with: for the first
// waypoint its own speed (0 for a time-based one unless set); for a waypoint reached by a
// TimeFromSpeedAccel leg with an acceleration of 0, its own speed (the change happens at the
// waypoint); for any other, the speed the vehicle arrives with. The leg arriving at
// waypoint i is timed by waypoint i's method:
//
// - TimeFromSpeedAccel (speed v, acceleration a >= 0): starting at the departure speed u of
//   waypoint i-1, the speed changes at a towards v, then holds v to the waypoint. When the
//   leg is too short to reach v, the speed changes at a over the whole leg and the vehicle
//   arrives with u' = sqrt(u^2 +- 2aL) instead (and leaves with u'). Refused: a deceleration
//   to v = 0 that ends before the waypoint (the vehicle would stop short). With a = 0 the
//   speed is u over the whole leg (u = 0 on a leg of some length is refused: the vehicle
//   never arrives) and becomes v at the waypoint.
// - TimeAccelFromSpeed (speed v): the speed changes uniformly from u to v over the leg, leg
//   time 2L/(u+v); u = v = 0 on a leg of some length is refused. The vehicle arrives with v.
// - SpeedFromTime (time t): the vehicle arrives at t, at the constant speed L/(t - t_prev);
//   t must be later than the arrival at waypoint i-1 (at the same point: the vehicle waits).
//
// A leg of no path length under a speed method takes no time. The first waypoint is reached
// at the route's start (the engine passes the scenario epoch, or the first waypoint's own
// time for a time-based route); its method and time are not read. Before the start the
// vehicle stands at the first waypoint, after the last arrival at the last one (at rest);
// a route of one waypoint stands there.
//
// Great-arc files: text, one waypoint a line, "lat lon alt speed" (degrees, degrees, km,
// km/s) separated by spaces or tabs; blank lines and lines whose first non-blank character is
// '#' are ignored; a CR before the line end is allowed. The route starts at the scenario
// epoch and flies each leg at the constant speed of the waypoint it leaves (the last
// waypoint's speed is read but not used). Latitudes within +-90, longitudes within +-360,
// altitudes within +-1,000,000 km, speeds >= 0, a speed of 0 only on a waypoint whose next
// leg has no length. At most 64 MiB, lines of at most 1024 characters, at most
// kMaxRouteWaypoints waypoints.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.h"

namespace orvex {

enum class WaypointMethod { TimeFromSpeedAccel, TimeAccelFromSpeed, SpeedFromTime };

struct RouteWaypoint {
    WaypointMethod method = WaypointMethod::TimeFromSpeedAccel;
    double lat_deg = 0, lon_deg = 0, alt_km = 0;
    double speed_km_s = 0;   // TimeFromSpeedAccel, TimeAccelFromSpeed
    double accel_km_s2 = 0;  // TimeFromSpeedAccel: magnitude
    UtcSeconds time = 0;     // SpeedFromTime: arrival
};

class Route {
  public:
    // Times every leg; throws InputError naming the waypoint (counted from 1) of an
    // impossible leg or value.
    Route(std::vector<RouteWaypoint> points, UtcSeconds start);

    // Position and velocity in ITRF at t, computed directly from the leg it falls on.
    State ItrfAt(UtcSeconds t) const;

    UtcSeconds Start() const { return arrivals_.front(); }
    UtcSeconds Stop() const { return arrivals_.back(); }
    const std::vector<RouteWaypoint>& Points() const { return points_; }
    // The time the vehicle reaches each waypoint.
    const std::vector<UtcSeconds>& ArrivalTimes() const { return arrivals_; }
    // The speed the vehicle leaves each waypoint with (see above), km/s.
    const std::vector<double>& DepartureSpeeds() const { return departure_speeds_; }

  private:
    // The constants of the leg arriving at waypoint i (legs_[i - 1]): a ramp at a constant
    // acceleration, then a cruise at a constant speed, along the path.
    struct Leg {
        double azimuth_deg = 0;  // of the geodesic at its first waypoint
        double ground_km = 0, climb_km = 0, path_km = 0;
        double start_speed = 0, accel = 0, ramp_s = 0;  // km/s, km/s^2 (signed), s
        double cruise_speed = 0, duration_s = 0;
    };
    State AlongLeg(size_t leg, double elapsed_s) const;
    State AtRest(size_t waypoint) const;

    std::vector<RouteWaypoint> points_;
    std::vector<UtcSeconds> arrivals_;
    std::vector<double> departure_speeds_;
    std::vector<Leg> legs_;
};

// The most waypoints a route holds, however it is given.
inline constexpr size_t kMaxRouteWaypoints = 100000;

// Reads a great-arc file (format above) into waypoints for Route; InputError
// "<name>:<line>: <what>" on bad content, "<path>: <what>" when the file cannot be read.
std::vector<RouteWaypoint> ReadGreatArcFile(const std::string& path);
std::vector<RouteWaypoint> ReadGreatArcText(std::string_view text, const std::string& name);

}  // namespace orvex
