#include "access/access.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "base/angles.h"
#include "earth/earth.h"
#include "earth/frames.h"
#include "model/checks.h"
#include "motion/motion.h"
#include "propagators/attitude.h"
#include "time/time_text.h"

namespace orvex {

namespace {

constexpr double kLowestRadiusKm = 6300.0;  // below every point of the ellipsoid
constexpr double kEdgeToleranceS = 1e-3;    // edges are refined to this width
constexpr double kMinStepS = 0.1;           // passes or gaps shorter than this may be missed
constexpr double kMaxStepS = 3600.0;
constexpr double kUnansweredHoldS = 60.0;  // a time a motion cannot answer: look again later
constexpr double kSunAngularRate = kEarthRotationRate + 2.1e-7;  // the Sun in ITRF, rad/s
constexpr double kSpeedSampleS = 10.0;
constexpr double kMaxSamples = 50e6;
constexpr double kInf = std::numeric_limits<double>::infinity();

Vec3 Unit(Vec3 v) {
    const double n = Norm(v);
    return n > 0 ? v / n : v;
}
double Asin(double x) {
    return std::asin(std::clamp(x, -1.0, 1.0));
}
double Acos(double x) {
    return std::acos(std::clamp(x, -1.0, 1.0));
}
double Wrap2Pi(double a) {
    a = std::fmod(a, 2 * kPi);
    return a < 0 ? a + 2 * kPi : a;
}

State ToItrf(const FramedState& fs, UtcSeconds t) {
    switch (fs.frame) {
        case Frame::Teme:
            return TemeToItrf(fs.state, t);
        case Frame::Gcrf:
            return GcrfToItrf(fs.state, t);
        case Frame::Itrf:
            break;
    }
    return fs.state;
}

// The three axes of an end's frame in ITRF: f at azimuth 0, r at azimuth 90, u at elevation 90.
struct Axes {
    Vec3 f{1, 0, 0}, r{0, 1, 0}, u{0, 0, 1};
};

Axes GeodeticAxes(double lat_deg, double lon_deg) {
    const LocalAxes local = LocalAxesAt(lat_deg, lon_deg);
    return {local.north, local.east, local.up};
}

Vec3 Direction(const Axes& axes, double az, double el) {
    return std::cos(el) * (std::cos(az) * axes.f + std::sin(az) * axes.r) + std::sin(el) * axes.u;
}

// A vector turned by `angle` about z.
Vec3 Spin(Vec3 v, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {c * v.x - s * v.y, s * v.x + c * v.y, v.z};
}

// The Sun in ITRF, cheaply: exact (GCRF to ITRF) at whole hours; in between, the hour's two
// values are taken back by the Earth's rotation to the first hour's frame, where the Sun moves
// by 0.04 degrees an hour almost uniformly, interpolated linearly and turned forward again.
class SunInItrf {
  public:
    Vec3 At(UtcSeconds t) {
        const double node = std::floor(t / 3600.0) * 3600.0;
        if (node != node_) {
            node_ = node;
            first_ = Exact(node);
            second_ = Spin(Exact(node + 3600.0), kEarthRotationRate * 3600.0);
        }
        const double f = (t - node) / 3600.0;
        return Spin(first_ + f * (second_ - first_), -kEarthRotationRate * (t - node));
    }

