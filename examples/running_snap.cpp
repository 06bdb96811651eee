// Reads what another client built in a running application and pictures it: attaches to the
// application `orvex` serves (by its socket, or the lowest running instance), binds Telvane's
// Connect to it with SetOrvexRef, lists the objects and the station's passes over the
// facility, and snaps the map and the 3-D view at the first pass.
//   running-snap [unix:<socket>] [<output folder>]
#include <filesystem>
#include <iostream>
#include <string>

#include "automation/automation.h"
#include "remoting/running.h"

using automation::CallMethod;
using automation::GetProperty;
using automation::ObjectRef;
using automation::Variant;

int main(int argc, char** argv) {
    const std::string name = argc > 1 ? argv[1] : "Orvex.Application";
    const std::filesystem::path output = argc > 2 ? argv[2] : "telvane-output";
    try {
        const ObjectRef app = automation::GetObject(name);
        const ObjectRef connect = automation::CreateObject("Telvane.Connect");
        Variant serr("");
        CallMethod(connect, "SetOrvexRef", Variant(app), serr);
        const std::string listing = CallMethod(connect, "AllInstanceNames", serr).ToText();
        std::cout << "attached to the running application: " << listing << "\n";
        const Variant station =
            CallMethod(connect, "GetObjectPathSatellite", "ORBITAL-STATION", serr);
        const Variant base("*/Facility/Boulder");
        const ObjectRef passes =
            CallMethod(connect, "AccessScenario", base, station, serr).ToObject();
        if (!serr.ToText().empty()) throw std::runtime_error("passes: " + serr.ToText());
        const int count = GetProperty(passes, "Count").ToInt32() / 2;
        std::cout << "station passes over Boulder: " << count << "\n";
        if (count > 0) CallMethod(connect, "Animate", 9, GetProperty(passes, "Item", 1));
        std::filesystem::create_directories(output);
        const std::string map = std::filesystem::absolute(output / "running-map.png").string();
        const std::string view = std::filesystem::absolute(output / "running-3d.png").string();
        if (!CallMethod(connect, "ExecuteCommand", "Map */ SnapFrame ToFile \"" + map + "\"")
                 .ToBool() ||
            !CallMethod(connect, "SnapFrame", view, serr).ToBool()) {
            throw std::runtime_error("the running application could not snap its pictures");
        }
        std::cout << "pictures of the running application written to " << map << " and " << view
                  << "\n";
    } catch (const automation::Error& e) {
        std::cerr << "error " << e.Number() << ": " << e.Description() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
