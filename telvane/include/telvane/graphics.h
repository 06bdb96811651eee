#pragma once
// 2-D graphics, the 3-D view and models, vectors, annotations and GIS export.
#include <cstdint>
#include <string>

#include "automation/automation.h"
#include "telvane/connect_core.h"
#include "telvane/enums.h"
#include "telvane/export.h"

namespace telvane {

enum class OnOff : int32_t {
    TurnOn = 1,
    TurnOff = 2,
};

// The basic graphics attribute VehicleGraphics sets.
enum class VehAtt : int32_t {
    LineWidth = 1,
    Color = 2,
    LineStyle = 3,
    LineShow = 4,
    Route = 5,
    GroundTrack = 6,
};

enum class GISShapeType : int32_t {
    Point = 1,
    Polyline = 2,
    Arc = 3,
};

// Booleans that are tested for the exact automation true value (-1) take int16_t; the
// others take bool, where any non-zero value is true.
class TELVANE_API GraphicsOps : public virtual ConnectCore {
  public:
    // --- 2-D graphics attributes ---
    // Silent: false when the command fails.
    bool BatchGraphics(OnOff Status);
    // Shows or hides every object ShowNames lists for ObjType; a failed listing fails.
    bool GraphicsDisplayObjects(ObjectType ObjType, int16_t Display, std::string& serr);
    // Sends both commands whatever becomes of them; the result is always empty.
    automation::Variant GraphicsDisplayObject(const std::string& objpath, int16_t Display,
                                              std::string& serr);
    // Value goes into the command in its text form, unchecked.
    bool VehicleGraphics(const std::string& objpath, VehAtt VehAttribute,
                         const automation::Variant& Value, std::string& serr);

    // --- 3-D view and models ---
    bool Model(const std::string& objpath, bool ModelOn, const std::string& ModelPath,
               std::string& serr);
    bool VOModel(const std::string& TrunPath, const std::string& ModelPath, bool ModelOn,
                 std::string& serr);
    bool ScaleModel(const std::string& objpath, float modelScale, std::string& serr);
    bool EphemDropLines(const std::string& objpath, bool ShowOn, double Interval, double LineWidth,
                        std::string& serr);
    bool SoftVtr3DRecord(int16_t OnOff, std::string& serr);
    bool SnapFrame(const std::string& Filename, std::string& serr);
    // The view operations raise their failures; their result is always empty.
    automation::Variant ViewTop();
    automation::Variant ViewZoom(float KM);
    automation::Variant ViewNorth();
    // Rewrites ToObj to "Aircraft/" + ToObj before sending.
    automation::Variant ViewLatLonAlt(std::string& ToObj, double lat, double lon, double alt);
    automation::Variant ViewObject(const std::string& ObjectTrunName);
    // Turns off the previous call's text, then shows this one at a fixed position; Color,
    // Xpos and Ypos are accepted and not sent. The result is always empty.
    automation::Variant DynDataText(const std::string& TrunFromObj, const std::string& TrunToObj,
                                    const std::string& reportname, bool ShowOn,
                                    const std::string& Color, float Xpos, float Ypos,
                                    std::string& serr);

    // --- Vectors and object lines ---
    bool CreateVector(const std::string& FromObjPath, const std::string& ToObjPath,
                      const std::string& Sname, bool ShowOn, LineColor sColor, double VScale,
                      const std::string& Units, std::string& serr);
    bool ModifyVector(const std::string& FromObjPath, const std::string& ToObjPath, bool ShowOn,
                      std::string& serr);
    // Sets the magnitude only; Dir and VColor are accepted and not sent. Silent.
    bool SetVectorDirMagColor(const std::string& FromObjPath, const std::string& VectorName,
                              double Dir, double Mag, LineColor VColor);
    bool DeleteVector(const std::string& FromObjPath, const std::string& Sname, std::string& serr);
    // Does nothing and returns true.
    bool ObjectLine(const std::string& TrunFromObjPath, const std::string& TrunToObjPath,
                    bool ShowOn, const std::string& sColor, int16_t LWidth, std::string& serr);

    // --- Annotations and GIS export ---
    // Silent; always under the identifier annotation9.
    bool VOAnnotation(const automation::Variant& s);
    // Raises its failures.
    bool VOAnnotationInterval(const std::string& s, const std::string& AnnID,
                              const std::string& aFrom, const std::string& aTo);
    // Silent.
    bool VOAnnotationDelete(const std::string& AnnoID);
    bool GISPatternExport(const std::string& Filename, const std::string& FilePath,
                          const std::string& SensorPath, std::string& serr);
    // Extends Filename by ".shp" before sending.
    bool GISExport(std::string& Filename, const std::string& FilePath, GISShapeType ShapeType,
                   const std::string& SensorPath, std::string& serr);

    static void AddMembers(automation::MemberTable<Connect>& table);
};

}  // namespace telvane
