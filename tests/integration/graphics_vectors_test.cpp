// The vectors from one object to another through Telvane: created, changed and deleted, and
// what is left survives saving and loading.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "graphics_fixture.h"

namespace {

using integration::GraphicsThroughConnect;
using nlohmann::json;
using telvane::LineColor;

TEST_F(GraphicsThroughConnect, VectorsAreStoredAndSurviveSaveAndLoad) {
    EXPECT_TRUE(
        connect->CreateVector(base, sat, "ToStation", true, LineColor::YellowLine, 2, "km", serr));
    EXPECT_TRUE(
        connect->CreateVector(base, jet, "ToJet", true, LineColor::GreenLine, 1, "km", serr));
    EXPECT_TRUE(connect->ModifyVector(base, sat, false, serr));
    EXPECT_TRUE(connect->SetVectorDirMagColor(base, "ToStation", 0, 1500, LineColor::RedLine));
    EXPECT_TRUE(connect->DeleteVector(base, "ToJet", serr));
    ASSERT_EQ(serr, "");

    const std::string saved = Saved();
    const json b = GraphicsIn(saved, "Facility/Base");
    ASSERT_EQ(b.at("vectors").size(), 1u);
    EXPECT_EQ(b.at("vectors")[0].at("name"), "ToStation");
    EXPECT_EQ(b.at("vectors")[0].at("to"), "Satellite/STATION-1");
    EXPECT_EQ(b.at("vectors")[0].at("show"), false);
    EXPECT_EQ(b.at("vectors")[0].at("magnitude"), 1500);
    EXPECT_EQ(b.at("vectors")[0].at("color"), 4);
    EXPECT_EQ(b.at("vector_scale"), 1);  // the last CreateVector's scale
    ExpectReloadSavesTheSame(saved);
}

}  // namespace
