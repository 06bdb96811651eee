// The 3-D view and batch mode through Telvane: what each operation stores, that it
// survives saving and loading, and the view turned to look from one object.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "graphics_fixture.h"

namespace {

using integration::GraphicsThroughConnect;
using nlohmann::json;

TEST_F(GraphicsThroughConnect, ViewAndBatchAreStoredAndSurviveSaveAndLoad) {
    EXPECT_TRUE(connect->BatchGraphics(telvane::OnOff::TurnOn));
    EXPECT_TRUE(connect->ViewTop().IsEmpty());
    EXPECT_TRUE(connect->ViewZoom(5000).IsEmpty());
    std::string to = "Jet";
    EXPECT_TRUE(connect->ViewLatLonAlt(to, 40, -105, 12).IsEmpty());
    EXPECT_EQ(to, "Aircraft/Jet");
    ASSERT_EQ(serr, "");

    const std::string saved = Saved();
    const json scene = GraphicsIn(saved, "");
    EXPECT_EQ(scene.at("batch"), true);
    EXPECT_EQ(scene.at("recording"), false);  // only while a recording is open
    // The view from a place replaces the top view and its zoom.
    EXPECT_EQ(scene.at("view"),
              json::parse(R"({"from_lla": [40, -105, 12], "to_object": "Aircraft/Jet"})"));
    ExpectReloadSavesTheSame(saved);

    // Off again, and the view looking from one object to another.
    EXPECT_TRUE(connect->BatchGraphics(telvane::OnOff::TurnOff));
    EXPECT_TRUE(connect->ViewObject("Satellite/STATION-1").IsEmpty());
    const json after = GraphicsIn(Saved(), "");
    EXPECT_EQ(after.at("batch"), false);
    EXPECT_EQ(after.at("view").at("from_object"), "Satellite/STATION-1");
    EXPECT_FALSE(after.at("view").contains("from_lla"));

    // Top leaves the view from the object; a zoom after it stays.
    EXPECT_TRUE(connect->ViewTop().IsEmpty());
    EXPECT_TRUE(connect->ViewZoom(8000).IsEmpty());
    EXPECT_EQ(GraphicsIn(Saved(), "").at("view"),
              json::parse(R"({"orientation": "Top", "zoom_km": 8000})"));
}

}  // namespace
