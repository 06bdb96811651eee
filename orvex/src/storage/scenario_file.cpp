#include "storage/scenario_file.h"

#include <nlohmann/json.hpp>

#include "motion/motion.h"

namespace orvex {

namespace {

using nlohmann::json;

constexpr int kVersion = 1;

template <class... T>
struct Overloaded : T... {
    using T::operator()...;
};
template <class... T>
Overloaded(T...) -> Overloaded<T...>;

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

MotionSpec MotionFromJson(const json& j) {
    if (j.is_null()) return std::monostate{};
    const std::string kind = j.at("kind").get<std::string>();
    if (kind == "site") return SiteSpec{j.at("lat_deg"), j.at("lon_deg"), j.at("alt_km")};
    if (kind == "timed_points") {
        TimedPointsSpec s;
        for (const json& p : j.at("points")) {
            s.points.push_back({p.at("time_s"), p.at("lat_deg"), p.at("lon_deg"), p.at("alt_km")});
        }
        return s;
    }
    if (kind == "route") {
        RouteSpec s;
        for (const json& p : j.at("waypoints")) {
            s.waypoints.push_back({p.at("method"), p.at("lat_deg"), p.at("lon_deg"), p.at("alt_km"),
                                   p.at("speed_km_s"), p.at("accel_km_s2"), p.at("time_s")});
        }
        return s;
    }
    if (kind == "great_arc") return GreatArcSpec{j.at("file"), j.at("text")};
    if (kind == "missile") {
        MissileCommandSpec s;
        s.launch_time = j.at("launch_time_s");
        s.step_s = j.at("step_s");
        s.launch_geocentric = j.at("launch_geocentric");
        s.launch_lat_deg = j.at("launch_lat_deg");
        s.launch_lon_deg = j.at("launch_lon_deg");
        s.launch_alt_or_radius_km = j.at("launch_alt_or_radius_km");
        s.trajectory = j.at("trajectory");
        s.trajectory_value = j.at("trajectory_value");
        s.impact = j.at("impact");
        const json& values = j.at("impact_values");
        s.impact1 = values.at(0);
        s.impact2 = values.at(1);
        s.impact3 = values.at(2);
        return s;
    }
    if (kind == "element_set")
        return ElementSetSpec{j.at("line1"), j.at("line2"), j.at("propagate")};
    if (kind == "ephemeris") return EphemerisSpec{j.at("file"), j.at("text")};
    throw InputError("unknown motion kind '" + kind + "'");
}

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

template <class T>
std::optional<T> Optional(const json& j, const char* key) {
    if (!j.contains(key)) return std::nullopt;
    return j.at(key).get<T>();
}

std::shared_ptr<SceneObject> ObjectFromJson(const json& j, const Scenario& scenario) {
    auto o = std::make_shared<SceneObject>();
    const std::string word = j.at("class").get<std::string>();
    const auto cls = ClassFromWord(word);
    if (!cls) throw InputError("unknown class '" + word + "'");
    o->cls = *cls;
    o->name = j.at("name").get<std::string>();
    if (o->name.empty() || o->name.find_first_of("/ \"") != std::string::npos) {
        throw InputError("the object name '" + o->name + "' is not a name");
    }
    o->parent = j.at("parent").get<std::string>();
    o->long_description = j.value("long_description", "");
    o->short_description = j.value("short_description", "");
    o->motion = MotionFromJson(j.at("motion"));
    o->built = BuildMotion(o->motion, scenario);
    if (j.contains("attitude")) {
        o->attitude = AttitudeSpec{j.at("attitude").at("file"), j.at("attitude").at("text")};
        o->built_attitude = BuildAttitude(*o->attitude);
    }
    if (j.contains("shape")) {
        const json& s = j.at("shape");
        o->shape = SensorShape{s.at("inner_half_angle"), s.at("outer_half_angle"),
                               s.at("min_clock"), s.at("max_clock")};
    }
    if (j.contains("pointing"))
        o->pointing =
            SensorPointing{j.at("pointing").at("azimuth"), j.at("pointing").at("elevation")};
    for (const json& c : j.value("constraints", json::array())) {
        o->constraints.push_back(
            {c.at("name"), Optional<double>(c, "min"), Optional<double>(c, "max")});
    }
    o->members = j.value("members", std::vector<std::string>{});
    o->start = Optional<double>(j, "start_s");
    o->stop = Optional<double>(j, "stop_s");
    o->step_s = Optional<double>(j, "step_s");
    if (j.contains("graphics")) o->graphics = ObjectGraphicsFromJson(j.at("graphics"));
    return o;
}

// The line of a byte offset, for parse errors.
std::size_t LineOf(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    return 1 + static_cast<std::size_t>(std::count(
                   text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

json Parse(std::string_view text, std::string_view name, std::string_view format) {
    json j;
    try {
        j = json::parse(text.begin(), text.end());
    } catch (const json::parse_error& e) {
        throw InputError(std::string(name) + ":" +
                         std::to_string(LineOf(text, e.byte > 0 ? e.byte - 1 : 0)) + ": not a " +
                         std::string(format) + " file (" + e.what() + ")");
    } catch (const json::exception& e) {  // a number beyond the double range, say
        throw InputError(std::string(name) + ": not a " + std::string(format) + " file (" +
                         e.what() + ")");
    }
    const auto member = [&](const char* key) {
        return j.is_object() && j.contains(key) ? j[key] : json();
    };
    if (member("format") != json(format)) {
        throw InputError(std::string(name) + ": not a " + std::string(format) + " file");
    }
    if (member("version") != json(kVersion)) {
        throw InputError(std::string(name) + ": version " + member("version").dump() + " of the " +
                         std::string(format) + " format is not known");
    }
    return j;
}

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

}  // namespace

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
    if (s.earth_orientation) {
        j["earth_orientation"] = {{"file", s.earth_orientation_file},
                                  {"text", s.earth_orientation_text}};
    }
    j["graphics"] = SceneGraphicsToJson(s.graphics);
    return j.dump(1) + "\n";
}

Scenario ScenarioFromText(std::string_view text, std::string_view name) {
    const json j = Parse(text, name, "orvex-scenario");
    return Reading(name, [&] {
        Scenario s;
        s.name = j.at("name").get<std::string>();
        if (s.name.empty() || s.name.find_first_of("/ \"") != std::string::npos) {
            throw InputError("the scenario name '" + s.name + "' is not a name");
        }
        s.long_description = j.value("long_description", "");
        s.short_description = j.value("short_description", "");
        s.epoch = j.at("epoch_s");
        s.start = j.at("start_s");
        s.stop = j.at("stop_s");
        s.step_s = j.at("step_s");
        if (!(s.stop > s.start) || !(s.step_s > 0))
            throw InputError("the time period or step is not valid");
        const json& a = j.at("animation");
        s.animation.time = a.at("time_s");
        s.animation.start = a.at("start_s");
        s.animation.stop = a.at("stop_s");
        s.animation.step_s = a.at("step_s");
        s.animation.refresh = a.at("refresh");
        s.animation.real_time_multiplier = a.at("real_time_multiplier");
        s.animation.real_time_offset_s = a.at("real_time_offset_s");
        s.animation.paused = a.at("paused");
        s.animation.loop = a.at("loop");
        s.animation.refresh_mode = a.at("refresh_mode");
        s.animation.animation_mode = a.at("animation_mode");
        if (j.contains("earth_orientation")) {
            s.earth_orientation_file = j.at("earth_orientation").at("file");
            s.earth_orientation_text = j.at("earth_orientation").at("text");
            s.earth_orientation = std::make_shared<const EarthOrientation>(
                EarthOrientation::Parse(s.earth_orientation_text, s.earth_orientation_file));
        }
        for (const json& o : j.at("objects")) s.Add(ObjectFromJson(o, s));
        for (const json& kept : j.value("accesses", json::array())) {
            AccessRecord r;
            r.from = kept.at("from");
            r.to = kept.at("to");
            if (!s.Find("*/" + r.from) || !s.Find("*/" + r.to)) {
                throw InputError("an access of " + r.from + " to " + r.to +
                                 " names an object not in the file");
            }
            r.line_graphics = kept.at("line_graphics");
            r.animation_graphics = kept.at("animation_graphics");
            r.static_graphics = kept.at("static_graphics");
            r.computed_from = kept.at("computed_from_s");
            r.computed_to = kept.at("computed_to_s");
            for (const json& i : kept.at("intervals")) r.intervals.push_back({i.at(0), i.at(1)});
            s.accesses.push_back(std::move(r));
        }
        if (j.contains("graphics")) s.graphics = SceneGraphicsFromJson(j.at("graphics"));
        return s;
    });
}

std::string ObjectToText(const Scenario& scenario, const SceneObject& object) {
    const std::string key = Scenario::KeyOf(object);
    json objects = json::array();
    for (const auto& o : scenario.Objects()) {
        const std::string own = Scenario::KeyOf(*o);
        if (own == key || own.starts_with(key + "/")) objects.push_back(ObjectToJson(*o));
    }
    json j{{"format", "orvex-object"}, {"version", kVersion}, {"objects", objects}};
    return j.dump(1) + "\n";
}

std::vector<std::shared_ptr<const SceneObject>> ObjectsFromText(const Scenario& scenario,
                                                                std::string_view text,
                                                                std::string_view name) {
    const json j = Parse(text, name, "orvex-object");
    return Reading(name, [&] {
        std::vector<std::shared_ptr<const SceneObject>> objects;
        for (const json& o : j.at("objects")) objects.push_back(ObjectFromJson(o, scenario));
        return objects;
    });
}

}  // namespace orvex
