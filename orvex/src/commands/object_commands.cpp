// Routes, trajectories, states and element sets; sensors, constraints, chains and
// constellations. Each command builds the object's new motion before it replaces the
// object, so a refused command leaves the scenario as it was.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "access/access.h"
#include "automation/object.h"
#include "commands/commands.h"
#include "motion/motion.h"
#include "propagators/routes.h"
#include "propagators/tle.h"
#include "storage/scenario_file.h"
#include "time/time_text.h"

namespace orvex {

namespace {

// Replaces the object by a copy with a new motion, built (and so checked) first.
void SetMotion(Context& context, const SceneObject& object, MotionSpec inputs) {
    // BuildMotion reads inputs before the move on the following line empties it, so these two
    // steps can't be swapped. If the build throws, Replace is never reached and the scenario still
    // holds the old object.
    auto copy = std::make_shared<SceneObject>(object);
    copy->built = BuildMotion(inputs, context.scenario);
    copy->motion = std::move(inputs);
    context.scenario.Replace(std::move(copy));
}

// Every latitude read by the commands here comes through this helper, so one range check and one
// argument name apply to waypoints, launch and impact points and positions alike. Longitude does
// the same below.
double Latitude(Arguments& args) {
    return args.Number("latitude", CheckLatitude);
}
double Longitude(Arguments& args) {
    return args.Number("longitude", CheckLongitude);
}

// Appends one waypoint to the object's route. The words after the longitude and altitude depend on
// the method, so the method has to be read first. An object whose motion is of another kind starts
// a new route holding just this point.
Reply Addwaypoint(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    const auto object = ObjectArgument(context, args, "object");
    CheckMotionFor(*object, RouteSpec{});
    WaypointSpec point;
    // Choice gives a position counted from 0 and the spec stores methods from 1, so
    // DetTimeFromVelAcc is 1, DetTimeAccFromVel is 2 and DetVelFromTime is 3. The order of the
    // names therefore fixes the stored numbers.
    point.method = static_cast<int>(
        args.Choice("method", {"DetTimeFromVelAcc", "DetTimeAccFromVel", "DetVelFromTime"}) + 1);
    point.lat_deg = Latitude(args);
    point.lon_deg = Longitude(args);
    point.alt_km = args.Number("altitude");
    // Method 3 is given an arrival time and no speed; methods 1 and 2 are given a speed, and only
    // method 1 also reads an acceleration.
    if (point.method == 3) {
        point.time = args.Time("time");
    } else {
        point.speed_km_s = args.Number("speed", CheckSpeed);
        if (point.method == 1) point.accel_km_s2 = args.Number("acceleration");
    }
    args.End();
    RouteSpec route;
    // The old route is copied, not edited in place, because the scenario's object must stay
    // unchanged until the longer route has been built.
    if (const auto* old = std::get_if<RouteSpec>(&object->motion)) route = *old;
    // The count includes the point about to be added, so the limit is tested before the route
    // grows.
    CheckWaypointCount(route.waypoints.size() + 1);
    route.waypoints.push_back(point);
    SetMotion(context, *object, std::move(route));
    return {};
}

// Reads the whole trajectory in fixed order and replaces the object's motion outright; nothing of
// an earlier motion is merged in, unlike with waypoints and timed positions.
Reply MissileTrajectory(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    const auto object = ObjectArgument(context, args, "object");
    CheckMotionFor(*object, MissileCommandSpec{});
    args.Keyword("TRAJECTORY");
    MissileCommandSpec inputs;
    inputs.launch_time = args.Time("launch time");
    inputs.step_s = args.Number("step", CheckStep);
    // True for the second word, LnLatGEOC. It also decides what the number after the longitude
    // means: a radius if geocentric, an altitude if geodetic.
    inputs.launch_geocentric = args.Choice("launch latitude kind", {"LnLatGEOD", "LnLatGEOC"}) == 1;
    inputs.launch_lat_deg = Latitude(args);
    inputs.launch_lon_deg = Longitude(args);
    inputs.launch_alt_or_radius_km =
        args.Number(inputs.launch_geocentric ? "launch radius" : "launch altitude");
    const std::size_t trajectory =
        args.Choice("trajectory kind", {"TOF", "DelataV", "DeltaV", "ApogeeAlt"});
    // Folds four words into three kinds, since DelataV and DeltaV are two accepted spellings of
    // the same one: index 0 (TOF) gives 1, indexes 1 and 2 give 2, and index 3 (ApogeeAlt) gives
    // 3.
    inputs.trajectory = trajectory == 0 ? 1 : trajectory <= 2 ? 2 : 3;
    inputs.trajectory_value = args.Number("trajectory value");
    inputs.impact =
        static_cast<int>(args.Choice("impact kind", {"ImLatGEOD", "ImLatGEOC", "LaunchAzEl"}) + 1);
    // The three impact fields change meaning with the kind: azimuth and elevation for LaunchAzEl
    // (3), otherwise latitude, longitude and a height or radius. Code that reads them must look at
    // impact first.
    if (inputs.impact == 3) {
        inputs.impact1 = args.Number("launch azimuth");
        inputs.impact2 = args.Number("launch elevation");
        // With LaunchAzEl a third number may be present or left out; it is stored when given so
        // that the line is still accepted.
        if (!args.AtEnd()) inputs.impact3 = args.Number("unused third value");
    } else {
        inputs.impact1 = Latitude(args);
        inputs.impact2 = Longitude(args);
        inputs.impact3 = args.Number(inputs.impact == 2 ? "impact radius" : "impact altitude");
    }
    args.End();
    SetMotion(context, *object, inputs);
    return {};
}

// Has two forms. With "Geodetic" the object gets one fixed site, which replaces its former motion;
// without it the words start with a time, and the position joins the object's list of timed
// points.
Reply Setposition(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    const auto object = ObjectArgument(context, args, "object");
    // The check comes before the form is known, so SiteSpec stands for both forms here.
    CheckMotionFor(*object, SiteSpec{});
    if (args.TakeIf("Geodetic")) {
        SiteSpec site;
        site.lat_deg = Latitude(args);
        site.lon_deg = Longitude(args);
        site.alt_km = args.Number("altitude");
        args.End();
        SetMotion(context, *object, site);
        return {};
    }
    TimedPoint point;
    point.time = args.Time("time");
    point.lat_deg = Latitude(args);
    point.lon_deg = Longitude(args);
    point.alt_km = args.Number("altitude");
    args.End();
    TimedPointsSpec inputs;
    // Only an existing list of timed points is extended. If the object had a fixed site or some
    // other motion, the list starts empty and that motion is dropped.
    if (const auto* old = std::get_if<TimedPointsSpec>(&object->motion)) inputs = *old;
    CheckWaypointCount(inputs.points.size() + 1);
    // A position at a time already given replaces it.
    auto at = std::lower_bound(inputs.points.begin(), inputs.points.end(), point.time,
                               [](const TimedPoint& p, UtcSeconds t) { return p.time < t; });
    // The search relies on the points being sorted by time, and inserting at the found place keeps
    // them so. With points at 10, 20 and 30, a new one at 20 overwrites the second, one at 25 goes
    // in before 30, and one at 40 finds the end and is appended.
    if (at != inputs.points.end() && at->time == point.time) {
        *at = point;
    } else {
        inputs.points.insert(at, point);
    }
    SetMotion(context, *object, std::move(inputs));
    return {};
}

// "File" "<file>" [SaveLocally]: the engine always keeps the file's text with the scenario.
std::string FileArgument(const Context& context, Arguments& args) {
    args.Keyword("File");
    std::string file = args.Text("file");
    args.TakeIf("SaveLocally");
    // Ends the argument list here, so a caller must have read all its other words before calling
    // this.
    args.End();
    return ResolvedPath(context, file, RelativeTo::kWorkingDirectory);
}

// Attitude is held apart from motion, so this doesn't go through SetMotion but follows the same
// order: build on a copy, store the inputs, then replace. The object's motion is carried over
// unchanged by the copy.
Reply SetAttitude(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    const auto object = ObjectArgument(context, args, "object");
    CheckAttitudeFor(*object);
    AttitudeSpec inputs;
    inputs.file = FileArgument(context, args);
    inputs.text = ReadTextFile(inputs.file, kMaxScenarioFileBytes);
    auto copy = std::make_shared<SceneObject>(*object);
    copy->built_attitude = BuildAttitude(inputs);
    copy->attitude = std::move(inputs);
    context.scenario.Replace(std::move(copy));
    return {};
}

Reply SetState(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    const auto object = ObjectArgument(context, args, "object");
    CheckMotionFor(*object, EphemerisSpec{});
    EphemerisSpec inputs;
    inputs.file = FileArgument(context, args);
    // The text is read once, when the command runs, and travels in the spec, so the motion is
    // built from that text and not from a later reading of the file.
    inputs.text = ReadTextFile(inputs.file, kMaxScenarioFileBytes);
    SetMotion(context, *object, std::move(inputs));
    return {};
}

Reply SetStateGreatArc(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    const auto object = ObjectArgument(context, args, "object");
    CheckMotionFor(*object, GreatArcSpec{});
    GreatArcSpec inputs;
    // This command takes the file name directly, with neither the "File" keyword nor SaveLocally,
    // which is why FileArgument isn't used.
    inputs.file = ResolvedPath(context, args.Text("file"), RelativeTo::kWorkingDirectory);
    args.End();
    inputs.text = ReadTextFile(inputs.file, kMaxScenarioFileBytes);
    SetMotion(context, *object, std::move(inputs));
    return {};
}

// TLEFileLoad */ "<file>" [<catalogue number>] PROPOn|PROPOff <step> [<start> <stop>]
//   CNOn|CNOff <constellation> MERGEOn|MERGEOff
Reply TleFileLoad(Context& context, const CommandLine& line) {
    // Works in stages: read all words, read the sets, settle repeated names, check the
    // constellation's size, build every satellite, and only then touch the scenario. Any new check
    // that can refuse the command belongs before the first Replace or Add.
    Arguments args(line, 1);
    const std::string where = args.Text("scenario");
    if (!automation::EqualsNoCase(where, "*/") && !automation::EqualsNoCase(where, "*")) {
        args.Fail("scenario", "expected */");
    }
    const std::string file =
        ResolvedPath(context, args.Text("file"), RelativeTo::kWorkingDirectory);
    TleReadOptions options;
    std::string catalogue;  // the SSC filter: one catalogue number, or every set
    // The catalogue number is optional and has no keyword of its own: whatever stands here that is
    // not PROPOn or PROPOff is taken as the number.
    if (!args.PeekIs("PROPOn") && !args.PeekIs("PROPOff")) {
        // Peek leaves the word in place, so its text can be kept for the error message before
        // Integer consumes it.
        catalogue = args.Peek();
        options.catalog_numbers.push_back(static_cast<int>(args.Integer("catalogue number")));
        if (options.catalog_numbers.back() < 0) args.Fail("catalogue number", "negative");
    }
    const bool propagate = args.Choice("propagation", {"PROPOn", "PROPOff"}) == 0;
    const double step = args.Number("time step", CheckStep);
    std::optional<UtcSeconds> from, to;
    // Start and stop are optional only as a pair. When the next word is already the constellation
    // switch both stay empty, and the satellites get no period of their own.
    if (!args.PeekIs("CNOn") && !args.PeekIs("CNOff")) {
        from = args.Time("start time");
        to = args.Time("stop time");
        CheckPeriod(*from, *to);
    }
    const bool grouped = args.Choice("constellation switch", {"CNOn", "CNOff"}) == 0;
    // The name is read even with CNOff, because the word is part of the line either way; it is
    // used only when grouped is true.
    const std::string constellation = args.Text("constellation");
    const bool merge = args.Choice("merge switch", {"MERGEOn", "MERGEOff"}) == 0;
    args.End();

    Scenario& scenario = context.scenario;
    const std::vector<ElementSet> sets = ReadTleFile(file, options);
    if (sets.empty())
        throw InputError(file + ": holds no element set" +
                         (catalogue.empty() ? "" : " of catalogue number " + catalogue));
    // Build everything first; the scenario changes only when all sets made satellites.
    std::vector<std::shared_ptr<const SceneObject>> added, replaced;
    std::vector<std::string> keys;
    std::unordered_map<std::string, std::size_t> in_file;  // folded name -> its last set
    for (std::size_t i = 0; i < sets.size(); ++i) {
        // Names are compared without regard to case. For sets named A, B, a with MERGEOn, the map
        // ends as a at index 2 and b at index 1, so the set at index 0 is skipped when building.
        // Without MERGEOn the third set refuses the whole command.
        auto [it, fresh] = in_file.try_emplace(automation::FoldCase(sets[i].name), i);
        if (!fresh && !merge) {
            throw InputError("satellite " + sets[i].name + " appears twice in " + file +
                             " (MERGEOn keeps the later set)");
        }
        it->second = i;
    }
    // The constellation's size is checked before any satellite is built.
    std::shared_ptr<SceneObject> group;
    std::unordered_set<std::string> members;  // folded keys of the group's members
    if (grouped) {
        const auto old = scenario.Find("*/Constellation/" + constellation);
        // An existing constellation is copied with its members, so the load adds to it. A new one
        // gets its class and name here, and its name is checked before any satellite is built.
        group = old ? std::make_shared<SceneObject>(*old) : std::make_shared<SceneObject>();
        if (!old) {
            group->cls = ObjectClass::Constellation;
            group->name = constellation;
            CheckName(constellation);
        }
        for (const std::string& m : group->members) members.insert(automation::FoldCase(m));
        const std::string prefix = automation::FoldCase("Satellite/");
        std::size_t joining = 0;
        // Counts only names that aren't members yet. With 3 members and 5 names in the file, 2 of
        // them already in the group, joining is 3 and the size tested is 6.
        for (const auto& entry : in_file) joining += !members.contains(prefix + entry.first);
        if (group->members.size() + joining > kMaxMembers)
            throw InputError("a constellation holds at most 100000 objects");
    }
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const ElementSet& set = sets[i];
        if (in_file.at(automation::FoldCase(set.name)) != i) continue;  // a later set wins
        ElementSetSpec inputs{set.line1, set.line2, propagate};
        auto satellite = std::make_shared<SceneObject>();
        satellite->cls = ObjectClass::Satellite;
        satellite->name = set.name;
        satellite->start = from;
        satellite->stop = to;
        satellite->step_s = step;
        const auto existing = scenario.Find("*/Satellite/" + set.name);
        if (existing) {
            if (!merge) {
                throw InputError("satellite " + set.name +
                                 " already exists (MERGEOn replaces its elements)");
            }
            // Descriptions, constraints and attitude survive a merge; elements, period and step
            // come from this command. Any other field of the old satellite falls back to its
            // default, so a new field that should survive must be copied here.
            const SceneObject keep = *existing;
            satellite->long_description = keep.long_description;
            satellite->short_description = keep.short_description;
            satellite->constraints = keep.constraints;
            satellite->attitude = keep.attitude;
            satellite->built_attitude = keep.built_attitude;
        }
        satellite->built = BuildMotion(inputs, scenario);
        satellite->motion = std::move(inputs);
        // The key is made from class and name, so it must be taken after both are set and before
        // the satellite is moved into a list.
        keys.push_back(Scenario::KeyOf(*satellite));
        (existing ? replaced : added).push_back(std::move(satellite));
    }
    if (group) {
        for (std::string& key : keys) {
            // The insert succeeds only for a key not seen before, so a satellite already in the
            // constellation isn't listed twice, and new members follow the old ones in file order.
            if (members.insert(automation::FoldCase(key)).second)
                group->members.push_back(std::move(key));
        }
    }
    // Satellites go in before the constellation, so its members are already in the scenario when
    // the group that names them is stored.
    for (auto& satellite : replaced) scenario.Replace(std::move(satellite));
    for (auto& satellite : added) scenario.Add(std::move(satellite));
    if (group) {
        if (scenario.Find("*/Constellation/" + group->name)) {
            scenario.Replace(std::move(group));
        } else {
            scenario.Add(std::move(group));
        }
    }
    return {};
}

// Accepts just the fixed azimuth and elevation form and stores it on a copy of the sensor; the
// elevation is checked before that copy is made.
Reply Point(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    const auto object = ObjectArgument(context, args, "sensor");
    CheckSensor(*object);
    args.Keyword("Fixed");
    args.Keyword("AzEl");
    SensorPointing pointing;
    pointing.azimuth = args.Number("azimuth");
    pointing.elevation = args.Number("elevation");
    args.End();
    CheckElevation(pointing.elevation);
    auto copy = std::make_shared<SceneObject>(*object);
    copy->pointing = pointing;
    context.scenario.Replace(std::move(copy));
    return {};
}

// SensorQuery <sensor> Pointing: the sensor's pointing as Point sets it ("Fixed AzEl 10 45").
Reply SensorQuery(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    const auto object = ObjectArgument(context, args, "sensor");
    CheckSensor(*object);
    args.Keyword("Pointing");
    args.End();
    // A sensor that was never pointed answers with the default pointing instead of failing.
    const SensorPointing pointing = object->pointing.value_or(SensorPointing{});
    return {"Fixed AzEl " + NumberWord(pointing.azimuth) + " " + NumberWord(pointing.elevation)};
}

// Define <sensor> Conical <inner> <outer> <min clock> <max clock>, degrees. A cone given by
// one angle alone ("Conical 30 0 0 0") is a simple cone of that half-angle; equal clock
// angles mean the whole circle.
Reply Define(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    const auto object = ObjectArgument(context, args, "sensor");
    CheckSensor(*object);
    args.Keyword("Conical");
    SensorShape shape;
    shape.inner_half_angle = args.Number("inner half-angle");
    // Angles may be left off from the end of the line and then count as 0, so "Conical 30" reads
    // the same as "Conical 30 0 0 0".
    shape.outer_half_angle = args.AtEnd() ? 0 : args.Number("outer half-angle");
    shape.min_clock = args.AtEnd() ? 0 : args.Number("minimum clock angle");
    shape.max_clock = args.AtEnd() ? 0 : args.Number("maximum clock angle");
    args.End();
    // Turns the one-angle form into a full cone: inner 30 and outer 0 become inner 0 and outer 30.
    // With "10 30" the outer angle isn't 0, so both values stay as given.
    if (shape.outer_half_angle == 0 && shape.inner_half_angle > 0) {
        shape.outer_half_angle = shape.inner_half_angle;
        shape.inner_half_angle = 0;
    }
    // Equal clock angles, such as 0 and 0 or 90 and 90, become 0 to 360. This and the step above
    // must come before CheckShape, so that the check sees the shape that is stored.
    if (shape.min_clock == shape.max_clock) {
        shape.min_clock = 0;
        shape.max_clock = 360;
    }
    CheckShape(shape);
    auto copy = std::make_shared<SceneObject>(*object);
    copy->shape = shape;
    context.scenario.Replace(std::move(copy));
    return {};
}

// SetConstraint <object> <name> [Min <value>] [Max <value>]
Reply SetConstraint(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    const auto object = ObjectArgument(context, args, "object");
    const std::size_t which = args.Choice("constraint", {kConstraintNames[0], kConstraintNames[1],
                                                         kConstraintNames[2], kConstraintNames[3]});
    ConstraintSpec constraint;
    // Takes the name from the table and not from the user's word, so the comparison by name
    // further down always sees one spelling.
    constraint.name = kConstraintNames[which];
    // Either bound may be left out, but Min has to come before Max because the words are tried in
    // that order.
    if (args.TakeIf("Min")) constraint.min = args.Number("minimum");
    if (args.TakeIf("Max")) constraint.max = args.Number("maximum");
    args.End();
    CheckConstraint(context.scenario, *object, constraint);
    auto copy = std::make_shared<SceneObject>(*object);
    auto same = std::find_if(copy->constraints.begin(), copy->constraints.end(),
                             [&](const ConstraintSpec& c) { return c.name == constraint.name; });
    // An object holds one constraint per name, and a new one replaces the old as a whole. Setting
    // "Min 5" and later "Max 10" leaves only the maximum.
    if (same != copy->constraints.end()) {
        *same = constraint;
    } else {
        copy->constraints.push_back(constraint);
    }
    context.scenario.Replace(std::move(copy));
    return {};
}

// Chains */Chain/<name> Add|Remove <object> and Chains */Chain/<name> Compute; the same for
// */Constellation/<name> (Add and Remove). Adding to a grouping that does not exist makes it.
Reply Chains(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    const std::string path = args.Text("chain or constellation");
    const std::optional<std::string> key = context.scenario.KeyOf(path);
    // The 6 here and the 14 below are the lengths of "Chain/" and "Constellation/". A further
    // slash after them would mean a longer path than a top-level grouping, so it is refused.
    const bool is_chain =
        key && key->starts_with("Chain/") && key->find('/', 6) == std::string::npos;
    const bool is_constellation =
        key && key->starts_with("Constellation/") && key->find('/', 14) == std::string::npos;
    if (!is_chain && !is_constellation)
        throw InputError("'" + path + "' is not a chain or constellation path");
    const std::size_t action = args.Choice("action", {"Add", "Remove", "Compute"});
    const auto existing = context.scenario.Find(path);
    // Compute takes no object, so it is finished here, before the member is read. It needs an
    // existing chain, while Add can do without one.
    if (action == 2) {
        args.End();
        if (!is_chain) throw InputError("a constellation is not computed");
        if (!existing) throw InputError("no chain " + path);
        return KeepChainAccess(context, *existing);
    }
    const auto member = ObjectArgument(context, args, "object");
    args.End();
    const std::string member_key = Scenario::KeyOf(*member);
    auto group =
        existing ? std::make_shared<SceneObject>(*existing) : std::make_shared<SceneObject>();
    // The search runs on the copy's own list, so the iterator can be used to erase from that copy
    // below.
    const auto found =
        std::find_if(group->members.begin(), group->members.end(),
                     [&](const std::string& m) { return automation::EqualsNoCase(m, member_key); });
    if (action == 1) {
        if (!existing || found == group->members.end()) {
            throw InputError(member_key + " is not in " + path);
        }
        // Removing the last member leaves an empty grouping in the scenario; the grouping itself
        // isn't deleted.
        group->members.erase(found);
        context.scenario.Replace(std::move(group));
        return {};
    }
    // Runs before the push, so the list it receives doesn't yet hold the new member. The key can
    // be dereferenced because the path test above passes only when there is one.
    CheckMember(is_chain ? ObjectClass::Chain : ObjectClass::Constellation, *key, group->members,
                *member);
    group->members.push_back(member_key);
    if (existing) {
        context.scenario.Replace(std::move(group));
    } else {
        group->cls = is_chain ? ObjectClass::Chain : ObjectClass::Constellation;
        // Takes what follows the slash, so "Chain/Link" gives the name "Link".
        group->name = key->substr(key->find('/') + 1);
        CheckName(group->name);
        context.scenario.Add(std::move(group));
    }
    return {};
}

// Ties each command word to its handler. The handlers all start reading at word 1, after the
// command word itself, so a new entry's handler should do the same.
constexpr CommandEntry kCommands[] = {
    {"Addwaypoint", Addwaypoint},     {"Missile", MissileTrajectory},
    {"Setposition", Setposition},     {"SetAttitude", SetAttitude},
    {"SetState", SetState},           {"SetStateGreatArc", SetStateGreatArc},
    {"TLEFileLoad", TleFileLoad},     {"Point", Point},
    {"SensorQuery", SensorQuery},     {"Define", Define},
    {"SetConstraint", SetConstraint}, {"Chains", Chains},
};

}  // namespace

// The span points at a table with static lifetime, so callers may keep it.
std::span<const CommandEntry> ObjectCommands() {
    return kCommands;
}

}  // namespace orvex
