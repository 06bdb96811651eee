/*
 * Turns a scenario at one time into a Scene for the 3-D view. A Builder goes through the shown
 * objects, adding markers, paths, vectors and texts, then access lines and annotations, and picks
 * the camera last because its default view depends on the places the markers recorded. States come
 * in the Earth-fixed frame and are turned about Z by the sidereal angle into the scene's frame.
 * Places at the frame's time are looked up through one cache that also remembers failures, so an
 * object whose motion cannot answer loses items while the rest of the frame is still built.
 */
#include "view3d/scene_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <span>
#include <string_view>
#include <unordered_map>

#include "access/access.h"
#include "automation/object.h"
#include "base/angles.h"
#include "base/distance_units.h"
#include "earth/earth.h"
#include "earth/frames.h"
#include "earth/geodetic.h"
#include "motion/motion.h"
#include "output/picture.h"
#include "output/snapshot.h"
#include "time/time_text.h"

namespace orvex::view3d {

namespace {

// Display sizes of models (their longest extent, km) before the object's ScaleModel.
constexpr double kSpaceModelKm = 400;     // satellites, missiles, launch vehicles
constexpr double kVehicleModelKm = 150;   // aircraft, ships, ground vehicles
constexpr double kSurfaceModelKm = 100;   // facilities, targets, everything else
constexpr int kOrbitSamples = 360;        // an orbit period; even, so the middle one is t
constexpr double kGroundTrackLiftKm = 5;  // ground tracks above the ellipsoid
constexpr std::size_t kMaxDropLines = 500;
constexpr float kSensorAlpha = 0.25f;
constexpr double kArrowHeadShare = 0.08;  // of the arrow's length
constexpr float kArrowWidthPx = 2;
constexpr double kAccessLookaroundS = 1;  // access computed at t when none is kept
// Data texts: the span searched for the current or next interval when no access is kept.
constexpr double kDataTextBehindS = 3600, kDataTextAheadS = 6 * 3600;
// Lines are 18 px apart with 14 px text, which leaves a 4 px gap that DataTexts takes off when it
// sets baselines.
constexpr double kDataTextSizePx = 14, kDataTextLineHeightPx = 18;
// An estimate, as no font is measured here: at 14 px it gives 8.4 px per byte of text, so a line
// of 20 bytes counts as 168 px wide.
constexpr double kCharWidthShare = 0.6;  // of the text size, for texts placed from the right
// The camera.
constexpr double kViewReachFactor = 2.5;       // the distance from the centre over the scene's
constexpr double kRideDistanceModels = 4;      // behind an object: model display sizes
constexpr double kRideElevationRad = kPi / 6;  // the angle above the object's -X axis
constexpr double kVerticalFovDeg = 45;

// A zero vector comes back unchanged instead of being divided by zero, so a caller that needs a
// true direction has to test the length itself.
Vec3 Unit(Vec3 v) {
    const double n = Norm(v);
    return n > 0 ? v / n : v;
}

// The part of v across the unit vector n.
Vec3 Across(Vec3 v, Vec3 n) {
    return v - Dot(v, n) * n;
}

Vec3f ToFloat(Vec3 v) {
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

Rgb8 ToRgb8(int color) {
    const Rgb c = LineColorRgb(color);
    const auto byte = [](double v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    return {byte(c.r), byte(c.g), byte(c.b)};
}

// A turn about Z by an angle.
struct Turn {
    // The sine and cosine are worked out once, so one Turn can be applied to many vectors cheaply.
    double c = 1, s = 0;
    explicit Turn(double angle_rad) : c(std::cos(angle_rad)), s(std::sin(angle_rad)) {}
    Vec3 operator()(Vec3 v) const { return {c * v.x - s * v.y, s * v.x + c * v.y, v.z}; }
};

// Without Earth orientation data UT1 is taken equal to UTC. The same angle turns the objects and
// is handed to the renderer for the Earth, which keeps the texture and the objects in step.
double RotationAngle(const Scenario& scenario, UtcSeconds t) {
    const double dut1 =
        scenario.earth_orientation ? scenario.earth_orientation->At(t).ut1_minus_utc_s : 0;
    return Gmst1982(t, dut1);
}

double ModelDisplayKm(ObjectClass cls) {
    if (DrawsGroundTrack(cls)) return kSpaceModelKm;
    if (DrawsRoute(cls)) return kVehicleModelKm;
    return kSurfaceModelKm;
}

// A cone along +X: base circle of radius 0.35 at x = 0, tip at x = 1.
std::shared_ptr<const Mesh> ArrowHead() {
    // Built on first use and shared by the arrows of later frames too. The renderer uploads a mesh
    // once per Mesh object, so a fresh cone for each arrow would mean a fresh upload.
    static const std::shared_ptr<const Mesh> head = [] {
        constexpr int kSides = 12;
        auto mesh = std::make_shared<Mesh>();
        // Vertex 0 is the tip, 1 the centre of the base, and 2 to 13 the rim; the index arithmetic
        // below relies on this order.
        mesh->positions.push_back({1, 0, 0});
        mesh->positions.push_back({0, 0, 0});
        for (int k = 0; k < kSides; ++k) {
            const double a = 2 * kPi * k / kSides;
            mesh->positions.push_back({0, static_cast<float>(0.35 * std::cos(a)),
                                       static_cast<float>(0.35 * std::sin(a))});
        }
        for (std::uint32_t k = 0; k < kSides; ++k) {
            // The modulo closes the rim: for k = 11, a is 13 and b wraps to 2. The base triangle
            // lists b before a so that, like the side, it is wound to face outwards.
            const std::uint32_t a = 2 + k, b = 2 + (k + 1) % kSides;
            mesh->indices.insert(mesh->indices.end(), {0, a, b, 1, b, a});
        }
        return mesh;
    }();
    return head;
}

// An object at t: its Earth-fixed state, its place in the scene and its model's axes there.
struct Placed {
    // A plain pointer into the scenario, not an owner.
    const SceneObject* mover = nullptr;  // the object, or a sensor's parent
    State itrf;
    Vec3 position_km, x_axis, z_axis;
    double display_km = kSurfaceModelKm;  // the model's drawn size
};

// Serves a single frame: it keeps references to the scenario and the model library, and Build
// moves the scene out, so a Builder is used once.
class Builder {
  public:
    Builder(const Scenario& scenario, UtcSeconds t, ModelLibrary& models, PictureSize size)
        : scenario_(scenario),
          t_(t),
          models_(models),
          size_(size),
          angle_(RotationAngle(scenario, t)),
          now_(angle_) {
        scene_.earth_rotation_rad = angle_;
    }

    // Camera has to follow the object loop, since Marker fills shown_, from which the default view
    // takes its direction and distance.
    Scene Build() {
        SunDirection();
        for (const auto& object : scenario_.Objects()) {
            // Hiding an object removes its own items only. Place does not test visibility, so a
            // hidden object can still be the end of a vector or the camera's target.
            if (!IsShown(scenario_, *object)) continue;
            // Sensors branch off before the motion test because their class, axes and size are
            // taken from the parent.
            if (object->cls == ObjectClass::Sensor) {
                SensorCone(*object);
                continue;
            }
            // OrbitPath reads built without a check of its own, so objects without a built motion
            // must be stopped here.
            if (!HasOwnMotion(object->cls) || !object->built) continue;
            const Placed* at = Place(*object);
            if (at) Marker(*object, *at);
            // Drawn even when the object has no place at t, as its motion may still answer at
            // other times of the track.
            Paths(*object);
            if (at) {
                Vectors(*object, *at);
                DataTexts(*object);
            }
        }
        AccessLines();
        Annotations();
        Camera();
        return std::move(scene_);
    }

  private:
    const Scenario& scenario_;
    UtcSeconds t_;
    ModelLibrary& models_;
    PictureSize size_;
    // Must stay declared before now_, whose initialiser reads it; members are initialised in the
    // order of declaration.
    double angle_;
    Turn now_;
    Scene scene_;
    // Callers hold pointers to these values while further objects are placed. That works because
    // unordered_map keeps its elements at their addresses when it grows.
    std::unordered_map<const SceneObject*, std::optional<Placed>> placed_;
    std::vector<Vec3> shown_;  // the places of the objects drawn

    void SunDirection() {
        try {
            const Vec3 itrf =
                GcrfToItrf({SunPositionGcrf(t_), {}}, t_, scenario_.earth_orientation.get())
                    .position;
            // The Sun's position goes through the Earth-fixed frame because the scene's frame is
            // defined as that frame turned by the rotation angle, and so is not exactly GCRF.
            scene_.sun_direction = Unit(now_(itrf));
        } catch (const InputError&) {
            // A time the frames cannot turn: lit from the camera.
        }
    }

    // The object at t, or null when its motion cannot answer; asked once a frame.
    const Placed* Place(const SceneObject& object) {
        // The new entry starts empty and stays so if Locate throws, which makes a failure stick
        // for the frame. Locate must not call Place itself: an insertion could rehash the map and
        // invalidate the iterator in use here.
        const auto [it, fresh] = placed_.try_emplace(&object);
        if (fresh) {
            try {
                it->second = Locate(object);
            } catch (const InputError&) {
            }
        }
        return it->second ? &*it->second : nullptr;
    }

    Placed Locate(const SceneObject& object) {
        Placed p;
        p.mover = &object;
        std::shared_ptr<const SceneObject> parent;
        if (object.cls == ObjectClass::Sensor) {
            // The shared pointer keeps the parent alive while its class and graphics are read
            // below.
            parent = scenario_.Require("*/" + object.parent);
            p.mover = parent.get();
        }
        // The state is asked for the object itself, while class, axes and display size below come
        // from the mover, which for a sensor is the parent.
        p.itrf = ItrfStateOf(scenario_, object, t_);
        p.position_km = now_(p.itrf.position);
        const ObjectClass cls = p.mover->cls;
        Vec3 x, z;
        if (DrawsGroundTrack(cls)) {
            // +X along the velocity in the scene's frame, +Z radially out.
            z = Unit(p.itrf.position);
            // Adding the Earth's rotation cross the position gives the inertial velocity, still
            // along Earth-fixed axes. A geostationary satellite, nearly at rest in the Earth-fixed
            // frame, gets about 3.07 km/s eastwards, so its model has a heading.
            const Vec3 v = p.itrf.velocity + Cross(Vec3{0, 0, kEarthRotationRate}, p.itrf.position);
            x = Across(v, z);
            // Motion straight up or down leaves nothing across the radius, so east is used
            // instead.
            if (Norm(x) < 1e-12) x = Cross(Vec3{0, 0, 1}, z);
        } else {
            const Geodetic g = ItrfToGeodetic(p.itrf.position);
            const LocalAxes local = LocalAxesAt(g.lat_deg, g.lon_deg);
            z = local.up;
            // Vehicles on a route point along the horizontal part of their velocity. Other surface
            // objects get a zero vector, which the next line turns into north, as it does for a
            // vehicle standing still.
            x = DrawsRoute(cls) ? Across(p.itrf.velocity, z) : Vec3{};
            if (Norm(x) < 1e-9) x = local.north;
        }
        p.x_axis = now_(Unit(x));
        p.z_axis = now_(z);
        // An aircraft with a model scale of 2 is drawn 300 km long. Vectors scaled to the model
        // and the ride-along camera use this size as well.
        p.display_km = ModelDisplayKm(cls) * p.mover->graphics.model_scale;
        return p;
    }

    // The point and the label are added whatever happens to the model, so an object without a
    // usable mesh still shows up.
    void Marker(const SceneObject& object, const Placed& at) {
        const Rgb8 colour = ToRgb8(ColorOf(object));
        scene_.points.push_back({at.position_km, colour});
        shown_.push_back(at.position_km);
        scene_.labels.push_back({object.name, at.position_km, colour});
        std::shared_ptr<const Mesh> model;
        try {
            model = models_.For(object);
        } catch (const InputError&) {
            model = BuiltInModel(object.cls);  // a model file that cannot be read
        }
        if (const auto& mesh = model) {
            const auto [lo, hi] = Bounds(*mesh);
            // Model units are arbitrary, so the longest side sets the scale: a satellite mesh 8
            // units long, drawn at 400 km, gets 50 km per unit. A mesh without extent is skipped
            // to avoid dividing by zero.
            const double extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
            if (extent > 0) {
                scene_.meshes.push_back(
                    {mesh, at.position_km, at.x_axis, at.z_axis, at.display_km / extent, colour});
            }
        }
    }

    // A path's samples: times, and whether each is placed at its own rotation angle (so the
    // path looks inertial) or at t's (fixed to the Earth).
    struct Path {
        std::vector<UtcSeconds> times;
        bool inertial = false;
    };

    // One orbit period centred on t for an elliptic orbit, clipped to the motion's span.
    std::optional<Path> OrbitPath(const SceneObject& object) {
        const Placed* at = Place(object);
        if (!at) return std::nullopt;
        const Vec3 r = at->itrf.position;
        const Vec3 v = at->itrf.velocity + Cross(Vec3{0, 0, kEarthRotationRate}, r);
        // The vis-viva equation solved for the semi-major axis, which needs the inertial speed. A
        // radius of 42164 km at 3.075 km/s gives a of about 42164 km and a period near 86164 s.
        const double a = 1 / (2 / Norm(r) - Dot(v, v) / kEarthMu);
        // Escape orbits give a negative or infinite axis and have no period; Paths then falls back
        // to the times of the track.
        if (!(a > 0) || !std::isfinite(a)) return std::nullopt;
        const double period = 2 * kPi * std::sqrt(a * a * a / kEarthMu);
        const auto span = object.built->Span();
        Path path{{}, true};
        for (int k = 0; k <= kOrbitSamples; ++k) {
            // There are 361 samples, k = 0 to 360, and k = 180 falls exactly on t, so the line
            // passes through the marker. A period of 5400 s gives steps of 15 s.
            const UtcSeconds s = t_ + period * (k - kOrbitSamples / 2) / kOrbitSamples;
            if (!span || (s >= span->first && s <= span->second)) path.times.push_back(s);
        }
        return path;
    }

    // Where the object is at s in the scene's frame, for a path of the kind given; and the
    // point of the ellipsoid below it, `lift_km` above.
    struct PathPoint {
        // The second point stays at the Earth's centre unless a lift is given, so it may be read
        // only by callers that passed one.
        Vec3 at, below;
    };
    PathPoint PathPointAt(const SceneObject& object, UtcSeconds s, bool inertial,
                          std::optional<double> lift_km) {
        const Vec3 itrf = ItrfStateOf(scenario_, object, s).position;
        // Turning each sample by the angle of its own time puts back the Earth's rotation between
        // s and t, which gives a closed-looking orbit. With t's angle the path shows its shape
        // over the ground.
        const Turn turn = inertial ? Turn(RotationAngle(scenario_, s)) : now_;
        PathPoint p{turn(itrf), {}};
        if (lift_km) {
            // Latitude and longitude are kept and only the height is replaced, so the two points
            // lie on one ellipsoid normal and a drop line stands vertical.
            const Geodetic g = ItrfToGeodetic(itrf);
            p.below = turn(GeodeticToItrf({g.lat_deg, g.lon_deg, *lift_km}));
        }
        return p;
    }

    // The path as lines (a time the motion cannot answer breaks it), or its ground points.
    void PathLines(const SceneObject& object, const Path& path, bool ground) {
        SceneLine line{{}, ToRgb8(ColorOf(object)), static_cast<float>(object.graphics.line_width)};
        // A piece of one point makes no line and is discarded. Colour and width remain in the line
        // for the next piece.
        const auto flush = [&] {
            if (line.points_km.size() >= 2) scene_.lines.push_back(line);
            line.points_km.clear();
        };
        const std::optional<double> lift =
            ground ? std::optional<double>(kGroundTrackLiftKm) : std::nullopt;
        for (const UtcSeconds s : path.times) {
            try {
                const PathPoint p = PathPointAt(object, s, path.inertial, lift);
                line.points_km.push_back(ground ? p.below : p.at);
            } catch (const InputError&) {
                flush();
            }
        }
        // The last piece has no failing time after it to end it, so it is flushed here.
        flush();
    }

    // Drop lines every interval (counted from the scenario's start) along the path.
    void DropLines(const SceneObject& object, const Path& path) {
        const ObjectGraphics& g = object.graphics;
        // The negated comparison also rejects an interval that is not a number, which would
        // otherwise get through to the loop.
        if (!g.drop_lines || path.times.size() < 2 || !(g.drop_line_interval_s > 0)) return;
        const UtcSeconds from = path.times.front(), to = path.times.back();
        double step = g.drop_line_interval_s;
        // Too many lines widen the step by a whole factor, so they still fall on multiples of the
        // interval. A day at 60 s would need 1441 lines; the factor is 3, the step 180 s and the
        // count 481.
        const double count = (to - from) / step + 1;
        if (count > static_cast<double>(kMaxDropLines))
            step *= std::ceil(count / static_cast<double>(kMaxDropLines));
        const Rgb8 colour = ToRgb8(ColorOf(object));
        // Counting from the scenario's start keeps the lines at fixed times while the path moves
        // with t. With a step of 60 s, a path from 130 s after the start begins at k = 3, and one
        // from 130 s before it at k = -2.
        for (double k = std::ceil((from - scenario_.start) / step);
             scenario_.start + k * step <= to; ++k) {
            // One time without an answer costs one drop line; the loop goes on to the next.
            try {
                const PathPoint p =
                    PathPointAt(object, scenario_.start + k * step, path.inertial, 0.0);
                scene_.lines.push_back(
                    {{p.at, p.below}, colour, static_cast<float>(g.drop_line_width)});
            } catch (const InputError&) {
            }
        }
    }

    void Paths(const SceneObject& object) {
        const ObjectGraphics& g = object.graphics;
        std::optional<Path> path;
        if (DrawsGroundTrack(object.cls)) {
            if (object.cls == ObjectClass::Satellite) path = OrbitPath(object);
            // Taken by the other classes of this branch, and by a satellite with no place at t or
            // no elliptic orbit.
            if (!path) path = Path{TrackTimes(scenario_, object), false};
            PathLines(object, *path, false);
            // Uses the same times but t's rotation angle, because the track has to lie on the
            // Earth as it is drawn at t, even when the orbit above is inertial.
            if (g.ground_track) PathLines(object, Path{path->times, false}, true);
        } else if (DrawsRoute(object.cls) && g.route) {
            path = Path{TrackTimes(scenario_, object), false};
            PathLines(object, *path, false);
        }
        if (path) DropLines(object, *path);
    }

    void AccessLines() {
        for (const AccessRecord& r : scenario_.accesses) {
            const std::optional<AccessLine> line = AccessLineAt(scenario_, r, t_);
            if (!line) continue;
            const Placed* a = Place(*line->from);
            const Placed* b = Place(*line->to);
            // A line needs both ends, so it is dropped when either object has no place at t.
            if (!a || !b) continue;
            scene_.lines.push_back({{a->position_km, b->position_km},
                                    ToRgb8(line->color),
                                    static_cast<float>(line->line_width)});
        }
    }

    // The access intervals of a pair around t: the kept ones when their span holds t, else
    // computed over [t - behind, t + ahead]; nullopt when they cannot be computed.
    std::optional<std::vector<AccessInterval>> IntervalsAround(const SceneObject& a,
                                                               const SceneObject& b, double behind,
                                                               double ahead) {
        // Kept intervals are returned whole, so they can reach further than behind and ahead ask,
        // or less far.
        const AccessRecord* kept = KeptAccess(scenario_, Scenario::KeyOf(a), Scenario::KeyOf(b));
        if (kept && kept->computed_from <= t_ && t_ <= kept->computed_to) return kept->intervals;
        try {
            return ComputeAccess(scenario_, a, b, t_ - behind, t_ + ahead);
        } catch (const InputError&) {
            return std::nullopt;
        }
    }

    // Both ends of an interval count as inside. The result points into the vector passed in, which
    // has to outlive it.
    static const AccessInterval* Current(const std::vector<AccessInterval>& intervals,
                                         UtcSeconds t) {
        for (const AccessInterval& i : intervals) {
            if (i.start <= t && t <= i.stop) return &i;
        }
        return nullptr;
    }

    void Vectors(const SceneObject& object, const Placed& at) {
        const ObjectGraphics& g = object.graphics;
        for (const VectorGraphics& v : g.vectors) {
            if (!v.show) continue;
            const auto target = scenario_.Find("*/" + v.to);
            if (!target) continue;
            const Placed* to = Place(*target);
            if (!to) continue;
            if (v.interval_type != "Always") {
                // Only the state at t matters here, so a window of one second either side is
                // enough when access has to be computed.
                const auto intervals =
                    IntervalsAround(object, *target, kAccessLookaroundS, kAccessLookaroundS);
                if (!intervals) continue;
                const bool access = Current(*intervals, t_) != nullptr;
                // DuringAccess draws the vector while there is access; a type other than that and
                // Always draws it while there is none.
                if (access != (v.interval_type == "DuringAccess")) continue;
            }
            Arrow(v, g, at, *to);
        }
    }

    void Arrow(const VectorGraphics& v, const ObjectGraphics& g, const Placed& from,
               const Placed& to) {
        const Vec3 offset = to.position_km - from.position_km;
        const double distance = Norm(offset);
        if (!(distance > 0)) return;
        const Vec3 d = offset / distance;
        // Scaling to the model wins over a fixed magnitude, and the true distance is the last
        // choice. A scale of 3 on a satellite drawn at 400 km gives an arrow of 1200 km.
        const double length = g.vectors_scale_to_model ? g.vector_scale * from.display_km
                              : v.magnitude            ? *v.magnitude
                                                       : distance;
        if (!(length > 0)) return;
        const Rgb8 colour = ToRgb8(v.color);
        const Vec3 tip = from.position_km + length * d;
        const double head = length * kArrowHeadShare;
        // The shaft stops at the base of the head so that the wide line does not stick out through
        // the tip. For a 1000 km arrow the shaft is 920 km and the head 80 km.
        scene_.lines.push_back({{from.position_km, tip - head * d}, colour, kArrowWidthPx});
        // The mesh needs a second axis across the arrow. Near the poles' direction the product
        // with Z vanishes, so X is used there.
        const Vec3 side =
            Norm(Cross(d, {0, 0, 1})) > 1e-6 ? Cross(d, {0, 0, 1}) : Cross(d, {1, 0, 0});
        // The cone is one unit long, so its scale is the head's length; a head of 80 km has a base
        // radius of 28 km.
        scene_.meshes.push_back({ArrowHead(), tip - head * d, d, Unit(side), head, colour});
        std::string text;
        const auto add = [&](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
        if (v.show_name) add(v.name);
        // The text gives the true distance between the objects, whatever length the arrow was
        // drawn with.
        if (v.show_magnitude) add(MagnitudeText(distance, v.magnitude_unit));
        if (v.show_ra_dec) {
            try {
                // If the conversion fails, the label keeps the name and magnitude already added.
                add(RaDecText(to.itrf.position - from.itrf.position));
            } catch (const InputError&) {
            }
        }
        // Below the tip, so that it stays clear of the name of an object the vector reaches.
        if (!text.empty()) scene_.labels.push_back({text, tip, colour, 12, 8, 16});
    }

    static std::string MagnitudeText(double km, std::string_view unit) {
        std::size_t u = DistanceUnitIndex(unit);
        // An unknown unit falls back to the first entry, so both the factor and the printed name
        // are those of km.
        if (u == kDistanceUnitNames.size()) u = 0;  // km
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.3f %s", km / kKmPerDistanceUnit[u],
                      std::string(kDistanceUnitNames[u]).c_str());
        return buffer;
    }

    // Right ascension and declination of an Earth-fixed direction, in GCRF.
    std::string RaDecText(Vec3 itrf_direction) const {
        const Vec3 d =
            ItrfToGcrf({itrf_direction, {}}, t_, scenario_.earth_orientation.get()).position;
        double ra = Degrees(std::atan2(d.y, d.x));
        // atan2 answers from -180 to 180 degrees, while right ascension runs from 0 to 360: -90
        // becomes 270.
        if (ra < 0) ra += 360;
        // Rounding can push the ratio slightly beyond 1, where asin gives no number; the clamp
        // prevents that.
        const double dec = Degrees(std::asin(std::clamp(d.z / Norm(d), -1.0, 1.0)));
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "RA %.3f\u00b0 Dec %.3f\u00b0", ra, dec);
        return buffer;
    }

    static std::string Fixed(double value, int decimals) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
        return buffer;
    }

    // Hours, minutes and seconds: "2:05:09".
    static std::string Duration(double seconds) {
        // Negative spans count as zero. Rounding to whole seconds comes before the split, so
        // 7509.4 gives 2:05:09 and no field can show 60.
        const auto whole = static_cast<long long>(std::llround(std::max(seconds, 0.0)));
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
        return buffer;
    }

    std::vector<std::string> AccessReportLines(const SceneObject& object,
                                               const SceneObject& other) {
        const auto intervals = IntervalsAround(object, other, kDataTextBehindS, kDataTextAheadS);
        // An empty result makes DataTexts leave out the whole block, title included.
        if (!intervals) return {};
        std::vector<std::string> lines;
        const AccessInterval* now = Current(*intervals, t_);
        const AccessInterval* next = nullptr;
        if (!now) {
            for (const AccessInterval& i : *intervals) {
                // The first interval starting after t is taken as the next one, which relies on
                // the intervals being in time order.
                if (i.start > t_) {
                    next = &i;
                    break;
                }
            }
        }
        lines.push_back(now ? "In access" : "No access");
        if (const AccessInterval* shown = now ? now : next) {
            const std::string word = now ? "" : "Next ";
            lines.push_back(word + "start " + FormatUtcgText(shown->start));
            lines.push_back(word + "stop " + FormatUtcgText(shown->stop));
            // The next edge is the end of the current access or the start of the coming one. With
            // access from 500 to 600 s, t = 550 gives 0:00:50 and t = 300 gives 0:03:20.
            const double edge = (now ? shown->stop : shown->start) - t_;
            lines.push_back("Next edge in " + Duration(edge));
        } else {
            lines.emplace_back("No access ahead");
        }
        return lines;
    }

    std::vector<std::string> AerLines(const SceneObject& object, const SceneObject& other) {
        const std::array<UtcSeconds, 1> times{t_};
        const LookAngles look = LookAnglesAt(scenario_, object, other, times).front();
        return {"Azimuth " + Fixed(look.azimuth_deg, 3) + " deg",
                "Elevation " + Fixed(look.elevation_deg, 3) + " deg",
                "Range " + Fixed(look.range_km, 3) + " km"};
    }

    void DataTexts(const SceneObject& object) {
        for (const DataTextGraphics& d : object.graphics.data_texts) {
            if (!d.show) continue;
            const auto other = scenario_.Find("*/" + d.to);
            if (!other) continue;
            std::vector<std::string> lines;
            try {
                // A report whose name contains these letters in any case shows the look angles;
                // other names get the access report.
                const bool aer = automation::FoldCase(d.report).find("aer") != std::string::npos;
                lines = aer ? AerLines(object, *other) : AccessReportLines(object, *other);
            } catch (const InputError&) {
                continue;
            }
            if (lines.empty()) continue;
            // The title goes in after the test for emptiness, so a title cannot appear alone, and
            // before the block's height is worked out, so it is counted.
            lines.insert(lines.begin(), d.report + ": " + object.name + " to " + other->name);
            const Rgb8 colour = ToRgb8(ColorOf(object));
            // The block's top (Top) or bottom (Bottom) edge lies y from that edge.
            const double block = kDataTextLineHeightPx * static_cast<double>(lines.size());
            // Four lines make a block of 72 px. Placed 10 px from the bottom of a 600 px picture,
            // it starts at 518, with baselines from 532 to 586.
            const double top = d.vertical == "Top" ? d.y : size_.height - d.y - block;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const double width =
                    kCharWidthShare * kDataTextSizePx * static_cast<double>(lines[i].size());
                // Each line is set back by its own estimated width, so a block on the right is
                // roughly aligned along its right edge.
                const double x = d.horizontal == "Right" ? size_.width - d.x - width : d.x;
                const double y = top + kDataTextLineHeightPx * static_cast<double>(i + 1) -
                                 (kDataTextLineHeightPx - kDataTextSizePx);
                scene_.texts.push_back({lines[i], x, y, colour, kDataTextSizePx});
            }
        }
    }

