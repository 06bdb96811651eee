#pragma once
// A scenario for the graphics operations: a satellite from an element set, an aircraft flying
// north and a facility below it; what an operation stored is read from the saved scenario.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine_session.h"

namespace integration {

class GraphicsThroughConnect : public EngineSession {
  protected:
    void SetUp() override {
        EngineSession::SetUp();
        if (HasFatalFailure()) return;
        const std::string tle = WriteFile(dir / "station.tle", kStation);
        ASSERT_TRUE(connect->TLEFileLoad(tle, true, 60, "", "", false, false, serr)) << serr;
        std::string path;
        ASSERT_TRUE(connect->NewObject("Jet", telvane::ObjectType::Aircraft, path, serr)) << serr;
        ASSERT_TRUE(connect->AddWayPoint(telvane::WayPointOp::DetTimeAccFromVel, path, "40", "-105",
                                         "10", serr, "", "0.25"));
        ASSERT_TRUE(connect->AddWayPoint(telvane::WayPointOp::DetTimeAccFromVel, path, "41", "-105",
                                         "10", serr, "", "0.25"));
        ASSERT_TRUE(connect->NewObject("Base", telvane::ObjectType::GroundFacility, path, serr))
            << serr;
        ASSERT_TRUE(connect->SetPositionFacilityTarget(path, 40, -105, 1.6, serr)) << serr;
        ASSERT_EQ(serr, "");
    }

    // The saved graphics of an object (by key), or of the scenario (empty key).
    static nlohmann::json GraphicsIn(const std::string& saved, const std::string& key) {
        const nlohmann::json j = nlohmann::json::parse(saved);
        if (key.empty()) return j.at("graphics");
        for (const nlohmann::json& o : j.at("objects")) {
            const std::string own = (o.at("parent").get<std::string>().empty()
                                         ? ""
                                         : o.at("parent").get<std::string>() + "/") +
                                    o.at("class").get<std::string>() + "/" +
                                    o.at("name").get<std::string>();
            if (own == key) return o.at("graphics");
        }
        ADD_FAILURE() << "no object " << key;
        return {};
    }

    // Loaded into another application, the scenario saves to the same text; the test goes on
    // with the other application.
    void ExpectReloadSavesTheSame(const std::string& saved) {
        const auto other = std::make_shared<telvane::Connect>();
        other->LoadOrvex();
        ASSERT_TRUE(other->LoadScenario((dir / "state.json").string(), serr)) << serr;
        connect = other;
        EXPECT_EQ(Saved(), saved);
    }

    const std::string sat = "*/Satellite/STATION-1", jet = "*/Aircraft/Jet",
                      base = "*/Facility/Base";
};

}  // namespace integration
