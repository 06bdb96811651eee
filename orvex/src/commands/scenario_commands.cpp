// Scenario, time, animation, inventory, and objects' creation, loading, saving and removal.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "automation/caller.h"
#include "automation/convert.h"
#include "automation/object.h"
#include "commands/commands.h"
#include "motion/motion.h"
#include "storage/scenario_file.h"
#include "time/time_text.h"
#include "view3d/viewer.h"

namespace orvex {

namespace {

// The rest of a command as one value: a single quoted word without its quotes, else the
// text as written.
std::string RestText(const CommandLine& line, std::size_t first) {
    if (first + 1 == line.Count() && line[first].quoted) return line[first].text;
    return std::string(line.RawFrom(first));
}

std::string RequiredRest(const CommandLine& line, std::size_t first, std::string_view what) {
    std::string text = RestText(line, first);
    if (text.empty()) throw InputError(std::string(what) + " missing");
    return text;
}

std::string Period(UtcSeconds from, UtcSeconds to) {
    return FormatUtcgText(from) + ", " + FormatUtcgText(to);
}

Reply GetEpoch(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    ScenarioArgument(context, args);
    args.End();
    return {FormatUtcgText(context.scenario.epoch)};
}

Reply SetEpoch(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    ScenarioArgument(context, args);
    const UtcSeconds epoch = args.Time("epoch");
    args.End();
    context.scenario.epoch = epoch;
    return {};
}

Reply SetTimePeriod(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    ScenarioArgument(context, args);
    const UtcSeconds from = args.Time("start time");
    const UtcSeconds to = args.Time("stop time");
    args.End();
    CheckPeriod(from, to);
    Scenario& s = context.scenario;
    s.start = from;
    s.stop = to;
    s.animation.start = from;
    s.animation.stop = to;
    s.animation.time = std::clamp(s.animation.time, from, to);
    return {};
}

Reply GetTimePeriod(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    const std::string word = args.Text("scenario or object");
    args.End();
    const Scenario& s = context.scenario;
    if (NamesScenario(s, word)) return {Period(s.start, s.stop)};
    const auto object = s.Require(word);
    UtcSeconds from = s.start, to = s.stop;
    if (object->built) {
        if (const auto span = object->built->Span()) std::tie(from, to) = *span;
    }
    if (object->start) from = *object->start;
    if (object->stop) to = *object->stop;
    return {Period(from, to)};
}

std::string DirectoryOf(const Context& context) {
    if (context.scenario.file.empty()) return DefaultDirectory(context);
    return std::filesystem::path(context.scenario.file).parent_path().string();
}

Reply GetScenPath(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    ScenarioArgument(context, args);
    args.End();
    return {DirectoryOf(context)};
}

Reply GetDefaultDir(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    args.Keyword("/");
    args.End();
    return {DefaultDirectory(context)};
}

Reply GetDescription(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    const std::string word = args.Text("object");
    const bool is_long = args.Choice("kind", {"Long", "Short"}) == 0;
    args.End();
    if (NamesScenario(context.scenario, word)) {
        return {is_long ? context.scenario.long_description : context.scenario.short_description};
    }
    const auto object = context.scenario.Require(word);
    return {is_long ? object->long_description : object->short_description};
}

Reply SetDescription(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    const std::string word = args.Text("object");
    const bool is_long = args.Choice("kind", {"Long", "Short"}) == 0;
    std::string text = RestText(line, args.Position());
    CheckDescription(text);
    if (NamesScenario(context.scenario, word)) {
        (is_long ? context.scenario.long_description : context.scenario.short_description) =
            std::move(text);
        return {};
    }
    auto copy = std::make_shared<SceneObject>(*context.scenario.Require(word));
    (is_long ? copy->long_description : copy->short_description) = std::move(text);
    context.scenario.Replace(std::move(copy));
    return {};
}

Reply ConvertDate(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    ScenarioArgument(context, args);
    const std::string from = args.Text("input format");
    const std::string to = args.Text("output format");
    const std::string text = RequiredRest(line, args.Position(), "the date");
    return {ConvertDateText(from, to, text, context.scenario.epoch)};
}

Reply GetAnimTime(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    ScenarioArgument(context, args);
    args.End();
    return {FormatUtcgText(context.scenario.animation.time)};
}

// Moves the animation time by whole steps; past an end it stops there, or wraps to the other
// end in loop mode.
void StepAnimation(Animation& a, double steps) {
    UtcSeconds t = a.time + steps * a.step_s;
    if (t > a.stop) t = a.loop ? a.start : a.stop;
    if (t < a.start) t = a.loop ? a.stop : a.start;
    a.time = t;
}

// While recording, the frame at t; nothing otherwise.
void RecordAt(const Context& context, UtcSeconds t) {
    if (context.viewer != nullptr) context.viewer->RecordAt(context.scenario, t);
}

bool Recording(const Context& context) {
    return context.viewer != nullptr && context.viewer->TheWindow().Recording();
}

// Plays the animation from its start to its stop time a frame a step into the recording,
// and leaves it paused at the stop time; a frame does not depend on the machine's speed.
void RecordPass(const Context& context, Animation& a) {
    UtcSeconds t = a.start;
    RecordAt(context, t);
    while (t < a.stop) {
        CheckInterrupt(context.interrupt);
        t = std::min(t + a.step_s, a.stop);
        RecordAt(context, t);
    }
    a.time = a.stop;
    a.paused = true;
}

Reply Animate(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    ScenarioArgument(context, args);
    Animation a = context.scenario.animation;
    bool moved = true;  // whether the command shows a frame at a new time
    const std::size_t action =
        args.Choice("action", {"Pause", "Reset", "Faster", "Slower", "SetValues", "Start", "Step",
                               "SetTime", "TimeStep", "XRealTimeMultiplier", "SetAnimationMode",
                               "SetRefreshMode", "RealTimeOffset", "StepBack", "End"});
    switch (action) {
        case 0:  // Pause
            a.paused = true;
            moved = false;
            break;
        case 1:  // Reset: back to the start, paused
            a.time = a.start;
            a.paused = true;
            break;
        case 2:  // Faster: twice the step
            a.step_s = std::min(a.step_s * 2, 1e9);
            moved = false;
            break;
        case 3:  // Slower: half the step
            a.step_s = std::max(a.step_s / 2, 1e-3);
            moved = false;
            break;
        case 4:  // SetValues "<start>" <step> <refresh> "<stop>", or nothing (keeps them)
            moved = false;
            if (!args.AtEnd()) {
                const UtcSeconds from = args.Time("start time");
                const double step = args.Number("time step", CheckStep);
                const double refresh = args.Number("refresh");
                const UtcSeconds to = args.Time("stop time");
                CheckPeriod(from, to);
                a.start = from;
                a.stop = to;
                a.step_s = step;
                a.refresh = refresh;
                a.time = std::clamp(a.time, from, to);
            }
            break;
        case 5: {  // Start [End|Loop]: to the start (Loop: and loop from now on) or the end
            const std::size_t where = args.AtEnd() ? 0 : args.Choice("where", {"Loop", "End"}) + 1;
            a.paused = false;
            if (where == 1) a.loop = true;
            a.time = where == 2 ? a.stop : a.start;
            break;
        }
        case 6:  // Step: one step forward
            StepAnimation(a, 1);
            break;
        case 7:  // SetTime "<time>"
            a.time = args.Time("time");
            break;
        case 8:  // TimeStep <seconds> sets the step; alone, one step forward
            if (args.AtEnd()) {
                StepAnimation(a, 1);
            } else {
                a.step_s = args.Number("time step", CheckStep);
                moved = false;
            }
            break;
        case 9:  // XRealTimeMultiplier [x]: how fast a shown window plays in real time
            a.real_time_multiplier = args.AtEnd() ? 1 : args.Number("multiplier");
            moved = false;
            break;
        case 10:
            a.animation_mode = args.AtEnd() ? "Normal" : args.Text("mode");
            moved = false;
            break;
        case 11:
            a.refresh_mode = args.AtEnd() ? "UpdateDelta" : args.Text("mode");
            moved = false;
            break;
        case 12:
            a.real_time_offset_s = args.AtEnd() ? 0 : args.Number("offset");
            moved = false;
            break;
        case 13:  // StepBack: one step back
            StepAnimation(a, -1);
            break;
        default:  // End: to the end of the period
            a.time = a.stop;
            break;
    }
    args.End();
    if (moved && Recording(context)) {
        // Start plays one pass into the recording (Start End: the one frame at the end).
        if (action == 5 && a.time == a.start) {
            RecordPass(context, a);
        } else {
            RecordAt(context, a.time);
        }
    }
    context.scenario.animation = a;
    return {};
}

Reply AllInstanceNames(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    args.Keyword("/");
    args.End();
    std::string listing;
    for (const auto& object : context.scenario.Objects()) {
        if (!listing.empty()) listing += ' ';
        listing += context.scenario.PathOf(*object);
    }
    return {listing};
}

Reply ShowNames(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    ScenarioArgument(context, args);
    args.Keyword("Class");
    const std::string word = args.Text("class");
    args.End();
    const auto cls = ClassFromWord(word);
    if (!cls) throw InputError("unknown class " + word);
    std::string listing;
    for (const auto& object : context.scenario.Objects()) {
        if (object->cls != *cls) continue;
        if (!listing.empty()) listing += ' ';
        listing += context.scenario.PathOf(*object);
    }
    return {listing};
}

// "*/<Class>" or "*/<parent path>/<Class>": the class and parent of a new or loaded object.
std::pair<ObjectClass, std::string> WhereTo(const Context& context, std::string_view target) {
    const std::size_t slash = target.rfind('/');
    if (slash == std::string_view::npos)
        throw InputError("'" + std::string(target) + "' names no class");
    const std::string_view word = target.substr(slash + 1);
    const auto cls = ClassFromWord(word);
    if (!cls) throw InputError("unknown class " + std::string(word));
    std::string_view parent_path = target.substr(0, slash);
    std::string parent;
    if (!NamesScenario(context.scenario, parent_path)) {
        const auto owner = context.scenario.Require(parent_path);
        CheckAttach(*cls, *owner);
        parent = Scenario::KeyOf(*owner);
    }
    return {*cls, parent};
}

Reply New(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    args.Keyword("/");
    const std::string target = args.Text("class");
    const std::string name = args.Text("name");
    args.End();
    if (automation::EqualsNoCase(target, "Scenario")) {  // a new, empty scenario
        CheckName(name);
        Scenario fresh;
        fresh.name = name;
        context.scenario = std::move(fresh);
        return {};
    }
    const auto [cls, parent] = WhereTo(context, target);
    CheckName(name);
    auto object = std::make_shared<SceneObject>();
    object->cls = cls;
    object->name = name;
    object->parent = parent;
    context.scenario.Add(std::move(object));
    return {};
}

// A file name of the rest of the command, resolved as the command opens it.
std::string FileRest(const Context& context, const CommandLine& line, std::size_t first) {
    return ResolvedPath(context, RequiredRest(line, first, "the file"),
                        RelativeTo::kWorkingDirectory);
}

// The model files of the objects a file brought in (those not in `before`), for a confined
// caller: each lies within its folder, and is kept as its path there, since the 3-D view reads
// it later, on any thread.
void ConfineModels(const Context& context, Scenario& loaded, const Scenario* before) {
    if (!automation::CurrentCaller().Confined()) return;
    std::vector<std::shared_ptr<SceneObject>> changed;
    for (const auto& object : loaded.Objects()) {
        const std::string& file = object->graphics.model_file;
        if (file.empty() || (before && std::find(before->Objects().begin(), before->Objects().end(),
                                                 object) != before->Objects().end())) {
            continue;
        }
        std::string resolved = ResolvedPath(context, file);
        if (resolved == file) continue;
        auto copy = std::make_shared<SceneObject>(*object);
        copy->graphics.model_file = std::move(resolved);
        changed.push_back(std::move(copy));
    }
    for (auto& object : changed) loaded.Replace(std::move(object));
}

Reply Load(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    args.Keyword("/");
    const std::string target = args.Text("what");
    const std::string file = FileRest(context, line, args.Position());
    if (automation::EqualsNoCase(target, "Scenario")) {
        const std::string text = ReadTextFile(file, kMaxScenarioFileBytes);
        Scenario loaded = ScenarioFromText(text, file);
        ConfineModels(context, loaded, nullptr);
        loaded.file = std::filesystem::absolute(file).lexically_normal().string();
        context.scenario = std::move(loaded);
        return {};
    }
    const auto [cls, parent] = WhereTo(context, target);
    const std::string text = ReadTextFile(file, kMaxScenarioFileBytes);
    Scenario joined = context.scenario;
    AddObjectsFromText(joined, text, file, cls, parent);
    ConfineModels(context, joined, &context.scenario);
    context.scenario = std::move(joined);
    return {};
}

// Save / * "<file>" saves the scenario; Save / <object> "<file>" one object and what is
// attached to it, for Load / */<Class> "<file>".
Reply Save(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    args.Keyword("/");
    const std::string target = args.Text("what");
    const std::string file = FileRest(context, line, args.Position());
    if (NamesScenario(context.scenario, target)) {
        WriteWholeFile(file, ScenarioToText(context.scenario));
        context.scenario.file = std::filesystem::absolute(file).lexically_normal().string();
        return {};
    }
    const auto object = context.scenario.Require(target);
    WriteWholeFile(file, ObjectToText(context.scenario, *object));
    return {};
}

// Unload / <object> removes it and what is attached to it; Unload / * removes every object.
Reply Unload(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    args.Keyword("/");
    const std::string target = args.Text("object");
    args.End();
    if (NamesScenario(context.scenario, target)) {
        context.scenario.Clear();
        return {};
    }
    const auto object = context.scenario.Require(target);
    context.scenario.Remove(Scenario::KeyOf(*object));
    return {};
}

// EarthOrientation * File "<file>": UT1 - UTC and polar motion from an IERS table (finals
// or C04 form); EarthOrientation * Off: UT1 = UTC and no polar motion again.
Reply EarthOrientationCommand(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    ScenarioArgument(context, args);
    Scenario& s = context.scenario;
    if (args.TakeIf("Off")) {
        args.End();
        s.earth_orientation_file.clear();
        s.earth_orientation_text.clear();
        s.earth_orientation.reset();
        return {};
    }
    args.Keyword("File");
    const std::string file =
        ResolvedPath(context, args.Text("file"), RelativeTo::kWorkingDirectory);
    args.End();
    std::string text = ReadTextFile(file, kMaxScenarioFileBytes);
    auto table = std::make_shared<const EarthOrientation>(EarthOrientation::Parse(text, file));
    s.earth_orientation_file = file;
    s.earth_orientation_text = std::move(text);
    s.earth_orientation = std::move(table);
    return {};
}

constexpr CommandEntry kCommands[] = {
    {"EarthOrientation", EarthOrientationCommand},
    {"GetEpoch", GetEpoch},
    {"SetEpoch", SetEpoch},
    {"SetTimePeriod", SetTimePeriod},
    {"GetTimePeriod", GetTimePeriod},
    {"GetScenPath", GetScenPath},
    {"GetDefaultDir", GetDefaultDir},
    {"GetDescription", GetDescription},
    {"SetDescription", SetDescription},
    {"ConvertDate", ConvertDate},
    {"GetAnimTime", GetAnimTime},
    {"Animate", Animate},
    {"AllInstanceNames", AllInstanceNames},
    {"ShowNames", ShowNames},
    {"New", New},
    {"Load", Load},
    {"Save", Save},
    {"Unload", Unload},
};

}  // namespace

std::span<const CommandEntry> ScenarioCommands() {
    return kCommands;
}

// "*", "*/", "/", "Scenario/<name>", "/Scenario/<name>", "Scenario/*" and "Scenario/" (no
// name given): the scenario itself.
bool NamesScenario(const Scenario& scenario, std::string_view word) {
    if (word == "*" || word == "*/" || word == "/") return true;
    if (word.starts_with('/')) word.remove_prefix(1);
    if (word.size() < 9 || !automation::EqualsNoCase(word.substr(0, 9), "Scenario/")) {
        return automation::EqualsNoCase(word, "Scenario");
    }
    word.remove_prefix(9);
    if (word.ends_with('/')) word.remove_suffix(1);
    return word.empty() || word == "*" || automation::EqualsNoCase(word, scenario.name);
}

void ScenarioArgument(const Context& context, Arguments& args) {
    const std::string word = args.Text("scenario");
    if (!NamesScenario(context.scenario, word)) {
        throw InputError("'" + word + "' is not the scenario " + context.scenario.name);
    }
}

std::string ResolvedPath(const Context& context, const std::string& file, RelativeTo relative) {
    const automation::CallerInfo& caller = automation::CurrentCaller();
    if (caller.Confined()) return ConfinedPath(caller.confined_to, file);
    if (relative == RelativeTo::kWorkingDirectory) return file;
    const std::filesystem::path path(file);
    if (path.is_absolute() || context.default_directory.empty()) return file;
    return (std::filesystem::path(context.default_directory) / path).lexically_normal().string();
}

const std::string& DefaultDirectory(const Context& context) {
    const automation::CallerInfo& caller = automation::CurrentCaller();
    return caller.Confined() ? caller.confined_to : context.default_directory;
}

view3d::Viewer& ViewerOf(const Context& context) {
    if (context.viewer == nullptr) throw InputError("this engine has no 3-D view");
    return *context.viewer;
}

std::string NumberWord(double value) {
    // Twelve significant digits: finer than any quantity the engine computes is good for
    // (10 µm at the Earth's radius), and whole results stay whole (10, not 9.99999999999928).
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const double magnitude = std::abs(value);
    if (magnitude >= 1e-10 && magnitude < 1e11) {
        // digits before the point: floor(log10(magnitude)) + 1, from -9 to 11
        const int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
        const int decimals = 11 - exponent;  // 0 to 21
        const double scale = kPowers[decimals];
        value = std::round(value * scale) / scale;
    } else if (value != 0 && std::isfinite(value)) {
        char text[32];
        std::snprintf(text, sizeof text, "%.11e", value);
        value = std::strtod(text, nullptr);
    }
    return automation::NumberText(value == 0 ? 0.0 : value);
}

std::shared_ptr<const SceneObject> ObjectArgument(const Context& context, Arguments& args,
                                                  std::string_view what) {
    return context.scenario.Require(args.Text(what));
}

}  // namespace orvex