  private:
    static Vec3 Exact(UtcSeconds t) {
        return GcrfToItrf(State{SunPositionGcrf(t), {}}, t).position;
    }
    double node_ = std::numeric_limits<double>::quiet_NaN();
    Vec3 first_, second_;
};

struct Limits {
    std::optional<double> min, max;
    bool Any() const { return min || max; }
};

enum class AxesKind { Geodetic, Orbital, Body };
enum class SpeedKind { Fixed, FreeFlight, Sampled };

std::string Named(const SceneObject& o) {
    return std::string(ClassWord(o.cls)) + " " + o.name;
}

// What one end is at one time.
struct EndSample {
    Vec3 r, v;         // ITRF, km and km/s
    Axes axes;         // its frame
    double speed = 0;  // bound on its ITRF speed from now over the next kMaxStepS, km/s
    double turn = 0;   // bound on the angular rate of its axes, rad/s
};

// One end of an access, prepared once for a window.
class End {
  public:
    End(const Scenario& scenario, const SceneObject& object, UtcSeconds start, UtcSeconds stop)
        : scenario_(scenario), object_(object) {
        if (object.cls == ObjectClass::Chain || object.cls == ObjectClass::Constellation) {
            throw InputError(Named(object) +
                             " has no position of its own (only objects have accesses)");
        }
        mover_ = &object;
        if (object.cls == ObjectClass::Sensor) {
            if (object.parent.empty())
                throw InputError("sensor " + object.name + " is attached to no object");
            parent_ = scenario.Require("*/" + object.parent);
            mover_ = parent_.get();
            sensor_ = true;
            shape_ = object.shape.value_or(SensorShape{});
            pointing_ = object.pointing.value_or(SensorPointing{});
        }
        if (!HasOwnMotion(mover_->cls) || !mover_->built) {
            throw InputError(
                Named(*mover_) +
                " has no position yet (give it one: Setposition, Addwaypoint, SetState, "
                "TLEFileLoad or Missile)");
        }
        ground_ = IsGroundClass(mover_->cls);
        const bool flies_free = mover_->cls == ObjectClass::Satellite ||
                                mover_->cls == ObjectClass::Missile ||
                                mover_->cls == ObjectClass::LaunchVehicle;
        axes_kind_ = flies_free ? AxesKind::Orbital : AxesKind::Geodetic;
        if (mover_->built_attitude) {
            attitude_ = mover_->built_attitude.get();
            if (!attitude_->EngineFrame()) {
                throw InputError("the attitude of " + Named(*mover_) + " is given in the frame " +
                                 attitude_->ReferenceFrame() +
                                 ", which access cannot use (GCRF, ITRF or TEME)");
            }
            axes_kind_ = AxesKind::Body;
            attitude_rate_ = AttitudeRateBound(*attitude_);
        }
        span_ = mover_->built->Span();
        if (attitude_) {
            const std::pair<UtcSeconds, UtcSeconds> a{attitude_->Start(), attitude_->Stop()};
            span_ = span_ ? std::pair{std::max(span_->first, a.first),
                                      std::min(span_->second, a.second)}
                          : a;
        }
        if (std::holds_alternative<SiteSpec>(mover_->motion)) {
            speed_kind_ = SpeedKind::Fixed;
        } else if (std::holds_alternative<ElementSetSpec>(mover_->motion) ||
                   std::holds_alternative<EphemerisSpec>(mover_->motion)) {
            speed_kind_ = SpeedKind::FreeFlight;
        } else {
            speed_kind_ = SpeedKind::Sampled;
            sampled_speed_ = SampledSpeedBound(start, stop);
        }
        ReadConstraints();
        if (speed_kind_ == SpeedKind::Fixed && axes_kind_ == AxesKind::Geodetic) {
            site_ = true;
            const FramedState s = StateOf(scenario_, *mover_, start);
            site_sample_.r = s.state.position;
            const Geodetic g = ItrfToGeodetic(site_sample_.r);
            site_sample_.axes = GeodeticAxes(g.lat_deg, g.lon_deg);
        }
    }

