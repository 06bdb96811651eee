#pragma once
// Access between two objects: the intervals when one sees the other.
//
// What "sees" means. Both ends need a position (a sensor has its parent's). At every instant:
// - Line of sight: the segment between the two positions does not pass through the WGS-84
//   ellipsoid (shrunk, when an end lies below it, to pass just below the lowest end). An end
//   on or near the ground (facility, target, area target, ship, ground vehicle, or a sensor on
//   one) sees only above its geodetic local horizon: elevation at least 0 unless its
//   ElevationAngle constraint gives another minimum.
// - Constraints (SceneObject::constraints) of either end, on the other end as seen from it:
//     ElevationAngle     degrees above the ground end's geodetic local horizon
//     AzimuthAngle       degrees from north, clockwise seen from above, 0..360: min <= az <= max
//                        (min alone: up to 360; max alone: from 0)
//     SunElevationAngle  the Sun's elevation at the ground end (geometric, from the end)
//     Range              km, on any end
//   The first three are carried only by ground ends and their sensors (SetConstraint refuses
//   them elsewhere). A sensor's own constraints apply to its accesses, not its parent's.
// - Sensors: a cone (SensorShape; without Define the default cone of 45 degrees) about the
//   boresight. A target is inside when its off-boresight angle lies within [inner, outer]
//   and its clock angle within [min clock, max clock] (taken modulo 360; a range of 360 or
//   more is the whole circle).
//
// The sensor's frame. The boresight is given by azimuth and elevation (SensorPointing,
// default 0 and 90: straight along +z) in the parent's frame of three axes f (azimuth 0),
// r (azimuth 90) and u (elevation 90):
//   ground objects and aircraft, ships, ground vehicles: north, east, up (geodetic);
//   satellites, missiles, launch vehicles: forward (the inertial velocity's part across the
//     radius), right (forward x up), up (radially out from the Earth's centre); so azimuth
//     runs clockwise from the direction of flight seen from above and elevation -90 is
//     straight down (geocentric nadir);
//   a parent with an attitude ephemeris: its body axes x, y, z.
// Boresight b = cos(el) (cos(az) f + sin(az) r) + sin(el) u. The clock angle of a direction
// is measured about b from the direction in which elevation increases (db/del; at the
// zenith: away from the pointing azimuth) towards the direction in which azimuth increases
// (db/daz / cos el), 0..360.
//
// Intervals: the visibility is sampled at steps bounded by the geometry, then each change is
// refined by bisection to 1 ms (access.cpp states the bounds). The intervals are closed,
// ordered, disjoint, and clipped to the span asked for (and to the spans of ephemerides).
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/interrupt.h"
#include "model/scenario.h"

namespace orvex {

// The intervals within [start, stop] when `to` is seen from `from`. InputError for an object
// without a position (yet), a chain or constellation, an object and itself, two objects at
// one place (a sensor and its parent), an attitude in a frame the computation cannot use.
// Every computation here checks `interrupt` at each step and throws Interrupted when it is set.
std::vector<AccessInterval> ComputeAccess(const Scenario& scenario, const SceneObject& from,
                                          const SceneObject& to, UtcSeconds start, UtcSeconds stop,
                                          const InterruptFlag* interrupt = nullptr);

// The same for every pair (from[i], to[j]) on `threads` threads (0: every core); the result
// holds from.size() * to.size() lists, row-major [i][j]. The first error of any pair is thrown.
std::vector<std::vector<AccessInterval>> ComputeAccessGrid(
    const Scenario& scenario, std::span<const std::shared_ptr<const SceneObject>> from,
    std::span<const std::shared_ptr<const SceneObject>> to, UtcSeconds start, UtcSeconds stop,
    unsigned threads = 0, const InterruptFlag* interrupt = nullptr);

// A chain's access: the times when every hop (member i to member i + 1) has access; a
// constellation member stands for any of its objects (the union over them). A chain of fewer
// than two members has no intervals. InputError for a member that is not in the scenario.
std::vector<AccessInterval> ComputeChainAccess(const Scenario& scenario, const SceneObject& chain,
                                               UtcSeconds start, UtcSeconds stop,
                                               const InterruptFlag* interrupt = nullptr);

// Interval lists (ordered, disjoint) combined.
std::vector<AccessInterval> IntersectIntervals(std::span<const AccessInterval> a,
                                               std::span<const AccessInterval> b);
std::vector<AccessInterval> UniteIntervals(std::span<const AccessInterval> a,
                                           std::span<const AccessInterval> b);

// Azimuth (degrees, 0..360), elevation (degrees) and range (km) of `to` seen from `from`, in
// the frame of `from` described above (for a sensor: its parent's frame).
struct LookAngles {
    double azimuth_deg = 0, elevation_deg = 0, range_km = 0;
};
// One for each time; InputError when either end has no position at one of them.
std::vector<LookAngles> LookAnglesAt(const Scenario& scenario, const SceneObject& from,
                                     const SceneObject& to, std::span<const UtcSeconds> times,
                                     const InterruptFlag* interrupt = nullptr);

}  // namespace orvex
