/*
 * Works out a ballistic flight over the rotating Earth as a single two-body arc, then answers
 * Earth-fixed states along it. The constructor validates the inputs and finds the arc: with a
 * launch direction it searches for the speed, and with an impact point it solves Lambert's problem
 * over possible flight times. The arc is computed in non-rotating axes that coincide with the
 * Earth-fixed ones at launch, so an impact point has to be turned forward by the Earth's rotation
 * during the flight. ItrfAt propagates from the stored launch velocity and turns the result back.
 * Lengths are in km and times in seconds.
 */
#include "propagators/missile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

#include "base/angles.h"

namespace orvex {
namespace {

// Bounds both a requested time of flight and the scan in ToImpactPoint::Shortest.
constexpr double kMaxFlightS = 30 * kSecondsPerDay;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Formats with up to ten significant digits and no padding zeros, so messages show 7.5 rather than
// 7.500000.
std::string Number(double value) {
    std::ostringstream text;
    text.precision(10);
    text << value;
    return text.str();
}

[[noreturn]] void Refuse(const std::string& what) {
    throw InputError("Missile: " + what);
}

// ---- Geometry ----

Vec3 RotateZ(Vec3 v, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {c * v.x - s * v.y, s * v.x + c * v.y, v.z};
}

// ---- Two-body motion in universal variables ----

// Stumpff functions C(z) = (1 - cos sqrt z)/z and S(z) = (sqrt z - sin sqrt z)/sqrt(z)^3, by
// their series near 0 where the closed forms cancel.
double StumpffC(double z) {
    if (z > 0.5) return (1 - std::cos(std::sqrt(z))) / z;
    if (z < -0.5) return (std::cosh(std::sqrt(-z)) - 1) / -z;
    // Each term follows from the one before: 1/2, then -z/24, then z^2/720. With |z| at most 0.5
    // here, twelve terms go well beyond double precision.
    double term = 0.5, sum = 0;
    for (int k = 0; k < 12; ++k) {
        sum += term;
        term *= -z / ((2 * k + 3) * (2 * k + 4));
    }
    return sum;
}
double StumpffS(double z) {
    if (z > 0.5) {
        const double s = std::sqrt(z);
        return (s - std::sin(s)) / (s * s * s);
    }
    if (z < -0.5) {
        const double s = std::sqrt(-z);
        return (std::sinh(s) - s) / (s * s * s);
    }
    double term = 1.0 / 6.0, sum = 0;
    for (int k = 0; k < 12; ++k) {
        sum += term;
        term *= -z / ((2 * k + 4) * (2 * k + 5));
    }
    return sum;
}

// The two-body state dt >= 0 seconds after (r0, v0).
State Propagate(Vec3 r0, Vec3 v0, double dt) {
    if (dt == 0) return {r0, v0};
    const double sqrt_mu = std::sqrt(kEarthMu);
    const double r0n = Norm(r0);
    const double radial = Dot(r0, v0) / r0n;
    // The reciprocal of the semi-major axis: positive for an ellipse, zero for a parabola,
    // negative for a hyperbola. One set of formulas then covers all three without dividing by
    // zero.
    const double alpha = 2 / r0n - Dot(v0, v0) / kEarthMu;
    const double k1 = r0n * radial / sqrt_mu, k2 = 1 - alpha * r0n;
    // Kepler's equation in the universal anomaly x; increasing in x (its slope is r > 0).
    auto kepler = [&](double x, double& slope) {
        const double z = alpha * x * x;
        const double c = StumpffC(z), s = StumpffS(z);
        slope = k1 * x * (1 - z * s) + k2 * x * x * c + r0n;
        return k1 * x * x * c + k2 * x * x * x * s + r0n * x - sqrt_mu * dt;
    };
    double slope = 0;
    // The first upper bound is exact for a circular orbit; it is doubled until the equation
    // changes sign. The 1e-12 floor keeps the bracket from being empty for a tiny dt.
    double lo = 0, hi = std::max(sqrt_mu * dt / r0n, 1e-12);
    for (int i = 0; i < 200 && kepler(hi, slope) < 0; ++i) {
        lo = hi;
        hi *= 2;
    }
    double x = 0.5 * (lo + hi);
    for (int i = 0; i < 200; ++i) {
        const double value = kepler(x, slope);
        if (value < 0)
            lo = x;
        else
            hi = x;
        // A Newton step, replaced by the midpoint when it leaves the bracket. The negated test
        // catches a NaN step as well, so x stays inside [lo, hi].
        double next = x - value / slope;
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        const bool done = std::fabs(next - x) <= 1e-15 * std::max(1.0, std::fabs(x));
        x = next;
        if (done || hi - lo <= 1e-15 * std::max(1.0, hi)) break;
    }
    const double z = alpha * x * x;
    const double c = StumpffC(z), s = StumpffS(z);
    // The Lagrange coefficients: the new position and velocity are combinations of r0 and v0, so
    // the motion stays in their plane. f_dot and g_dot need the new radius, hence the order.
    const double f = 1 - x * x / r0n * c;
    const double g = dt - x * x * x * s / sqrt_mu;
    const Vec3 r = f * r0 + g * v0;
    const double rn = Norm(r);
    const double f_dot = sqrt_mu / (rn * r0n) * (alpha * x * x * x * s - x);
    const double g_dot = 1 - x * x / rn * c;
    return {r, f_dot * r0 + g_dot * v0};
}

// One flight between two end states. All vectors are in the axes fixed at launch, so r2 is the
// impact point as turned by the Earth's rotation, not its Earth-fixed position.
struct Arc {
    Vec3 r1, v1, r2, v2;
    double flight_s = 0;
};

// The single-revolution short-way arc from r1 to r2 taking flight_s (the Lambert problem, by
// bisection on the universal variable z, along which the time of flight increases).
std::optional<Arc> Lambert(Vec3 r1, Vec3 r2, double flight_s) {
    const double r1n = Norm(r1), r2n = Norm(r2);
    const double cos_angle = Dot(r1, r2) / (r1n * r2n);
    const double sin_angle = Norm(Cross(r1, r2)) / (r1n * r2n);
    if (sin_angle < 1e-9) return std::nullopt;  // no plane: the points are aligned with the centre
    // The positive root selects the transfer of less than 180 degrees. At exactly 180 it would be
    // zero, a case already refused above.
    const double a = std::sqrt(r1n * r2n * (1 + cos_angle));
    const double sqrt_mu = std::sqrt(kEarthMu);
    auto y_of = [&](double z) {
        return r1n + r2n + a * (z * StumpffS(z) - 1) / std::sqrt(StumpffC(z));
    };
    auto time_of = [&](double z) {
        const double y = y_of(z);
        // A negative y has no real arc. Reporting a time below any real one makes the bisection
        // move towards larger z, where y grows.
        if (y < 0) return -1.0;
        const double c = StumpffC(z);
        return (std::pow(y / c, 1.5) * StumpffS(z) + a * std::sqrt(y)) / sqrt_mu;
    };
    // At z = 4 pi^2 a full revolution is completed and the time becomes infinite, so the bound
    // stops just short of it.
    double hi = 4 * kPi * kPi * (1 - 1e-12);
    if (!(time_of(hi) >= flight_s)) return std::nullopt;
    double lo = 0;
    // z = 0 is the parabola. A flight quicker than that is hyperbolic, so the lower bound is
    // doubled into negative z until its time is short enough.
    if (!(time_of(lo) < flight_s)) {
        lo = -1;
        while (!(time_of(lo) < flight_s)) {
            lo *= 2;
            // The last value tried is -262144, whose square root is 512. The next doubling would
            // give 724, and cosh of that overflows a double.
            if (lo < -4e5) return std::nullopt;
        }
    }
    for (int i = 0; i < 300 && hi - lo > 4e-16 * std::max(1.0, std::fabs(hi)); ++i) {
        const double mid = 0.5 * (lo + hi);
        if (time_of(mid) < flight_s)
            lo = mid;
        else
            hi = mid;
    }
    // hi is the end whose time is at least flight_s, so y is not negative there and the square
    // root is defined.
    const double y = y_of(hi);
    const double f = 1 - y / r1n;
    const double g = a * std::sqrt(y / kEarthMu);
    const double g_dot = 1 - y / r2n;
    if (!(g > 0)) return std::nullopt;
    return Arc{r1, (r2 - f * r1) / g, r2, (g_dot * r2 - r1) / g, flight_s};
}

double RadialSpeed(Vec3 r, Vec3 v) {
    return Dot(r, v) / Norm(r);
}

// Apoapsis radius of the orbit through (r, v); infinite when it is not bound.
double ApoapsisRadius(Vec3 r, Vec3 v) {
    const double alpha = 2 / Norm(r) - Dot(v, v) / kEarthMu;
    if (!(alpha > 0)) return kInfinity;
    const double semi_major = 1 / alpha;
    const double h2 = Dot(Cross(r, v), Cross(r, v));
    // Rounding can push the difference slightly below zero on a near-circular orbit, and the clamp
    // avoids a NaN.
    const double e = std::sqrt(std::max(0.0, 1 - h2 / (kEarthMu * semi_major)));
    return semi_major * (1 + e);
}

// The arc passes its perigee in flight: it goes down from launch and up into impact.
bool DipsBelowEnds(const Arc& arc) {
    return RadialSpeed(arc.r1, arc.v1) < 0 && RadialSpeed(arc.r2, arc.v2) > 0;
}
bool ApogeeInFlight(const Arc& arc) {
    // Rising at launch and falling at impact, within one revolution, places the apogee between the
    // ends. The finite radius rules out unbound arcs.
    return RadialSpeed(arc.r1, arc.v1) >= 0 && RadialSpeed(arc.r2, arc.v2) <= 0 &&
           std::isfinite(ApoapsisRadius(arc.r1, arc.v1));
}

// ---- Arcs to a given impact point ----

class ToImpactPoint {
  public:
    ToImpactPoint(Vec3 launch, Vec3 impact) : launch_(launch), impact_(impact) {}