    void Annotations() {
        for (const AnnotationGraphics& a : scenario_.graphics.annotations) {
            if (!AnnotationShown(a, t_)) continue;
            const double x = a.percent ? a.x / 100 * size_.width : a.x;
            double y = a.percent ? a.y / 100 * size_.height : a.y;
            // The flip follows the conversion from percent because it works in pixels: 10 percent
            // from the bottom of 600 px is 60, then 540 from the top.
            if (a.from_bottom) y = size_.height - y;
            scene_.texts.push_back({a.text, x, y, ToRgb8(a.color)});
        }
    }

    // A translucent cone from the sensor's parent to the edge of its footprint, and the
    // footprint on the ground.
    void SensorCone(const SceneObject& sensor) {
        const Placed* apex = Place(sensor);
        if (!apex) return;
        std::vector<GisTrack> rings;
        try {
            rings = FootprintShapes(scenario_, sensor, t_);
        } catch (const InputError&) {
            return;
        }
        const Rgb8 colour = ToRgb8(ColorOf(sensor));
        auto mesh = std::make_shared<Mesh>();
        // The apex is vertex 0 at the model's origin. The mesh keeps the default axes and scale,
        // so its coordinates are km offsets from the apex in the scene's frame.
        mesh->positions.push_back({0, 0, 0});
        for (const GisTrack& ring : rings) {
            SceneLine edge{{}, colour, static_cast<float>(sensor.graphics.line_width)};
            // Remembers where this ring starts, so that the fan below does not join it to the ring
            // before.
            const auto first = static_cast<std::uint32_t>(mesh->positions.size());
            for (const auto& [lat, lon, alt] : ring.lla) {
                const Vec3 p = now_(GeodeticToItrf({lat, lon, alt}));
                edge.points_km.push_back(p);
                // The subtraction is done in double precision before narrowing, which keeps digits
                // that a float would lose on full distances from the Earth's centre.
                mesh->positions.push_back(ToFloat(p - apex->position_km));
            }
            // Neighbouring points of the ring form a triangle with the apex. None joins the last
            // point to the first, so the cone closes when the ring ends on its first point.
            for (auto k = first; k + 1 < mesh->positions.size(); ++k)
                mesh->indices.insert(mesh->indices.end(), {0, k, k + 1});
            scene_.lines.push_back(std::move(edge));
        }
        // The footprint's outlines are already in the scene by now, so they remain even if there
        // is no surface to draw.
        if (mesh->indices.empty()) return;
        SceneMesh cone{std::move(mesh), apex->position_km};
        cone.colour = colour;
        cone.alpha = kSensorAlpha;
        scene_.meshes.push_back(std::move(cone));
    }

