// The engine's graphics commands (Graphics, VO, BatchGraphics, SoftVtr3D): each input line is
// a command. A refused command is described and leaves the scenario exactly as it was; after
// every command the scenario saves and loads back to the same text, so whatever the commands
// store the scenario file reads. Commands that write files (SnapFrame, GIS) are skipped.
#include <cstdlib>

#include "automation/error.h"
#include "automation/object.h"
#include "engine.h"
#include "engine_fuzz.h"
#include "fuzz_input.h"
#include "scenario.h"
#include "scenario_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvex::Engine engine;
    for (const char* setup :
         {"New / */Facility Base", "Setposition */Facility/Base Geodetic 10 20 0.1",
          "New / */Aircraft Jet", "New / */Facility/Base/Sensor Dish"}) {
        engine.Execute(setup);
    }
    int commands = 0;
    for (const std::string& command : fuzz::Lines(fuzz::AsText(data, size))) {
        if (++commands > 64) break;
        if (fuzz::TouchesFiles(command)) continue;
        const std::string before = orvex::ScenarioToText(engine.TheScenario());
        try {
            engine.Execute(command);
        } catch (const automation::Error& e) {
            if (e.Description().empty()) std::abort();
            if (orvex::ScenarioToText(engine.TheScenario()) != before)
                std::abort();  // half applied
            continue;
        }
        const std::string saved = orvex::ScenarioToText(engine.TheScenario());
        if (orvex::ScenarioToText(orvex::ScenarioFromText(saved, "fuzz")) != saved) std::abort();
    }
    return 0;
}
