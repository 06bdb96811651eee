/*
 * Turns a scenario at one time into a MapScene for the picture, and into points, tracks, segments
 * and rings for GIS export. Positions take one path: the object's state is turned into the
 * Earth-fixed frame, then into latitude, longitude and altitude. An InputError on that path mostly
 * means "no position at this time", so the callers decide whether to skip the object, break its
 * track or stop. The Show switches and line styles shape the picture alone; the GIS functions
 * write hidden objects too. The scenario is only read, and each call works from it afresh.
 */
#include "output/snapshot.h"

#include <algorithm>
#include <cmath>

#include "automation/object.h"
#include "base/angles.h"
#include "earth/earth.h"
#include "earth/frames.h"
#include "motion/motion.h"
#include "propagators/attitude.h"
#include "time/time_text.h"

namespace orvex {

namespace {

// Scenario line widths are not pixels: width 2 is drawn 3 pixels wide. SceneAt applies this to
// tracks and access lines alike, and RenderMap takes at most 100 pixels after the scaling.
constexpr double kPixelsPerLineWidth = 1.5;

// Where an object is at t in the Earth-fixed frame (a sensor: its parent).
Vec3 ItrfAt(const Scenario& scenario, const SceneObject& object, UtcSeconds t) {
    const FramedState s = StateOf(scenario, object, t);
    // The inertial frames turn against the Earth, so the conversion must use the same t as the
    // state. An Itrf state needs none and falls through to the return below.
    switch (s.frame) {
        case Frame::Teme:
            return TemeToItrf(s.state, t).position;
        case Frame::Gcrf:
            return GcrfToItrf(s.state, t).position;
        case Frame::Itrf:
            break;
    }
    return s.state.position;
}

// Lets InputError through when the object has no position at t; the callers below rely on catching
// it.
Geodetic PlaceAt(const Scenario& scenario, const SceneObject& object, UtcSeconds t) {
    return ItrfToGeodetic(ItrfAt(scenario, object, t));
}

// A sensor counts here because its parent lends it a place. SceneAt tests HasOwnMotion alone,
// which is why the point export lists sensors while the picture has no markers for them.
bool HasPlace(const SceneObject& object) {
    return HasOwnMotion(object.cls) || object.cls == ObjectClass::Sensor;
}

// Keeps fixed objects out of the track export, where sampling one would give a line of repeated
// points.
bool Moves(ObjectClass cls) {
    return DrawsGroundTrack(cls) || DrawsRoute(cls);
}

MarkerKind KindOf(ObjectClass cls) {
    switch (cls) {
        case ObjectClass::Satellite:
            return MarkerKind::Satellite;
        case ObjectClass::Facility:
            return MarkerKind::Facility;
        case ObjectClass::Target:
        case ObjectClass::AreaTarget:
            return MarkerKind::Target;
        case ObjectClass::Aircraft:
        case ObjectClass::Ship:
        case ObjectClass::GroundVehicle:
            return MarkerKind::Vehicle;
        case ObjectClass::Missile:
        case ObjectClass::LaunchVehicle:
            return MarkerKind::Missile;
        default:
            return MarkerKind::Other;
    }
}

bool SameKey(std::string_view a, std::string_view b) {
    return automation::EqualsNoCase(a, b);
}

// Searches the owner's own list only, so a caller that wants either side's settings must ask
// twice. The pointer refers into owner and lasts no longer than it.
const AccessIntervalGraphics* PairGraphics(const SceneObject& owner, std::string_view other_key) {
    for (const auto& [key, graphics] : owner.graphics.access_intervals) {
        if (SameKey(key, other_key)) return &graphics;
    }
    return nullptr;
}

// Width is in scenario units, not pixels. SceneAt starts a new piece of track wherever two of
// these compare unequal, so a field added here also becomes a reason to split.
struct LineStyle {
    bool show = true;
    int color = 7;
    double width = 1;
    friend bool operator==(const LineStyle&, const LineStyle&) = default;
};

// Colour 0 and width 0 mean "not set" and fall back to the object's own. For a satellite with no
// colour of its own, a style with colour 0 resolves to 4 (yellow). The show flag has no such
// fallback.
LineStyle Resolve(const IntervalStyle& style, const SceneObject& object) {
    return {style.show, style.color != 0 ? style.color : ColorOf(object),
            style.line_width != 0 ? style.line_width : object.graphics.line_width};
}

// How the object's track is drawn at t: its own style, or under SetAttrType AccessIntervals
// the style of the first named object it has access to at t (else the first one's
// outside-access style).
LineStyle TrackStyleAt(const Scenario& scenario, const SceneObject& object, UtcSeconds t) {
    const ObjectGraphics& g = object.graphics;
    // With no objects named there is no outside-access style to take, so the plain style applies;
    // this also keeps begin() below valid.
    if (g.attr_type != AttrType::AccessIntervals || g.access_intervals.empty()) {
        return {true, ColorOf(object), g.line_width};
    }
    const std::string key = Scenario::KeyOf(object);
    // The list's order decides when several accesses hold at once: the first match wins. A named
    // object with no kept access is passed over.
    for (const auto& [other, style] : g.access_intervals) {
        const AccessRecord* r = KeptAccess(scenario, key, other);
        if (r && Holds(*r, t)) return Resolve(style.during_access, object);
    }
    return Resolve(g.access_intervals.begin()->second.during_no_access, object);
}

struct Sample {
    UtcSeconds t;
    Geodetic at;
};

// The track in runs of samples the motion answered; a time it cannot answer ends a run.
std::vector<std::vector<Sample>> TrackRuns(const Scenario& scenario, const SceneObject& mover) {
    // Starting with one empty run keeps runs.back() valid throughout the loop.
    std::vector<std::vector<Sample>> runs(1);
    for (const UtcSeconds t : TrackTimes(scenario, mover)) {
        try {
            // PlaceAt runs before the sample is added, so a throw leaves the run as it was.
            runs.back().push_back({t, PlaceAt(scenario, mover, t)});
        } catch (const InputError&) {
            // A new run is opened only after a non-empty one, so a long gap makes one break.
            // Answers of yes, yes, no, no, yes give a run of two samples and a run of one.
            if (!runs.back().empty()) runs.emplace_back();
        }
    }
    // Drops the run left open by a gap at the end. No returned run is empty, which lets
    // TrackShapes read front() and back() untested; if no time was answered the result is empty.
    if (runs.back().empty()) runs.pop_back();
    return runs;
}

// Folding both sides lets plain ==, find and starts_with compare keys without regard to letter
// case.
std::string Folded(std::string_view key) {
    return automation::FoldCase(key);
}

// The objects a GIS export covers: all, or the subject, what is attached to it and its
// members (a chain's or constellation's objects).
std::vector<std::shared_ptr<const SceneObject>> Covered(const Scenario& scenario,
                                                        const SceneObject* subject) {
    std::vector<std::shared_ptr<const SceneObject>> covered;
    if (!subject) return scenario.Objects();
    const std::string key = Folded(Scenario::KeyOf(*subject));
    std::vector<std::string> members;
    for (const std::string& m : subject->members) members.push_back(Folded(m));
    for (const auto& object : scenario.Objects()) {
        const std::string own = Folded(Scenario::KeyOf(*object));
        // The added slash keeps "Facility/Base" from also taking in "Facility/Base2". Members must
        // match exactly, so a sensor attached to a member is not covered through it.
        if (own == key || own.starts_with(key + "/") ||
            std::find(members.begin(), members.end(), own) != members.end()) {
            covered.push_back(object);
        }
    }
    return covered;
}

std::string SubjectText(const Scenario& scenario, const SceneObject* subject) {
    return subject ? std::string(ClassWord(subject->cls)) + " " + subject->name
                   : "scenario " + scenario.name;
}

// Latitude comes first, then longitude, then altitude in km.
std::array<double, 3> Lla(const Geodetic& g) {
    return {g.lat_deg, g.lon_deg, g.alt_km};
}

// Divides by the length, so v must not be zero.
Vec3 Unit(Vec3 v) {
    return v / Norm(v);
}

// The first point where a ray from p along unit d meets the WGS-84 ellipsoid, if it does.
std::optional<Vec3> GroundHit(Vec3 p, Vec3 d) {
    constexpr double a = kWgs84EquatorialRadiusKm, b = kWgs84PolarRadiusKm;
    // Dividing by the radii turns the ellipsoid into a unit sphere. Point and direction are scaled
    // alike, so the ray parameter s keeps its meaning and is still a distance in km along d.
    const Vec3 ps{p.x / a, p.y / a, p.z / b}, ds{d.x / a, d.y / a, d.z / b};
    // Coefficients of |ps + s ds|² = 1 as a quadratic in s; a negative discriminant means that the
    // ray's whole line misses the Earth.
    const double qa = Dot(ds, ds), qb = 2 * Dot(ps, ds), qc = Dot(ps, ps) - 1;
    const double disc = qb * qb - 4 * qa * qc;
    if (disc < 0) return std::nullopt;
    const double root = std::sqrt(disc);
    // qa is positive, so the minus root is the nearer one and must be tried first. From (7000, 0,
    // 0) looking along (-1, 0, 0) it gives s = 7000 - 6378.137 = 621.863 km; the other root is the
    // far side of the Earth.
    for (const double s : {(-qb - root) / (2 * qa), (-qb + root) / (2 * qa)}) {
        // Rejects hits behind the start, and the start itself when it lies on the surface (within
        // 1 mm).
        if (s > 1e-6) return p + s * d;
    }
    return std::nullopt;
}

// The parent's frame a sensor points in, as access computation takes it (ITRF components):
// f at azimuth 0, r at azimuth 90, u at elevation 90. Ground objects and vehicles: geodetic
// north, east, up. Satellites, missiles and launch vehicles: forward (the inertial
// velocity's part across the radius), right (forward x up), up (radially out). A parent
// with an attitude: its body axes.
struct SensorAxes {
    Vec3 f, r, u;
};
SensorAxes AxesOf(const SceneObject& parent, const State& itrf, const Geodetic& place,
                  UtcSeconds t) {
    // An attitude takes precedence over the parent's class, so even a ground object with one
    // points in its body axes.
    if (parent.built_attitude) {
        const Quaternion q = parent.built_attitude->At(t);
        const std::optional<Frame> frame = parent.built_attitude->EngineFrame();
        if (!frame) {
            throw InputError("the attitude of " + std::string(ClassWord(parent.cls)) + " " +
                             parent.name + " is given in the frame " +
                             parent.built_attitude->ReferenceFrame() +
                             ", which a footprint cannot use");
        }
        const auto to_itrf = [&](Vec3 v) {
            if (*frame == Frame::Itrf) return v;
            // The frame conversions take a whole state, so a direction is passed as a position
            // with zero velocity. This works because they rotate about the Earth's centre without
            // shifting it.
            const State in{v, {}};
            return (*frame == Frame::Teme ? TemeToItrf(in, t) : GcrfToItrf(in, t)).position;
        };
        return {to_itrf(RotateBack(q, {1, 0, 0})), to_itrf(RotateBack(q, {0, 1, 0})),
                to_itrf(RotateBack(q, {0, 0, 1}))};
    }
    if (DrawsGroundTrack(parent.cls)) {
        const Vec3 up = Unit(itrf.position);
        // The Earth-fixed velocity leaves out the Earth's rotation, so it is added back: about 0.5
        // km/s eastward at a radius of 7,000 km over the equator. A missile standing still on the
        // ground therefore has forward pointing east.
        const Vec3 inertial_v =
            itrf.velocity + Cross(Vec3{0, 0, kEarthRotationRate}, itrf.position);
        // Taking out the radial part makes forward perpendicular to up, so their cross product is
        // already a unit vector.
        const Vec3 across = inertial_v - Dot(inertial_v, up) * up;
        // Purely radial motion leaves no forward direction; the Earth's axis crossed with up gives
        // east instead.
        const Vec3 forward = Norm(across) > 1e-12 ? Unit(across) : Unit(Cross(Vec3{0, 0, 1}, up));
        return {forward, Cross(forward, up), up};
    }
    const LocalAxes local = LocalAxesAt(place.lat_deg, place.lon_deg);
    return {local.north, local.east, local.up};
}

}  // namespace

// Also selects the forward, right, up axes in AxesOf, so adding a class here changes how its
// sensors point as well as what is drawn.
bool DrawsGroundTrack(ObjectClass cls) {
    return cls == ObjectClass::Satellite || cls == ObjectClass::Missile ||
           cls == ObjectClass::LaunchVehicle;
}
bool DrawsRoute(ObjectClass cls) {
    return cls == ObjectClass::Aircraft || cls == ObjectClass::Ship ||
           cls == ObjectClass::GroundVehicle;
}

// Returns the first match in the scenario's order, as a pointer into scenario.accesses; a change
// to that list can make it dangle.
const AccessRecord* KeptAccess(const Scenario& scenario, std::string_view a, std::string_view b) {
    for (const AccessRecord& r : scenario.accesses) {
        if ((SameKey(r.from, a) && SameKey(r.to, b)) || (SameKey(r.from, b) && SameKey(r.to, a)))
            return &r;
    }
    return nullptr;
}

// Both ends of an interval count as inside. An access with no intervals never holds, whereas an
// annotation with none always shows.
bool Holds(const AccessRecord& access, UtcSeconds t) {
    return std::any_of(access.intervals.begin(), access.intervals.end(),
                       [&](const AccessInterval& i) { return i.start <= t && t <= i.stop; });
}

bool AnnotationShown(const AnnotationGraphics& annotation, UtcSeconds t) {
    return annotation.intervals.empty() ||
           std::any_of(annotation.intervals.begin(), annotation.intervals.end(),
                       [&](const AnnotationInterval& i) { return i.start <= t && t <= i.stop; });
}

std::vector<UtcSeconds> TrackTimes(const Scenario& scenario, const SceneObject& mover) {
    UtcSeconds from = scenario.start, to = scenario.stop;
    if (mover.built) {
        // The span can only narrow the scenario period; without one the whole period is sampled.
        if (const auto span = mover.built->Span()) {
            from = std::max(from, span->first);
            to = std::min(to, span->second);
        }
    }
    std::vector<UtcSeconds> times;
    // A span wholly outside the period gives no times. Written as a negation, the test also
    // catches a NaN bound.
    if (!(to >= from)) return times;
    double step = kTrackStepS;
    // Sparser sampling starts above 4,999 steps of 60 s, which is 299,940 s. Seven days (604,800
    // s) would need 10,080 steps, so the step becomes about 121 s.
    if ((to - from) / step > static_cast<double>(kMaxTrackSamples - 1)) {
        step = (to - from) / static_cast<double>(kMaxTrackSamples - 1);
    }
    for (std::size_t i = 0; i + 1 < kMaxTrackSamples; ++i) {
        // Multiplying by the index avoids the rounding error that repeated addition would build
        // up.
        const UtcSeconds t = from + static_cast<double>(i) * step;
        // Stops just short of the end, which is added once below; without the margin a rounded t
        // could repeat it. A 150 s period gives 0, 60, 120 and 150.
        if (t >= to - 1e-6) break;
        times.push_back(t);
    }
    times.push_back(to);
    return times;
}

std::optional<AccessLine> AccessLineAt(const Scenario& scenario, const AccessRecord& access,
                                       UtcSeconds t) {
    if (!access.line_graphics || !Holds(access, t)) return std::nullopt;
    const auto from = scenario.Find("*/" + access.from), to = scenario.Find("*/" + access.to);
    if (!from || !to || !IsShown(scenario, *from) || !IsShown(scenario, *to)) return std::nullopt;
    LineStyle style{true, ColorOf(*from), from->graphics.line_width};
    // The from-object's settings for the pair win, and the to-object's are consulted only when it
    // has none. Unset values then fall back to whichever object supplied the style.
    if (const auto* pair = PairGraphics(*from, access.to)) {
        style = Resolve(pair->during_access, *from);
    } else if (const auto* back = PairGraphics(*to, access.from)) {
        style = Resolve(back->during_access, *to);
    }
    if (!style.show) return std::nullopt;
    return AccessLine{from, to, style.color, style.width};
}

// Never returns 0, which ColorOf reads as "no colour set".
int DefaultColor(ObjectClass cls) {
    switch (cls) {
        case ObjectClass::Satellite:
            return 4;
        case ObjectClass::Aircraft:
            return 2;
        case ObjectClass::Ship:
            return 9;
        case ObjectClass::GroundVehicle:
            return 21;
        case ObjectClass::Missile:
        case ObjectClass::LaunchVehicle:
            return 15;
        case ObjectClass::Facility:
            return 1;
        case ObjectClass::Target:
        case ObjectClass::AreaTarget:
            return 26;
        case ObjectClass::Sensor:
            return 3;
        default:
            return 7;
    }
}

int ColorOf(const SceneObject& object) {
    return object.graphics.color != 0 ? object.graphics.color : DefaultColor(object.cls);
}

// Climbs the chain of parents, so hiding a facility also hides a sensor on its sensor. A parent
// that cannot be found does not hide the object, and the chain must end in an object without a
// parent.
bool IsShown(const Scenario& scenario, const SceneObject& object) {
    if (!object.graphics.show || !object.graphics.basic_show) return false;
    if (object.parent.empty()) return true;
    const auto parent = scenario.Find("*/" + object.parent);
    return !parent || IsShown(scenario, *parent);
}

MapScene SceneAt(const Scenario& scenario, UtcSeconds t) {
    MapScene scene;
    scene.title = scenario.name;
    scene.time_text = FormatUtcgText(t) + " UTCG";
    for (const auto& object : scenario.Objects()) {
        if (!HasOwnMotion(object->cls) || !object->built || !IsShown(scenario, *object)) continue;
        const bool wanted = (DrawsGroundTrack(object->cls) && object->graphics.ground_track) ||
                            (DrawsRoute(object->cls) && object->graphics.route);
        if (wanted) {
            // Each run is drawn separately, so no line bridges a time without a position.
            for (const auto& run : TrackRuns(scenario, *object)) {
                // Parts of one style; a part starts where the last one ended, so they join.
                std::vector<std::pair<LineStyle, MapTrack>> parts;
                for (const Sample& s : run) {
                    const LineStyle here = TrackStyleAt(scenario, *object, s.t);
                    const MapPoint point{s.at.lat_deg, s.at.lon_deg};
                    // With styles A, A, B, B at points p1 to p4, the parts are A: p1, p2 and B:
                    // p2, p3, p4. The stretch where the style changes thus takes the new style.
                    if (parts.empty() || here != parts.back().first) {
                        MapTrack part{object->name,
                                      {},
                                      LineColorRgb(here.color),
                                      here.width * kPixelsPerLineWidth};
                        if (!parts.empty())
                            part.points.push_back(parts.back().second.points.back());
                        parts.emplace_back(here, std::move(part));
                    }
                    parts.back().second.points.push_back(point);
                }
                // Hidden parts are dropped only now, because the part after one still needs its
                // last point to start from. A part of a single point has no line to draw.
                for (auto& [style, part] : parts) {
                    if (style.show && part.points.size() >= 2)
                        scene.tracks.push_back(std::move(part));
                }
            }
        }
        // Separate from the track: an object without a position at t loses its marker but keeps
        // the track drawn above.
        try {
            const Geodetic at = PlaceAt(scenario, *object, t);
            scene.markers.push_back({object->name,
                                     {at.lat_deg, at.lon_deg},
                                     LineColorRgb(ColorOf(*object)),
                                     KindOf(object->cls),
                                     true});
        } catch (const InputError&) {
            // No position at t (an ephemeris that has ended): no marker.
        }
    }
    for (const AccessRecord& r : scenario.accesses) {
        const std::optional<AccessLine> line = AccessLineAt(scenario, r, t);
        if (!line) continue;
        // If either end has no position at t, this line alone is left out.
        try {
            const Geodetic a = PlaceAt(scenario, *line->from, t),
                           b = PlaceAt(scenario, *line->to, t);
            scene.lines.push_back({{a.lat_deg, a.lon_deg},
                                   {b.lat_deg, b.lon_deg},
                                   LineColorRgb(line->color),
                                   line->line_width * kPixelsPerLineWidth});
        } catch (const InputError&) {
        }
    }
    for (const AnnotationGraphics& a : scenario.graphics.annotations) {
        if (!AnnotationShown(a, t)) continue;
        // Nothing in this function sets a picture size, so pixel positions are taken against the
        // default of 1440 by 720. Dividing makes both units fractions, which lets one flip below
        // serve both.
        double x = a.percent ? a.x / 100 : a.x / scene.width;
        double y = a.percent ? a.y / 100 : a.y / scene.height;
        if (a.from_bottom) y = 1 - y;
        // A position beyond the picture moves to its edge rather than being lost.
        x = std::clamp(x, 0.0, 1.0);
        y = std::clamp(y, 0.0, 1.0);
        scene.annotations.push_back({a.text, x, y, LineColorRgb(a.color), 14});
    }
    return scene;
}

std::vector<GisPoint> PointShapes(const Scenario& scenario, const SceneObject* subject,
                                  UtcSeconds t) {
    std::vector<GisPoint> points;
    for (const auto& object : Covered(scenario, subject)) {
        if (!HasPlace(*object)) continue;
        try {
            const Geodetic at = PlaceAt(scenario, *object, t);
            points.push_back({Scenario::KeyOf(*object), std::string(ClassWord(object->cls)),
                              at.lat_deg, at.lon_deg, at.alt_km});
        } catch (const InputError& e) {
            // Others without a position are skipped, but if the subject itself has none its own
            // reason goes to the caller instead of the general message below.
            if (object.get() == subject) throw;
        }
    }
    if (points.empty()) {
        throw InputError("no object of " + SubjectText(scenario, subject) + " has a position at " +
                         FormatUtcgText(t));
    }
    return points;
}

std::vector<GisTrack> TrackShapes(const Scenario& scenario, const SceneObject* subject) {
    std::vector<GisTrack> tracks;
    // A satellite and its sensors all lead to the same mover; this list keeps its track from being
    // written once for each.
    std::vector<std::string> done;
    for (const auto& object : Covered(scenario, subject)) {
        std::shared_ptr<const SceneObject> mover = object;
        if (object->cls == ObjectClass::Sensor && !object->parent.empty())
            mover = scenario.Find("*/" + object->parent);
        if (!mover || !Moves(mover->cls) || !mover->built) continue;
        const std::string key = Scenario::KeyOf(*mover);
        if (std::find(done.begin(), done.end(), key) != done.end()) continue;
        done.push_back(key);
        // Each unbroken run becomes its own track under the same name, told apart by the start and
        // stop times.
        for (const auto& run : TrackRuns(scenario, *mover)) {
            GisTrack track;
            track.name = key;
            for (const Sample& s : run) track.lla.push_back(Lla(s.at));
            track.start_text = FormatUtcgText(run.front().t);
            track.stop_text = FormatUtcgText(run.back().t);
            tracks.push_back(std::move(track));
        }
    }
    if (tracks.empty()) {
        throw InputError("nothing of " + SubjectText(scenario, subject) +
                         " moves, so there is no ground track (export places as Point)");
    }
    return tracks;
}

std::vector<GisSegment> AccessShapes(const Scenario& scenario, const SceneObject* subject) {
    std::vector<std::string> keys;
    for (const auto& object : Covered(scenario, subject))
        keys.push_back(Folded(Scenario::KeyOf(*object)));
    const auto covered = [&](const std::string& key) {
        return std::find(keys.begin(), keys.end(), Folded(key)) != keys.end();
    };
    std::vector<GisSegment> segments;
    bool any = false;
    for (const AccessRecord& r : scenario.accesses) {
        // One covered end is enough, so the other end may lie outside the subject.
        if (!covered(r.from) && !covered(r.to)) continue;
        // Set before the intervals are looked at, so that "keeps no access" and "have no
        // intervals" stay separate errors.
        any = true;
        const auto from = scenario.Require("*/" + r.from), to = scenario.Require("*/" + r.to);
        for (const AccessInterval& i : r.intervals) {
            // An interval from 0 to 600 s is placed at 300 s and given a duration of 600 s.
            const UtcSeconds middle = (i.start + i.stop) / 2;
            try {
                segments.push_back({r.from, r.to, FormatUtcgText(i.start), FormatUtcgText(i.stop),
                                    i.stop - i.start, Lla(PlaceAt(scenario, *from, middle)),
                                    Lla(PlaceAt(scenario, *to, middle))});
            } catch (const InputError& e) {
                // Unlike the point export, one failed place stops the whole export; the message
                // gains the two ends so the access can be found.
                throw InputError("access of " + r.from + " to " + r.to + ": " + e.what());
            }
        }
    }
    if (!any)
        throw InputError(SubjectText(scenario, subject) +
                         " keeps no access (compute one with Access first)");
    if (segments.empty())
        throw InputError("the accesses of " + SubjectText(scenario, subject) +
                         " have no intervals");
    return segments;
}

std::vector<GisTrack> FootprintShapes(const Scenario& scenario, const SceneObject& sensor,
                                      UtcSeconds t) {
    if (sensor.cls != ObjectClass::Sensor) {
        throw InputError(std::string(ClassWord(sensor.cls)) + " " + sensor.name +
                         " is not a sensor; a pattern is a sensor's footprint");
    }
    if (sensor.parent.empty())
        throw InputError("sensor " + sensor.name + " is attached to no object");
    const auto parent = scenario.Require("*/" + sensor.parent);
    const State itrf = PositionOf(scenario, sensor, t).itrf;
    const Vec3 origin = itrf.position;
    const Geodetic place = ItrfToGeodetic(origin);
    const SensorAxes axes = AxesOf(*parent, itrf, place, t);
    const SensorPointing pointing = sensor.pointing.value_or(SensorPointing{});
    const double az = Radians(pointing.azimuth), el = Radians(pointing.elevation);
    // The direction at this azimuth with elevation 0. At azimuth 0 and elevation -90 the boresight
    // becomes -u, clock 0 points along f and clock 90 along r.
    const Vec3 across = std::cos(az) * axes.f + std::sin(az) * axes.r;
    const Vec3 boresight = Unit(std::cos(el) * across + std::sin(el) * axes.u);
    // Clock angle 0 where elevation increases, 90 where azimuth does.
    const Vec3 u1 = Unit(-std::sin(el) * across + std::cos(el) * axes.u);
    // Leaving elevation out keeps this defined at elevation ±90, where turning the azimuth no
    // longer moves the boresight.
    const Vec3 u2 = Unit(-std::sin(az) * axes.f + std::cos(az) * axes.r);

    double reach = 1000;
    for (const ConstraintSpec& c : sensor.constraints) {
        // Among several Range constraints with a positive maximum, the last one counts.
        if (automation::EqualsNoCase(c.name, "Range") && c.max && *c.max > 0) reach = *c.max;
    }
    // One metre or less above the ellipsoid counts as on the ground, where rays are not tested
    // against the Earth.
    const bool above_ground = place.alt_km > 1e-3;
    const auto edge = [&](double half_angle_deg, double clock_deg) {
        const double h = Radians(half_angle_deg), c = Radians(clock_deg);
        // Tilts the boresight by the half angle towards the clock direction; half angle 0 gives
        // the boresight itself at any clock angle.
        const Vec3 d =
            Unit(std::cos(h) * boresight + std::sin(h) * (std::cos(c) * u1 + std::sin(c) * u2));
        const std::optional<Vec3> hit = above_ground ? GroundHit(origin, d) : std::nullopt;
        return Lla(ItrfToGeodetic(hit ? *hit : origin + reach * d));
    };
    const SensorShape shape = sensor.shape.value_or(SensorShape{});
    const std::string key = Scenario::KeyOf(sensor);
    const std::string when = FormatUtcgText(t);
    const auto arc = [&](double half_angle, double from_clock, double to_clock,
                         std::vector<std::array<double, 3>>& out) {
        // Rounding up keeps the spacing at 5 degrees or less: 360 degrees take 72 steps and 73
        // points, 12 degrees take 3 steps of 4. At least one step avoids dividing by zero when
        // both clock angles are equal.
        const int steps =
            std::max(1, static_cast<int>(std::ceil(std::abs(to_clock - from_clock) / 5.0)));
        for (int k = 0; k <= steps; ++k) {
            out.push_back(edge(half_angle, from_clock + (to_clock - from_clock) * k / steps));
        }
    };
    std::vector<GisTrack> rings;
    // The small tolerance lets a range that rounding left just under 360 still count as a full
    // circle.
    const bool full = shape.max_clock - shape.min_clock >= 360 - 1e-9;
    GisTrack outer{key, {}, when, when};
    if (full) {
        // Ending at the start plus 360 degrees closes the ring, since both ends are sampled.
        arc(shape.outer_half_angle, shape.min_clock, shape.min_clock + 360, outer.lla);
        rings.push_back(std::move(outer));
        if (shape.inner_half_angle > 0) {
            GisTrack inner{key + " inner", {}, when, when};
            arc(shape.inner_half_angle, shape.min_clock, shape.min_clock + 360, inner.lla);
            rings.push_back(std::move(inner));
        }
    } else {
        arc(shape.outer_half_angle, shape.min_clock, shape.max_clock, outer.lla);
        if (shape.inner_half_angle > 0) {
            // Runs backwards so that the outline goes out along one edge and returns along the
            // other without crossing itself. For clock 0 to 90 that is 19 outer points, 19 inner
            // ones and the closing point.
            arc(shape.inner_half_angle, shape.max_clock, shape.min_clock, outer.lla);
        } else {
            // Without an inner cone the outline is a wedge whose tip is where the boresight ends.
            outer.lla.push_back(edge(0, 0));
        }
        // Repeats the first point exactly, as neither branch above returns to it.
        outer.lla.push_back(outer.lla.front());
        rings.push_back(std::move(outer));
    }
    return rings;
}

}  // namespace orvex
