// Scenario files that do not read: each is refused with the file's name and what was wrong.
#include "storage/scenario_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "application/engine.h"

namespace orvex {
namespace {

using ::testing::HasSubstr;

// Each row's text is refused, with a description holding row.says.
template <class Rows>
void ExpectEachRefused(const Rows& rows) {
    for (const auto& row : rows) {
        // Names the row in the failures reported below it, as the rows share these lines.
        SCOPED_TRACE(row.says);
        try {
            // Just InputError counts as a refusal. An exception of another type, such as one from
            // the JSON library, leaves the loop and fails the test.
            ScenarioFromText(row.text, "s.sc");
            // Records the failure without leaving the function, so the remaining rows are still
            // tried.
            ADD_FAILURE() << "read";
        } catch (const InputError& e) {
            EXPECT_THAT(e.what(), HasSubstr(row.says));
        }
    }
}

TEST(ScenarioFile, RefusesWhatItCannotRead) {
    const std::string valid = ScenarioToText(Scenario());
    // Changes the first place where the text occurs and leaves the rest of the file valid, so a
    // row fails for one reason. If the writer's layout changes and the text is gone, the
    // expectation names it before replace throws on npos.
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string text = valid;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // The step_s row takes in the start of the next line with its single space of indent, which
    // ties the match to the scenario's own step and not to the animation's key of that name. The
    // last row cuts the JSON in half and asks just for the file's name, as the place where reading
    // stops depends on the length of the text.
    const struct {
        std::string text;
        const char* says;
    } rows[] = {
        {"", "s.sc:1: not a orvex-scenario file"},
        {"{\"format\": 1}", "s.sc: not a orvex-scenario file"},
        {"[1, 2]", "s.sc: not a orvex-scenario file"},
        {with("\"version\": 1", "\"version\": 2"),
         "version 2 of the orvex-scenario format is not known"},
        {with("\"name\": \"Scenario1\"", "\"name\": 5"), "s.sc: "},
        {with("\"name\": \"Scenario1\"", "\"name\": \"a b\""), "s.sc: name: the name 'a b'"},
        {with("\"step_s\": 60.0,\n \"stop_s\"", "\"step_s\": -1.0,\n \"stop_s\""),
         "s.sc: step_s: the time step must be positive"},
        {with("\"objects\": []", "\"objects\": [{\"class\": \"Planet\", \"name\": \"P\"}]"),
         "unknown class"},
        {with("\"objects\": []",
              "\"objects\": [{\"class\": \"Ship\", \"name\": \"S\", \"parent\": \"\", "
              "\"motion\": {\"kind\": \"teleport\"}}]"),
         "unknown motion kind 'teleport'"},
        {with("\"accesses\": []", "\"accesses\": [{\"from\": \"Ship/A\", \"to\": \"Ship/B\"}]"),
         "names an object not in the file"},
        {valid.substr(0, valid.size() / 2), "s.sc:"},
    };
    ExpectEachRefused(rows);
    // The unchanged text reads and is written back byte for byte, so the refusals above come from
    // the changes and not from the text they start from.
    EXPECT_EQ(ScenarioToText(ScenarioFromText(valid, "s.sc")), valid);
}

// A scenario the commands made: a facility with a sensor, an aircraft on a route, a chain and
// a constellation.
std::string CommandsScenario() {
    Engine engine;
    // The order of these commands fixes the places of the objects in the file, and the paths of
    // the next test, such as /objects/3/members, count on it. A command that makes another object
    // belongs at the end. The chain and the constellation have no New command: the first Add makes
    // them.
    for (const char* command :
         {"New / */Facility F1", "Setposition */Facility/F1 Geodetic 10 20 0",
          "New / */Facility/F1/Sensor S1", "New / */Aircraft A1",
          "Addwaypoint */Aircraft/A1 DetTimeFromVelAcc 10 20 1 0.2 0",
          "Addwaypoint */Aircraft/A1 DetTimeFromVelAcc 11 21 1 0.2 0",
          "Chains */Chain/C1 Add */Facility/F1", "Chains */Chain/C1 Add */Aircraft/A1",
          "Chains */Constellation/K1 Add */Aircraft/A1"}) {
        engine.Execute(command);
    }
    return ScenarioToText(engine.TheScenario());
}

// The loader refuses what the commands refuse, naming the key; objects are F1 (0), S1 (1),
// A1 (2), C1 (3), K1 (4).
TEST(ScenarioFile, RefusesValuesTheCommandsRefuse) {
    const std::string valid = CommandsScenario();
    // Applies a JSON Patch to the valid file. Replacing a key that is not there throws, so a key
    // renamed in the format fails the test instead of leaving a row without its change.
    const auto patched = [&](const std::string& patch) {
        return nlohmann::json::parse(valid).patch(nlohmann::json::parse(patch)).dump(1);
    };
    // Dumping the value escapes control characters, so a tab or a zero byte in a name is still
    // valid JSON and reaches the check of names instead of failing in the parser.
    const auto replace = [&](const std::string& path, const nlohmann::json& value) {
        return patched(R"([{"op": "replace", "path": ")" + path + R"(", "value": )" + value.dump() +
                       "}]");
    };
    // The path "/objects/-" appends, so after the five objects 0 to 4 the new sensor is objects[5]
    // in the messages.
    const std::string sensor_on =
        R"([{"op": "add", "path": "/objects/-", "value": {"class": "Sensor", "name": "S2",
            "parent": "PARENT", "motion": null}}])";
    // Works on a copy, so the pattern keeps its PARENT for the next row; 6 is the length of that
    // word.
    const auto sensor_on_parent = [&](const std::string& parent) {
        std::string patch = sensor_on;
        return patched(patch.replace(patch.find("PARENT"), 6, parent));
    };
    // Indexes in the messages follow from the appends: C1 holds F1 and A1 as members 0 and 1, so a
    // third is members[2], while K1 holds one, so a second is members[1]. The name with a zero
    // byte is given its length of 3, or the string would end at the zero, and its literal is split
    // so that \0 and 1 are not read as one octal escape. Case counts in a parent's key, as
    // facility/f1 is not found, but not between names, as a1 clashes with A1.
    const struct {
        std::string text;
        const char* says;
    } rows[] = {
        {replace("/name", "a\tb"), "s.sc: name: the name 'a\tb' may hold only"},
        {replace("/objects/0/name", "F\n1"), "s.sc: objects[0].name: the name"},
        {replace("/objects/0/name", "F\t1"), "objects[0].name: the name"},
        {replace("/objects/0/name", std::string("F\0"
                                                "1",
                                                3)),
         "objects[0].name: the name"},
        {replace("/objects/2/name", "A*"), "objects[2].name: the name 'A*'"},
        {replace("/objects/2/name", std::string(100000, 'a')),
         "objects[2].name: the name is longer than 256 characters"},
        {patched(R"([{"op": "add", "path": "/objects/3/members/-", "value": "Chain/C1"}])"),
         "objects[3].members[2]: a chain cannot be a member of a chain"},
        {patched(R"([{"op": "add", "path": "/objects/4/members/-", "value": "Constellation/K1"}])"),
         "objects[4].members[1]: a constellation holds no chains or constellations"},
        {patched(R"([{"op": "add", "path": "/objects/3/members/-", "value": "Facility/F1"}])"),
         "objects[3].members[2]: Facility/F1 is in Chain/C1 already"},
        {patched(R"([{"op": "add", "path": "/objects/3/members/-", "value": "Ship/Gone"}])"),
         "objects[3].members[2]: 'Ship/Gone' is not the key of an object"},
        {patched(R"([{"op": "add", "path": "/objects/0/members", "value": ["Aircraft/A1"]}])"),
         "objects[0].members[0]: only chains and constellations have members"},
        {sensor_on_parent("Facility/F1/Sensor/S1"),
         "objects[5]: Sensor cannot be attached to Facility/F1/Sensor/S1"},
        {sensor_on_parent("Chain/C1"), "objects[5]: Sensor cannot be attached to Chain/C1"},
        {sensor_on_parent("facility/f1"), "objects[5]: no object facility/f1 to attach S2 to"},
        {replace("/objects/0/motion/lat_deg", 1e308),
         "objects[0].motion.lat_deg: 1E+308 is outside -90 to 90 degrees"},
        {replace("/objects/2/motion/waypoints/1/lon_deg", -400),
         "objects[2].motion.waypoints[1].lon_deg: -400 is outside -360 to 360 degrees"},
        {replace("/objects/2/motion/waypoints/0/speed_km_s", -1),
         "objects[2].motion.waypoints[0].speed_km_s: negative"},
        {replace("/objects/2/motion/waypoints/0/method", 1e308),
         "objects[2].motion.waypoints[0].method: not from 1 to 3"},
        {replace("/objects/2/motion/waypoints/0/method", 1.5),
         "objects[2].motion.waypoints[0].method: not a whole number"},
        {replace("/objects/2/motion/waypoints/0/method", "1"),
         "objects[2].motion.waypoints[0].method: not a number"},
        {replace("/epoch_s", 1e308), "s.sc: epoch_s: the time 1E+308 s is outside 1 Jan 1900"},
        {replace("/epoch_s", -1e308), "epoch_s: the time -1E+308 s is outside 1 Jan 1900"},
        {replace("/start_s", -1e308), "start_s: the time -1E+308 s is outside 1 Jan 1900"},
        // Written as 1 Jan 2201, which no date text reads: refused like SetEpoch refuses it.
        {replace("/epoch_s", UtcFromCalendar(2201, 1, 1) - 0.003), "epoch_s: the time"},
        {replace("/animation/time_s", 1e308), "animation.time_s: the time 1E+308 s"},
        {replace("/animation/stop_s", -1e308), "animation.stop_s: the time -1E+308 s"},
        {replace("/animation/step_s", 0), "animation.step_s: the time step must be positive"},
        {replace("/animation/paused", 1), "animation.paused: not true or false"},
        {replace("/objects/1/motion", nlohmann::json::parse(R"({"kind": "site", "lat_deg": 0,
            "lon_deg": 0, "alt_km": 0})")),
         "objects[1].motion: Sensor S1 cannot be given a position"},
        {patched(R"([{"op": "add", "path": "/objects/0/shape", "value": {"inner_half_angle": 0,
            "outer_half_angle": 10, "min_clock": 0, "max_clock": 360}}])"),
         "objects[0].shape: Facility F1 is not a sensor"},
        {patched(R"([{"op": "add", "path": "/objects/1/pointing", "value": {"azimuth": 0,
            "elevation": 1e308}}])"),
         "objects[1].pointing.elevation: the elevation must lie within -90 to 90 degrees"},
        {patched(R"([{"op": "add", "path": "/objects/2/constraints/-", "value":
            {"name": "ElevationAngle", "min": 5}}])"),
         "objects[2].constraints[0]: Aircraft A1 cannot carry ElevationAngle"},
        {patched(R"([{"op": "add", "path": "/objects/-", "value": {"class": "Aircraft",
            "name": "a1", "parent": "", "motion": null}}])"),
         "objects[5]: Aircraft a1 already exists"},
    };
    ExpectEachRefused(rows);
    // Attached sensors, waypoints and members also survive reading and writing unchanged, which
    // the empty scenario of the first test cannot show.
    EXPECT_EQ(ScenarioToText(ScenarioFromText(valid, "s.sc")), valid);
}

}  // namespace
}  // namespace orvex
