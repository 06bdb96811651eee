// The engine's command reader and handlers: each input line is a command. A command either
// answers or is refused with a description naming it, and a refused command leaves the
// scenario exactly as it was. Commands that read or write files are skipped.
#include <cstdlib>

#include "automation/error.h"
#include "engine.h"
#include "engine_fuzz.h"
#include "fuzz_input.h"
#include "scenario_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvex::Engine engine;
    // a few objects to work on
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
        }
    }
    return 0;
}
