// The SVG chart: tick choice, escaping, and thinning of long series.
#include "plot.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace dock {
namespace {

// Checks the tick values against exact lists and judges the chart by the text of its SVG: Count
// finds how often an element occurs, and the point list of the first polyline is cut out to see
// how far a long series was thinned.
TEST(Plot, NiceTicksAreRoundAndCoverTheRange) {
    EXPECT_EQ(NiceTicks(0, 100, 5), (std::vector<double>{0, 20, 40, 60, 80, 100}));
    // Ticks stay inside the range: in steps of 0.25 the first is -0.25, and 0.75 would lie above
    // 0.7.
    EXPECT_EQ(NiceTicks(-0.3, 0.7, 4), (std::vector<double>{-0.25, 0, 0.25, 0.5}));
    EXPECT_EQ(NiceTicks(3, 1, 5), std::vector<double>{});
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(Plot, OneLinePerSeriesTextEscapedAndLongSeriesThinned) {
    Series s{"X <m>", "#123456", {}, {}};
    for (int i = 0; i <= 100000; ++i) {
        s.t.push_back(i);
        s.v.push_back(i == 50000 ? 9 : 1);  // one spike among many equal samples
    }
    // One series in P and two in Q make the three polylines expected below.
    Chart chart{"A & B", "sub", {Panel{"P", {s}}, Panel{"Q", {s, s}}}, {{10, "at 1"}}};
    const std::string svg = RenderSvg(chart);
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_EQ(Count(svg, "<polyline"), 3u);
    EXPECT_NE(svg.find("A &amp; B"), std::string::npos);
    EXPECT_NE(svg.find("X &lt;m&gt;"), std::string::npos);
    EXPECT_EQ(svg.find("X <m>"), std::string::npos);
    EXPECT_EQ(Count(svg, ">at 1<"), 1u);
    // At most four points per pixel column, and the spike kept.
    const std::size_t start = svg.find("points=\""), end = svg.find('"', start + 8);
    // The 8 is the length of the searched text, up to and including its opening quote.
    const std::string points = svg.substr(start + 8, end - start - 8);
    // Each point has one comma, so commas count points.
    EXPECT_LT(Count(points, ","), 4 * 1000u);
    EXPECT_GT(Count(points, ","), 700u);
    std::set<std::string> heights;
    std::istringstream in(points);
    for (std::string point; in >> point;) heights.insert(point.substr(point.find(',') + 1));
    EXPECT_EQ(heights.size(), 2u) << "the level of the many samples and that of the spike";
}

}  // namespace
}  // namespace dock
