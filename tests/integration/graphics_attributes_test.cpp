// The 2-D graphics attributes through Telvane: what each operation stores, that it survives
// saving and loading, and switching a whole class of objects.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "graphics_fixture.h"

namespace {

using automation::Variant;
using integration::GraphicsThroughConnect;
using nlohmann::json;
using telvane::LineColor;
using telvane::VehAtt;

// Values are set through the connection and read back from the JSON that Saved() returns, so a
// call that reports success without storing anything still fails here. The three objects take
// different attributes, and all are set before the one save they are checked in.
TEST_F(GraphicsThroughConnect, VehicleAttributesAreStoredAndSurviveSaveAndLoad) {
    // The enum is cast so that the Variant holds a plain 32-bit integer; red is saved as color 6.
    EXPECT_TRUE(connect->VehicleGraphics(sat, VehAtt::Color,
                                         Variant(static_cast<int32_t>(LineColor::RedLine)), serr));
    EXPECT_TRUE(connect->VehicleGraphics(sat, VehAtt::LineWidth, Variant(3), serr));
    EXPECT_TRUE(connect->VehicleGraphics(sat, VehAtt::LineStyle, Variant("Dashed"), serr));
    // A switch may come as a bool or as text: false here and "Off" for the route below are both
    // saved as JSON false.
    EXPECT_TRUE(connect->VehicleGraphics(sat, VehAtt::GroundTrack, Variant(false), serr));
    EXPECT_TRUE(connect->VehicleGraphics(jet, VehAtt::Route, Variant("Off"), serr));
    // LineShow is saved under basic_show, not under a key of its own name.
    EXPECT_TRUE(connect->VehicleGraphics(jet, VehAtt::LineShow, Variant(true), serr));
    // 0 is not the automation true: Off
    EXPECT_TRUE(connect->GraphicsDisplayObject(base, 0, serr).IsEmpty());
    ASSERT_EQ(serr, "");

    const std::string saved = Saved();
    const json s = GraphicsIn(saved, "Satellite/STATION-1");
    EXPECT_EQ(s.at("color"), 6);
    EXPECT_EQ(s.at("line_width"), 3);
    EXPECT_EQ(s.at("line_style"), "Dashed");
    EXPECT_EQ(s.at("ground_track"), false);
    const json j = GraphicsIn(saved, "Aircraft/Jet");
    EXPECT_EQ(j.at("route"), false);
    EXPECT_EQ(j.at("basic_show"), true);
    // The single display call with 0 clears both show and basic_show.
    const json b = GraphicsIn(saved, "Facility/Base");
    EXPECT_EQ(b.at("show"), false);
    EXPECT_EQ(b.at("basic_show"), false);
    // Keep this last: it loads the state.json that the latest Saved() wrote and then points
    // connect at the other application, while app still refers to the first.
    ExpectReloadSavesTheSame(saved);
}

// The pair comes before its styles, since an edit is refused while the satellite has no object for
// access intervals. The two periods get different values, so a mix-up between them would show.
TEST_F(GraphicsThroughConnect, AccessIntervalGraphicsAreStoredAndSurviveSaveAndLoad) {
    EXPECT_TRUE(connect->SetAttrType(telvane::SetAttType::AccessIntervals, sat, serr));
    EXPECT_TRUE(connect->AccessIntervalsObjects(true, serr, sat, "Facility/Base"));
    EXPECT_TRUE(connect->AccessIntervalsDisplay(sat, true, true, serr, LineColor::WhiteLine, 4));
    // From here the third argument is false, and the values land in during_no_access: colour 24
    // and width 2. The 7 and 4 set above must stay in during_access.
    EXPECT_TRUE(connect->AccessIntervalsRouteColor(sat, true, false, serr, LineColor::GrayLine));
    EXPECT_TRUE(connect->AccessIntervalsRouteWidth(sat, true, false, serr, 2));
    EXPECT_TRUE(connect->AccessIntervalsRouteDisplay(sat, true, false, serr));
    ASSERT_EQ(serr, "");

    const std::string saved = Saved();
    const json s = GraphicsIn(saved, "Satellite/STATION-1");
    EXPECT_EQ(s.at("attr_type"), "AccessIntervals");
    // The whole value is compared, so an extra object or key fails too; key order and spacing do
    // not matter to parsed JSON.
    EXPECT_EQ(
        s.at("access_intervals"),
        json::parse(
            R"({"Facility/Base": {"during_access": {"show": true, "color": 7, "line_width": 4},
                                                 "during_no_access": {"show": false, "color": 24, "line_width": 2}}})"));
    ExpectReloadSavesTheSame(saved);
}

// The satellite serves as the control: it must stay shown while the aircraft are switched off.
// Each check saves afresh, because an earlier text would not hold the latest switch.
TEST_F(GraphicsThroughConnect, DisplayObjectsSwitchesAWholeClass) {
    EXPECT_TRUE(connect->GraphicsDisplayObjects(telvane::ObjectType::Aircraft, 0, serr)) << serr;
    EXPECT_EQ(GraphicsIn(Saved(), "Aircraft/Jet").at("basic_show"), false);
    EXPECT_EQ(GraphicsIn(Saved(), "Satellite/STATION-1").at("basic_show"), true);
    EXPECT_TRUE(
        connect->GraphicsDisplayObjects(telvane::ObjectType::Aircraft, automation::kTrue, serr))
        << serr;
    EXPECT_EQ(GraphicsIn(Saved(), "Aircraft/Jet").at("basic_show"), true);
}

}  // namespace