    // The target moves east while the missile flies: for a 30-minute flight it turns by about 7.5
    // degrees. That is why the flight time has to be known before the arc can be solved.
    std::optional<Arc> ArcTaking(double flight_s) const {
        return Lambert(launch_, RotateZ(impact_, kEarthRotationRate * flight_s), flight_s);
    }

    // The shortest flight whose arc meets value(arc) == 0 (value < 0 below, > 0 above),
    // among arcs that keep(arc); std::nullopt when none is found. Scans the times of flight
    // geometrically, then bisects the first sign change.
    template <typename Value, typename Keep>
    std::optional<Arc> Shortest(Value value, Keep keep, bool refine_minimum) const {
        constexpr double kFirst = 1e-2, kRatio = 1.01;
        std::optional<Arc> previous;
        double previous_value = 0;
        double best_value = kInfinity, best_before = 0, best_after = 0;
        // One percent steps cover 0.01 s to 30 days in about 1950 solutions, with the same
        // relative resolution for short and long flights.
        for (double t = kFirst; t <= kMaxFlightS; t *= kRatio) {
            const std::optional<Arc> arc = ArcTaking(t);
            if (!arc || !keep(*arc)) {
                // Forgetting the previous arc keeps a gap of rejected times from being taken for a
                // sign change.
                previous.reset();
                continue;
            }
            const double v = value(*arc);
            if (v == 0) return arc;
            if (previous && (previous_value < 0) != (v < 0))
                return Bisect(previous->flight_s, t, previous_value < 0, value, keep);
            if (refine_minimum && v < best_value) {
                best_value = v;
                // The bracket for the later refinement runs from the scanned time before the
                // minimum to the one after it, or from the minimum itself when nothing valid came
                // before.
                best_before = previous ? previous->flight_s : t;
                best_after = t * kRatio;
            }
            previous = arc;
            previous_value = v;
        }
        if (!refine_minimum || !std::isfinite(best_value)) return std::nullopt;
        // A narrow dip below 0 between scanned times: find its bottom, then bisect into it.
        double lo = best_before, hi = std::min(best_after, kMaxFlightS);
        auto at = [&](double t) {
            const std::optional<Arc> arc = ArcTaking(t);
            // Times without an acceptable arc count as infinitely bad, which steers the minimum
            // search away from them.
            return arc && keep(*arc) ? value(*arc) : kInfinity;
        };
        constexpr double kGolden = 0.6180339887498949;
        double a = hi - kGolden * (hi - lo), b = lo + kGolden * (hi - lo);
        double fa = at(a), fb = at(b);
        for (int i = 0; i < 200 && hi - lo > 1e-12 * hi; ++i) {
            // Golden-section search: the ratio lets one inner point and its value be reused, so
            // each round solves a single new arc.
            if (fa < fb) {
                hi = b;
                b = a;
                fb = fa;
                a = hi - kGolden * (hi - lo);
                fa = at(a);
            } else {
                lo = a;
                a = b;
                fa = fb;
                b = lo + kGolden * (hi - lo);
                fb = at(b);
            }
        }
        const double bottom_t = fa < fb ? a : b;
        const double bottom = std::min(fa, fb);
        minimum_ = std::min(best_value, bottom);
        // The dip stays above zero, so there is no solution; minimum_ then holds how far it fell
        // short. Otherwise the value is positive at best_before and at or below zero at the
        // bottom, which brackets the shorter flight.
        if (bottom > 0) return std::nullopt;
        return Bisect(best_before, bottom_t, false, value, keep);
    }

