// Object files: Load / */<Class> (the input's first byte chooses the class and place) adds
// all of the file or nothing. A refusal is described and leaves the scenario exactly as it
// was; an accepted file keeps every object there was, adds the object loaded and only what is
// attached below it, and leaves a scenario that holds only what the commands accept.
#include "fuzz_input.h"
#include "scenario_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static constexpr const char* kTargets[] = {"*/Facility",      "*/Facility/Base/Sensor",
                                               "*/Aircraft",      "*/Chain",
                                               "*/Constellation", "*/Satellite",
                                               "*/Sensor",        "*/Missile"};
    const std::string target = kTargets[data[0] % std::size(kTargets)];
    orvex::Engine engine;
    for (const char* setup :
         {"New / */Facility Base", "Setposition */Facility/Base Geodetic 10 20 0.1",
          "New / */Aircraft Jet", "New / */Facility/Base/Sensor Dish",
          "Chains */Chain/Link Add */Facility/Base"}) {
        engine.Execute(setup);
    }
    const auto before = engine.TheScenario().Objects();
    if (!fuzz::LoadAllOrNothing(engine, target, fuzz::AsText(data + 1, size - 1))) return 0;
    const orvex::Scenario& after = engine.TheScenario();
    if (after.Objects().size() <= before.size()) std::abort();
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (after.Objects()[i] != before[i]) std::abort();
    }
    const std::string top = orvex::Scenario::KeyOf(*after.Objects()[before.size()]);
    for (std::size_t i = before.size() + 1; i < after.Objects().size(); ++i) {
        if (!orvex::Scenario::KeyOf(*after.Objects()[i]).starts_with(top + "/")) std::abort();
    }
    fuzz::CheckAsCommandsWould(after);
    return 0;
}