    // False when the motion (or attitude) cannot answer t.
    bool Sample(UtcSeconds t, EndSample& s) const {
        if (site_) {
            s = site_sample_;
            return true;
        }
        State itrf;
        try {
            itrf = ToItrf(StateOf(scenario_, *mover_, t), t);
        } catch (const InputError&) {
            return false;
        }
        s.r = itrf.position;
        s.v = itrf.velocity;
        const double radius = Norm(s.r);
        const Vec3 inertial_v = s.v + Cross(Vec3{0, 0, kEarthRotationRate}, s.r);
        switch (speed_kind_) {
            case SpeedKind::Fixed:
                s.speed = 0;
                break;
            case SpeedKind::FreeFlight: {
                // Energy: a free flier that stays above kLowestRadiusKm is never faster (inertial)
                // than sqrt(v^2 + 2 mu (1/r_low - 1/r)); 2% and 50 m/s more for the perturbations
                // SGP4 and ephemerides carry. Earth-fixed adds the frame's speed at the farthest
                // the object can get within a longest step.
                const double low = std::min(kLowestRadiusKm, 0.99 * radius);
                const double v2 =
                    Dot(inertial_v, inertial_v) + 2 * kEarthMu * (1 / low - 1 / radius);
                const double fastest = 1.02 * std::sqrt(v2) + 0.05;
                s.speed = fastest + kEarthRotationRate * (radius + fastest * kMaxStepS);
                break;
            }
            case SpeedKind::Sampled:
                s.speed = sampled_speed_;
                break;
        }
        switch (axes_kind_) {
            case AxesKind::Geodetic: {
                const Geodetic g = ItrfToGeodetic(s.r);
                s.axes = GeodeticAxes(g.lat_deg, g.lon_deg);
                // The vertical turns as the object moves over the ellipsoid, whose smallest
                // radius of curvature (b^2/a, 6335 km) is above kLowestRadiusKm.
                s.turn = s.speed / kLowestRadiusKm;
                break;
            }
            case AxesKind::Orbital: {
                s.axes.u = radius > 0 ? s.r / radius : Vec3{0, 0, 1};
                const Vec3 across = inertial_v - Dot(inertial_v, s.axes.u) * s.axes.u;
                s.axes.f =
                    Norm(across) > 1e-12 ? Unit(across) : Unit(Cross(Vec3{0, 0, 1}, s.axes.u));
                s.axes.r = Cross(s.axes.f, s.axes.u);
                // The orbital frame turns inertially at |r x v| / r^2 <= v / r, with v below the
                // speed bound and r above kLowestRadiusKm; Earth-fixed adds the Earth's rotation.
                s.turn = s.speed / kLowestRadiusKm + kEarthRotationRate;
                break;
            }
            case AxesKind::Body: {
                Quaternion q;
                try {
                    q = attitude_->At(t);
                } catch (const InputError&) {
                    return false;
                }
                const Frame frame = *attitude_->EngineFrame();
                const auto to_itrf = [&](Vec3 v) {
                    if (frame == Frame::Itrf) return v;
                    const State in{v, {}};
                    return (frame == Frame::Teme ? TemeToItrf(in, t) : GcrfToItrf(in, t)).position;
                };
                s.axes.f = to_itrf(RotateBack(q, {1, 0, 0}));
                s.axes.r = to_itrf(RotateBack(q, {0, 1, 0}));
                s.axes.u = to_itrf(RotateBack(q, {0, 0, 1}));
                s.turn = attitude_rate_ + (frame == Frame::Itrf ? 0 : kEarthRotationRate);
                break;
            }
        }
        return true;
    }

    const SceneObject& Object() const { return object_; }
    const SceneObject& Mover() const { return *mover_; }
    bool Ground() const { return ground_; }
    bool Sensor() const { return sensor_; }
    const SensorShape& Shape() const { return shape_; }
    const SensorPointing& Pointing() const { return pointing_; }
    const Limits& Elevation() const { return elevation_; }
    const Limits& Azimuth() const { return azimuth_; }
    const Limits& Range() const { return range_; }
    const Limits& SunElevation() const { return sun_; }
    std::optional<std::pair<UtcSeconds, UtcSeconds>> Span() const { return span_; }

  private:
    void ReadConstraints() {
        for (const ConstraintSpec& c : object_.constraints) {
            const double unit = c.name == "Range" ? 1.0 : Radians(1.0);
            Limits limits{c.min ? std::optional(*c.min * unit) : std::nullopt,
                          c.max ? std::optional(*c.max * unit) : std::nullopt};
            if (c.name == "ElevationAngle") {
                elevation_ = limits;
            } else if (c.name == "AzimuthAngle") {
                azimuth_ = limits;
            } else if (c.name == "Range") {
                range_ = limits;
            } else if (c.name == "SunElevationAngle") {
                sun_ = limits;
            }
            if (c.name != "Range" && !ground_) {
                throw InputError(
                    Named(object_) + " carries a " + c.name +
                    " constraint, which only ground objects and their sensors can carry");
            }
        }
        if (ground_ && !elevation_.min) elevation_.min = 0.0;  // the local horizon
        if (azimuth_.Any() && azimuth_.min.value_or(0) <= 0 &&
            azimuth_.max.value_or(2 * kPi) >= 2 * kPi) {
            azimuth_ = {};  // the whole circle
        }
    }

