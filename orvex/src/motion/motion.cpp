/*
 * Turns the inputs stored with an object into a motion and evaluates it at a time. BuildMotion
 * picks a small adapter by the kind of input; each adapter wraps one propagator and labels its
 * state with the frame it is in. StateOf finds the object whose motion counts, a sensor using its
 * parent's, and asks that motion for the state. ItrfStateOf and PositionOf build on it and apply
 * the scenario's Earth orientation where a frame change needs it.
 */
#include "motion/motion.h"

#include "propagators/attitude.h"
#include "propagators/ephemeris.h"
#include "propagators/missile.h"
#include "propagators/routes.h"
#include "propagators/sgp4.h"
#include "propagators/tle.h"

namespace orvex {

namespace {

// The position is converted once, at construction, and the same Earth-fixed state answers for
// every time. The second part of the state is left at its default, as the site does not move in
// this frame.
class SiteMotion final : public Motion {
  public:
    explicit SiteMotion(const SiteSpec& site)
        : itrf_{GeodeticToItrf(Geodetic{site.lat_deg, site.lon_deg, site.alt_km}), {}} {}
    FramedState At(UtcSeconds) const override { return {itrf_, Frame::Itrf}; }

  private:
    State itrf_;
};

class RouteMotion final : public Motion {
  public:
    explicit RouteMotion(Route route) : route_(std::move(route)) {}
    FramedState At(UtcSeconds t) const override { return {route_.ItrfAt(t), Frame::Itrf}; }

  private:
    Route route_;
};

class MissileMotion final : public Motion {
  public:
    explicit MissileMotion(const MissileSpec& inputs) : missile_(inputs) {}
    FramedState At(UtcSeconds t) const override { return {missile_.ItrfAt(t), Frame::Itrf}; }

  private:
    BallisticMissile missile_;
};

// Errors of the model are turned into InputError both when it is set up and when it is evaluated,
// since that is the error callers of a Motion expect. States come out in TEME, the frame SGP4
// works in, and are converted later by those who need another.
class ElementSetMotion final : public Motion {
  public:
    explicit ElementSetMotion(const ElementSet& set) : model_(Initialised(set)) {}
    FramedState At(UtcSeconds t) const override {
        try {
            return {model_.At(t), Frame::Teme};
        } catch (const Sgp4Error& e) {
            throw InputError(e.what());
        }
    }

  private:
    // The model refuses a set it cannot propagate even at its epoch (a decayed orbit, say).
    static Sgp4 Initialised(const ElementSet& set) {
        // The model is made inside a function so that its error can be caught and translated
        // before the member is initialised. The function is static because the object does not
        // exist yet at that point.
        try {
            return Sgp4(set);
        } catch (const Sgp4Error& e) {
            throw InputError(e.what());
        }
    }
    Sgp4 model_;
};

// The frame comes with the state from the ephemeris and is not fixed here. This is the one motion
// in this group that reports a span of its own.
class EphemerisMotion final : public Motion {
  public:
    explicit EphemerisMotion(OrbitEphemeris ephemeris) : ephemeris_(std::move(ephemeris)) {}
    FramedState At(UtcSeconds t) const override { return ephemeris_.StateAt(t); }
    std::optional<std::pair<UtcSeconds, UtcSeconds>> Span() const override {
        return std::pair{ephemeris_.Start(), ephemeris_.Stop()};
    }

