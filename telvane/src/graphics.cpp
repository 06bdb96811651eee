/*
 * Turns typed calls into the text commands that drive the 2-D and 3-D displays, annotations and
 * GIS export, and passes them to Send. The helpers in the unnamed namespace supply command words
 * and shared pieces, with blanks already around the words, so that the methods only join strings.
 * Failures surface in different ways: through serr and a false result, through the result alone,
 * or as an exception where the method calls Send unwrapped. Calls are independent of each other
 * except for DynDataText, which keeps the command that switches off its previous display.
 */
#include "telvane/graphics.h"

#include "command_text.h"
#include "telvane/connect.h"

namespace telvane {
namespace {

using automation::NumberText;
using command::OnOffWord;
using command::Quoted;

const char* VehicleAttributeWords(VehAtt attribute) {
    switch (attribute) {
        case VehAtt::LineWidth:
            return " Basic LineWidth ";
        case VehAtt::Color:
            return " Basic Color ";
        case VehAtt::LineStyle:
            return " Basic LineStyle ";
        case VehAtt::LineShow:
            return " Basic Show ";
        case VehAtt::Route:
            return " Basic Route ";
        case VehAtt::GroundTrack:
            return " Basic GroundTrack ";
        default:
            return nullptr;
    }
}

// Shared by Model and VOModel. The quoted model path is part of the command when switching off as
// well as on.
std::string ModelCommand(const std::string& path, bool on, const std::string& model_path) {
    return "VO " + path + (on ? " Model On " : " Model Off ") + Quoted(model_path);
}

// The view's registered names of the objects it looks from and to.
const std::string kObjectRegName = Quoted("Orvex Object");

// "VO */<from> DynDataText Access "<report>" <to> Show ", the start of both of its commands.
std::string DynDataTextHead(const std::string& from, const std::string& to,
                            const std::string& report) {
    // Ends in "Show " with its blank, so the caller appends "On" or "Off" directly.
    return "VO */" + from + " DynDataText Access " + Quoted(report) + " " + to + " Show ";
}

// Unquoted on purpose: callers wrap the result in Quoted, and CreateVector first adds the target
// path so that it lands inside the same quotes.
std::string VectorDefinition(const std::string& name) {
    return "Type Vector Name " + name;
}

const char* ShapeWord(GISShapeType shape) {
    switch (shape) {
        case GISShapeType::Point:
            return " Point ";
        case GISShapeType::Polyline:
            return " Polyline ";
        case GISShapeType::Arc:
            return " Arc ";
        default:
            return "";
    }
}

// Runs body; on failure writes prefix + the description into serr and returns false.
template <class F>
bool CatchPrefixed(std::string& serr, const char* prefix, F&& body) {
    // The description is collected locally, so serr keeps its old content on success. With the
    // prefix "GISExport Error " and the description "Overflow", serr becomes "GISExport Error
    // Overflow".
    std::string description;
    if (CatchInto(description, std::forward<F>(body))) return true;
    serr = prefix + description;
    return false;
}

}  // namespace

// --- 2-D graphics attributes ---

bool GraphicsOps::BatchGraphics(OnOff Status) {
    // Any Status other than TurnOn sends the Off form.
    return command::Quietly(
        [&] { Send(Status == OnOff::TurnOn ? "BatchGraphics * On" : "BatchGraphics * Off"); });
}

bool GraphicsOps::GraphicsDisplayObjects(ObjectType ObjType, int16_t Display, std::string& serr) {
    const std::string word = command::OnOffWordExactTrue(Display);
    // ShowNames reports a failure only in its error text; a text no description can be shows
    // whether it wrote one. A failed listing is this operation's failure: nothing is sent.
    const std::string untouched(1, '\0');
    std::string listing_error = untouched;
    // ShowNames returns a collection even when it fails, possibly empty or partly filled, so the
    // error text has to be checked before the names are used. GroundFacility has no class word in
    // ShowNames and therefore ends here with an error. An empty listing without an error sends
    // nothing and counts as success.
    const auto names = Self().ShowNames(ObjType, listing_error);
    if (listing_error != untouched) {
        serr = listing_error;
        return false;
    }
    return CatchInto(serr, [&] {
        // One command per object. An exception from Send ends the loop and gives false, while the
        // objects already handled keep their new state.
        for (const automation::Variant& name : *names) {
            Send("Graphics " + name.ToText() + " Basic Show " + word);
        }
    });
}

automation::Variant GraphicsOps::GraphicsDisplayObject(const std::string& objpath, int16_t Display,
                                                       std::string& /*serr*/) {
    const std::string word = command::OnOffWordExactTrue(Display);
    // The two forms, with and without "Basic", are wrapped separately, and the second is sent
    // whatever result the first one reports. Both results are dropped and serr is never written,
    // so the caller gets an empty Variant either way.
    command::Quietly([&] { Send("Graphics " + objpath + " Show " + word); });
    command::Quietly([&] { Send("Graphics " + objpath + " Basic Show " + word); });
    return {};
}

bool GraphicsOps::VehicleGraphics(const std::string& objpath, VehAtt VehAttribute,
                                  const automation::Variant& Value, std::string& serr) {
    return CatchInto(serr, [&] {
        const char* words = VehicleAttributeWords(VehAttribute);
        // The next line relies on this call not returning: joining a null pointer to a string is
        // undefined behaviour.
        if (!words) command::NoCommandFor();
        Send("Graphics " + objpath + words + Value.ToText());
    });
}

// --- 3-D view and models ---

bool GraphicsOps::Model(const std::string& objpath, bool ModelOn, const std::string& ModelPath,
                        std::string& serr) {
    return CatchInto(serr, [&] { Send(ModelCommand(objpath, ModelOn, ModelPath)); });
}

// Sends the same command as Model, but takes the model path before the flag.
bool GraphicsOps::VOModel(const std::string& TrunPath, const std::string& ModelPath, bool ModelOn,
                          std::string& serr) {
    return CatchInto(serr, [&] { Send(ModelCommand(TrunPath, ModelOn, ModelPath)); });
}

bool GraphicsOps::ScaleModel(const std::string& objpath, float modelScale, std::string& serr) {
    return CatchInto(serr,
                     [&] { Send("VO " + objpath + " ScaleModel " + NumberText(modelScale)); });
}

bool GraphicsOps::EphemDropLines(const std::string& objpath, bool ShowOn, double Interval,
                                 double LineWidth, std::string& serr) {
    // Interval and line width are sent even when ShowOn is false.
    return CatchInto(serr, [&] {
        Send("VO " + objpath + " EphemDropLines Show " + OnOffWord(ShowOn) + " Interval " +
             NumberText(Interval) + " Linewidth " + NumberText(LineWidth));
    });
}

// The parameter OnOff hides the enum of the same name inside this body.
bool GraphicsOps::SoftVtr3DRecord(int16_t OnOff, std::string& serr) {
    return CatchInto(serr, [&] {
        Send(std::string("SoftVtr3D */ Record ") + command::OnOffWordExactTrue(OnOff));
    });
}

bool GraphicsOps::SnapFrame(const std::string& Filename, std::string& serr) {
    return CatchInto(serr, [&] { Send("VO */ SnapFrame ToFile " + Quoted(Filename)); });
}

// Like the other View methods, this has no serr and catches nothing: an exception from Send
// reaches the caller, and the returned Variant is empty.
automation::Variant GraphicsOps::ViewTop() {
    Send("VO * View Top");
    return {};
}

automation::Variant GraphicsOps::ViewZoom(float KM) {
    Send("VO * View Zoom Distance " + NumberText(KM));
    return {};
}

automation::Variant GraphicsOps::ViewNorth() {
    Send("VO * View North");
    return {};
}

automation::Variant GraphicsOps::ViewLatLonAlt(std::string& ToObj, double lat, double lon,
                                               double alt) {
    // Expects the bare aircraft name and changes the caller's variable: "A1" becomes
    // "Aircraft/A1", and stays so even if Send throws.
    ToObj = "Aircraft/" + ToObj;
    // The three numbers travel in one quoted text after FromCallData, while the target is given by
    // registered name and object name.
    Send("VO * View FromTo FromRegName " + Quoted("Latitude, Longitude, Altitude") +
         " FromCallData " +
         Quoted("Lat " + NumberText(lat) + " Lon " + NumberText(lon) + " Alt " + NumberText(alt)) +
         " ToRegName " + kObjectRegName + " ToName " + Quoted(ToObj));
    return {};
}

automation::Variant GraphicsOps::ViewObject(const std::string& ObjectTrunName) {
    // The same object is both the start and the target of the view.
    Send("VO * View FromTo FromRegName " + kObjectRegName + " FromName " + Quoted(ObjectTrunName) +
         " ToRegName " + kObjectRegName + " ToName " + Quoted(ObjectTrunName));
    return {};
}

automation::Variant GraphicsOps::DynDataText(const std::string& TrunFromObj,
                                             const std::string& TrunToObj,
                                             const std::string& reportname, bool ShowOn,
                                             const std::string& /*Color*/, float /*Xpos*/,
                                             float /*Ypos*/, std::string& serr) {
    // The result of CatchInto is dropped, so a failure shows only in serr.
    CatchInto(serr, [&] {
        const std::string head = DynDataTextHead(TrunFromObj, TrunToObj, reportname);
        // Switches off the display of the previous call before showing the new one, even if it was
        // for other objects or another report. Empty means that no call has succeeded yet.
        if (!LastDynDataTextOff.empty()) Send(LastDynDataTextOff);
        Send(head + OnOffWord(ShowOn) + " Position Left 15 Bottom 100");
        // Stored only after the new command went out. If either Send throws, the earlier Off
        // command is kept and the next call sends it again.
        LastDynDataTextOff = head + "Off";
    });
    return {};
}

// --- Vectors and object lines ---

bool GraphicsOps::CreateVector(const std::string& FromObjPath, const std::string& ToObjPath,
                               const std::string& Sname, bool ShowOn, LineColor sColor,
                               double VScale, const std::string& Units, std::string& serr) {
    return CatchInto(serr, [&] {
        Send("VO " + FromObjPath + " SetVectorAxes Add CrdnDef " +
             Quoted(VectorDefinition(Sname) + " ToObjectPath " + ToObjPath) + " Show " +
             OnOffWord(ShowOn) + " ShowName On Color " + NumberText(static_cast<int32_t>(sColor)) +
             " ShowMagnitude On MagUnit " + Units + " ShowRaDec On IntervalType DuringAccess");
        // The scale is a second command, sent only for a shown vector. If it fails the method
        // returns false although the vector was already added.
        if (ShowOn) {
            Send("VO " + FromObjPath + " SetVectorAxes Data FixVectorAxesScaleToModel On Scale " +
                 NumberText(VScale));
        }
    });
}

bool GraphicsOps::ModifyVector(const std::string& FromObjPath, const std::string& ToObjPath,
                               bool ShowOn, std::string& serr) {
    return CatchInto(serr, [&] {
        // The quotes hold ToObjPath alone, not the type and name definition that the other vector
        // commands use.
        Send("VO " + FromObjPath + " VectorAxes Modify " + Quoted(ToObjPath) + " Vector To Show " +
             OnOffWord(ShowOn));
    });
}

bool GraphicsOps::SetVectorDirMagColor(const std::string& FromObjPath,
                                       const std::string& VectorName, double /*Dir*/, double Mag,
                                       LineColor /*VColor*/) {
    // Names the vector by type and name, without the target path. A failure shows only in the
    // result, as there is no serr.
    return command::Quietly([&] {
        Send("VO " + FromObjPath + " SetVectorAxes Modify CrdnDef " +
             Quoted(VectorDefinition(VectorName)) + " Magnitude " + NumberText(Mag));
    });
}

bool GraphicsOps::DeleteVector(const std::string& FromObjPath, const std::string& Sname,
                               std::string& serr) {
    return CatchInto(serr, [&] {
        // Builds the definition with the same helper as CreateVector, so Sname must be the name
        // given there.
        Send("VO " + FromObjPath + " SetVectorAxes Delete CrdnDef " +
             Quoted(VectorDefinition(Sname)));
    });
}

bool GraphicsOps::ObjectLine(const std::string& /*TrunFromObjPath*/,
                             const std::string& /*TrunToObjPath*/, bool /*ShowOn*/,
                             const std::string& /*sColor*/, int16_t /*LWidth*/,
                             std::string& /*serr*/) {
    return true;
}

// --- Annotations and GIS export ---

bool GraphicsOps::VOAnnotation(const automation::Variant& s) {
    // The annotation name is fixed, so VOAnnotationDelete needs "annotation9" to address this one.
    return command::Quietly([&] {
        Send("VO * Annotation Add annotation9 Text String " + Quoted(s.ToText()) +
             " Coord pixel Position 50 100 0 Color yellow VertPixelOrigin bottom");
    });
}

bool GraphicsOps::VOAnnotationInterval(const std::string& s, const std::string& AnnID,
                                       const std::string& aFrom, const std::string& aTo) {
    // The text, name and times are inserted as given, without added quotes. Nothing is caught, so
    // the method either returns true or leaves by an exception.
    Send("VO * Annotation Add " + AnnID + " Text String " + s +
         " Position 50 20 0 Interval Add 1 " + aFrom + " " + aTo);
    return true;
}

bool GraphicsOps::VOAnnotationDelete(const std::string& AnnoID) {
    return command::Quietly([&] { Send("VO * Annotation Delete " + AnnoID + " Text"); });
}

bool GraphicsOps::GISPatternExport(const std::string& Filename, const std::string& FilePath,
                                   const std::string& SensorPath, std::string& serr) {
    return CatchPrefixed(serr, "GISPatternExport Error ", [&] {
        // The backslash is added here, so FilePath comes without one at its end: "out" and "a"
        // give "out\a". No extension is added, unlike in GISExport.
        Send("GIS * Pattern " + Quoted(FilePath + "\\" + Filename) + " " + Quoted(SensorPath));
    });
}

bool GraphicsOps::GISExport(std::string& Filename, const std::string& FilePath,
                            GISShapeType ShapeType, const std::string& SensorPath,
                            std::string& serr) {
    return CatchPrefixed(serr, "GISExport Error ", [&] {
        const char* shape = ShapeWord(ShapeType);
        // Changes the caller's variable, so pass the name without its extension: "a" becomes
        // "a.shp". This happens before Send and remains after a failure.
        Filename += ".shp";
        Send("GIS * Export " + Quoted(FilePath + "\\" + Filename) + shape + Quoted(SensorPath));
    });
}

// The registered names are plain strings, so renaming a method does not change them. In this table
// the number equals the method's parameter count, serr included; ViewTop and ViewNorth take no
// parameters and leave it out.
void GraphicsOps::AddMembers(automation::MemberTable<Connect>& table) {
    table.Method("BatchGraphics", &GraphicsOps::BatchGraphics, 1)
        .Method("GraphicsDisplayObjects", &GraphicsOps::GraphicsDisplayObjects, 3)
        .Method("GraphicsDisplayObject", &GraphicsOps::GraphicsDisplayObject, 3)
        .Method("VehicleGraphics", &GraphicsOps::VehicleGraphics, 4)
        .Method("Model", &GraphicsOps::Model, 4)
        .Method("VOModel", &GraphicsOps::VOModel, 4)
        .Method("ScaleModel", &GraphicsOps::ScaleModel, 3)
        .Method("EphemDropLines", &GraphicsOps::EphemDropLines, 5)
        .Method("SoftVtr3DRecord", &GraphicsOps::SoftVtr3DRecord, 2)
        .Method("SnapFrame", &GraphicsOps::SnapFrame, 2)
        .Method("ViewTop", &GraphicsOps::ViewTop)
        .Method("ViewZoom", &GraphicsOps::ViewZoom, 1)
        .Method("ViewNorth", &GraphicsOps::ViewNorth)
        .Method("ViewLatLonAlt", &GraphicsOps::ViewLatLonAlt, 4)
        .Method("ViewObject", &GraphicsOps::ViewObject, 1)
        .Method("DynDataText", &GraphicsOps::DynDataText, 8)
        .Method("CreateVector", &GraphicsOps::CreateVector, 8)
        .Method("ModifyVector", &GraphicsOps::ModifyVector, 4)
        .Method("SetVectorDirMagColor", &GraphicsOps::SetVectorDirMagColor, 5)
        .Method("DeleteVector", &GraphicsOps::DeleteVector, 3)
        .Method("ObjectLine", &GraphicsOps::ObjectLine, 6)
        .Method("VOAnnotation", &GraphicsOps::VOAnnotation, 1)
        .Method("VOAnnotationInterval", &GraphicsOps::VOAnnotationInterval, 4)
        .Method("VOAnnotationDelete", &GraphicsOps::VOAnnotationDelete, 1)
        .Method("GISPatternExport", &GraphicsOps::GISPatternExport, 4)
        .Method("GISExport", &GraphicsOps::GISExport, 5);
}

}  // namespace telvane