    // The fastest Earth-fixed speed seen every kSpeedSampleS over the window (and right after
    // a missile's launch, where its speed jumps), 20% and 100 m/s more. Routes and ballistic
    // arcs change speed smoothly along a leg or an arc, so this holds for legs longer than
    // the sampling step.
    double SampledSpeedBound(UtcSeconds start, UtcSeconds stop) const {
        const double span = std::max(0.0, stop - start);
        const double step = std::max(kSpeedSampleS, span / 1e6);
        double fastest = 0;
        const auto look = [&](UtcSeconds t) {
            try {
                const State itrf = ToItrf(StateOf(scenario_, *mover_, t), t);
                fastest = std::max(fastest, Norm(itrf.velocity));
            } catch (const InputError&) {
            }
        };
        for (double t = start; t <= stop; t += step) look(t);
        look(stop);
        if (const auto* missile = std::get_if<MissileCommandSpec>(&mover_->motion)) {
            look(missile->launch_time + 1e-3);
        }
        return 1.2 * fastest + 0.1;
    }

    // The fastest turn between the file's samples, 50% more for the interpolation between
    // them and 0.1 mrad/s.
    static double AttitudeRateBound(const AttitudeEphemeris& attitude) {
        double fastest = 0;
        for (const auto& segment : attitude.Segments()) {
            for (std::size_t i = 1; i < segment.epochs.size(); ++i) {
                const double dt = segment.epochs[i] - segment.epochs[i - 1];
                if (dt > 0) {
                    fastest = std::max(
                        fastest, AngleBetween(segment.rotations[i - 1], segment.rotations[i]) / dt);
                }
            }
        }
        return 1.5 * fastest + 1e-4;
    }

    const Scenario& scenario_;
    const SceneObject& object_;
    std::shared_ptr<const SceneObject> parent_;
    const SceneObject* mover_ = nullptr;
    bool sensor_ = false, ground_ = false, site_ = false;
    SensorShape shape_;
    SensorPointing pointing_;
    AxesKind axes_kind_ = AxesKind::Geodetic;
    SpeedKind speed_kind_ = SpeedKind::Fixed;
    double sampled_speed_ = 0;
    const AttitudeEphemeris* attitude_ = nullptr;
    double attitude_rate_ = 0;
    std::optional<std::pair<UtcSeconds, UtcSeconds>> span_;
    Limits elevation_, azimuth_, range_, sun_;
    EndSample site_sample_;
};

// The visibility at one time, and how long it is sure to stay so.
struct Verdict {
    bool visible = false;
    double hold = 0;  // s
};

// How long an angle seen from an end stays at least `margin` (rad) from a limit. The ends
// move at most at `speed` (their speed bounds together), so after s seconds the range is at
// least range - speed s and the line of sight has turned at most by
// integral of speed / (range - speed s) = -ln(1 - speed s / range); the end's axes turn at
// most at `turn`. With both, each is given half the margin.
struct AngleRates {
    double range = 1, speed = 1, turn = 0;
    double Hold(double margin) const {
        const double scale = range / speed;
        if (turn <= 0) return -scale * std::expm1(-margin);
        return std::min(-scale * std::expm1(-margin / 2), margin / (2 * turn));
    }
};

// Conditions that must all hold, each with the time it is sure to keep its truth value for.
// Visible: it stays so while every condition keeps; not visible: while the one that keeps
// failing longest keeps failing.
class Tally {
  public:
    void Add(bool ok, double hold) {
        if (ok) {
            shortest_ok_ = std::min(shortest_ok_, hold);
        } else {
            all_ok_ = false;
            longest_failing_ = std::max(longest_failing_, hold);
        }
    }
    // A margin to a limit (positive inside) changing at most at `rate`.
    void Margin(double margin, double rate) { Add(margin >= 0, std::abs(margin) / rate); }
    void Between(double value, const Limits& limits, double rate) {
        if (limits.min) Margin(value - *limits.min, rate);
        if (limits.max) Margin(*limits.max - value, rate);
    }
    // An angle seen from an end, `margin` (rad, positive inside) from its limit.
    void Angle(double margin, const AngleRates& rates) {
        Add(margin >= 0, rates.Hold(std::abs(margin)));
    }
    void AngleBetween(double value, const Limits& limits, const AngleRates& rates) {
        if (limits.min) Angle(value - *limits.min, rates);
        if (limits.max) Angle(*limits.max - value, rates);
    }
    Verdict Result() const {
        return all_ok_ ? Verdict{true, shortest_ok_} : Verdict{false, longest_failing_};
    }