  private:
    OrbitEphemeris ephemeris_;
};

RouteWaypoint ToRouteWaypoint(const WaypointSpec& w) {
    RouteWaypoint point;
    // Any method other than 1 or 2 is read as 3, where the time is given and the speed follows
    // from it.
    point.method = w.method == 1   ? WaypointMethod::TimeFromSpeedAccel
                   : w.method == 2 ? WaypointMethod::TimeAccelFromSpeed
                                   : WaypointMethod::SpeedFromTime;
    point.lat_deg = w.lat_deg;
    point.lon_deg = w.lon_deg;
    point.alt_km = w.alt_km;
    point.speed_km_s = w.speed_km_s;
    point.accel_km_s2 = w.accel_km_s2;
    point.time = w.time;
    return point;
}

// Joins several lambdas into one callable for std::visit, which then picks the one matching the
// held alternative. A new alternative in MotionSpec needs a lambda of its own below, or the visit
// does not compile.
template <class... T>
struct Overloaded : T... {
    using T::operator()...;
};
template <class... T>
Overloaded(T...) -> Overloaded<T...>;

}  // namespace

// Each lambda spells out its return type because std::visit needs the same type from all of them,
// and they make different classes. No inputs give null, which StateOf later reports as an object
// without a position.
std::shared_ptr<const Motion> BuildMotion(const MotionSpec& inputs, const Scenario& scenario) {
    return std::visit(
        Overloaded{
            [](const std::monostate&) -> std::shared_ptr<const Motion> { return nullptr; },
            [](const SiteSpec& s) -> std::shared_ptr<const Motion> {
                return std::make_shared<SiteMotion>(s);
            },
            [](const TimedPointsSpec& s) -> std::shared_ptr<const Motion> {
                // Positions at times: a route that arrives at each at its time.
                std::vector<RouteWaypoint> points;
                for (const TimedPoint& p : s.points) {
                    RouteWaypoint w;
                    w.method = WaypointMethod::SpeedFromTime;
                    w.lat_deg = p.lat_deg;
                    w.lon_deg = p.lon_deg;
                    w.alt_km = p.alt_km;
                    w.time = p.time;
                    points.push_back(w);
                }
                // The start time is read from the inputs and not from the local list, which is
                // being moved in the same expression. The points are sorted, so the first one is
                // the earliest.
                return std::make_shared<RouteMotion>(
                    Route(std::move(points), s.points.front().time));
            },
            [&](const RouteSpec& s) -> std::shared_ptr<const Motion> {
                std::vector<RouteWaypoint> points;
                for (const WaypointSpec& w : s.waypoints) points.push_back(ToRouteWaypoint(w));
                // A first waypoint with a given time starts the route at that time; otherwise the
                // route starts at the scenario epoch. For example, a first waypoint of method 1 or
                // 2 starts at the epoch whatever its time field holds. This must be read before
                // the list is moved into the route.
                const UtcSeconds start = points.front().method == WaypointMethod::SpeedFromTime
                                             ? points.front().time
                                             : scenario.epoch;
                return std::make_shared<RouteMotion>(Route(std::move(points), start));
            },
            [&](const GreatArcSpec& s) -> std::shared_ptr<const Motion> {
                // Great arc text also starts at the scenario epoch, so a motion built earlier does
                // not follow a later change of the epoch by itself.
                return std::make_shared<RouteMotion>(
                    Route(ReadGreatArcText(s.text, s.file), scenario.epoch));
            },
            [](const MissileCommandSpec& s) -> std::shared_ptr<const Motion> {
                MissileSpec missile;
                missile.launch_time = s.launch_time;
                missile.step_s = s.step_s;
                missile.launch_form = s.launch_geocentric ? MissileLaunchForm::Geocentric
                                                          : MissileLaunchForm::Geodetic;
                missile.launch_lat_deg = s.launch_lat_deg;
                missile.launch_lon_deg = s.launch_lon_deg;
                missile.launch_alt_or_radius_km = s.launch_alt_or_radius_km;
                // The selector tells how the single value below is to be read: 1 as a time of
                // flight, 2 as a launch speed, anything else as an apogee altitude.
                missile.param = s.trajectory == 1   ? MissileTrajectoryParam::TimeOfFlight
                                : s.trajectory == 2 ? MissileTrajectoryParam::DeltaV
                                                    : MissileTrajectoryParam::ApogeeAlt;
                missile.param_value = s.trajectory_value;
                // The three impact numbers are passed on untouched; this form alone decides
                // whether they are a geodetic point, a geocentric point or launch angles.
                missile.impact_form = s.impact == 1   ? MissileImpactForm::Geodetic
                                      : s.impact == 2 ? MissileImpactForm::Geocentric
                                                      : MissileImpactForm::LaunchAzEl;
                missile.impact1 = s.impact1;
                missile.impact2 = s.impact2;
                missile.impact3 = s.impact3;
                return std::make_shared<MissileMotion>(missile);
            },
            [](const ElementSetSpec& s) -> std::shared_ptr<const Motion> {
                // The reader takes whole text, so the two stored lines are joined again with line
                // ends. It can return several sets or none, and exactly one is accepted.
                const auto sets = ReadTleText(s.line1 + "\n" + s.line2 + "\n", "element set");
                if (sets.size() != 1) throw InputError("not one element set");
                return std::make_shared<ElementSetMotion>(sets.front());
            },
            [](const EphemerisSpec& s) -> std::shared_ptr<const Motion> {
                return std::make_shared<EphemerisMotion>(ReadOemText(s.text, s.file));
            },
        },
        inputs);
}

std::shared_ptr<const AttitudeEphemeris> BuildAttitude(const AttitudeSpec& inputs) {
    return std::make_shared<AttitudeEphemeris>(ReadAemText(inputs.text, inputs.file));
}

FramedState StateOf(const Scenario& scenario, const SceneObject& object, UtcSeconds t) {
    const SceneObject* mover = &object;
    // Keeps the parent alive until the end of the function, as mover is only a plain pointer into
    // it.
    std::shared_ptr<const SceneObject> parent;
    if (object.cls == ObjectClass::Sensor) {
        if (object.parent.empty())
            throw InputError("sensor " + object.name + " is attached to no object");
        parent = scenario.Require("*/" + object.parent);
        mover = parent.get();
    }
    // Only one step up is taken, so a sensor whose parent is another sensor ends here too. Testing
    // the class before the motion keeps chains and constellations from getting the advice below,
    // which cannot help them.
    if (!HasOwnMotion(mover->cls)) {
        throw InputError(std::string(ClassWord(mover->cls)) + " " + mover->name +
                         " has no position");
    }
    if (!mover->built) {
        throw InputError(std::string(ClassWord(mover->cls)) + " " + mover->name +
                         " has no position yet (give it one: Setposition, Addwaypoint, SetState, "
                         "TLEFileLoad or Missile)");
    }
    return mover->built->At(t);
}

State ItrfStateOf(const Scenario& scenario, const SceneObject& object, UtcSeconds t) {
    const FramedState s = StateOf(scenario, object, t);
    // Null when the scenario has no Earth orientation table; the pointer is borrowed from the
    // scenario for this call.
    const EarthOrientation* eop = scenario.earth_orientation.get();
    switch (s.frame) {
        case Frame::Teme:
            return TemeToItrf(s.state, t, eop);
        case Frame::Gcrf:
            return GcrfToItrf(s.state, t, eop);
        case Frame::Itrf:
            break;
    }
    return s.state;
}

// Passes the state on in its own frame, so the record is made from the original and not from an
// already converted one.
PositionRecord PositionOf(const Scenario& scenario, const SceneObject& object, UtcSeconds t) {
    return MakePositionRecord(StateOf(scenario, object, t), t, scenario.earth_orientation.get());
}

}  // namespace orvex
