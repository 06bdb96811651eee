// Object files: Load / */<Class> adds the file's object and what is attached to it, all of it
// or, when any part is refused, nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "application/engine.h"
#include "automation/error.h"
#include "storage/scenario_file.h"

namespace orvex {
namespace {

using ::testing::HasSubstr;

// Saves an object from one engine and loads edited copies of that file into another, so the file's
// names clash with the target scenario only where a test wants them to.
class ObjectFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("orvex_object_file_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // F1 with its sensor S1, saved; then a scenario holding F0 and its sensor X.
        Engine source;
        // The order matters: the facility must exist before it can be positioned or given a
        // sensor.
        for (const char* command :
             {"New / */Facility F1", "Setposition */Facility/F1 Geodetic 10 20 0",
              "New / */Facility/F1/Sensor S1", "Point */Facility/F1/Sensor/S1 Fixed AzEl 0 45"}) {
            source.Execute(command);
        }
        source.Execute("Save / */Facility/F1 \"" + File("f1.obj") + "\"");
        std::ifstream in(File("f1.obj"));
        // Kept as parsed JSON so that a test can describe its change as a patch. The facility is
        // objects[0] and its sensor objects[1], and the patches and expected messages depend on
        // that order.
        saved_ = nlohmann::json::parse(in);
        for (const char* command : {"New / */Facility F0", "New / */Facility/F0/Sensor X"})
            engine_.Execute(command);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string File(const std::string& name) const { return (dir_ / name).string(); }
    // Loads the saved file patched (RFC 6902) and returns the refusal, empty when accepted.
    std::string Load(const std::string& patch, const std::string& target = "*/Facility") {
        // patch returns a changed copy and leaves saved_ as it was, so changes do not pile up from
        // one call to the next. The temporary stream closes at the end of the statement, before
        // the engine opens the file.
        std::ofstream(File("x.obj")) << saved_.patch(nlohmann::json::parse(patch)).dump(1);
        try {
            engine_.Execute("Load / " + target + " \"" + File("x.obj") + "\"");
            return {};
        } catch (const automation::Error& e) {
            return e.Description();
        }
    }

    std::filesystem::path dir_;
    nlohmann::json saved_;
    Engine engine_;
};

TEST_F(ObjectFile, ARefusedLoadChangesNothing) {
    // The whole scenario as text, so a partial change to any saved part of it shows up in the
    // comparison.
    const std::string before = ScenarioToText(engine_.TheScenario());
    const auto sensor = [](const std::string& name, const std::string& parent) {
        // The path "/objects/-" appends to the array, so the added sensor becomes objects[2], the
        // index that the messages name.
        return R"([{"op": "add", "path": "/objects/-", "value": {"class": "Sensor", "name": ")" +
               name + R"(", "parent": ")" + parent + R"(", "motion": null}}])";
    };
    // Several rows fail on the last object, after the ones before it have proved acceptable; these
    // show that nothing is added until everything has been checked. F0 is in the scenario, but
    // attaching S2 to it is refused because it is not the object being loaded.
    const struct {
        std::string patch, target;
        const char* says;
    } rows[] = {
        {sensor("S1", "Facility/F1"), "*/Facility", "objects[2]: Sensor S1 already exists"},
        {sensor("S2", "Facility/F9"), "*/Facility",
         "objects[2]: no object Facility/F9 to attach S2 to"},
        {sensor("S2", "Facility/F0"), "*/Facility",
         "objects[2]: Sensor S2 is not attached to Facility/F1"},
        {sensor("S2", "Facility/F1/Sensor/S1"), "*/Facility",
         "objects[2]: Sensor cannot be attached to Facility/F1/Sensor/S1"},
        {R"([{"op": "add", "path": "/objects/-", "value": {"class": "Ship", "name": "Extra",
            "parent": "", "motion": null}}])",
         "*/Facility", "objects[2]: Ship Extra is not attached to Facility/F1"},
        {R"([{"op": "replace", "path": "/objects/0/name", "value": "F0"}])", "*/Facility",
         "objects[0]: Facility F0 already exists"},
        {R"([{"op": "replace", "path": "/objects/0/motion/lat_deg", "value": 1e308}])",
         "*/Facility", "objects[0].motion.lat_deg: 1E+308 is outside -90 to 90 degrees"},
        {R"([{"op": "replace", "path": "/objects/1/pointing/elevation", "value": 91}])",
         "*/Facility", "objects[1].pointing.elevation: the elevation must lie within"},
        {R"([{"op": "remove", "path": "/objects/0"}])", "*/Facility",
         "objects[0]: no object Facility/F1 to attach S1 to"},
        {"[]", "*/Ship", "objects[0]: holds Facility F1, not the Ship loaded"},
        {R"([{"op": "replace", "path": "/objects", "value": []}])", "*/Facility",
         "holds no Facility to load"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.says);
        EXPECT_THAT(Load(row.patch, row.target), HasSubstr(row.says));
        // One engine serves all the rows, so the comparison has to hold after each of them and not
        // just at the end.
        EXPECT_EQ(ScenarioToText(engine_.TheScenario()), before);
    }
}

TEST_F(ObjectFile, LoadsTheObjectAndItsSensorOnce) {
    // An empty patch loads the file exactly as it was saved.
    ASSERT_EQ(Load("[]"), "");
    const Scenario& scenario = engine_.TheScenario();
    // Stops here when the sensor is absent, because the next line dereferences the result.
    ASSERT_TRUE(scenario.Find("*/Facility/F1/Sensor/S1"));
    EXPECT_EQ(scenario.Find("*/Facility/F1/Sensor/S1")->pointing->elevation, 45);
    const std::string after = ScenarioToText(scenario);
    // The second load clashes with the first one's F1, which also shows that a load does not
    // replace an object of the same name.
    EXPECT_THAT(Load("[]"), HasSubstr("objects[0]: Facility F1 already exists"));
    EXPECT_EQ(ScenarioToText(scenario), after);
}

}  // namespace
}  // namespace orvex
