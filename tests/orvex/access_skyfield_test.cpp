// Access intervals against Skyfield's find_events (tests/orvex/oracles/access_skyfield.py):
// LEO, MEO, geostationary and Molniya element sets seen from two facilities at minimum
// elevations of 0 and 10 degrees over three days.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <tuple>

#include "access/access.h"
#include "motion/motion.h"
#include "skyfield_oracle.h"

namespace orvex {
namespace {

// The oracle table gives its interval edges as seconds after this epoch, so this value and kSpanS
// have to match the run that made the table; moving either one alone shifts or cuts the expected
// intervals.
constexpr UtcSeconds kStart = UtcFromCalendar(2027, 1, 1);
constexpr double kSpanS = 3 * kSecondsPerDay;

// The two interval lists are filled in step, so index i means the same pass in both. The count is
// the number announced by the case row and lets the test notice interval rows that did not arrive.
struct OracleCase {
    std::string set, line1, line2;
    double lat = 0, lon = 0, alt_km = 0, min_el = 0;
    std::size_t count = 0;
    std::vector<AccessInterval> intervals;      // UtcSeconds, polished on Skyfield's altitude
    std::vector<AccessInterval> raw_intervals;  // as find_events gave them
};

// The table holds two kinds of row: one whose first field is "case" opens a new case, and the
// others add an interval to the case opened last, so interval rows must follow their own case row.
std::vector<OracleCase> ReadCases() {
    std::ifstream in(ORVEX_ORACLE_DIR "/access_skyfield.csv");
    std::vector<OracleCase> cases;
    std::string line;
    // This read swallows the heading. It also fails when the file cannot be opened, so a missing
    // table comes back as an empty vector, which the size check in the test reports.
    if (!std::getline(in, line)) return cases;
    while (std::getline(in, line)) {
        const auto f = SplitCsv(line);
        if (f.size() < 9) continue;
        if (f[0] == "case") {
            OracleCase c{f[1],
                         f[2],
                         f[3],
                         std::stod(f[4]),
                         std::stod(f[5]),
                         std::stod(f[6]),
                         std::stod(f[7]),
                         static_cast<std::size_t>(std::stoul(f[8])),
                         {},
                         {}};
            cases.push_back(std::move(c));
        } else if (!cases.empty()) {
            cases.back().intervals.push_back({kStart + std::stod(f[9]), kStart + std::stod(f[10])});
            cases.back().raw_intervals.push_back(
                {kStart + std::stod(f[11]), kStart + std::stod(f[12])});
        }
    }
    return cases;
}

// A scenario of one facility (with its minimum elevation) and one satellite.
struct PairScenario {
    Scenario scenario;
    std::shared_ptr<SceneObject> facility = std::make_shared<SceneObject>();
    std::shared_ptr<SceneObject> satellite = std::make_shared<SceneObject>();

    explicit PairScenario(const OracleCase& c) {
        facility->cls = ObjectClass::Facility;
        facility->name = "Site";
        facility->motion = SiteSpec{c.lat, c.lon, c.alt_km};
        facility->built = BuildMotion(facility->motion, scenario);
        // A minimum of 0 adds no constraint, so those cases exercise the horizon limit that
        // applies without one; a case at 10 gets a lower limit of 10 and no upper limit.
        if (c.min_el != 0)
            facility->constraints.push_back({"ElevationAngle", c.min_el, std::nullopt});
        satellite->cls = ObjectClass::Satellite;
        satellite->name = c.set;
        satellite->motion = ElementSetSpec{c.line1, c.line2, true};
        satellite->built = BuildMotion(satellite->motion, scenario);
        scenario.Add(facility);
        scenario.Add(satellite);
    }
};

TEST(AccessSkyfield, EveryIntervalFoundWithEdgesWithinTenMilliseconds) {
    const std::vector<OracleCase> cases = ReadCases();
    // Four element sets times two facilities times two minimum elevations make 16 cases.
    ASSERT_EQ(cases.size(), 16u) << "the oracle table is missing or incomplete";
    double worst = 0, worst_raw = 0;
    std::string worst_case;
    std::map<std::string, std::size_t> intervals_per_set;
    for (const OracleCase& c : cases) {
        SCOPED_TRACE(c.set + " from " + std::to_string(c.lat) + " above " +
                     std::to_string(c.min_el));
        ASSERT_EQ(c.intervals.size(), c.count);
        PairScenario s(c);
        const auto found =
            ComputeAccess(s.scenario, *s.facility, *s.satellite, kStart, kStart + kSpanS);
        // A wrong count has to end the test here, because the loop below uses the positions of the
        // found intervals to index both oracle lists.
        ASSERT_EQ(found.size(), c.intervals.size());
        intervals_per_set[c.set] += found.size();
        for (std::size_t i = 0; i < found.size(); ++i) {
            for (const auto& [ours, theirs] : {std::pair{found[i].start, c.intervals[i].start},
                                               std::pair{found[i].stop, c.intervals[i].stop}}) {
                const double difference = std::abs(ours - theirs);
                EXPECT_LT(difference, 0.010) << "interval " << i;
                if (difference > worst) {
                    worst = difference;
                    worst_case = c.set + " interval " + std::to_string(i);
                }
            }
            // The unpolished edges feed the printed figure alone and are held to no limit; the 10
            // ms bound applies to the polished ones.
            worst_raw = std::max({worst_raw, std::abs(found[i].start - c.raw_intervals[i].start),
                                  std::abs(found[i].stop - c.raw_intervals[i].stop)});
        }
    }
    // The geostationary satellite is up over the whole span from both facilities.
    EXPECT_EQ(intervals_per_set["geo"], 4u);
    std::cout << "worst edge difference from Skyfield (polished): " << worst * 1e3 << " ms ("
              << worst_case << "); from find_events' own events: " << worst_raw * 1e3 << " ms\n";
    RecordProperty("worst_edge_difference_ms", std::to_string(worst * 1e3));
}

}  // namespace
}  // namespace orvex
