// The texts of the 3-D window through Telvane: dynamic data texts and annotations, what each
// operation stores and that it survives saving and loading.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "graphics_fixture.h"

namespace {

using automation::Variant;
using integration::GraphicsThroughConnect;
using nlohmann::json;

TEST_F(GraphicsThroughConnect, DataTextsAreStoredAndSurviveSaveAndLoad) {
    // An empty result and an untouched serr both mean success. serr is read once, after the two
    // calls.
    EXPECT_TRUE(
        connect->DynDataText("Facility/Base", "Satellite/STATION-1", "Access", true, "", 0, 0, serr)
            .IsEmpty());
    EXPECT_TRUE(
        connect->DynDataText("Facility/Base", "Aircraft/Jet", "Access", true, "", 0, 0, serr)
            .IsEmpty());
    ASSERT_EQ(serr, "");

    // One saved text serves both the field checks and the reload comparison, so they judge the
    // same state.
    const std::string saved = Saved();
    const json b = GraphicsIn(saved, "Facility/Base");
    // the second data text turned the first one off
    ASSERT_EQ(b.at("data_texts").size(), 2u);
    // The list keeps the order of creation: entry 0 is the text to STATION-1, hidden but not
    // removed when the Jet text came.
    EXPECT_EQ(b.at("data_texts")[0].at("show"), false);
    EXPECT_EQ(b.at("data_texts")[1].at("to"), "Aircraft/Jet");
    EXPECT_EQ(b.at("data_texts")[1].at("show"), true);
    ExpectReloadSavesTheSame(saved);
}

TEST_F(GraphicsThroughConnect, AnnotationsAreStoredAndSurviveSaveAndLoad) {
    EXPECT_TRUE(connect->VOAnnotation(Variant("Pass over Base")));
    // The start time carries its own quotes and the end time does not; both forms have to be
    // accepted.
    EXPECT_TRUE(connect->VOAnnotationInterval("Overhead now", "pass1", "\"1 Jan 2027 00:10:00.00\"",
                                              "1 Jan 2027 00:20:00.00"));
    // This annotation exists only to be deleted by its id. Three are added and one goes, which
    // leaves the two counted below.
    EXPECT_TRUE(connect->VOAnnotationInterval("Gone", "gone", "\"1 Jan 2027 00:10:00.00\"",
                                              "\"1 Jan 2027 00:20:00.00\""));
    EXPECT_TRUE(connect->VOAnnotationDelete("gone"));

    const std::string saved = Saved();
    const json scene = GraphicsIn(saved, "");
    // This is an ASSERT because the lines below index entries 0 and 1.
    ASSERT_EQ(scene.at("annotations").size(), 2u);
    EXPECT_EQ(scene.at("annotations")[0].at("id"), "annotation9");
    EXPECT_EQ(scene.at("annotations")[0].at("text"), "Pass over Base");
    EXPECT_EQ(scene.at("annotations")[0].at("color"), 4);  // yellow
    EXPECT_EQ(scene.at("annotations")[0].at("from_bottom"), true);
    EXPECT_EQ(scene.at("annotations")[1].at("text"), "Overhead now");
    EXPECT_EQ(scene.at("annotations")[1].at("intervals").size(), 1u);
    ExpectReloadSavesTheSame(saved);
}

}  // namespace