  private:
    bool all_ok_ = true;
    double shortest_ok_ = kInf, longest_failing_ = 0;
};

// The angle between a direction and the nearer edge of an angular sector [lo, hi] about an
// axis, at polar distance `polar` (rad) from the axis, is at least
// asin(sin(polar) sin(min(delta, 90 deg))), delta the angle about the axis to the nearer edge
// (the edges are half-planes through the axis). Positive inside the sector.
double SectorMargin(double angle, double lo, double hi, double sin_polar) {
    const double width = hi - lo;
    const double from_lo = Wrap2Pi(angle - lo);
    const bool inside = from_lo <= width;
    const double delta =
        inside ? std::min(from_lo, width - from_lo) : std::min(2 * kPi - from_lo, from_lo - width);
    const double margin = Asin(std::abs(sin_polar) * std::sin(std::min(delta, kPi / 2)));
    return inside ? margin : -margin;
}

Vec3 Scaled(Vec3 r) {
    return {r.x / kWgs84EquatorialRadiusKm, r.y / kWgs84EquatorialRadiusKm,
            r.z / kWgs84PolarRadiusKm};
}

class Pair {
  public:
    Pair(const Scenario& scenario, const SceneObject& from, const SceneObject& to, UtcSeconds start,
         UtcSeconds stop)
        : a_(scenario, from, start, stop), b_(scenario, to, start, stop) {
        if (Scenario::KeyOf(from) == Scenario::KeyOf(to)) {
            throw InputError("an access needs two objects; " + Named(from) + " was given twice");
        }
        if (&a_.Mover() == &b_.Mover() ||
            Scenario::KeyOf(a_.Mover()) == Scenario::KeyOf(b_.Mover())) {
            throw InputError(Named(from) + " and " + Named(to) +
                             " are at one place (a sensor and the object it is attached to)");
        }
        // A ground end seeing only above its horizon sees nothing the Earth blocks: the
        // ellipsoid lies below every plane tangent to it, and so below the horizon plane of a
        // point on or above it.
        const auto horizon_clears = [](const End& e) {
            return e.Ground() && e.Elevation().min && *e.Elevation().min >= 0;
        };
        check_earth_ = !horizon_clears(a_) && !horizon_clears(b_);
    }

    std::optional<std::pair<UtcSeconds, UtcSeconds>> Window(UtcSeconds start,
                                                            UtcSeconds stop) const {
        for (const End* e : {&a_, &b_}) {
            if (const auto span = e->Span()) {
                start = std::max(start, span->first);
                stop = std::min(stop, span->second);
            }
        }
        if (stop < start) return std::nullopt;
        return std::pair{start, stop};
    }

    Verdict At(UtcSeconds t) {
        EndSample sa, sb;
        if (!a_.Sample(t, sa) || !b_.Sample(t, sb)) return {false, kUnansweredHoldS};
        const Vec3 d = sb.r - sa.r;
        const double range = Norm(d);
        if (!(range > 1e-9)) return {false, kMinStepS};
        const Vec3 u = d / range;
        // The two ends move at most at their speed bounds together: the range changes at most
        // at that speed, and every angle seen from an end as AngleRates says.
        const double speed = sa.speed + sb.speed + 1e-9;
        Tally tally;
        Checks(a_, sa, u, {range, speed, sa.turn}, t, tally);
        Checks(b_, sb, -1.0 * u, {range, speed, sb.turn}, t, tally);
        tally.Between(range, a_.Range(), speed);
        tally.Between(range, b_.Range(), speed);
        if (check_earth_) EarthCheck(sa, sb, range, speed, tally);
        return tally.Result();
    }

