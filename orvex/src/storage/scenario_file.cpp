/*
 * Turns a scenario, or one object with what is attached to it, into JSON text and builds it back.
 * Reading first settles the format word and the version, then takes the settings, then the objects
 * in the order of the file. Motions are saved as the inputs that made them and built again on
 * reading, while accesses are saved with their computed intervals. Each object is checked against
 * a scenario holding only the objects before it, so the file's order counts; group members may
 * name later objects and are checked in a second pass.
 */
#include "storage/scenario_file.h"

#include <nlohmann/json.hpp>

#include "model/checks.h"
#include "motion/motion.h"
#include "storage/json_field.h"

namespace orvex {

namespace {

using nlohmann::json;

// Written into both kinds of file and compared for equality in Parse, so raising it makes files
// with the earlier number refused unless Parse is changed too.
constexpr int kVersion = 1;

// Joins the call operators of several lambdas in one object, so std::visit picks the lambda by the
// type the variant holds. There is no catch-all among those given below, so a new kind of motion
// without a lambda does not compile.
template <class... T>
struct Overloaded : T... {
    using T::operator()...;
};
// Lets the template arguments be deduced from the lambdas, whose types have no names to write.
template <class... T>
Overloaded(T...) -> Overloaded<T...>;

// Every form except null carries a "kind", by which MotionFromJson chooses what to read; a key
// changed here must be changed there as well. All the lambdas have to return the same type, hence
// json(nullptr) and not a bare nullptr.
json MotionToJson(const MotionSpec& motion) {
    return std::visit(
        Overloaded{
            [](const std::monostate&) { return json(nullptr); },
            [](const SiteSpec& s) {
                return json{{"kind", "site"},
                            {"lat_deg", s.lat_deg},
                            {"lon_deg", s.lon_deg},
                            {"alt_km", s.alt_km}};
            },
            [](const TimedPointsSpec& s) {
                // Made an array explicitly: a default json is null, and with no points it would be
                // written as null, which Items refuses.
                json points = json::array();
                for (const TimedPoint& p : s.points) {
                    points.push_back({{"time_s", p.time},
                                      {"lat_deg", p.lat_deg},
                                      {"lon_deg", p.lon_deg},
                                      {"alt_km", p.alt_km}});
                }
                return json{{"kind", "timed_points"}, {"points", points}};
            },
            [](const RouteSpec& s) {
                json points = json::array();
                for (const WaypointSpec& p : s.waypoints) {
                    points.push_back({{"method", p.method},
                                      {"lat_deg", p.lat_deg},
                                      {"lon_deg", p.lon_deg},
                                      {"alt_km", p.alt_km},
                                      {"speed_km_s", p.speed_km_s},
                                      {"accel_km_s2", p.accel_km_s2},
                                      {"time_s", p.time}});
                }
                return json{{"kind", "route"}, {"waypoints", points}};
            },
            [](const GreatArcSpec& s) {
                return json{{"kind", "great_arc"}, {"file", s.file}, {"text", s.text}};
            },
            [](const MissileCommandSpec& s) {
                // The three impact values go into one array whatever the impact kind is, since the
                // reader demands three numbers and uses "impact" to decide how to check them.
                return json{{"kind", "missile"},
                            {"launch_time_s", s.launch_time},
                            {"step_s", s.step_s},
                            {"launch_geocentric", s.launch_geocentric},
                            {"launch_lat_deg", s.launch_lat_deg},
                            {"launch_lon_deg", s.launch_lon_deg},
                            {"launch_alt_or_radius_km", s.launch_alt_or_radius_km},
                            {"trajectory", s.trajectory},
                            {"trajectory_value", s.trajectory_value},
                            {"impact", s.impact},
                            {"impact_values", {s.impact1, s.impact2, s.impact3}}};
            },
            [](const ElementSetSpec& s) {
                return json{{"kind", "element_set"},
                            {"line1", s.line1},
                            {"line2", s.line2},
                            {"propagate", s.propagate}};
            },
            [](const EphemerisSpec& s) {
                return json{{"kind", "ephemeris"}, {"file", s.file}, {"text", s.text}};
            },
        },
        motion);
}

// Class, name, parent and motion are always written because ObjectFromJson requires those keys; an
// object without motion gets a null. Optional parts are left out when unset, so that "not set"
// stays distinct from zero after reading. What was built from the motion and attitude is not
// written.
json ObjectToJson(const SceneObject& o) {
    json j{{"class", ClassWord(o.cls)},
           {"name", o.name},
           {"parent", o.parent},
           {"long_description", o.long_description},
           {"short_description", o.short_description},
           {"motion", MotionToJson(o.motion)},
           {"members", o.members}};
    if (o.attitude) j["attitude"] = {{"file", o.attitude->file}, {"text", o.attitude->text}};
    if (o.shape) {
        j["shape"] = {{"inner_half_angle", o.shape->inner_half_angle},
                      {"outer_half_angle", o.shape->outer_half_angle},
                      {"min_clock", o.shape->min_clock},
                      {"max_clock", o.shape->max_clock}};
    }
    if (o.pointing)
        j["pointing"] = {{"azimuth", o.pointing->azimuth}, {"elevation", o.pointing->elevation}};
    json constraints = json::array();
    for (const ConstraintSpec& c : o.constraints) {
        // A bound that was not given has no key at all, which NumberIf reads back as no value.
        json entry{{"name", c.name}};
        if (c.min) entry["min"] = *c.min;
        if (c.max) entry["max"] = *c.max;
        constraints.push_back(entry);
    }
    j["constraints"] = constraints;
    if (o.start) j["start_s"] = *o.start;
    if (o.stop) j["stop_s"] = *o.stop;
    if (o.step_s) j["step_s"] = *o.step_s;
    j["graphics"] = ObjectGraphicsToJson(o.graphics);
    return j;
}

// The line of a byte offset, for parse errors.
std::size_t LineOf(std::string_view text, std::size_t offset) {
    // Keeps the end of the counted range inside the text, as a parse error may point past the last
    // character.
    offset = std::min(offset, text.size());
    return 1 + static_cast<std::size_t>(std::count(
                   text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// Returns a tree whose format word and version are known; nothing else in it has been checked yet.
// Its messages already begin with the file name, so it is called outside Reading, which would add
// the name a second time.
json Parse(std::string_view text, std::string_view name, std::string_view format) {
    json j;
    try {
        j = json::parse(text.begin(), text.end());
    } catch (const json::parse_error& e) {
        // The library counts bytes from 1 and LineOf from 0, so byte 5 becomes offset 4. A byte of
        // 0 is kept at 0, since subtracting would wrap around in the unsigned type.
        throw InputError(std::string(name) + ":" +
                         std::to_string(LineOf(text, e.byte > 0 ? e.byte - 1 : 0)) + ": not a " +
                         std::string(format) + " file (" + e.what() + ")");
    } catch (const json::exception& e) {  // a number beyond the double range, say
        throw InputError(std::string(name) + ": not a " + std::string(format) + " file (" +
                         e.what() + ")");
    }
    // Gives null for a missing key and also when the top level is no object, so both cases fall
    // into the refusals below without the library throwing.
    const auto member = [&](const char* key) {
        return j.is_object() && j.contains(key) ? j[key] : json();
    };
    // Comes before the version test, so that a file of another kind is refused as such and not for
    // its version. This is also what stops a scenario file from being loaded as an object file.
    if (member("format") != json(format)) {
        throw InputError(std::string(name) + ": not a " + std::string(format) + " file");
    }
    // A file without a version ends here too and is reported as "version null".
    if (member("version") != json(kVersion)) {
        throw InputError(std::string(name) + ": version " + member("version").dump() + " of the " +
                         std::string(format) + " format is not known");
    }
    return j;
}

// Runs the reading and puts the file name in front of whatever it refuses, giving "<name>: <key>:
// <what>" together with the path from JsonField. The library's own exceptions become InputErrors
// here, so callers need to handle one type. The return type follows the callable, which may return
// nothing.
template <class F>
auto Reading(std::string_view name, F&& read) {
    try {
        return read();
    } catch (const json::exception& e) {
        throw InputError(std::string(name) + ": " + e.what());
    } catch (const InputError& e) {
        throw InputError(std::string(name) + ": " + e.what());
    }
}

// Reading: every value is checked as the command that sets it checks it, by the same
// functions (model/checks.h), and a refusal names its key.

// A route's waypoints or timed positions, as many as the commands allow.
std::vector<JsonField> Waypoints(const JsonField& list) {
    // The count is checked before an element is read, and the refusal carries the path of the
    // list.
    auto items = list.Items();
    list.Check([&] { CheckWaypointCount(items.size()); });
    return items;
}

// The inverse of MotionToJson: it gives back the inputs, and ObjectFromJson builds the motion from
// them. The values in a braced list are read from left to right, so with several faults the first
// in that order is the one reported.
MotionSpec MotionFromJson(const JsonField& j) {
    if (j.IsNull()) return std::monostate{};
    const JsonField kind_field = j["kind"];
    const std::string kind = kind_field.Text();
    if (kind == "site") {
        return SiteSpec{j["lat_deg"].Number(CheckLatitude), j["lon_deg"].Number(CheckLongitude),
                        j["alt_km"].Number()};
    }
    if (kind == "timed_points") {
        TimedPointsSpec s;
        for (const JsonField& p : Waypoints(j["points"])) {
            const TimedPoint point{p["time_s"].Number(CheckTime),
                                   p["lat_deg"].Number(CheckLatitude),
                                   p["lon_deg"].Number(CheckLongitude), p["alt_km"].Number()};
            // Setposition keeps one position a time, in time order.
            if (!s.points.empty() && !(point.time > s.points.back().time))
                p.Fail("the times must increase");
            // Reached only by a time later than the one before: times 0, 60, 60 are refused at the
            // third point, with a path ending in "points[2]".
            s.points.push_back(point);
        }
        return s;
    }
    if (kind == "route") {
        RouteSpec s;
        for (const JsonField& p : Waypoints(j["waypoints"])) {
            // The bounds 1 to 3 also make the narrowing to int lossless.
            s.waypoints.push_back({static_cast<int>(p["method"].Integer(1, 3)),
                                   p["lat_deg"].Number(CheckLatitude),
                                   p["lon_deg"].Number(CheckLongitude), p["alt_km"].Number(),
                                   p["speed_km_s"].Number(CheckSpeed), p["accel_km_s2"].Number(),
                                   p["time_s"].Number(CheckTime)});
        }
        return s;
    }
    if (kind == "great_arc") return GreatArcSpec{j["file"].Text(), j["text"].Text()};
    if (kind == "missile") {
        MissileCommandSpec s;
        s.launch_time = j["launch_time_s"].Number(CheckTime);
        s.step_s = j["step_s"].Number(CheckStep);
        s.launch_geocentric = j["launch_geocentric"].Flag();
        s.launch_lat_deg = j["launch_lat_deg"].Number(CheckLatitude);
        s.launch_lon_deg = j["launch_lon_deg"].Number(CheckLongitude);
        s.launch_alt_or_radius_km = j["launch_alt_or_radius_km"].Number();
        s.trajectory = static_cast<int>(j["trajectory"].Integer(1, 3));
        s.trajectory_value = j["trajectory_value"].Number();
        s.impact = static_cast<int>(j["impact"].Integer(1, 3));
        const JsonField values = j["impact_values"];
        // Items refuses anything that is not an array, and the size test refuses a surplus value
        // as well as a missing one.
        if (values.Items().size() != 3) values.Fail("not three numbers");
        // A point of impact is a latitude and longitude; launch angles are any numbers.
        const bool point = s.impact != 3;
        s.impact1 = point ? values.At(0).Number(CheckLatitude) : values.At(0).Number();
        s.impact2 = point ? values.At(1).Number(CheckLongitude) : values.At(1).Number();
        // Needs only to be a number, for all three kinds of impact.
        s.impact3 = values.At(2).Number();
        return s;
    }
    if (kind == "element_set")
        return ElementSetSpec{j["line1"].Text(), j["line2"].Text(), j["propagate"].Flag()};
    if (kind == "ephemeris") return EphemerisSpec{j["file"].Text(), j["text"].Text()};
    // Fail does not return, so no value is needed after it. The refusal names the "kind" key and
    // not the whole motion.
    kind_field.Fail("unknown motion kind '" + kind + "'");
}

// A missing key gives an empty text. A key that is present must hold a text, so an explicit null
// is refused and not taken as missing.
std::string TextOr(const JsonField& j, const char* key, void (*check)(std::string_view)) {
    return j.Has(key) ? j[key].Text(check) : std::string();
}

// Keeps "not given" apart from a given 0. A null check means the number is taken as it is, for
// values that are judged later together with others.
std::optional<double> NumberIf(const JsonField& j, const char* key, void (*check)(double)) {
    if (!j.Has(key)) return std::nullopt;
    return check ? j[key].Number(check) : j[key].Number();
}

// An object as the commands could have made it in `scenario`, which it joins (CheckAdd).
std::shared_ptr<SceneObject> ObjectFromJson(const JsonField& j, const Scenario& scenario) {
    // The object is only built here; the caller adds it. The order below matters, because the
    // checks are given the half-filled object and can see just what has been set before them.
    auto o = std::make_shared<SceneObject>();
    const JsonField class_field = j["class"];
    const std::string word = class_field.Text();
    const auto cls = ClassFromWord(word);
    if (!cls) class_field.Fail("unknown class '" + word + "'");
    o->cls = *cls;
    o->name = j["name"].Text(CheckName);
    o->parent = j["parent"].Text();
    // Class, name and parent are all that is set at this point, and a misplaced object is refused
    // before any motion is built.
    j.Check([&] { scenario.CheckAdd(*o); });
    o->long_description = TextOr(j, "long_description", CheckDescription);
    o->short_description = TextOr(j, "short_description", CheckDescription);
    // The key itself is required; a null under it stands for no motion.
    const JsonField motion = j["motion"];
    o->motion = MotionFromJson(motion);
    // No motion skips CheckMotionFor, but BuildMotion runs in either case, so "built" is always
    // made from "motion". A refusal by either function gets the path of the motion.
    motion.Check([&] {
        if (!std::holds_alternative<std::monostate>(o->motion)) CheckMotionFor(*o, o->motion);
        o->built = BuildMotion(o->motion, scenario);
    });
    if (j.Has("attitude")) {
        const JsonField a = j["attitude"];
        // Asked before the texts are read. Afterwards both forms are kept: the texts, which
        // ObjectToJson writes again, and the built attitude.
        a.Check([&] { CheckAttitudeFor(*o); });
        o->attitude = AttitudeSpec{a["file"].Text(), a["text"].Text()};
        a.Check([&] { o->built_attitude = BuildAttitude(*o->attitude); });
    }
    if (j.Has("shape")) {
        const JsonField s = j["shape"];
        s.Check([&] { CheckSensor(*o); });
        // The four numbers are read without a check of their own, as CheckShape then judges them
        // together; its refusal therefore names the shape and not one key.
        o->shape = SensorShape{s["inner_half_angle"].Number(), s["outer_half_angle"].Number(),
                               s["min_clock"].Number(), s["max_clock"].Number()};
        s.Check([&] { CheckShape(*o->shape); });
    }
    if (j.Has("pointing")) {
        const JsonField p = j["pointing"];
        p.Check([&] { CheckSensor(*o); });
        // Only the elevation is checked here; any number passes as azimuth.
        o->pointing = SensorPointing{p["azimuth"].Number(), p["elevation"].Number(CheckElevation)};
    }
    if (j.Has("constraints")) {
        // The field made by j["constraints"] is gone once Items returns. The elements stay usable,
        // since each has its own path and refers to the parsed tree.
        for (const JsonField& c : j["constraints"].Items()) {
            ConstraintSpec constraint{c["name"].Text(), NumberIf(c, "min", nullptr),
                                      NumberIf(c, "max", nullptr)};
            c.Check([&] { CheckConstraint(scenario, *o, constraint); });
            // A name may occur once per object; the second of two equal names is refused with a
            // path ending in "constraints[1].name" when they come first in the list.
            for (const ConstraintSpec& earlier : o->constraints) {
                if (earlier.name == constraint.name) c["name"].Fail("given twice");
            }
            o->constraints.push_back(std::move(constraint));
        }
    }
    // Members are checked once every object is there (MembersFromJson).
    if (j.Has("members")) {
        // The order is kept, because CheckMembersOf pairs the i-th member with the i-th element of
        // the file.
        for (const JsonField& m : j["members"].Items()) o->members.push_back(m.Text());
    }
    o->start = NumberIf(j, "start_s", CheckTime);
    o->stop = NumberIf(j, "stop_s", CheckTime);
    // Either end may be missing, and then there is no period to check.
    if (o->start && o->stop) j.Check([&] { CheckPeriod(*o->start, *o->stop); });
    o->step_s = NumberIf(j, "step_s", CheckStep);
    if (j.Has("graphics"))
        j.Check([&] { o->graphics = ObjectGraphicsFromJson(j["graphics"].Json()); });
    return o;
}

// A chain's or constellation's members: keys of objects of the scenario, each as Chains …
// Add takes it.
void CheckMembersOf(const JsonField& j, const Scenario& scenario, const SceneObject& group) {
    // Comes first because "members" may be missing from the file, and asking for the key below
    // would then throw.
    if (group.members.empty()) return;
    const JsonField members = j["members"];
    // Holds the members accepted so far, so each one is judged as if it were being added to a
    // group that has only those before it.
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < group.members.size(); ++i) {
        const JsonField m = members.At(i);
        const auto member = scenario.Find("*/" + group.members[i]);
        // Comparing the key again refuses a text that Find resolves to some object without being
        // that object's exact key.
        if (!member || Scenario::KeyOf(*member) != group.members[i])
            m.Fail("'" + group.members[i] + "' is not the key of an object");
        m.Check([&] { CheckMember(group.cls, Scenario::KeyOf(group), kept, *member); });
        kept.push_back(group.members[i]);
    }
}

UtcSeconds TimeOf(const JsonField& j) {
    return j.Number(CheckTime);
}

}  // namespace

// Objects are written in the scenario's own order, which the reader depends on when it adds them
// one by one.
std::string ScenarioToText(const Scenario& s) {
    const Animation& a = s.animation;
    json objects = json::array();
    for (const auto& object : s.Objects()) objects.push_back(ObjectToJson(*object));
    json j{{"format", "orvex-scenario"},
           {"version", kVersion},
           {"name", s.name},
           {"long_description", s.long_description},
           {"short_description", s.short_description},
           {"epoch_s", s.epoch},
           {"start_s", s.start},
           {"stop_s", s.stop},
           {"step_s", s.step_s},
           {"animation",
            {{"time_s", a.time},
             {"start_s", a.start},
             {"stop_s", a.stop},
             {"step_s", a.step_s},
             {"refresh", a.refresh},
             {"real_time_multiplier", a.real_time_multiplier},
             {"real_time_offset_s", a.real_time_offset_s},
             {"paused", a.paused},
             {"loop", a.loop},
             {"refresh_mode", a.refresh_mode},
             {"animation_mode", a.animation_mode}}},
           {"objects", objects}};
    json accesses = json::array();
    for (const AccessRecord& r : s.accesses) {
        json intervals = json::array();
        // An interval becomes a two-element array [start, stop], read back by index.
        for (const AccessInterval& i : r.intervals) intervals.push_back({i.start, i.stop});
        accesses.push_back({{"from", r.from},
                            {"to", r.to},
                            {"line_graphics", r.line_graphics},
                            {"animation_graphics", r.animation_graphics},
                            {"static_graphics", r.static_graphics},
                            {"computed_from_s", r.computed_from},
                            {"computed_to_s", r.computed_to},
                            {"intervals", intervals}});
    }
    j["accesses"] = accesses;
    // The text of the data goes into the file beside its name, and the reader parses that text, so
    // the named file is not opened again.
    if (s.earth_orientation) {
        j["earth_orientation"] = {{"file", s.earth_orientation_file},
                                  {"text", s.earth_orientation_text}};
    }
    j["graphics"] = SceneGraphicsToJson(s.graphics);
    return j.dump(1) + "\n";
}

Scenario ScenarioFromText(std::string_view text, std::string_view name) {
    // Must live as long as the reading below, since the fields made from it refer into this tree.
    const json parsed = Parse(text, name, "orvex-scenario");
    return Reading(name, [&] {
        const JsonField j(parsed, "");
        Scenario s;
        s.name = j["name"].Text(CheckName);
        s.long_description = TextOr(j, "long_description", CheckDescription);
        s.short_description = TextOr(j, "short_description", CheckDescription);
        s.epoch = TimeOf(j["epoch_s"]);
        s.start = TimeOf(j["start_s"]);
        s.stop = TimeOf(j["stop_s"]);
        // Both ends are needed for this check, so it waits for the second and reports under its
        // key.
        j["stop_s"].Check([&] { CheckPeriod(s.start, s.stop); });
        s.step_s = j["step_s"].Number(CheckStep);
        const JsonField a = j["animation"];
        s.animation.time = TimeOf(a["time_s"]);
        s.animation.start = TimeOf(a["start_s"]);
        s.animation.stop = TimeOf(a["stop_s"]);
        a["stop_s"].Check([&] { CheckPeriod(s.animation.start, s.animation.stop); });
        s.animation.step_s = a["step_s"].Number(CheckStep);
        s.animation.refresh = a["refresh"].Number();
        s.animation.real_time_multiplier = a["real_time_multiplier"].Number();
        s.animation.real_time_offset_s = a["real_time_offset_s"].Number();
        s.animation.paused = a["paused"].Flag();
        s.animation.loop = a["loop"].Flag();
        s.animation.refresh_mode = a["refresh_mode"].Text();
        s.animation.animation_mode = a["animation_mode"].Text();
        // Like the epoch and the times, this is read before the objects: BuildMotion is given the
        // scenario and would otherwise see it without these settings.
        if (j.Has("earth_orientation")) {
            const JsonField e = j["earth_orientation"];
            s.earth_orientation_file = e["file"].Text();
            s.earth_orientation_text = e["text"].Text();
            e.Check([&] {
                s.earth_orientation = std::make_shared<const EarthOrientation>(
                    EarthOrientation::Parse(s.earth_orientation_text, s.earth_orientation_file));
            });
        }
        const auto objects = j["objects"].Items();
        // Each object joins before the next is read, so later ones can find it in the scenario.
        for (const JsonField& o : objects) s.Add(ObjectFromJson(o, s));
        // The index pairs an element of the file with an object of the scenario. That relies on
        // the scenario starting without objects and on Add keeping their order.
        for (std::size_t i = 0; i < objects.size(); ++i)
            CheckMembersOf(objects[i], s, *s.Objects()[i]);
        if (j.Has("accesses")) {
            for (const JsonField& kept : j["accesses"].Items()) {
                AccessRecord r;
                r.from = kept["from"].Text();
                r.to = kept["to"].Text();
                // Both ends must be found before the record is kept; the intervals themselves are
                // taken from the file and not computed again.
                if (!s.Find("*/" + r.from) || !s.Find("*/" + r.to)) {
                    kept.Fail("an access of " + r.from + " to " + r.to +
                              " names an object not in the file");
                }
                r.line_graphics = kept["line_graphics"].Flag();
                r.animation_graphics = kept["animation_graphics"].Flag();
                r.static_graphics = kept["static_graphics"].Flag();
                r.computed_from = TimeOf(kept["computed_from_s"]);
                r.computed_to = TimeOf(kept["computed_to_s"]);
                for (const JsonField& i : kept["intervals"].Items())
                    r.intervals.push_back({TimeOf(i.At(0)), TimeOf(i.At(1))});
                s.accesses.push_back(std::move(r));
            }
        }
        // Taken from the raw tree and not through a field, so Reading adds the file name but no
        // key path is put in front.
        if (j.Has("graphics")) s.graphics = SceneGraphicsFromJson(parsed.at("graphics"));
        return s;
    });
}

std::string ObjectToText(const Scenario& scenario, const SceneObject& object) {
    const std::string key = Scenario::KeyOf(object);
    json objects = json::array();
    for (const auto& o : scenario.Objects()) {
        const std::string own = Scenario::KeyOf(*o);
        // The slash keeps out objects whose key merely begins alike: for "A/B", the key "A/B/C/D"
        // is taken and "A/BC" is not.
        if (own == key || own.starts_with(key + "/")) objects.push_back(ObjectToJson(*o));
    }
    json j{{"format", "orvex-object"}, {"version", kVersion}, {"objects", objects}};
    return j.dump(1) + "\n";
}

void AddObjectsFromText(Scenario& scenario, std::string_view text, std::string_view name,
                        ObjectClass cls, const std::string& parent) {
    const json parsed = Parse(text, name, "orvex-object");
    // All the work is done on this copy, so an exception at any point leaves the caller's scenario
    // untouched.
    Scenario joined = scenario;
    Reading(name, [&] {
        const auto objects = JsonField(parsed, "")["objects"].Items();
        // Refusing an empty list here also means that "top" is set by the first pass of the loop.
        if (objects.empty()) {
            throw InputError("holds no " + std::string(ClassWord(cls)) + " to load");
        }
        // Empty until the first object has been accepted, which is how the loop tells that one
        // from the attached ones.
        std::string top;
        for (const JsonField& o : objects) {
            auto object = ObjectFromJson(o, joined);
            if (top.empty()) {  // the object loaded, of the class and at the place named
                if (object->cls != cls || object->parent != parent) {
                    o.Fail("holds " + std::string(ClassWord(object->cls)) + " " + object->name +
                           (object->parent.empty() ? "" : " of " + object->parent) + ", not the " +
                           std::string(ClassWord(cls)) + " loaded");
                }
                top = Scenario::KeyOf(*object);
            } else if (object->parent != top && !object->parent.starts_with(top + "/")) {
                // A parent passes if it is the loaded object or lies below it: with "A/B" on top,
                // "A/B" and "A/B/C/D" pass and "A/BC" is refused.
                o.Fail(std::string(ClassWord(object->cls)) + " " + object->name +
                       " is not attached to " + top +
                       " (an object file holds one object and what is attached to it)");
            }
            joined.Add(std::move(object));
        }
        const auto& all = joined.Objects();
        // The loaded objects are the last ones: with five present before and two loaded, the size
        // is 7 and the first loaded is at index 5.
        const std::size_t first = all.size() - objects.size();
        for (std::size_t i = 0; i < objects.size(); ++i)
            CheckMembersOf(objects[i], joined, *all[first + i]);
    });
    // Reached only when every object and member has passed.
    scenario = std::move(joined);
}

}  // namespace orvex
