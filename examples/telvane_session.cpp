// A scenario session through Telvane on the embedded simulation engine, as a scripting
// client would run it: Connect created by name, bound by LoadOrvex, called by member name.
// Satellites come from examples/satellites.tle; a ground facility and an aircraft route are
// made by commands; positions, a report and its XML document are printed and written; the
// facility's access to each satellite over the day is computed and printed; a map of the
// scenario, a picture of its 3-D view, a short recording of the view and shapefiles of its
// tracks and places are written.
//   example-telvane-session [<element set file> [<output folder>]]
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <utility>

#include "automation/automation.h"

#ifndef TELVANE_EXAMPLES_DIR
#define TELVANE_EXAMPLES_DIR "examples"
#endif

using automation::CallMethod;
using automation::GetProperty;
using automation::ObjectRef;
using automation::Variant;

namespace {

constexpr int kFacility = 8, kAircraft = 2;                    // ObjectType values
constexpr int kDetTimeAccFromVel = 2;                          // WayPointOp
constexpr int kColor = 2;                                      // VehAtt
constexpr int kRedLine = 6, kLtBlueLine = 2, kYellowLine = 4;  // LineColor
constexpr int kPoint = 1, kPolyline = 2;                       // GISShapeType
constexpr int kStep = 7, kSetTime = 9;                         // AnimateOptions

// Stops the session at the first failure an operation reports in serr.
void Check(const Variant& serr, const char* what) {
    if (!serr.ToText().empty()) throw std::runtime_error(std::string(what) + ": " + serr.ToText());
}

// A command sent as it stands, for what no operation composes.
void Command(const ObjectRef& connect, const std::string& command) {
    if (!CallMethod(connect, "ExecuteCommand", command).ToBool()) {
        throw std::runtime_error("refused: " + command);
    }
}

std::string Quoted(const std::string& text) {
    return '"' + text + '"';
}

std::string Field(const ObjectRef& record, const char* key) {
    return GetProperty(record, "Item", key).ToText();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string elements = argc > 1 ? argv[1] : TELVANE_EXAMPLES_DIR "/satellites.tle";
    const std::filesystem::path output = argc > 2 ? argv[2] : "telvane-output";
    try {
        const ObjectRef connect = automation::CreateObject("Telvane.Connect");
        CallMethod(connect, "LoadOrvex");
        Variant serr("");

        CallMethod(connect, "SetEpoch", "1 Jan 2027 00:00:00.00", serr);
        CallMethod(connect, "SetTimePeriod", "1 Jan 2027 00:00:00.00", "2 Jan 2027 00:00:00.00",
                   serr);
        Check(serr, "time period");
        std::cout << "epoch: " << CallMethod(connect, "GetEpoch", serr).ToText() << "\n";

        // Satellites from the element set file, grouped in a constellation.
        CallMethod(connect, "TLEFileLoad", elements, true, 60.0, "", "", true, false, serr);
        // TLEFileLoad reports nothing itself: a missing station means the load failed.
        if (CallMethod(connect, "GetObjectPathSatellite", "ORBITAL-STATION", serr)
                .ToText()
                .empty()) {
            throw std::runtime_error("the element sets of " + elements + " did not load");
        }

        // A ground facility and an aircraft flying three legs at 0.22 km/s.
        Variant path("");
        CallMethod(connect, "NewObject", "Boulder", kFacility, path, serr);
        CallMethod(connect, "SetPositionFacilityTarget", path, 40.015, -105.27, 1.655, serr);
        Variant jet("");
        CallMethod(connect, "NewObject", "Courier", kAircraft, jet, serr);
        for (const auto& [lat, lon] :
             {std::pair{"39.86", "-104.67"}, {"41.14", "-104.82"}, {"42.87", "-106.33"}}) {
            CallMethod(connect, "AddWayPoint", kDetTimeAccFromVel, jet, lat, lon, "10.5", serr, "",
                       "0.22");
        }
        Check(serr, "objects");

        std::cout << "objects:\n";
        const std::string listing = CallMethod(connect, "AllInstanceNames", serr).ToText();
        for (std::size_t at = 0; at < listing.size();) {
            const std::size_t blank = std::min(listing.find(' ', at), listing.size());
            std::cout << "  " << listing.substr(at, blank - at) << "\n";
            at = blank + 1;
        }

        const char* when = "1 Jan 2027 01:00:00.00";
        std::cout << "positions at " << when << " (lat deg, lon deg, alt km):\n";
        for (const char* name :
             {"ORBITAL-STATION", "SUNSYNC-IMAGER", "MOLNIYA-RELAY", "GEO-BEACON"}) {
            const std::string sat =
                CallMethod(connect, "GetObjectPathSatellite", name, serr).ToText();
            const ObjectRef record = CallMethod(connect, "Position", sat, serr, when).ToObject();
            Check(serr, name);
            std::cout << "  " << std::left << std::setw(16) << name << std::right << " "
                      << std::setw(16) << Field(record, "Lat") << " " << std::setw(16)
                      << Field(record, "Lon") << " " << std::setw(16) << Field(record, "Alt")
                      << "\n";
        }
        const ObjectRef base = CallMethod(connect, "Position", path, serr, when).ToObject();
        std::cout << "  " << std::left << std::setw(16) << "Boulder" << std::right << " "
                  << std::setw(16) << Field(base, "Lat") << " " << std::setw(16)
                  << Field(base, "Lon") << " " << std::setw(16) << Field(base, "Alt") << "\n";

        Variant alt_ft(0.0), heading(int16_t{0}), mph(0.0), yaw(0.0), pitch(0.0), roll(0.0);
        CallMethod(connect, "GetACInstruments", jet, "1 Jan 2027 00:10:00.00", alt_ft, heading, mph,
                   yaw, pitch, roll, serr);
        Check(serr, "instruments");
        std::cout << "Courier at 00:10: heading " << heading.ToText() << " deg, " << mph.ToText()
                  << " mph, " << alt_ft.ToText() << " ft\n";

        // The station's ground track for its first ten minutes, as text and as XML.
        const std::string station =
            CallMethod(connect, "GetObjectPathSatellite", "ORBITAL-STATION", serr).ToText();
        const Variant from(automation::MakeDate(2027, 1, 1)),
            to(automation::MakeDate(2027, 1, 1, 0, 10));
        std::cout << "LLA Position report of ORBITAL-STATION:\n  "
                  << CallMethod(connect, "GetReportString", station, "LLAPosition", true, serr,
                                from, to)
                         .ToText()
                  << "\n";
        const std::string xml =
            CallMethod(connect, "GetReportXML", station, "LLAPosition", serr, from, to).ToText();
        Check(serr, "report");
        std::filesystem::create_directories(output);
        const std::filesystem::path file = output / "orbital-station-lla.xml";
        std::ofstream(file) << xml;
        std::cout << "XML report written to " << file.string() << " (" << xml.size() << " bytes)\n";

        // Access from the facility to each satellite over the day.
        std::cout << "access from Boulder, 1 Jan 2027:\n";
        for (const char* name :
             {"ORBITAL-STATION", "SUNSYNC-IMAGER", "MOLNIYA-RELAY", "GEO-BEACON"}) {
            const std::string sat =
                CallMethod(connect, "GetObjectPathSatellite", name, serr).ToText();
            // AccessTimePeriod answers an empty list for "NoAccesses", where AccessScenario fails.
            const ObjectRef times =
                CallMethod(connect, "AccessTimePeriod", path, sat, "1 Jan 2027 00:00:00.00",
                           "2 Jan 2027 00:00:00.00", true, serr)
                    .ToObject();
            Check(serr, name);
            const int count = GetProperty(times, "Count").ToInt32() / 2;
            std::cout << "  " << std::left << std::setw(16) << name << std::right << " " << count
                      << (count == 1 ? " interval" : " intervals");
            for (int i = 1; i <= std::min(count, 3); ++i) {
                std::cout << (i == 1 ? ": " : ", ")
                          << GetProperty(times, "Item", 2 * i - 1).ToText() << " to "
                          << GetProperty(times, "Item", 2 * i).ToText();
            }
            std::cout << (count > 3 ? ", ..." : "") << "\n";
        }

        // A picture while the station is in view: the station's track in red, the access line
        // kept by Access with its line graphics on.
        CallMethod(connect, "VehicleGraphics", station, kColor, kRedLine, serr);
        CallMethod(connect, "VehicleGraphics",
                   CallMethod(connect, "GetObjectPathSatellite", "SUNSYNC-IMAGER", serr), kColor,
                   kLtBlueLine, serr);
        CallMethod(connect, "Access", path, station, true, true, true, serr);
        const ObjectRef passes =
            CallMethod(connect, "AccessScenario", path, station, serr).ToObject();
        const int pass_count = GetProperty(passes, "Count").ToInt32() / 2;
        // Moves the animation to the middle of pass k (from 1), less `before_s` seconds.
        const auto to_pass = [&](int k, double before_s) {
            const automation::Date rise = CallMethod(connect, "ConvertUTCGtoDate",
                                                     GetProperty(passes, "Item", 2 * k - 1), serr)
                                              .ToDate();
            const automation::Date set =
                CallMethod(connect, "ConvertUTCGtoDate", GetProperty(passes, "Item", 2 * k), serr)
                    .ToDate();
            const automation::Date at{(rise.serial + set.serial) / 2 - before_s / 86400};
            CallMethod(connect, "Animate", kSetTime, CallMethod(connect, "ConvertDateToUTCG", at));
        };
        if (pass_count >= 1) to_pass(1, 0);
        CallMethod(connect, "VOAnnotation", "Telvane session on the simulation engine");
        const std::string picture = (output / "scenario.png").string();
        Command(connect, "Map */ SnapFrame ToFile " + Quoted(picture));
        std::cout << "map at " << CallMethod(connect, "GetAnimTime").ToText() << " written to "
                  << picture << "\n";

        // The 3-D window: the station drawn with its own model and drop lines, a vector from
        // the facility to it while they see each other, the facility's access data text; seen
        // from above, then from behind the station over five minutes of its pass.
        const std::string model = TELVANE_EXAMPLES_DIR "/models/station.gltf";
        CallMethod(connect, "Model", station, true, model, serr);
        CallMethod(connect, "ScaleModel", station, 1.5f, serr);
        CallMethod(connect, "EphemDropLines", station, true, 120.0, 1.0, serr);
        CallMethod(connect, "CreateVector", path, station, "ToStation", true, kYellowLine, 8.0,
                   "km", serr);
        CallMethod(connect, "DynDataText", "Facility/Boulder", "Satellite/ORBITAL-STATION",
                   "Access", true, "yellow", 15.0f, 100.0f, serr);
        Check(serr, "3-D settings");
        // The annotation stays on the map: in the 3-D view the data text stands there. The
        // day's last pass is in daylight.
        CallMethod(connect, "VOAnnotationDelete", "annotation9");
        if (pass_count >= 1) to_pass(pass_count, 0);
        CallMethod(connect, "ViewTop");
        CallMethod(connect, "ViewZoom", 24000.0f);
        const std::string snapshot = (output / "scenario-3d.png").string();
        if (!CallMethod(connect, "SnapFrame", snapshot, serr).ToBool()) {
            throw std::runtime_error("the 3-D window could not be snapped to " + snapshot);
        }
        std::cout << "3-D view at " << CallMethod(connect, "GetAnimTime").ToText() << " written to "
                  << snapshot << "\n";

        const std::string video = (output / "station-pass.webm").string();
        CallMethod(connect, "ViewObject", "Satellite/ORBITAL-STATION");
        if (pass_count >= 1) to_pass(pass_count, 150);
        Command(connect, "Animate * TimeStep 5");
        Command(connect, "SoftVtr3D */ File " + Quoted(video));
        CallMethod(connect, "SoftVtr3DRecord", int16_t{-1}, serr);
        Check(serr, "recording");
        constexpr int kSteps = 60;  // five minutes at 5 s a frame
        for (int step = 0; step < kSteps; ++step) CallMethod(connect, "Animate", kStep);
        CallMethod(connect, "SoftVtr3DRecord", int16_t{0}, serr);
        Check(serr, "recording");
        std::cout << "recording of " << kSteps + 1 << " frames written to " << video << "\n";

        // Shapefiles: the ground tracks and the places of every object.
        for (const auto& [kind, name] : {std::pair{kPolyline, "tracks"}, {kPoint, "places"}}) {
            Variant shapes(name);
            CallMethod(connect, "GISExport", shapes, output.string(), kind, "*", serr);
            Check(serr, name);
            std::cout << "shapefile written: " << (output / shapes.ToText()).string() << "\n";
        }
    } catch (const automation::Error& e) {
        std::cerr << "error " << e.Number() << ": " << e.Description() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
