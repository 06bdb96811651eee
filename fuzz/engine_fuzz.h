#pragma once
// Shared by the engine's command fuzz targets.
#include <cstdlib>
#include <string>
#include <string_view>

#include "application/engine.h"
#include "automation/error.h"
#include "automation/object.h"
#include "fuzz_input.h"
#include "storage/scenario_file.h"

namespace fuzz {

// Commands that read or write files (the fuzzers must not touch the file system), found
// anywhere in the command whatever its letter case.
inline bool TouchesFiles(std::string_view command) {
    const std::string folded = automation::FoldCase(command);
    for (const char* word : {"save", "load", "tlefileload", "setstate", "setattitude",
                             "earthorientation", "gis", "snapframe"}) {
        if (folded.find(word) != std::string::npos) return true;
    }
    return false;
}

// Runs each line of the input as a command (at most 64, file commands skipped) on an engine
// with a facility, its sensor and an aircraft. A refused command must be described and leave
// the scenario exactly as it was; after each accepted one, accepted(engine) runs.
template <class Accepted>
void RunCommands(std::string_view text, Accepted accepted) {
    orvex::Engine engine;
    for (const char* setup :
         {"New / */Facility Base", "Setposition */Facility/Base Geodetic 10 20 0.1",
          "New / */Aircraft Jet", "New / */Facility/Base/Sensor Dish"}) {
        engine.Execute(setup);
    }
    int commands = 0;
    for (const std::string& command : Lines(text)) {
        if (++commands > 64) break;
        if (TouchesFiles(command)) continue;
        const std::string before = orvex::ScenarioToText(engine.TheScenario());
        try {
            engine.Execute(command);
        } catch (const automation::Error& e) {
            if (e.Description().empty()) std::abort();
            if (orvex::ScenarioToText(engine.TheScenario()) != before)
                std::abort();  // half applied
            continue;
        }
        accepted(engine);
    }
}

}  // namespace fuzz