    // Look angles of b from a in a's frame.
    std::optional<LookAngles> Look(UtcSeconds t) const {
        EndSample sa, sb;
        if (!a_.Sample(t, sa) || !b_.Sample(t, sb)) return std::nullopt;
        const Vec3 d = sb.r - sa.r;
        const double range = Norm(d);
        const Vec3 u = range > 0 ? d / range : Vec3{};
        LookAngles look;
        look.range_km = range;
        look.elevation_deg = Degrees(Asin(Dot(u, sa.axes.u)));
        look.azimuth_deg = Degrees(Wrap2Pi(std::atan2(Dot(u, sa.axes.r), Dot(u, sa.axes.f))));
        return look;
    }

  private:
    void Checks(const End& end, const EndSample& s, Vec3 u, const AngleRates& rates, UtcSeconds t,
                Tally& tally) {
        if (end.Ground()) {
            const double sin_el = Dot(u, s.axes.u);
            const double el = Asin(sin_el);
            tally.AngleBetween(el, end.Elevation(), rates);
            if (end.Azimuth().Any()) {
                const double az = std::atan2(Dot(u, s.axes.r), Dot(u, s.axes.f));
                const double cos_el = std::sqrt(std::max(0.0, 1 - sin_el * sin_el));
                tally.Angle(SectorMargin(az, end.Azimuth().min.value_or(0),
                                         end.Azimuth().max.value_or(2 * kPi), cos_el),
                            rates);
            }
            if (end.SunElevation().Any()) {
                const Vec3 sun = Unit(sun_.At(t) - s.r);
                tally.Between(Asin(Dot(sun, s.axes.u)), end.SunElevation(),
                              kSunAngularRate + s.turn);
            }
        }
        if (end.Sensor()) {
            const SensorShape& shape = end.Shape();
            const double az = Radians(end.Pointing().azimuth),
                         el = Radians(end.Pointing().elevation);
            const Vec3 bore = Direction(s.axes, az, el);
            const double off = Acos(Dot(u, bore));
            if (shape.inner_half_angle > 0)
                tally.Angle(off - Radians(shape.inner_half_angle), rates);
            if (shape.outer_half_angle < 180)
                tally.Angle(Radians(shape.outer_half_angle) - off, rates);
            if (shape.max_clock - shape.min_clock < 360) {
                // Clock 0 where elevation increases, 90 where azimuth increases.
                const Vec3 x = -std::sin(el) * (std::cos(az) * s.axes.f + std::sin(az) * s.axes.r) +
                               std::cos(el) * s.axes.u;
                const Vec3 y = -std::sin(az) * s.axes.f + std::cos(az) * s.axes.r;
                const double clock = std::atan2(Dot(u, y), Dot(u, x));
                tally.Angle(SectorMargin(clock, Radians(shape.min_clock), Radians(shape.max_clock),
                                         std::sin(off)),
                            rates);
            }
        }
    }

