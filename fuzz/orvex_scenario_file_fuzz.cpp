// Scenario files: any text reads or is refused with a described error. Loaded by the engine's
// Load / Scenario, a refused file leaves the scenario exactly as it was; an accepted one holds
// only what the commands accept, and saves to a text that reads to the same text.
#include "fuzz_input.h"
#include "scenario_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::AsText(data, size);
    orvex::Engine engine;
    for (const char* setup : {"New / */Facility Base", "New / */Facility/Base/Sensor Dish"})
        engine.Execute(setup);
    if (fuzz::LoadAllOrNothing(engine, "Scenario", text))
        fuzz::CheckAsCommandsWould(engine.TheScenario());
    return 0;
}
