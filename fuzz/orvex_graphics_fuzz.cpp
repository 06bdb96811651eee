// The engine's graphics commands (Graphics, VO, BatchGraphics, SoftVtr3D): each input line is
// a command. A refused command is described and leaves the scenario exactly as it was; after
// every command the scenario saves and loads back to the same text, so whatever the commands
// store the scenario file reads. Commands that write files (SnapFrame, GIS) are skipped.
#include <cstdlib>

#include "engine_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::RunCommands(fuzz::AsText(data, size), [](orvex::Engine& engine) {
        const std::string saved = orvex::ScenarioToText(engine.TheScenario());
        if (orvex::ScenarioToText(orvex::ScenarioFromText(saved, "fuzz")) != saved) std::abort();
    });
    return 0;
}