    // The segment clears the ellipsoid (in coordinates where it is the unit sphere, shrunk to
    // k to pass below an end inside it) when any of these holds: its closest point to the
    // centre is at least k away; or the ray from either end towards the other clears the
    // sphere (its elevation above that end's tangent cone, -acos(k/|P|), is not negative).
    // In these coordinates points move at most at V / b and directions turn at most 1% faster
    // than in km (a/b < 1.0034). The segment clears while any true condition keeps; it stays
    // blocked until the first one can turn true.
    void EarthCheck(const EndSample& sa, const EndSample& sb, double range, double speed,
                    Tally& tally) const {
        const Vec3 p = Scaled(sa.r), q = Scaled(sb.r);
        const double np = Norm(p), nq = Norm(q);
        const double k = std::min({1.0, np, nq}) * (1 - 1e-9);
        const Vec3 w = q - p;
        const double ww = Dot(w, w);
        const double s = ww > 0 ? std::clamp(-Dot(p, w) / ww, 0.0, 1.0) : 0.0;
        const double closest = Norm(p + s * w);
        const double va = sa.speed / kWgs84PolarRadiusKm, vb = sb.speed / kWgs84PolarRadiusKm;
        bool clear = false;
        double hold_clear = 0, hold_blocked = kInf;
        const auto condition = [&](bool ok, double hold) {
            if (ok) {
                clear = true;
                hold_clear = std::max(hold_clear, hold);
            } else {
                hold_blocked = std::min(hold_blocked, hold);
            }
        };
        condition(closest >= k, std::abs(closest - k) / (std::max(va, vb) + 1e-12));
        const auto ray = [&](Vec3 from, double n, Vec3 dir, double v) {
            const double elevation = Asin(Dot(Unit(dir), from / n));
            const double dip = Acos(k / n);
            const double root = std::sqrt(std::max(0.0, n * n - k * k));
            // The end's radial direction turns at most at v / n, the dip changes at most at
            // k n' / (n sqrt(n^2 - k^2)) <= v / sqrt(n^2 - k^2).
            const double dip_rate = v > 0 ? v / std::max(root, 1e-12) : 0.0;
            const double margin = elevation + dip;
            condition(margin >= 0,
                      AngleRates{range, speed, v / n + dip_rate}.Hold(std::abs(margin) / 1.01));
        };
        ray(p, np, w, va);
        ray(q, nq, -1.0 * w, vb);
        tally.Add(clear, clear ? hold_clear : hold_blocked);
    }

