// Graphics, VO, Map, BatchGraphics, SoftVtr3D and GIS: each command reads and checks all of
// its arguments into a copy of the settings and stores the copy at the end, so a refused
// command changes nothing. Pictures, videos and shapefiles are written whole or not at all.
#include <algorithm>
#include <cmath>

#include "automation/object.h"
#include "base/distance_units.h"
#include "commands/commands.h"
#include "output/gis_export.h"
#include "output/picture.h"
#include "output/snapshot.h"
#include "view3d/snapshot.h"
#include "view3d/viewer.h"

namespace orvex {

namespace {

// Words an error as Arguments::Fail does, but for a position saved earlier. It serves checks made
// after a value was taken, when the cursor is already on the next word and args.Fail would blame
// that one.
[[noreturn]] void FailAt(std::size_t position, std::string_view what, std::string_view why) {
    throw InputError("argument " + std::to_string(position) + " (" + std::string(what) +
                     "): " + std::string(why));
}

// A text the scenario keeps: well-formed UTF-8 of at most `max` bytes, not empty.
void CheckText(std::size_t at, std::string_view what, const std::string& text, std::size_t max) {
    if (text.empty()) FailAt(at, what, "empty");
    if (text.size() > max) FailAt(at, what, "longer than " + std::to_string(max) + " bytes");
    if (!IsUtf8(text)) FailAt(at, what, "not UTF-8 text");
}

bool OnOff(Arguments& args, std::string_view what) {
    // Even places in the list mean yes: On is 0 and True is 2, while Off is 1 and False is 3. A
    // new word must keep this alternation or its meaning flips.
    return args.Choice(what, {"On", "Off", "True", "False"}) % 2 == 0;
}

int ColorArgument(Arguments& args, std::string_view what = "colour") {
    const std::size_t at = args.Position();
    const std::string word = args.Text(what);
    const auto color = ColorFromText(word);
    if (!color) {
        FailAt(at, what,
               "'" + word +
                   "' is not a colour (a number 1 green, 2 light blue, 3 light purple, 4 yellow, 5 "
                   "blue, 6 red, "
                   "7 white, 8 light light blue, 9 pale blue, 11 olive green, 15 pink, 20 dark "
                   "purple, 21 nacho, "
                   "24 gray, 26 light yellow, or one of those names)");
    }
    return *color;
}

// A number within low..high (above low when low_open).
double NumberIn(Arguments& args, std::string_view what, double low, double high,
                bool low_open = false) {
    const std::size_t at = args.Position();
    const double value = args.Number(what);
    // Both tests negate the comparison that must hold, because a NaN compares false with
    // everything and would slip through a test such as value < low. With low_open a scale of 0 in
    // 0 to 1e6 stops here; without it 0 is accepted.
    if (low_open && !(value > low))
        FailAt(at, what, NumberWord(value) + " is not above " + NumberWord(low));
    if (!(value >= low && value <= high)) {
        FailAt(at, what,
               NumberWord(value) + " is outside " + NumberWord(low) + " to " + NumberWord(high));
    }
    return value;
}

double LineWidthArgument(Arguments& args) {
    return NumberIn(args, "line width", kMinLineWidth, kMaxLineWidth);
}

// A file argument resolved as the command opens it (ResolvedPath); `edit` changes the name
// as written before that.
std::string FileArgument(const Context& context, Arguments& args, std::string_view what,
                         RelativeTo relative = RelativeTo::kWorkingDirectory,
                         void (*edit)(std::string&) = nullptr) {
    const std::size_t at = args.Position();
    std::string file = args.Text(what);
    CheckText(at, what, file, kMaxGraphicsText);
    // The edit runs after the length and UTF-8 checks and before ResolvedPath, so the name is
    // resolved in the same form in which it will be opened.
    if (edit) edit(file);
    return ResolvedPath(context, file, relative);
}

// A word of limited length, not empty, UTF-8.
std::string NameArgument(Arguments& args, std::string_view what, std::size_t max = 256) {
    const std::size_t at = args.Position();
    std::string word = args.Text(what);
    CheckText(at, what, word, max);
    return word;
}

// An object named the way a command names another one: a path, or a truncated path
// ("Satellite/Sat1"); its key.
std::string OtherObjectKey(const Context& context, Arguments& args, std::string_view what) {
    // The key is made from the object that was found, not from the word typed, so a truncated path
    // and a full one to the same object are stored alike.
    return Scenario::KeyOf(*ObjectArgument(context, args, what));
}

// Handlers hold objects as pointers to const, so a change goes into a whole copy that takes the
// old object's place in the scenario. The handler's own pointer keeps `object` valid while this
// runs.
void StoreGraphics(Context& context, const SceneObject& object, ObjectGraphics graphics) {
    auto copy = std::make_shared<SceneObject>(object);
    copy->graphics = std::move(graphics);
    context.scenario.Replace(std::move(copy));
}

void CheckRoom(std::size_t count, std::string_view what) {
    // `count` is the size before adding, so the entry that brings the list to kMaxGraphicsEntries
    // is still accepted. Callers ask only when they add a new entry; replacing one works in a full
    // list.
    if (count >= kMaxGraphicsEntries) {
        throw InputError("at most " + std::to_string(kMaxGraphicsEntries) + " " +
                         std::string(what));
    }
}

// --- Graphics <object> … ---

void BasicAttributes(Arguments& args, ObjectGraphics& g) {
    // The body runs before the end is tested, so a command with no attribute at all fails in
    // Choice as missing. Attributes may come in any order and repeat; the later value wins.
    do {
        const std::size_t attribute = args.Choice(
            "basic attribute", {"Show", "Color", "LineWidth", "LineStyle", "Route", "GroundTrack"});
        switch (attribute) {
            case 0:
                g.basic_show = OnOff(args, "show");
                break;
            case 1:
                g.color = ColorArgument(args);
                break;
            case 2:
                g.line_width = LineWidthArgument(args);
                break;
            case 3: {
                const std::size_t at = args.Position();
                const std::string word = args.Text("line style");
                const auto style = LineStyleFromText(word);
                if (!style) {
                    FailAt(at, "line style",
                           "'" + word +
                               "' is not a line style (0..5 or Solid, Dashed, Dotted, DashDot, "
                               "LongDash, "
                               "DashDotDot)");
                }
                g.line_style = *style;
                break;
            }
            case 4:
                g.route = OnOff(args, "route");
                break;
            default:
                g.ground_track = OnOff(args, "ground track");
                break;
        }
    } while (!args.AtEnd());
}

void AccessIntervalAttributes(const Context& context, Arguments& args, const SceneObject& object,
                              ObjectGraphics& g) {
    const std::size_t action =
        args.Choice("access intervals action", {"ObjectPath", "Clear", "Edit"});
    if (action == 0) {
        const std::string other = OtherObjectKey(context, args, "object");
        if (automation::EqualsNoCase(other, Scenario::KeyOf(object))) {
            throw InputError("an object has no access intervals with itself");
        }
        // The subscript alone creates the entry, with default styles for both kinds of interval.
        // Naming an object a second time changes nothing, so its edited styles survive and the
        // limit is not tested again.
        if (!g.access_intervals.contains(other)) {
            CheckRoom(g.access_intervals.size(), "objects for access intervals");
            g.access_intervals[other];
        }
        return;
    }
    if (action == 1) {
        g.access_intervals.clear();
        return;
    }
    const bool during = args.Choice("intervals", {"DuringAccess", "DuringNoAccess"}) == 0;
    args.Keyword("Show");
    IntervalStyle change;
    change.show = OnOff(args, "show");
    // Empty means the attribute was not given. Show is required and always written, but colour and
    // width must stay as they are when left out: Edit DuringAccess Show On LineWidth 2 keeps every
    // object's colour.
    std::optional<int> color;
    std::optional<double> width;
    while (!args.AtEnd()) {
        if (args.Choice("access intervals attribute", {"Color", "LineWidth"}) == 0) {
            color = ColorArgument(args);
        } else {
            width = LineWidthArgument(args);
        }
    }
    // With no entries the loop below would do nothing and the command would seem to have worked,
    // so it is refused with a hint on how to name an object.
    if (g.access_intervals.empty()) {
        throw InputError(
            std::string(ClassWord(object.cls)) + " " + object.name +
            " has no object for access intervals yet (Graphics <object> AccessIntervals ObjectPath "
            "<other> names one)");
    }
    // The edit has no object of its own: it applies to each object named so far. Objects named
    // afterwards start from the default styles and need another Edit.
    for (auto& [key, pair] : g.access_intervals) {
        IntervalStyle& style = during ? pair.during_access : pair.during_no_access;
        style.show = change.show;
        if (color) style.color = *color;
        if (width) style.line_width = *width;
    }
}

Reply Graphics(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    const auto object = ObjectArgument(context, args, "object");
    ObjectGraphics g = object->graphics;
    const std::size_t kind =
        args.Choice("attribute", {"Show", "Basic", "SetAttrType", "AccessIntervals"});
    switch (kind) {
        case 0:
            g.show = OnOff(args, "show");
            break;
        case 1:
            BasicAttributes(args, g);
            break;
        case 2: {
            const std::size_t type = args.Choice(
                "attribute set", {"Basic", "AccessIntervals", "CustomIntervals", "RealTime"});
            // The index is cast straight to AttrType, so the order of the words above must agree
            // with the enumerator values. A word added in one place only would shift the meaning
            // of those after it.
            g.attr_type = static_cast<AttrType>(type);
            break;
        }
        default:
            AccessIntervalAttributes(context, args, *object, g);
            break;
    }
    args.End();
    StoreGraphics(context, *object, std::move(g));
    return {};
}

// --- VO <object> … ---

// Model On reads the model before it is kept: a file that cannot be read refuses the
// command with the reason, and the old model stays.
void Model(const Context& context, Arguments& args, ObjectGraphics& g) {
    const bool on = OnOff(args, "model");
    std::string file;
    if (!args.AtEnd()) {
        // Peek is empty both at the end and for the word "", so AtEnd is tested first. An empty
        // word counts as no file given, but it must still be taken or End would refuse it as
        // unexpected.
        if (!args.Peek().empty()) {
            file = FileArgument(context, args, "model file", RelativeTo::kDefaultDirectory);
        } else {
            args.Text("model file");
        }
    }
    if (on && file.empty() && g.model_file.empty()) {
        throw InputError("a model needs its file: Model On \"<file>\"");
    }
    // The file kept before is opened as the caller may open it too.
    if (on) {
        // Only Model On asks for the viewer, so where there is no 3-D view it is refused while
        // Model Off still works. A file named in this command was resolved by FileArgument
        // already; a kept one is resolved again for the present caller.
        ViewerOf(context).Models().Load(
            file.empty() ? ResolvedPath(context, g.model_file, RelativeTo::kWorkingDirectory)
                         : file);
    }
    g.model_on = on;
    // Model Off with a file keeps the name without loading it; a later Model On with no file then
    // loads it.
    if (!file.empty()) g.model_file = std::move(file);
}

void DropLines(Arguments& args, ObjectGraphics& g) {
    do {
        switch (args.Choice("drop lines attribute", {"Show", "Interval", "LineWidth"})) {
            case 0:
                g.drop_lines = OnOff(args, "show");
                break;
            case 1:
                // The low end is open: an interval of 0 is refused, while 0.5 passes.
                g.drop_line_interval_s = NumberIn(args, "interval", 0, 1e9, true);
                break;
            default:
                g.drop_line_width = LineWidthArgument(args);
                break;
        }
    } while (!args.AtEnd());
}

void DataText(const Context& context, Arguments& args, ObjectGraphics& g) {
    args.Keyword("Access");
    const std::string report = NameArgument(args, "report");
    const std::string to = OtherObjectKey(context, args, "object");
    args.Keyword("Show");
    const bool show = OnOff(args, "show");
    auto it =
        std::find_if(g.data_texts.begin(), g.data_texts.end(), [&](const DataTextGraphics& t) {
            // A text is identified by its report and its object together. The report's name must
            // match letter for letter, the object's key in any letter case, so AER and aer to one
            // object are two texts.
            return t.report == report && automation::EqualsNoCase(t.to, to);
        });
    // Starting from the text already there lets a command without Position switch it on or off and
    // leave it where it was.
    DataTextGraphics text = it != g.data_texts.end() ? *it : DataTextGraphics{report, to};
    text.show = show;
    if (args.TakeIf("Position")) {
        // Position takes all four words in this order, each edge before its offset: Position Left
        // 10 Top 20 stores x 10 from the left edge and y 20 from the top edge.
        text.horizontal = args.Choice("horizontal edge", {"Left", "Right"}) == 0 ? "Left" : "Right";
        text.x = NumberIn(args, "horizontal offset", 0, 8192);
        text.vertical = args.Choice("vertical edge", {"Bottom", "Top"}) == 0 ? "Bottom" : "Top";
        text.y = NumberIn(args, "vertical offset", 0, 8192);
    }
    if (it != g.data_texts.end()) {
        *it = std::move(text);
    } else {
        CheckRoom(g.data_texts.size(), "data texts");
        g.data_texts.push_back(std::move(text));
    }
}

// "Type Vector Name <name> [ToObjectPath <path>]": the name and the path.
std::pair<std::string, std::string> VectorDefinition(std::size_t at, const std::string& text) {
    // The definition arrives as one word of the outer command and is split again by the same
    // reader, this time from word 0. Errors found here go through `bad`, which reports the outer
    // argument, since positions inside the definition would mean nothing to the sender.
    const CommandLine words = CommandLine::Read(text);
    Arguments def(words, 0);
    const auto bad = [&](std::string_view why) { FailAt(at, "vector definition", why); };
    if (!def.TakeIf("Type") || !def.TakeIf("Vector") || !def.TakeIf("Name")) {
        bad("'" + text + "' does not start with Type Vector Name");
    }
    std::string name, to;
    // A name may be several words, joined by single blanks up to ToObjectPath: Type Vector Name
    // Sun Line ToObjectPath Satellite/Sat1 gives the name Sun Line and the path Satellite/Sat1.
    while (!def.AtEnd() && !def.PeekIs("ToObjectPath")) {
        if (!name.empty()) name += ' ';
        name += def.Text("name");
    }
    if (name.empty()) bad("the vector has no name");
    if (name.size() > 256) bad("the vector name is longer than 256 bytes");
    if (!IsUtf8(name)) bad("the vector name is not UTF-8 text");
    if (def.TakeIf("ToObjectPath")) {
        if (def.AtEnd()) bad("ToObjectPath names no object");
        to = def.Text("object");
        if (!def.AtEnd()) bad("unexpected '" + std::string(def.Peek()) + "' after the object");
    }
    return {name, to};
}

// Names are matched with letter case. The iterator points into g.vectors, so it must be used
// before anything is added to or erased from that list.
std::vector<VectorGraphics>::iterator FindVector(ObjectGraphics& g, const std::string& name) {
    return std::find_if(g.vectors.begin(), g.vectors.end(),
                        [&](const VectorGraphics& v) { return v.name == name; });
}

void VectorAttributes(Arguments& args, VectorGraphics& v) {
    // Unlike the drop lines loop, this one accepts no attributes at all, so an Add may consist of
    // the definition only.
    while (!args.AtEnd()) {
        switch (args.Choice("vector attribute",
                            {"Show", "ShowName", "Color", "ShowMagnitude", "MagUnit", "ShowRaDec",
                             "IntervalType", "Magnitude"})) {
            case 0:
                v.show = OnOff(args, "show");
                break;
            case 1:
                v.show_name = OnOff(args, "show name");
                break;
            case 2:
                v.color = ColorArgument(args);
                break;
            case 3:
                v.show_magnitude = OnOff(args, "show magnitude");
                break;
            case 4:
                // The choice is made from the same table it indexes, so the unit is stored in the
                // table's spelling whatever letter case was typed.
                v.magnitude_unit =
                    kDistanceUnitNames[args.Choice("magnitude unit", kDistanceUnitNames)];
                break;
            case 5:
                v.show_ra_dec = OnOff(args, "show RA and declination");
                break;
            case 6: {
                const std::size_t type =
                    args.Choice("interval type", {"Always", "DuringAccess", "DuringNoAccess"});
                v.interval_type = type == 0   ? "Always"
                                  : type == 1 ? "DuringAccess"
                                              : "DuringNoAccess";
                break;
            }
            default:
                v.magnitude = NumberIn(args, "magnitude", 0, 1e12);
                break;
        }
    }
}

void VectorAxes(const Context& context, Arguments& args, const SceneObject& object,
                ObjectGraphics& g) {
    const std::size_t action = args.Choice("vector action", {"Add", "Modify", "Delete", "Data"});
    if (action == 3) {  // Data FixVectorAxesScaleToModel On|Off Scale <x>
        do {
            if (args.Choice("vector data", {"FixVectorAxesScaleToModel", "Scale"}) == 0) {
                g.vectors_scale_to_model = OnOff(args, "scale to model");
            } else {
                g.vector_scale = NumberIn(args, "scale", 0, 1e6, true);
            }
        } while (!args.AtEnd());
        return;
    }
    args.Keyword("CrdnDef");
    const std::size_t at = args.Position();
    const auto [name, to_path] = VectorDefinition(at, args.Text("vector definition"));
    auto it = FindVector(g, name);
    if (action == 0) {
        // The path is optional in the definition itself and settled by the action: Add needs it to
        // know where the vector points, while Modify and Delete find the vector by its name and
        // refuse one.
        if (to_path.empty()) FailAt(at, "vector definition", "ToObjectPath is missing");
        const auto target = context.scenario.Require(to_path);
        if (target.get() == &object)
            throw InputError("a vector cannot point from " + object.name + " to itself");
        // Adding a name that exists updates that vector: its target is replaced and attributes not
        // given keep their values. Only a new name counts towards the limit.
        VectorGraphics v = it != g.vectors.end() ? *it : VectorGraphics{};
        v.name = name;
        v.to = Scenario::KeyOf(*target);
        VectorAttributes(args, v);
        if (it != g.vectors.end()) {
            *it = std::move(v);
        } else {
            CheckRoom(g.vectors.size(), "vectors");
            g.vectors.push_back(std::move(v));
        }
        return;
    }
    if (!to_path.empty()) FailAt(at, "vector definition", "ToObjectPath belongs to Add only");
    if (it == g.vectors.end()) throw InputError(object.name + " has no vector " + name);
    if (action == 1) {
        // This writes into the list directly. That is sound because `g` is the handler's copy: an
        // error half way through the attributes drops the copy and the stored object keeps its old
        // vector.
        VectorAttributes(args, *it);
    } else {
        g.vectors.erase(it);
    }
}

// VectorAxes Modify "<object>" Vector To Show On|Off: the vectors to that object.
void VectorsTo(const Context& context, Arguments& args, const SceneObject& object,
               ObjectGraphics& g) {
    args.Keyword("Modify");
    const std::string to = OtherObjectKey(context, args, "object");
    args.Keyword("Vector");
    args.Keyword("To");
    args.Keyword("Show");
    const bool show = OnOff(args, "show");
    bool any = false;
    // Several vectors with different names may point to the same object, and all of them are
    // switched. When none does, the command is refused so that a mistyped object does not pass
    // unnoticed.
    for (VectorGraphics& v : g.vectors) {
        if (automation::EqualsNoCase(v.to, to)) {
            v.show = show;
            any = true;
        }
    }
    if (!any) throw InputError(object.name + " has no vector to " + to);
}

// --- VO * … ---

void View(const Context& context, Arguments& args, ViewGraphics& view) {
    const std::size_t kind = args.Choice("view", {"Top", "North", "Zoom", "FromTo"});
    // The latest view word decides where the camera is: Top and North leave a FromTo view, a
    // FromTo view drops the orientation and the zoom set before it (a later Zoom still moves
    // the camera along its line of sight).
    if (kind <= 1) {
        // The zoom is left alone here: after View Zoom Distance 5000, View Top still has a zoom_km
        // of 5000.
        view.orientation = kind == 0 ? "Top" : "North";
        view.from_object.clear();
        view.to_object.clear();
        view.from_lla.reset();
        return;
    }
    if (kind == 2) {
        args.Keyword("Distance");
        view.zoom_km = NumberIn(args, "distance", 0, 1e9, true);
        return;
    }
    // Both registration names hold blanks, so in a command they must be quoted to arrive as the
    // single word that Choice compares.
    constexpr std::string_view kObjectRegistration = "Orvex Object";
    constexpr std::string_view kPlaceRegistration = "Latitude, Longitude, Altitude";
    args.Keyword("FromRegName");
    // Filled from defaults and assigned to `view` only at the end, so what this command does not
    // set is reset. One branch below sets from_object and the other from_lla, which keeps the two
    // from being set together.
    ViewGraphics next;
    if (args.Choice("from registration", {kObjectRegistration, kPlaceRegistration}) == 0) {
        args.Keyword("FromName");
        next.from_object = OtherObjectKey(context, args, "from object");
    } else {
        args.Keyword("FromCallData");
        const std::size_t at = args.Position();
        const std::string data = args.Text("from place");
        // The place is a small command line inside one argument: Lat 45 Lon 7.5 Alt 0.3 becomes
        // {45, 7.5, 0.3}. The three keywords must come in this order.
        const CommandLine words = CommandLine::Read(data);
        Arguments place(words, 0);
        try {
            place.Keyword("Lat");
            const double lat = NumberIn(place, "latitude", -90, 90);
            place.Keyword("Lon");
            const double lon = NumberIn(place, "longitude", -360, 360);
            place.Keyword("Alt");
            const double alt = NumberIn(place, "altitude", -1e4, 1e9);
            place.End();
            next.from_lla = std::array<double, 3>{lat, lon, alt};
        } catch (const InputError& e) {
            // The inner error counts words within the quoted text from 0, so it is wrapped with
            // the position of the outer argument. For Lat 45 Long 7 the inner part names argument
            // 2, the word Long.
            FailAt(at, "from place", std::string("'") + data + "': " + e.what());
        }
    }
    args.Keyword("ToRegName");
    // The index is not needed, as there is one choice; the call is there to refuse any other
    // registration. The target of the view is therefore an object, even when the viewpoint is a
    // place.
    args.Choice("to registration", {kObjectRegistration});
    args.Keyword("ToName");
    next.to_object = OtherObjectKey(context, args, "to object");
    view = std::move(next);
}

bool IsAnnotationKeyword(std::string_view word) {
    // These words end a text written without quotes, so the list must match the attributes that
    // Annotation reads. An attribute missing here would be swallowed into the text along with its
    // values.
    for (std::string_view k : {"Coord", "Position", "Color", "VertPixelOrigin", "Interval"}) {
        if (automation::EqualsNoCase(word, k)) return true;
    }
    return false;
}

void Annotation(Arguments& args, const CommandLine& line, SceneGraphics& g) {
    const bool add = args.Choice("annotation action", {"Add", "Delete"}) == 0;
    const std::string id = NameArgument(args, "annotation");
    args.Keyword("Text");
    auto it = std::find_if(g.annotations.begin(), g.annotations.end(),
                           [&](const AnnotationGraphics& a) { return a.id == id; });
    if (!add) {
        if (it == g.annotations.end()) throw InputError("no annotation " + id);
        // Delete needs only the id and the word Text; anything after them is left for the caller's
        // End to refuse.
        g.annotations.erase(it);
        return;
    }
    args.Keyword("String");
    // The text: one quoted word, or the bare words up to the next keyword.
    const std::size_t at = args.Position();
    // Built from defaults, not from an annotation with the same id. Adding an id again therefore
    // replaces the old entry whole, including its colour and intervals, unlike vectors and data
    // texts.
    AnnotationGraphics a;
    a.id = id;
    // The cursor is used as an index into `line`, so `line` must be the one `args` reads. Quoting
    // also lets a text contain an attribute word: bare, Sat Color 4 is the text Sat in colour 4.
    if (!args.AtEnd() && line[args.Position()].quoted) {
        a.text = args.Text("text");
    } else {
        while (!args.AtEnd() && !IsAnnotationKeyword(args.Peek())) {
            if (!a.text.empty()) a.text += ' ';
            a.text += args.Text("text");
        }
    }
    if (a.text.empty()) FailAt(at, "text", "missing");
    CheckText(at, "text", a.text, kMaxGraphicsText);
    while (!args.AtEnd()) {
        switch (args.Choice("annotation attribute",
                            {"Coord", "Position", "Color", "VertPixelOrigin", "Interval"})) {
            case 0:
                a.percent = args.Choice("coordinates", {"Pixel", "Percent"}) == 1;
                break;
            case 1: {
                // The limit follows the coordinates known so far, so Coord Percent placed before
                // Position gives the more exact error, with the position of the bad number.
                const double high = a.percent ? 100 : 8192;
                a.x = NumberIn(args, "x", 0, high);
                a.y = NumberIn(args, "y", 0, high);
                a.z = NumberIn(args, "z", -1e9, 1e9);
                break;
            }
            case 2:
                a.color = ColorArgument(args);
                break;
            case 3:
                a.from_bottom = args.Choice("vertical origin", {"Top", "Bottom"}) == 1;
                break;
            default: {
                args.Keyword("Add");
                const int64_t count = args.Integer("interval count");
                // Integer has moved past the count, which is a single word, so one step back is
                // its position.
                if (count < 1 || count > 100)
                    FailAt(args.Position() - 1, "interval count", "outside 1 to 100");
                for (int64_t k = 0; k < count; ++k) {
                    const UtcSeconds from = args.Time("interval start");
                    // Saved before reading because a date takes one word or four, so its start
                    // cannot be worked out from the cursor afterwards.
                    const std::size_t stop_at = args.Position();
                    const UtcSeconds to = args.Time("interval stop");
                    if (!(to > from))
                        FailAt(stop_at, "interval stop", "not after the interval's start");
                    // Intervals are appended, so a second Interval Add in the same command extends
                    // the list. The count bounds one group, not the total.
                    a.intervals.push_back({from, to});
                }
                break;
            }
        }
    }
    // Catches a Position that was read as pixels before Coord Percent came: an x of 500 passes the
    // limit of 8192 above and is refused here.
    if (a.percent && (a.x > 100 || a.y > 100))
        throw InputError("a position in per cent lies within 0 to 100");
    if (it != g.annotations.end()) {
        *it = std::move(a);
    } else {
        CheckRoom(g.annotations.size(), "annotations");
        g.annotations.push_back(std::move(a));
    }
}

Reply Vo(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    const std::size_t target_at = args.Position();
    // Taken as plain text because only the next word tells whether it must name the scenario or an
    // object.
    const std::string target = args.Text("object or scenario");
    const std::size_t kind = args.Choice(
        "3-D attribute", {"Model", "ScaleModel", "EphemDropLines", "DynDataText", "SetVectorAxes",
                          "VectorAxes", "View", "Annotation", "SnapFrame", "Window"});
    // The order of the list above carries this split: View, Annotation, SnapFrame and Window, from
    // 6 on, work on the scenario, and those before them on an object. A new attribute must be
    // placed on its own side, and the numbers here and below adjusted.
    if (kind >= 6) {
        if (!NamesScenario(context.scenario, target)) {
            FailAt(target_at, "scenario",
                   "'" + target + "' is not the scenario " + context.scenario.name + " (write *)");
        }
        Scenario& scenario = context.scenario;
        if (kind == 8) {  // the 3-D view at the animation time
            args.Keyword("ToFile");
            const std::size_t at = args.Position();
            const std::string file = FileArgument(context, args, "file");
            args.End();
            try {
                // Called only for its exception: a file name it refuses is reported against the
                // file argument before the viewer is asked for or a frame drawn.
                view3d::SnapshotFormatOf(file);
            } catch (const InputError& e) {
                FailAt(at, "file", e.what());
            }
            view3d::Viewer& viewer = ViewerOf(context);
            viewer.TheWindow().Snapshot(viewer.SceneAt(scenario, scenario.animation.time),
                                        view3d::Viewer::FrameSize(scenario), file);
            return {};
        }
        if (kind == 9) {  // Window Show On|Off
            args.Keyword("Show");
            const bool show = OnOff(args, "show");
            args.End();
            view3d::Window& window = ViewerOf(context).TheWindow();
            if (show) {
                window.Show(view3d::Viewer::FrameSize(scenario));
            } else {
                window.Hide();
            }
            return {};
        }
        // Only View and Annotation get this far; SnapFrame and Window have returned, as they
        // change no stored settings. The assignment after End is the one change to the scenario.
        SceneGraphics g = scenario.graphics;
        if (kind == 6) {
            View(context, args, g.view);
        } else {
            Annotation(args, line, g);
        }
        args.End();
        scenario.graphics = std::move(g);
        return {};
    }
    const auto object = context.scenario.Require(target);
    ObjectGraphics g = object->graphics;
    switch (kind) {
        case 0:
            Model(context, args, g);
            break;
        case 1:
            g.model_scale = NumberIn(args, "scale", 0, 1e6, true);
            break;
        case 2:
            DropLines(args, g);
            break;
        case 3:
            DataText(context, args, g);
            break;
        case 4:
            VectorAxes(context, args, *object, g);
            break;
        default:
            VectorsTo(context, args, *object, g);
            break;
    }
    args.End();
    StoreGraphics(context, *object, std::move(g));
    return {};
}

Reply BatchGraphics(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    ScenarioArgument(context, args);
    const bool on = OnOff(args, "batch mode");
    args.End();
    context.scenario.graphics.batch = on;
    return {};
}

// --- Map * … ---

// Map */ SnapFrame ToFile "<file>": the 2-D map at the animation time (PNG or SVG).
Reply Map(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    ScenarioArgument(context, args);
    args.Keyword("SnapFrame");
    args.Keyword("ToFile");
    const std::string file = FileArgument(context, args, "file");
    // Comes before the drawing because a written file cannot be taken back: a stray word at the
    // end refuses the command while the file is still untouched.
    args.End();
    RenderMap(SceneAt(context.scenario, context.scenario.animation.time), file);
    return {};
}

// --- SoftVtr3D * … ---

// The recording's file as it is written: "<scenario name>.webm" in the default directory
// when none was given.
std::string VideoPath(const Context& context, const SceneGraphics& g) {
    // A name given in a command has been resolved by FileArgument against the working directory.
    // The fallback name has no folder, so here it falls into the default one.
    return ResolvedPath(context,
                        g.video_file.empty() ? context.scenario.name + ".webm" : g.video_file);
}

std::string VideoFileArgument(const Context& context, Arguments& args) {
    const std::size_t at = args.Position();
    std::string file = FileArgument(context, args, "video file");
    const std::string extension = LowerExtension(file);
    if (extension != ".webm" && extension != ".mp4") {
        // The extension is tested after resolving, so the message shows the resolved name and not
        // the word as typed.
        FailAt(at, "video file", file + ": not a .webm or .mp4 file");
    }
    return file;
}

// Record On [File "<file>"] opens the recording and records the frame at the animation time;
// Record Off writes the whole file. File, FrameRate and FrameSize wait for Record Off.
Reply SoftVtr3D(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    ScenarioArgument(context, args);
    Scenario& scenario = context.scenario;
    SceneGraphics g = scenario.graphics;
    const std::size_t setting =
        args.Choice("setting", {"Record", "File", "FrameRate", "FrameSize"});
    // The window is asked, not the flag in the scenario's graphics. Without a viewer nothing can
    // be recording, so the file, rate and size can still be set there.
    const bool recording = context.viewer != nullptr && context.viewer->TheWindow().Recording();
    const auto refuse_while_recording = [&](std::string_view what) {
        if (recording) {
            throw InputError(std::string(what) +
                             " cannot change while recording (SoftVtr3D */ Record Off first)");
        }
    };
    switch (setting) {
        case 0: {
            const bool on = OnOff(args, "recording");
            // File is looked for only after On; with Off the word stays untaken and End refuses
            // it.
            if (on && args.TakeIf("File")) {
                refuse_while_recording("the video file");
                g.video_file = VideoFileArgument(context, args);
            }
            // Needed here as well as at the end of the function, because opening or finishing a
            // recording acts at once and is not undone by dropping `g`. After Record On the later
            // End finds nothing left.
            args.End();
            view3d::Viewer& viewer = ViewerOf(context);
            if (!on) {
                // The flag is cleared only when finishing returns, so a failure there leaves it
                // set. The function returns without storing `g`, which was not changed.
                viewer.TheWindow().FinishRecording();
                scenario.graphics.recording = false;
                return {};
            }
            // A repeated Record On without a file is accepted and does nothing: the running
            // recording goes on and no extra frame is taken.
            if (recording) return {};
            view3d::Window& window = viewer.TheWindow();
            // Path, size and rate are handed over from `g`, so a file named in this very command
            // is used. They are fixed from here on, which is why the other settings are refused
            // during a recording.
            window.StartRecording(VideoPath(context, g), {g.frame_width, g.frame_height},
                                  g.frame_rate);
            try {
                viewer.RecordAt(scenario, scenario.animation.time);
            } catch (...) {
                // When the first frame fails, the recording just opened is dropped. Otherwise the
                // refused command would leave the window recording and block later changes of
                // file, rate and size.
                window.DiscardRecording();
                throw;
            }
            g.recording = true;
            break;
        }
        case 1:
            refuse_while_recording("the video file");
            g.video_file = VideoFileArgument(context, args);
            break;
        case 2:
            refuse_while_recording("the frame rate");
            g.frame_rate = NumberIn(args, "frame rate", 0, kMaxFrameRate, true);
            break;
        default: {
            refuse_while_recording("the frame size");
            const std::size_t at = args.Position();
            const std::int64_t width = args.Integer("frame width");
            const std::int64_t height = args.Integer("frame height");
            // Both sides are tested as 64-bit numbers before the casts. Cast first, 4294967936
            // would become 640 in a 32-bit int and could pass as a valid width.
            if (!IsFrameSize(width, height)) {
                FailAt(at, "frame size",
                       std::to_string(width) + " x " + std::to_string(height) +
                           " is not even sides within " + std::to_string(kMinFrameSide) + ".." +
                           std::to_string(kMaxFrameWidth) + " x " + std::to_string(kMinFrameSide) +
                           ".." + std::to_string(kMaxFrameHeight));
            }
            g.frame_width = static_cast<int>(width);
            g.frame_height = static_cast<int>(height);
            break;
        }
    }
    args.End();
    scenario.graphics = std::move(g);
    return {};
}

// --- GIS * … ---

// A file path as the command layer writes it: "\" and "/" both separate folders.
std::string GisPath(const Context& context, Arguments& args, std::string_view what) {
    // The lambda captures nothing, which lets it convert to the plain function pointer
    // FileArgument takes. It turns out\gis\sat.shp into out/gis/sat.shp before the path is
    // resolved.
    return FileArgument(context, args, what, RelativeTo::kWorkingDirectory, [](std::string& path) {
        std::replace(path.begin(), path.end(), '\\', '/');
    });
}

// The object a GIS command exports; null for the scenario (*, or an empty word).
std::shared_ptr<const SceneObject> GisSubject(const Context& context, Arguments& args) {
    // The object is optional at the end of a command: no word, an empty word and the scenario's
    // name all give null. An export passes that null on as the whole scenario, while Pattern
    // refuses it.
    if (args.AtEnd()) return nullptr;
    const std::string word = args.Text("object");
    if (word.empty() || NamesScenario(context.scenario, word)) return nullptr;
    return context.scenario.Require(word);
}

Reply Gis(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    ScenarioArgument(context, args);
    const Scenario& scenario = context.scenario;
    // Used for point shapes and sensor footprints, which are exported for this one moment. The
    // track and access exports below are not given a time.
    const UtcSeconds now = scenario.animation.time;
    if (args.Choice("GIS action", {"Export", "Pattern"}) == 1) {
        const std::string file = GisPath(context, args, "file");
        const std::size_t at = args.Position();
        const auto sensor = GisSubject(context, args);
        if (!sensor) FailAt(at, "sensor", "a pattern needs its sensor");
        args.End();
        WriteTrackShapes(file, FootprintShapes(scenario, *sensor, now));
        return {};
    }
    const std::string file = GisPath(context, args, "file");
    const std::size_t shape = args.Choice("shape type", {"Point", "Polyline", "Arc"});
    const auto subject = GisSubject(context, args);
    args.End();
    // End has already passed, so no file is written for a command with stray words. In each case
    // the shapes are computed in full before the writer is called, so an error in computing them
    // leaves the file alone.
    switch (shape) {
        case 0:
            WritePointShapes(file, PointShapes(scenario, subject.get(), now));
            break;
        case 1:
            WriteTrackShapes(file, TrackShapes(scenario, subject.get()));
            break;
        default:
            WriteSegmentShapes(file, AccessShapes(scenario, subject.get()));
            break;
    }
    return {};
}

constexpr CommandEntry kCommands[] = {
    {"Graphics", Graphics},   {"VO", Vo},   {"Map", Map}, {"BatchGraphics", BatchGraphics},
    {"SoftVtr3D", SoftVtr3D}, {"GIS", Gis},
};

}  // namespace

std::span<const CommandEntry> GraphicsCommands() {
    // The span refers to a constant array that lives as long as the program, so callers may keep
    // it.
    return kCommands;
}

}  // namespace orvex
