// Positions of element sets through the whole engine (the element set reader, SGP4, the
// frames, the position record's text) against Skyfield for the same sets and times.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "application/engine.h"
#include "skyfield_oracle.h"
#include "time/time_text.h"

namespace orvex {
namespace {

// stod throws on text that does not start with a number, so this suits only records made of
// numbers.
std::vector<double> Fields(const std::string& record) {
    std::vector<double> values;
    std::istringstream in(record);
    for (std::string field; in >> field;) values.push_back(std::stod(field));
    return values;
}

// The UTCG text of an instant to the microsecond (the engine reads any number of decimals).
std::string PreciseText(UtcSeconds t) {
    // floor keeps the remainder at or above zero, also for instants before the time scale's zero.
    const double whole = std::floor(t);
    std::string text = FormatUtcgText(whole);
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, "%.6f", t - whole);
    // Replaces the last three characters, the ".00" of a whole second, with the fraction less its
    // leading zero: 0.104192 prints as "0.104192" and adds ".104192".
    return text.substr(0, text.size() - 3) + (fraction + 1);
}

TEST(PositionsAgainstSkyfield, ItrfGcrfAndGeodeticOfElementSets) {
    const std::vector<OracleRow> rows = ReadOracle();
    ASSERT_EQ(rows.size(), 24u) << "the oracle table is missing or short";
    // The process number keeps runs at the same time from writing the same file.
    const auto file = std::filesystem::temp_directory_path() /
                      ("orvex-skyfield-" + std::to_string(::getpid()) + ".tle");
    double itrf_m = 0, gcrf_m = 0, lat_deg = 0, lon_deg = 0, alt_m = 0;
    for (const OracleRow& row : rows) {
        SCOPED_TRACE(row.set + " at " + FormatUtcgText(row.t));
        // The unnamed stream closes at the end of the statement, so the file is complete before
        // the engine reads it.
        std::ofstream(file) << row.line1 << "\n" << row.line2 << "\n";
        // A new engine for each row, so no satellite from an earlier row remains.
        Engine engine;
        engine.Execute("TLEFileLoad */ \"" + file.string() + "\" PROPOn 60 CNOff None MERGEOff");
        const std::string name = "tle-" + row.line1.substr(2, 5);
        const Reply reply =
            engine.Execute("Position */Satellite/" + name + " \"" + PreciseText(row.t) + "\"");
        const std::vector<double> f = Fields(reply.at(0));
        ASSERT_EQ(f.size(), 18u);
        // Latitude, longitude and altitude are fields 0 to 2; the ITRF position starts at 6 and
        // the GCRF one at 12.
        const Vec3 itrf{f[6], f[7], f[8]}, gcrf{f[12], f[13], f[14]};
        itrf_m = std::max(itrf_m, 1000 * Norm(itrf - row.itrs.position));
        gcrf_m = std::max(gcrf_m, 1000 * Norm(gcrf - row.gcrs.position));
        lat_deg = std::max(lat_deg, std::abs(f[0] - row.lat_deg));
        // Wraps the difference, so 179.99999 against -179.99999 counts as 0.00002 degrees, not
        // almost 360.
        lon_deg = std::max(lon_deg, std::abs(std::remainder(f[1] - row.lon_deg, 360.0)));
        alt_m = std::max(alt_m, 1000 * std::abs(f[2] - row.height_km));
    }
    std::filesystem::remove(file);
    std::cout << "[ skyfield ] worst ITRF " << itrf_m << " m, GCRF " << gcrf_m << " m, lat "
              << lat_deg << " deg, lon " << lon_deg << " deg, alt " << alt_m << " m\n";
    EXPECT_LT(itrf_m, 1.0);
    EXPECT_LT(gcrf_m, 10.0);
    EXPECT_LT(lat_deg, 1e-5);
    EXPECT_LT(lon_deg, 1e-5);
    EXPECT_LT(alt_m, 1.0);
}

}  // namespace
}  // namespace orvex