    End a_, b_;
    bool check_earth_ = true;
    SunInItrf sun_;
};

// The edge between lo (in state `at_lo`) and hi (the other state), to within 1 ms.
UtcSeconds Refine(Pair& pair, UtcSeconds lo, UtcSeconds hi, bool at_lo, double& evaluations,
                  const InterruptFlag* interrupt) {
    while (hi - lo > kEdgeToleranceS) {
        CheckInterrupt(interrupt);
        const UtcSeconds mid = 0.5 * (lo + hi);
        ++evaluations;
        (pair.At(mid).visible == at_lo ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

std::vector<AccessInterval> Search(Pair& pair, UtcSeconds start, UtcSeconds stop,
                                   const InterruptFlag* interrupt) {
    std::vector<AccessInterval> intervals;
    const auto window = pair.Window(start, stop);
    if (!window) return intervals;
    std::tie(start, stop) = *window;
    double evaluations = 1;
    Verdict now = pair.At(start);
    UtcSeconds t = start, opened = start;
    while (t < stop) {
        CheckInterrupt(interrupt);
        const UtcSeconds next = std::min(stop, t + std::clamp(now.hold, kMinStepS, kMaxStepS));
        const Verdict then = pair.At(next);
        if (++evaluations > kMaxSamples) {
            throw InputError(
                "the access needs more than 50000000 samples; choose a shorter time span");
        }
        if (then.visible != now.visible) {
            const UtcSeconds edge = Refine(pair, t, next, now.visible, evaluations, interrupt);
            if (then.visible) {
                opened = edge;
            } else {
                intervals.push_back({opened, edge});
            }
        }
        t = next;
        now = then;
    }
    if (now.visible) intervals.push_back({opened, stop});
    return intervals;
}

void CheckSpan(UtcSeconds start, UtcSeconds stop) {
    if (!std::isfinite(start) || !std::isfinite(stop))
        throw InputError("the time span is not finite");
    if (stop < start) throw InputError("the stop time comes before the start time");
}

}  // namespace

std::vector<AccessInterval> ComputeAccess(const Scenario& scenario, const SceneObject& from,
                                          const SceneObject& to, UtcSeconds start, UtcSeconds stop,
                                          const InterruptFlag* interrupt) {
    CheckSpan(start, stop);
    Pair pair(scenario, from, to, start, stop);
    return Search(pair, start, stop, interrupt);
}

std::vector<std::vector<AccessInterval>> ComputeAccessGrid(
    const Scenario& scenario, std::span<const std::shared_ptr<const SceneObject>> from,
    std::span<const std::shared_ptr<const SceneObject>> to, UtcSeconds start, UtcSeconds stop,
    unsigned threads, const InterruptFlag* interrupt) {
    CheckSpan(start, stop);
    const std::size_t pairs = from.size() * to.size();
    std::vector<std::vector<AccessInterval>> result(pairs);
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads =
        static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(pairs, 1)));
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex error_mutex;
    const auto work = [&] {
        while (!failed.load(std::memory_order_relaxed)) {
            const std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
            if (k >= pairs) return;
            try {
                result[k] = ComputeAccess(scenario, *from[k / to.size()], *to[k % to.size()], start,
                                          stop, interrupt);
            } catch (...) {
                const std::lock_guard lock(error_mutex);
                if (!error) error = std::current_exception();
                failed = true;
            }
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (unsigned i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
    for (std::thread& thread : pool) thread.join();
    if (error) std::rethrow_exception(error);
    return result;
}

std::vector<AccessInterval> IntersectIntervals(std::span<const AccessInterval> a,
                                               std::span<const AccessInterval> b) {
    std::vector<AccessInterval> out;
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const UtcSeconds lo = std::max(a[i].start, b[j].start), hi = std::min(a[i].stop, b[j].stop);
        if (lo <= hi) out.push_back({lo, hi});
        (a[i].stop < b[j].stop ? i : j)++;
    }
    return out;
}

std::vector<AccessInterval> UniteIntervals(std::span<const AccessInterval> a,
                                           std::span<const AccessInterval> b) {
    std::vector<AccessInterval> all(a.begin(), a.end());
    all.insert(all.end(), b.begin(), b.end());
    std::sort(all.begin(), all.end(),
              [](const AccessInterval& x, const AccessInterval& y) { return x.start < y.start; });
    std::vector<AccessInterval> out;
    for (const AccessInterval& i : all) {
        if (!out.empty() && i.start <= out.back().stop) {
            out.back().stop = std::max(out.back().stop, i.stop);
        } else {
            out.push_back(i);
        }
    }
    return out;
}

std::vector<AccessInterval> ComputeChainAccess(const Scenario& scenario, const SceneObject& chain,
                                               UtcSeconds start, UtcSeconds stop,
                                               const InterruptFlag* interrupt) {
    CheckSpan(start, stop);
    // Each member as the objects it stands for.
    std::vector<std::vector<std::shared_ptr<const SceneObject>>> members;
    for (const std::string& key : chain.members) {
        const auto member = scenario.Find("*/" + key);
        if (!member)
            throw InputError("the member " + key + " of chain " + chain.name +
                             " is not in the scenario");
        std::vector<std::shared_ptr<const SceneObject>> objects;
        if (member->cls == ObjectClass::Constellation) {
            for (const std::string& inner : member->members) {
                const auto object = scenario.Find("*/" + inner);
                if (!object) {
                    throw InputError("the member " + inner + " of constellation " + member->name +
                                     " is not in the scenario");
                }
                objects.push_back(object);
            }
        } else {
            objects.push_back(member);
        }
        members.push_back(std::move(objects));
    }
    if (members.size() < 2) return {};
    std::vector<AccessInterval> result{{start, stop}};
    for (std::size_t hop = 0; hop + 1 < members.size() && !result.empty(); ++hop) {
        std::vector<AccessInterval> any;
        for (const auto& x : members[hop]) {
            for (const auto& y : members[hop + 1]) {
                if (x == y) continue;
                any = UniteIntervals(any, ComputeAccess(scenario, *x, *y, start, stop, interrupt));
            }
        }
        result = IntersectIntervals(result, any);
    }
    return result;
}

std::vector<LookAngles> LookAnglesAt(const Scenario& scenario, const SceneObject& from,
                                     const SceneObject& to, std::span<const UtcSeconds> times,
                                     const InterruptFlag* interrupt) {
    std::vector<LookAngles> out;
    if (times.empty()) return out;
    const auto [lo, hi] = std::minmax_element(times.begin(), times.end());
    const Pair pair(scenario, from, to, *lo, *hi);
    out.reserve(times.size());
    for (UtcSeconds t : times) {
        CheckInterrupt(interrupt);
        const auto look = pair.Look(t);
        if (!look)
            throw InputError(Named(from) + " or " + Named(to) + " has no position at " +
                             FormatUtcgText(t));
        out.push_back(*look);
    }
    return out;
}

}  // namespace orvex
