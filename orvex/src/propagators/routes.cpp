/*
 * Turns a list of waypoints into a vehicle's position and velocity at any time, and reads such
 * lists from great-arc text. The constructor validates the waypoints, then works through the legs
 * in order, because each leg starts from the arrival time and departure speed left by the one
 * before. It stores each leg as a ramp followed by a cruise, so a later query needs only a search
 * in the arrival times and a closed-form evaluation of one leg, and queries can come in any order.
 * The text reader produces waypoints for the same constructor, but makes its own checks first so
 * that errors can name the line in the file.
 */
#include "propagators/routes.h"

#include <GeographicLib/Geodesic.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>

#include "base/angles.h"
#include "base/files.h"
#include "earth/earth.h"
#include "earth/geodetic.h"

namespace orvex {
namespace {

// Below this a leg has no ground length (or no climb): 1 micrometre.
constexpr double kNoLengthKm = 1e-9;
// The share of a leg that rounding may leave unflown when a speed is reached just at it.
constexpr double kLengthTolerance = 1e-9;

// Ten significant digits in the stream's default notation keep small values readable: 1e-7 prints
// as 1e-07, where std::to_string would give 0.000000.
std::string Number(double value) {
    std::ostringstream text;
    text.precision(10);
    text << value;
    return text.str();
}

// Takes the index counted from 0 and prints it counted from 1. In the constructor's messages a
// plain std::to_string(i) therefore names the previous waypoint, index i - 1.
[[noreturn]] void Refuse(size_t waypoint, const std::string& what) {
    throw InputError("waypoint " + std::to_string(waypoint + 1) + ": " + what);
}

// The finiteness tests are needed beside the range tests because a NaN compares false with
// everything and would pass fabs(x) > 90. Speed and acceleration are checked whatever the method,
// so the timing code can rely on both being finite and not negative; the time is checked only
// where it is read.
void CheckWaypoint(const RouteWaypoint& p, size_t index) {
    if (!std::isfinite(p.lat_deg) || std::fabs(p.lat_deg) > 90)
        Refuse(index, "latitude " + Number(p.lat_deg) + " deg is outside -90..90");
    if (!std::isfinite(p.lon_deg) || std::fabs(p.lon_deg) > 360)
        Refuse(index, "longitude " + Number(p.lon_deg) + " deg is outside -360..360");
    if (!std::isfinite(p.alt_km) || std::fabs(p.alt_km) > 1e6)
        Refuse(index, "altitude " + Number(p.alt_km) + " km is not a usable altitude");
    if (!std::isfinite(p.speed_km_s) || p.speed_km_s < 0)
        Refuse(index, "speed " + Number(p.speed_km_s) + " km/s must be a number >= 0");
    if (!std::isfinite(p.accel_km_s2) || p.accel_km_s2 < 0)
        Refuse(index, "acceleration " + Number(p.accel_km_s2) + " km/s^2 must be a number >= 0");
    if (p.method == WaypointMethod::SpeedFromTime && !std::isfinite(p.time))
        Refuse(index, "its time is not a finite instant");
}

// Geodesics on the engine's WGS-84 ellipsoid (lengths in metres).
const GeographicLib::Geodesic& Wgs84Geodesic() {
    // Built once, on the first call, and shared by all later ones.
    static const GeographicLib::Geodesic geodesic(kWgs84EquatorialRadiusKm * 1e3, kWgs84Flattening);
    return geodesic;
}

// Geodesic ground length (km) and departure azimuth (deg) from a to b.
std::pair<double, double> GroundLeg(const RouteWaypoint& a, const RouteWaypoint& b) {
    double s12_m = 0, azi1 = 0, azi2 = 0;
    Wgs84Geodesic().Inverse(a.lat_deg, a.lon_deg, b.lat_deg, b.lon_deg, s12_m, azi1, azi2);
    return {s12_m / 1000.0, azi1};
}

}  // namespace

Route::Route(std::vector<RouteWaypoint> points, UtcSeconds start) : points_(std::move(points)) {
    if (points_.empty()) throw InputError("a route needs at least one waypoint");
    if (!std::isfinite(start)) throw InputError("the route's start is not a finite instant");
    for (size_t i = 0; i < points_.size(); ++i) CheckWaypoint(points_[i], i);

    // arrivals_ and departure_speeds_ have one entry per waypoint, legs_ one fewer: legs_[i - 1]
    // leads to waypoint i. Inside the loop back() is thus the value for waypoint i - 1, which
    // holds only while all three are appended together at the end of each pass.
    arrivals_.assign(1, start);
    departure_speeds_.assign(1, points_.front().speed_km_s);
    legs_.reserve(points_.size() - 1);
    for (size_t i = 1; i < points_.size(); ++i) {
        const RouteWaypoint& from = points_[i - 1];
        const RouteWaypoint& to = points_[i];
        Leg leg;
        const auto [ground_km, azimuth] = GroundLeg(from, to);
        leg.azimuth_deg = azimuth;
        // Tiny lengths become exactly 0, so that the later tests ground_km > 0 tell a ground leg
        // from a vertical one or a stop without a tolerance of their own.
        leg.ground_km = ground_km < kNoLengthKm ? 0.0 : ground_km;
        leg.climb_km = to.alt_km - from.alt_km;
        // When neither branch applies, path_km stays 0, which marks a stop. The path is the ground
        // length alone, not the slant: 100 km of ground with 5 km of climb counts as 100 km.
        if (leg.ground_km > 0)
            leg.path_km = leg.ground_km;
        else if (std::fabs(leg.climb_km) >= kNoLengthKm)
            leg.path_km = std::fabs(leg.climb_km);
        const double length = leg.path_km;
        const double u = departure_speeds_.back();
        double leaves_with = 0;

        switch (to.method) {
            case WaypointMethod::SpeedFromTime: {
                const double dt = to.time - arrivals_.back();
                // Equal times are refused too, so dt can be a divisor below.
                if (!(dt > 0))
                    Refuse(i, "its time (" + Number(to.time) +
                                  " s) is not after the vehicle reaches waypoint " +
                                  std::to_string(i) + " (" + Number(arrivals_.back()) +
                                  " s); times must increase along a route");
                // At a stop the length is 0, so the vehicle waits with speed 0 and also leaves
                // with 0. A following TimeFromSpeedAccel leg of some length then needs a non-zero
                // acceleration, or it is refused.
                leg.start_speed = leg.cruise_speed = length / dt;
                leg.duration_s = dt;
                leaves_with = leg.cruise_speed;
                break;
            }
            case WaypointMethod::TimeAccelFromSpeed: {
                const double v = to.speed_km_s;
                if (length > 0) {
                    // Neither speed can be negative, so the sum is 0 only when both are.
                    if (u + v == 0)
                        Refuse(i, "the speeds at both ends of its " + Number(length) +
                                      " km leg are 0: the vehicle never arrives");
                    // The mean speed of a uniform change is (u + v) / 2. For 10 km from 0.1 to 0.3
                    // km/s this gives 50 s and an acceleration of 0.004 km/s^2. The ramp fills the
                    // whole leg, so there is no cruise.
                    leg.duration_s = 2 * length / (u + v);
                    leg.ramp_s = leg.duration_s;
                    leg.accel = (v - u) / leg.duration_s;
                }
                leg.start_speed = u;
                leg.cruise_speed = v;
                leaves_with = v;
                break;
            }
            case WaypointMethod::TimeFromSpeedAccel: {
                const double v = to.speed_km_s;
                const double a = to.accel_km_s2;
                leg.start_speed = leg.cruise_speed = u;
                // u == v joins this case because there is no speed change to make, whatever the
                // acceleration.
                if (a == 0 || u == v) {
                    // Constant speed u on the leg.
                    if (length > 0 && u == 0)
                        Refuse(i, "the vehicle leaves waypoint " + std::to_string(i) +
                                      " at 0 km/s and does not accelerate (acceleration " +
                                      Number(a) + "): it never arrives");
                    if (length > 0) leg.duration_s = length / u;
                    // With a = 0 the new speed takes effect at the waypoint even if the leg has no
                    // length. Great-arc routes depend on this to change speed from leg to leg.
                    leaves_with = a == 0 ? v : u;
                    break;
                }
                const double sign = v > u ? 1.0 : -1.0;
                // Distance needed to go from u to v, from v^2 = u^2 + 2as. From 0.2 to 0.3 km/s at
                // 0.001 km/s^2 it is 0.05 / 0.002 = 25 km. A 100 km leg then takes 100 s of ramp
                // and 75 / 0.3 = 250 s of cruise, 350 s in all.
                const double ramp_km = std::fabs(v * v - u * u) / (2 * a);
                if (ramp_km <= length * (1 + kLengthTolerance)) {
                    // Reaches v, then holds it.
                    const double rest_km = std::max(0.0, length - ramp_km);
                    leg.accel = sign * a;
                    leg.ramp_s = std::fabs(v - u) / a;
                    leg.cruise_speed = v;
                    // A remainder within the tolerance counts as already flown. Without this, a
                    // vehicle braking to 0 exactly at the waypoint could be refused over a
                    // rounding error; past the v == 0 test the division by v is sound.
                    if (rest_km > length * kLengthTolerance) {
                        if (v == 0)
                            Refuse(i, "decelerating at " + Number(a) + " km/s^2 from " + Number(u) +
                                          " km/s stops the vehicle after " + Number(ramp_km) +
                                          " km of its " + Number(length) +
                                          " km leg, before the waypoint");
                        leg.duration_s = leg.ramp_s + rest_km / v;
                    } else {
                        leg.duration_s = leg.ramp_s;
                    }
                    leaves_with = v;
                } else {
                    // Too short to reach v: the speed changes over the whole leg.
                    double arrival_sq = u * u + sign * 2 * a * length;
                    if (arrival_sq < 0) {
                        if (arrival_sq < -kLengthTolerance * u * u)
                            Refuse(i, "decelerating at " + Number(a) + " km/s^2 from " + Number(u) +
                                          " km/s stops the vehicle after " +
                                          Number(u * u / (2 * a)) + " km of its " + Number(length) +
                                          " km leg, before the waypoint");
                        // Rounding can leave a tiny negative square when the vehicle all but stops
                        // at the waypoint; 0 keeps sqrt from returning NaN.
                        arrival_sq = 0;
                    }
                    const double arrival = std::sqrt(arrival_sq);
                    leg.accel = sign * a;
                    // With the speeds above and a leg of 10 km, the squared arrival speed is 0.04
                    // + 0.02 = 0.06, so the vehicle arrives at about 0.245 km/s after about 45 s.
                    // On a leg of no length the arrival speed equals u and the duration is 0.
                    leg.ramp_s = leg.duration_s = std::fabs(arrival - u) / a;
                    leg.cruise_speed = arrival;
                    leaves_with = arrival;
                }
                break;
            }
        }
        const double arrival = arrivals_.back() + leg.duration_s;
        // A very small speed can make a duration overflow to infinity. Refusing it keeps the
        // arrivals finite, and since durations are never negative they stay in ascending order, as
        // the binary search in ItrfAt requires.
        if (!std::isfinite(arrival) || !std::isfinite(leg.accel))
            Refuse(i, "the time to reach it is too large to represent");
        arrivals_.push_back(arrival);
        departure_speeds_.push_back(leaves_with);
        legs_.push_back(leg);
    }
}

State Route::AtRest(size_t waypoint) const {
    const RouteWaypoint& p = points_[waypoint];
    return {GeodeticToItrf(Geodetic{p.lat_deg, p.lon_deg, p.alt_km}), {}};
}

// Finds the distance flown and its rate from the ramp and cruise, converts them to a share of the
// leg, and solves the geodesic from the first waypoint for that share. The velocity is then built
// on the local axes of the point reached.
State Route::AlongLeg(size_t leg_index, double elapsed_s) const {
    const Leg& leg = legs_[leg_index];
    const RouteWaypoint& from = points_[leg_index];
    // Rounding in t minus the arrival time can overshoot the leg. Setting the value to exactly
    // duration_s lets the equality tests below recognise the end of the leg.
    if (elapsed_s >= leg.duration_s) elapsed_s = leg.duration_s;
    // Distance along the path and its rate.
    double flown = 0, rate = 0;
    // Legs without a ramp have ramp_s = 0 and still enter here at elapsed_s = 0, which is why the
    // constructor sets their start_speed equal to cruise_speed.
    if (elapsed_s <= leg.ramp_s) {
        flown = leg.start_speed * elapsed_s + 0.5 * leg.accel * elapsed_s * elapsed_s;
        rate = leg.start_speed + leg.accel * elapsed_s;
    } else {
        const double ramp_km =
            leg.start_speed * leg.ramp_s + 0.5 * leg.accel * leg.ramp_s * leg.ramp_s;
        flown = ramp_km + leg.cruise_speed * (elapsed_s - leg.ramp_s);
        rate = leg.cruise_speed;
    }
    // The clamp keeps rounding from carrying the vehicle past the waypoint; a stop has no path to
    // divide by and stays at share 0.
    const double share = leg.path_km > 0 ? std::clamp(flown / leg.path_km, 0.0, 1.0) : 0.0;
    // On a ground leg this is the rate itself, and the climb is in proportion: 5 km up over 100 km
    // at 0.2 km/s gives 0.01 km/s. On a vertical leg the ground rate is 0 and the climb rate is
    // plus or minus the full rate.
    const double ground_rate = leg.path_km > 0 ? rate * leg.ground_km / leg.path_km : 0.0;
    const double climb_rate = leg.path_km > 0 ? rate * leg.climb_km / leg.path_km : 0.0;

    double lat = from.lat_deg, lon = from.lon_deg, azimuth = leg.azimuth_deg;
    // At the end the waypoint's own coordinates are used, so the position carries no error from
    // the geodesic solution. Direct is still called for the azimuth there, as a geodesic's heading
    // changes along its length; lat2 and lon2 are discarded.
    if (elapsed_s == leg.duration_s) {
        const RouteWaypoint& to = points_[leg_index + 1];
        lat = to.lat_deg;
        lon = to.lon_deg;
        if (leg.ground_km > 0) {
            double lat2 = 0, lon2 = 0;
            Wgs84Geodesic().Direct(from.lat_deg, from.lon_deg, leg.azimuth_deg,
                                   leg.ground_km * 1000.0, lat2, lon2, azimuth);
        }
    } else if (leg.ground_km > 0) {
        Wgs84Geodesic().Direct(from.lat_deg, from.lon_deg, leg.azimuth_deg,
                               share * leg.ground_km * 1000.0, lat, lon, azimuth);
    }
    const double alt_km = elapsed_s == leg.duration_s ? points_[leg_index + 1].alt_km
                                                      : from.alt_km + share * leg.climb_km;

    // The ground rates scaled from the ellipsoid's radii of curvature up to the altitude.
    const RadiiOfCurvature radii = RadiiAt(lat);
    const LocalAxes axes = LocalAxesAt(lat, lon);
    const double azimuth_rad = Radians(azimuth);
    // Azimuth runs clockwise from north, so its sine gives east and its cosine north.
    const double east = ground_rate * std::sin(azimuth_rad) * (radii.prime_vertical_km + alt_km) /
                        radii.prime_vertical_km;
    const double north =
        ground_rate * std::cos(azimuth_rad) * (radii.meridian_km + alt_km) / radii.meridian_km;
    const double up = climb_rate;
    return {GeodeticToItrf(Geodetic{lat, lon, alt_km}),
            east * axes.east + north * axes.north + up * axes.up};
}

State Route::ItrfAt(UtcSeconds t) const {
    // Written as !(t >= Start()) so that a NaN time also ends here instead of reaching the search.
    if (legs_.empty() || !(t >= Start())) return AtRest(0);
    // The comparison is strict: at Stop() itself the last leg still answers, with its arrival
    // velocity, and the vehicle is at rest only afterwards.
    if (t > Stop()) return AtRest(points_.size() - 1);
    // The leg whose arrival is the first one after t; at the last arrival, the last leg that
    // takes time (later legs of no time are the same point).
    const auto after = std::upper_bound(arrivals_.begin(), arrivals_.end(), t);
    size_t leg = 0;
    if (after != arrivals_.end()) {
        // With arrivals 0, 10, 10, 20 and t = 10 the first later arrival is index 3, so leg 2 is
        // chosen at elapsed time 0 and the leg of no duration is skipped. As t >= Start(), the
        // search result is at least index 1 and the subtraction cannot wrap.
        leg = static_cast<size_t>(after - arrivals_.begin()) - 1;
    } else {
        leg = legs_.size();
        while (leg > 0 && legs_[leg - 1].duration_s == 0) --leg;
        // No leg takes any time, so start and stop coincide and the last waypoint is the answer.
        if (leg == 0) return AtRest(points_.size() - 1);
        --leg;
    }
    return AlongLeg(leg, t - arrivals_[leg]);
}

// ---- Great-arc files ----

namespace {

constexpr size_t kMaxGreatArcBytes = size_t{64} << 20;
constexpr size_t kMaxGreatArcLine = 1024;

// A carriage return is not a blank: one inside a line becomes part of a word and fails as a
// number.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

// Works in two passes. The first parses and range-checks line by line; the second checks zero
// speeds, which needs the waypoint that follows.
std::vector<RouteWaypoint> ReadGreatArcText(std::string_view text, const std::string& name) {
    auto fail = [&name](size_t line, const std::string& what) -> InputError {
        return InputError(name + ":" + std::to_string(line) + ": " + what);
    };
    if (text.size() > kMaxGreatArcBytes)
        throw InputError(name + ": the file is larger than 64 MiB");
    std::vector<RouteWaypoint> points;
    // Runs parallel to points and holds each waypoint's source line, since skipped blank and
    // comment lines make the two counts differ.
    std::vector<size_t> lines;
    size_t line_number = 0;
    size_t at = 0;
    while (at < text.size()) {
        ++line_number;
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // May step one past the end of the text, which ends the loop; a final newline therefore
        // adds no empty line.
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Tested before comments are skipped, so the limit applies to them too, but after the CR
        // is removed.
        if (line.size() > kMaxGreatArcLine)
            throw fail(line_number, "the line is longer than 1024 characters");
        if (line.find('\0') != std::string_view::npos)
            throw fail(line_number, "the line holds a NUL character");
        size_t first = 0;
        while (first < line.size() && IsBlank(line[first])) ++first;
        if (first == line.size() || line[first] == '#') continue;

        double values[4] = {};
        size_t count = 0;
        size_t pos = first;
        while (pos < line.size()) {
            while (pos < line.size() && IsBlank(line[pos])) ++pos;
            if (pos == line.size()) break;
            size_t word_end = pos;
            while (word_end < line.size() && !IsBlank(line[word_end])) ++word_end;
            const std::string_view word = line.substr(pos, word_end - pos);
            pos = word_end;
            // A fifth word is counted but not parsed, so values is never overrun. A trailing
            // remark, as in "10 20 1 0.2 # note", is therefore reported as too many numbers.
            if (count == 4) {
                ++count;
                break;
            }
            double value = 0;
            const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
            // The ptr test refuses words that are only partly numeric, such as 12abc, and isfinite
            // refuses "inf" and "nan", which from_chars accepts. A leading plus sign is refused as
            // well.
            if (ec != std::errc() || ptr != word.data() + word.size() || !std::isfinite(value))
                throw fail(line_number, "'" + std::string(word) + "' is not a number");
            values[count++] = value;
        }
        if (count != 4)
            throw fail(line_number, "expected 4 numbers (lat lon alt speed), found " +
                                        (count > 4 ? std::string("more") : std::to_string(count)));
        const double lat = values[0], lon = values[1], alt = values[2], speed = values[3];
        if (std::fabs(lat) > 90)
            throw fail(line_number, "latitude " + Number(lat) + " deg is outside -90..90");
        if (std::fabs(lon) > 360)
            throw fail(line_number, "longitude " + Number(lon) + " deg is outside -360..360");
        if (std::fabs(alt) > 1e6)
            throw fail(line_number, "altitude " + Number(alt) + " km is not a usable altitude");
        if (speed < 0) throw fail(line_number, "speed " + Number(speed) + " km/s is negative");
        if (points.size() == kMaxRouteWaypoints)
            throw fail(line_number, "more than 100,000 waypoints (a route's limit)");
        RouteWaypoint p;
        // The acceleration stays at its default of 0, so Route flies each leg at the speed it left
        // with and adopts the new one at the waypoint. Speeds 0.2, 0.3, 0.1 give 0.2 on the first
        // leg and 0.3 on the second.
        p.method = WaypointMethod::TimeFromSpeedAccel;
        p.lat_deg = lat;
        p.lon_deg = lon;
        p.alt_km = alt;
        p.speed_km_s = speed;
        points.push_back(p);
        lines.push_back(line_number);
    }
    if (points.empty()) throw InputError(name + ": no waypoint in the file");
    // Each leg is flown at the speed of the waypoint it leaves: 0 only where it has no length.
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        if (points[i].speed_km_s > 0) continue;
        const double ground_km = GroundLeg(points[i], points[i + 1]).first;
        const double climb_km = std::fabs(points[i + 1].alt_km - points[i].alt_km);
        // Uses the same threshold as Route, which would refuse such a leg by waypoint number; here
        // the message can name both lines.
        if (ground_km >= kNoLengthKm || climb_km >= kNoLengthKm)
            throw fail(lines[i], "speed 0 on the leg of " +
                                     Number(ground_km >= kNoLengthKm ? ground_km : climb_km) +
                                     " km to the waypoint on line " + std::to_string(lines[i + 1]));
    }
    return points;
}

// The path also serves as the name at the head of the parser's messages.
std::vector<RouteWaypoint> ReadGreatArcFile(const std::string& path) {
    return ReadGreatArcText(ReadWholeFile(path, kMaxGreatArcBytes), path);
}

}  // namespace orvex
