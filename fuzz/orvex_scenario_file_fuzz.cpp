// Scenario and object files: any text reads or is refused with a described error, and a
// scenario that reads writes back to a text that reads to the same text.
#include <cstdlib>

#include "fuzz_input.h"
#include "storage/scenario_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::AsText(data, size);
    try {
        const orvex::Scenario scenario = orvex::ScenarioFromText(text, "fuzz.sc");
        const std::string written = orvex::ScenarioToText(scenario);
        if (orvex::ScenarioToText(orvex::ScenarioFromText(written, "again.sc")) != written)
            std::abort();
    } catch (const orvex::InputError& e) {
        if (std::string_view(e.what()).empty()) std::abort();
    }
    try {
        orvex::Scenario scenario;
        orvex::ObjectsFromText(scenario, text, "fuzz.obj");
    } catch (const orvex::InputError&) {
    }
    return 0;
}
