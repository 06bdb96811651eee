// The 3-D models and drop lines through Telvane: what each operation stores and that it
// survives saving and loading.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/model_files.h"
#include "graphics_fixture.h"

namespace {

using integration::GraphicsThroughConnect;
using nlohmann::json;

// The jet's model is switched on with a file that exists, while the satellite's is switched off
// with a path this test does not create; both paths are saved as given.
TEST_F(GraphicsThroughConnect, ModelsAndDropLinesAreStoredAndSurviveSaveAndLoad) {
    const std::string model = integration::WriteFile(dir / "jet.glb", test_models::TriangleGlb());
    EXPECT_TRUE(connect->Model(jet, true, model, serr));
    EXPECT_TRUE(connect->VOModel("*/Satellite/STATION-1", "/models/station.glb", false, serr));
    // 2.5 is exact in a float, so the saved number can be compared with == below; a scale such as
    // 0.1 would not match its double.
    EXPECT_TRUE(connect->ScaleModel(jet, 2.5f, serr));
    EXPECT_TRUE(connect->EphemDropLines(sat, true, 120, 2, serr));
    ASSERT_EQ(serr, "");

    const std::string saved = Saved();
    const json s = GraphicsIn(saved, "Satellite/STATION-1");
    EXPECT_EQ(s.at("model_on"), false);
    EXPECT_EQ(s.at("model_file"), "/models/station.glb");
    EXPECT_EQ(s.at("drop_lines"), true);
    EXPECT_EQ(s.at("drop_line_interval_s"), 120);
    const json j = GraphicsIn(saved, "Aircraft/Jet");
    EXPECT_EQ(j.at("model_on"), true);
    EXPECT_EQ(j.at("model_file"), model);
    EXPECT_EQ(j.at("model_scale"), 2.5);
    // The jet's file is still there for the reload, since the folder is removed in TearDown.
    ExpectReloadSavesTheSame(saved);
}

}  // namespace