    // The camera and what it looks at, from the scenario's view.
    void Camera() {
        const ViewGraphics& view = scenario_.graphics.view;
        SceneCamera& camera = scene_.camera;
        camera.vertical_fov_deg = kVerticalFovDeg;
        // FromTo changes position, target and up only when it succeeds, so after a failure the
        // general view below starts from a clean state.
        if (!view.to_object.empty() && FromTo(view)) return;
        const Vec3 north{0, 0, 1};
        const Vec3 meridian = now_(Vec3{1, 0, 0});  // longitude 0 on the equator
        Vec3 sum;
        double reach = kWgs84EquatorialRadiusKm;
        for (const Vec3 p : shown_) {
            // Unit vectors give near and far objects the same say in the direction, while the
            // farthest one sets the distance.
            sum += Unit(p);
            reach = std::max(reach, Norm(p));
        }
        // In this view the zoom is the distance from the Earth's centre. By default an empty scene
        // is seen from about 15945 km, and one reaching 42164 km from about 105410 km.
        const double distance = view.zoom_km.value_or(kViewReachFactor * reach);
        // Objects on opposite sides can cancel out, and with none shown the sum is zero; the
        // camera then stands over longitude 0.
        Vec3 along = Norm(sum) > 1e-9 ? Unit(sum) : meridian;
        if (view.orientation == "North") along = north;
        camera.target_km = {};
        camera.position_km = distance * along;
        const Vec3 up = Across(north, along);
        // Seen from above a pole, north has no part across the view. The replacement puts
        // longitude 0 at the bottom of the picture.
        camera.up = Norm(up) > 1e-9 ? Unit(up) : -1.0 * meridian;
    }