    // The least value met while refining (for messages).
    double Minimum() const { return minimum_; }

  private:
    template <typename Value, typename Keep>
    std::optional<Arc> Bisect(double lo, double hi, bool negative_at_lo, Value value,
                              Keep keep) const {
        for (int i = 0; i < 200 && hi - lo > 1e-13 * hi; ++i) {
            const double mid = 0.5 * (lo + hi);
            const std::optional<Arc> arc = ArcTaking(mid);
            // A gap inside the bracket ends the search without an answer, since the sign at this
            // time is unknown.
            if (!arc || !keep(*arc)) return std::nullopt;
            if ((value(*arc) < 0) == negative_at_lo)
                lo = mid;
            else
                hi = mid;
        }
        return ArcTaking(hi);
    }

    Vec3 launch_, impact_;
    // Mutable so that the const search can leave it for the error message. It stays infinite
    // unless a refinement has run.
    mutable double minimum_ = kInfinity;
};

// ---- Arcs along a launch direction ----

// When the arc from (r1, v1) first comes back down to the geodetic altitude of r1 (seconds
// after launch); std::nullopt when it does not within one revolution.
std::optional<double> ReturnTime(Vec3 r1, Vec3 v1) {
    const double r1n = Norm(r1);
    const double alpha = 2 / r1n - Dot(v1, v1) / kEarthMu;
    if (!(alpha > 0)) return std::nullopt;
    const double semi_major = 1 / alpha;
    const double period = 2 * kPi * std::sqrt(semi_major * semi_major * semi_major / kEarthMu);
    // The time back at the launch radius sets the scale of the search.
    const double h2 = Dot(Cross(r1, v1), Cross(r1, v1));
    const double e = std::sqrt(std::max(0.0, 1 - h2 / (kEarthMu * semi_major)));
    double scale = 0.5 * period;
    if (e > 1e-8) {
        // The arguments are e sin E and e cos E, so atan2 gives the eccentric anomaly at launch in
        // the right quadrant.
        const double eccentric =
            std::atan2(Dot(r1, v1) / std::sqrt(kEarthMu * semi_major), 1 - r1n / semi_major);
        const double mean = eccentric - e * std::sin(eccentric);
        const double to_apoapsis = (kPi - mean) / (2 * kPi) * period;
        // By symmetry, the time back to the launch radius is twice the time to apoapsis. With a
        // mean anomaly of pi/2 at launch, apoapsis is a quarter period away and the scale is half
        // a period.
        if (to_apoapsis > 0) scale = std::min(2 * to_apoapsis, period);
    }
    const double h0 = ItrfToGeodetic(r1).alt_km;
    // The Earth's rotation can be left out here, because geodetic altitude does not depend on
    // longitude.
    auto altitude = [&](double t) { return ItrfToGeodetic(Propagate(r1, v1, t).position).alt_km; };
    double lo = 0, hi = -1;
    const double fine = scale / 64;
    // 192 steps of scale / 64 reach three times the scale. The margin is needed because altitude
    // above the ellipsoid returns at a different time than radius does. hi below zero means
    // nothing found yet, and lo follows the last sample not below the launch altitude.
    for (int k = 1; k <= 192 && hi < 0; ++k) {
        if (altitude(k * fine) < h0)
            hi = k * fine;
        else
            lo = k * fine;
    }
    // Carries on in coarser steps to the end of the revolution. The small slack keeps accumulated
    // rounding from dropping the final sample.
    for (double t = 3 * scale; hi < 0 && t <= period + 1e-9 * period; t += period / 1000) {
        if (altitude(t) < h0)
            hi = t;
        else
            lo = t;
    }
    if (hi < 0) return std::nullopt;
    for (int i = 0; i < 200 && hi - lo > 1e-13 * hi; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (altitude(mid) < h0)
            hi = mid;
        else
            lo = mid;
    }
    return 0.5 * (lo + hi);
}

// Longitudes may use either the -180..180 or the 0..360 convention. NaN and infinity are refused
// explicitly, since a NaN would pass the range comparison.
void CheckLatLon(double lat, double lon, const char* what) {
    if (!std::isfinite(lat) || std::fabs(lat) > 90)
        Refuse(std::string(what) + " latitude " + Number(lat) + " deg is outside -90..90");
    if (!std::isfinite(lon) || std::fabs(lon) > 360)
        Refuse(std::string(what) + " longitude " + Number(lon) + " deg is outside -360..360");
}

Vec3 PointOf(bool geodetic, double lat, double lon, double alt_or_radius, const char* what) {
    CheckLatLon(lat, lon, what);
    if (!std::isfinite(alt_or_radius) || std::fabs(alt_or_radius) > 1e7)
        Refuse(std::string(what) + (geodetic ? " altitude " : " radius ") + Number(alt_or_radius) +
               " km is not usable");
    const Vec3 p = geodetic ? GeodeticToItrf(Geodetic{lat, lon, alt_or_radius})
                            : GeocentricToItrf(lat, lon, alt_or_radius);
    // Written as a negated comparison so that a NaN radius is refused too.
    if (!(Norm(p) >= 1000))
        Refuse(std::string("the ") + what + " point lies within 1000 km of the Earth's centre");
    return p;
}

}  // namespace

BallisticMissile::BallisticMissile(const MissileSpec& inputs) : spec_(inputs) {
    if (!std::isfinite(inputs.launch_time)) Refuse("the launch time is not a finite instant");
    if (!std::isfinite(inputs.step_s) || inputs.step_s <= 0)
        Refuse("the step " + Number(inputs.step_s) + " s must be positive");
    // The launch point has to be set before the parameter checks, as the apogee check compares
    // against its radius.
    launch_itrf_ = PointOf(inputs.launch_form == MissileLaunchForm::Geodetic, inputs.launch_lat_deg,
                           inputs.launch_lon_deg, inputs.launch_alt_or_radius_km, "launch");
    launch_geodetic_ = ItrfToGeodetic(launch_itrf_);
    const double value = inputs.param_value;
    if (!std::isfinite(value)) Refuse("the trajectory parameter is not a finite number");
    switch (inputs.param) {
        case MissileTrajectoryParam::TimeOfFlight:
            if (value <= 0) Refuse("time of flight must be positive (got " + Number(value) + " s)");
            if (value > kMaxFlightS) Refuse("time of flight must be at most 30 days");
            break;
        case MissileTrajectoryParam::DeltaV:
            if (value <= 0)
                Refuse("launch speed must be positive (got " + Number(value) + " km/s)");
            break;
        case MissileTrajectoryParam::ApogeeAlt:
            // Apogee altitude is measured from a fixed reference radius, not from the ellipsoid,
            // so both sides are distances from the Earth's centre.
            if (kApogeeReferenceKm + value <= Norm(launch_itrf_))
                Refuse("an apogee altitude of " + Number(value) +
                       " km is not above the launch point");
            break;
    }

    Arc arc;
    if (inputs.impact_form == MissileImpactForm::LaunchAzEl) {
        const double azimuth = inputs.impact1, elevation = inputs.impact2;
        if (!std::isfinite(azimuth)) Refuse("the launch azimuth is not a finite number");
        if (!std::isfinite(elevation) || elevation <= 0 || elevation > 90)
            Refuse("the launch elevation " + Number(elevation) + " deg must be in (0, 90]");
        const LocalAxes axes = LocalAxesAt(launch_geodetic_.lat_deg, launch_geodetic_.lon_deg);
        const double az = Radians(azimuth), el = Radians(elevation);
        // Azimuth runs clockwise from north and elevation up from the horizon: azimuth 90 and
        // elevation 30 give 0.866 east plus 0.5 up.
        const Vec3 direction =
            std::cos(el) * (std::sin(az) * axes.east + std::cos(az) * axes.north) +
            std::sin(el) * axes.up;
        const Vec3 r1 = launch_itrf_;
        const double escape = std::sqrt(2 * kEarthMu / Norm(r1));
        // The speed is relative to the non-rotating axes, so the Earth's rotation is not added to
        // it. The Earth-fixed speed at launch differs by up to about 0.47 km/s at the equator.
        double speed = value;
        if (inputs.param == MissileTrajectoryParam::DeltaV) {
            if (speed >= escape)
                Refuse("a launch speed of " + Number(speed) + " km/s escapes the Earth (" +
                       Number(escape) + " km/s)");
        } else {
            // The speed along the direction: time of flight and apogee both grow with it.
            const bool by_time = inputs.param == MissileTrajectoryParam::TimeOfFlight;
            auto measure = [&](double v) {
                if (by_time) {
                    const std::optional<double> t = ReturnTime(r1, v * direction);
                    // An arc that does not come back counts as an infinite flight, so the
                    // bisection treats that speed as too high.
                    return t ? *t : kInfinity;
                }
                return ApoapsisRadius(r1, v * direction);
            };
            const double target = by_time ? value : kApogeeReferenceKm + value;
            // The upper bound stays just under escape speed so that the orbits tried remain bound.
            double lo = 0, hi = escape * (1 - 1e-12);
            for (int i = 0; i < 200 && hi - lo > 1e-15 * hi; ++i) {
                const double mid = 0.5 * (lo + hi);
                if (measure(mid) < target)
                    lo = mid;
                else
                    hi = mid;
            }
            speed = 0.5 * (lo + hi);
            // Bisection converges to some speed even when the target is out of reach, so the
            // result is measured again and compared within one part in a million.
            const double reached = measure(speed);
            if (!(std::fabs(reached - target) <= 1e-6 * target))
                Refuse(by_time
                           ? "no launch speed along that direction gives a time of flight of " +
                                 Number(value) + " s"
                           : "no launch speed along that direction gives an apogee altitude of " +
                                 Number(value) + " km");
        }
        const Vec3 v1 = speed * direction;
        const std::optional<double> flight = ReturnTime(r1, v1);
        if (!flight)
            Refuse("the arc at " + Number(speed) +
                   " km/s does not come back down to the launch altitude within one revolution");
        // When the path drops below the launch altitude straight away, ReturnTime converges
        // towards zero instead of failing, and this catches it.
        if (*flight < 1e-3)
            Refuse("the arc comes back to the launch altitude at once: raise the elevation");
        const State end = Propagate(r1, v1, *flight);
        arc = Arc{r1, v1, end.position, end.velocity, *flight};
        // Turning back by the rotation during the flight gives the Earth-fixed impact point, the
        // inverse of what ToImpactPoint does.
        impact_itrf_ = RotateZ(end.position, -kEarthRotationRate * *flight);
        if (inputs.param == MissileTrajectoryParam::ApogeeAlt && !ApogeeInFlight(arc))
            Refuse("the arc with an apogee altitude of " + Number(value) +
                   " km comes back to the launch altitude before its apogee");
    } else {
        // In this form the three impact fields are latitude, longitude and altitude or radius; in
        // the branch above the first two are azimuth and elevation.
        impact_itrf_ = PointOf(inputs.impact_form == MissileImpactForm::Geodetic, inputs.impact1,
                               inputs.impact2, inputs.impact3, "impact");
        const ToImpactPoint target(launch_itrf_, impact_itrf_);
        auto stays_above = [](const Arc& a) { return !DipsBelowEnds(a); };
        std::optional<Arc> found;
        switch (inputs.param) {
            case MissileTrajectoryParam::TimeOfFlight:
                found = target.ArcTaking(value);
                if (!found)
                    Refuse("no arc reaches the impact point in " + Number(value) +
                           " s: the launch and impact points are aligned with the Earth's "
                           "centre at that time");
                if (DipsBelowEnds(*found))
                    Refuse("the arc taking " + Number(value) +
                           " s passes below both its ends (through the Earth): the time of "
                           "flight is too short for this range");
                break;
            case MissileTrajectoryParam::DeltaV: {
                // Refinement is on because the required speed has a minimum over flight time. When
                // the requested speed is barely above it, both solutions can fall between two
                // scanned times.
                found = target.Shortest([value](const Arc& a) { return Norm(a.v1) - value; },
                                        stays_above, true);
                // Bisection can also close in on a jump in the value rather than a root, so the
                // speed of the arc found is checked.
                if (!found || !(std::fabs(Norm(found->v1) - value) <= 1e-6 * value)) {
                    // Minimum() is speed minus the request, so adding the request restores the
                    // speed: 1.2 over a request of 5 means 6.2 km/s. When no refinement ran it is
                    // infinite and the hint is left out.
                    const double least = value + target.Minimum();
                    Refuse("no ballistic arc reaches the impact point with a launch speed of " +
                           Number(value) + " km/s" +
                           (std::isfinite(least) && least > value
                                ? " (the least that does is " + Number(least) + " km/s)"
                                : std::string()));
                }
                break;
            }
            case MissileTrajectoryParam::ApogeeAlt: {
                const double radius = kApogeeReferenceKm + value;
                // Arcs whose apogee is not reached in flight are skipped, since their apoapsis
                // radius describes a point the missile does not pass.
                found = target.Shortest(
                    [radius](const Arc& a) { return ApoapsisRadius(a.r1, a.v1) - radius; },
                    [](const Arc& a) { return ApogeeInFlight(a); }, false);
                if (!found || !(std::fabs(ApoapsisRadius(found->r1, found->v1) - radius) <= 1e-6))
                    Refuse(
                        "no ballistic arc through the launch and impact points has an apogee "
                        "altitude of " +
                        Number(value) + " km");
                break;
            }
        }
        // The cases above have refused an empty result, so the dereference is valid.
        arc = *found;
    }
    impact_geodetic_ = ItrfToGeodetic(impact_itrf_);
    flight_s_ = arc.flight_s;
    launch_velocity_ = arc.v1;
    // Without an apogee in flight, the highest point is taken as the farther of the two ends.
    apogee_radius_ =
        ApogeeInFlight(arc) ? ApoapsisRadius(arc.r1, arc.v1) : std::max(Norm(arc.r1), Norm(arc.r2));
}

State BallisticMissile::ItrfAt(UtcSeconds t) const {
    // Before launch and after impact the missile rests at the end point with zero Earth-fixed
    // velocity. A NaN time fails the comparison and also yields the launch point.
    if (!(t >= LaunchTime())) return {launch_itrf_, {}};
    if (t > ImpactTime()) return {impact_itrf_, {}};
    // The minimum keeps rounding in the subtraction from carrying the arc past impact.
    const double since = std::min(t - spec_.launch_time, flight_s_);
    const State inertial = Propagate(launch_itrf_, launch_velocity_, since);
    const Vec3 spin{0, 0, kEarthRotationRate};
    const double turned = kEarthRotationRate * since;
    // The velocity loses the part due to the rotating frame before being turned. Both steps are
    // about the z axis, so the spin vector is the same in either set of axes.
    return {RotateZ(inertial.position, -turned),
            RotateZ(inertial.velocity - Cross(spin, inertial.position), -turned)};
}

}  // namespace orvex
