// A scripted scenario session through Telvane, as a scripting client would run it: the
// Connect class created by name and called by member name. The application is the project's
// scriptable double, answering a few commands the way a scenario would.
#include <iostream>
#include <memory>
#include <string>

#include "automation/automation.h"
#include "orvexsim/application_double.h"

using automation::CallMethod;
using automation::Variant;

int main() {
    auto script = std::make_shared<orvexsim::Script>();
    script->Answer("GetEpoch *", {"\"1 Jul 1999 00:00:00.00\""})
        .Answer("AllInstanceNames /",
                {"/Scenario/Demo/Satellite/Sat1 /Scenario/Demo/Satellite/Sat1/Sensor/Cam "
                 "/Scenario/Demo/Ship/Tender\n"})
        .Answer("Position */Satellite/Sat1", {"12.5 -45.25 402.1 0.01 0.02 -0.001"})
        .Reject("Load / Scenario /missing.sc", "Scenario file not found");
    orvexsim::RegisterApplicationDouble(script);

    try {
        automation::ObjectRef connect = automation::CreateObject("Telvane.Connect");
        CallMethod(connect, "LoadOrvex");

        Variant serr("");
        std::cout << "epoch: " << CallMethod(connect, "GetEpoch", serr).ToText() << "\n";
        std::cout << "satellite path: "
                  << CallMethod(connect, "GetObjectPathSatellite", "sat1", serr).ToText() << "\n";

        automation::ObjectRef position =
            CallMethod(connect, "Position", "*/Satellite/Sat1", serr).ToObject();
        std::cout << "altitude: " << automation::GetProperty(position, "", "Alt").ToText()
                  << " km\n";

        Variant sensors = CallMethod(connect, "AllSensors", serr);
        std::cout << "sensors: " << automation::GetProperty(sensors.ToObject(), "Count").ToText()
                  << "\n";

        Variant failure("");
        bool loaded = CallMethod(connect, "LoadScenario", "/missing.sc", failure).ToBool();
        std::cout << "load scenario: " << (loaded ? "loaded" : "failed: " + failure.ToText())
                  << "\n";

        std::cout << "commands sent:\n";
        for (const std::string& command : script->Commands()) std::cout << "  " << command << "\n";
    } catch (const automation::Error& e) {
        std::cerr << "error " << e.Number() << ": " << e.Description() << "\n";
        return 1;
    }
    return 0;
}
