// Scenario files that do not read: each is refused with the file's name and what was wrong.
#include "storage/scenario_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvex {
namespace {

using ::testing::HasSubstr;

TEST(ScenarioFile, RefusesWhatItCannotRead) {
    const std::string valid = ScenarioToText(Scenario());
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string text = valid;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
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
        {with("\"name\": \"Scenario1\"", "\"name\": \"a b\""), "is not a name"},
        {with("\"step_s\": 60.0,\n \"stop_s\"", "\"step_s\": -1.0,\n \"stop_s\""),
         "time period or step"},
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
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 60));
        try {
            ScenarioFromText(row.text, "s.sc");
            ADD_FAILURE() << "read";
        } catch (const InputError& e) {
            EXPECT_THAT(e.what(), HasSubstr(row.says));
        }
    }
    EXPECT_EQ(ScenarioToText(ScenarioFromText(valid, "s.sc")), valid);
}

}  // namespace
}  // namespace orvex