    bool FromTo(const ViewGraphics& view) {
        SceneCamera& camera = scene_.camera;
        const auto to_object = scenario_.Find("*/" + view.to_object);
        const Placed* to = to_object ? Place(*to_object) : nullptr;
        if (!to) return false;
        Vec3 position, up;
        if (view.from_lla) {
            const auto [lat, lon, alt] = *view.from_lla;
            position = now_(GeodeticToItrf({lat, lon, alt}));
            const LocalAxes local = LocalAxesAt(lat, lon);
            up = now_(local.up);
            // With the target straight overhead, local up runs along the view and cannot orient
            // the picture, so north takes its place.
            if (Norm(Across(up, Unit(to->position_km - position))) < 1e-6) up = now_(local.north);
        } else {
            const auto from_object = scenario_.Find("*/" + view.from_object);
            if (!from_object) return false;
            // The same object at both ends means riding along: looking at it from behind and
            // above. A satellite drawn at 400 km is seen from 1600 km, about 1386 km back and 800
            // km up.
            if (from_object == to_object) {
                const double distance = view.zoom_km.value_or(kRideDistanceModels * to->display_km);
                const Vec3 back = std::cos(kRideElevationRad) * (-1.0 * to->x_axis) +
                                  std::sin(kRideElevationRad) * to->z_axis;
                camera.position_km = to->position_km + distance * back;
                camera.target_km = to->position_km;
                camera.up = Unit(Across(to->z_axis, Unit(-1.0 * back)));
                return true;
            }
            const Placed* from = Place(*from_object);
            if (!from) return false;
            position = from->position_km;
            up = Unit(position);
        }
        Vec3 along = to->position_km - position;
        // Two objects at one place give no direction to look in, so the general view is used.
        if (!(Norm(along) > 0)) return false;
        along = Unit(along);
        // Here the zoom is the distance to the target: the camera slides along the line of sight,
        // and the direction of view stays as it was.
        if (view.zoom_km) position = to->position_km - *view.zoom_km * along;
        // The up vector must not run along the view, as happens with one satellite right above the
        // other. Z is tried next, then X, which covers a view along Z itself.
        if (Norm(Across(up, along)) < 1e-6) up = Vec3{0, 0, 1};
        if (Norm(Across(up, along)) < 1e-6) up = Vec3{1, 0, 0};
        camera.position_km = position;
        camera.target_km = to->position_km;
        camera.up = Unit(Across(up, along));
        return true;
    }
};

}  // namespace

Scene BuildScene(const Scenario& scenario, UtcSeconds t, ModelLibrary& models, PictureSize size) {
    // Checked before the Builder exists, because its constructor already derives the Earth's
    // rotation angle from t.
    if (!std::isfinite(t)) throw InputError("the time of the 3-D scene is not a finite number");
    return Builder(scenario, t, models, size).Build();
}

}  // namespace orvex::view3d
