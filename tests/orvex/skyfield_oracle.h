/*
 * Loads a comma-separated table of reference states so that a test can compare its own results
 * with it row by row. The header line is read first and fields are then found by column name, so
 * columns may be reordered, but a missing one stops the load with an exception. A file that cannot
 * be opened gives an empty list, so the caller has to check the number of rows.
 */
#pragma once
// The table tests/orvex/oracles/frames_skyfield.py writes: Skyfield's TEME, ITRS, GCRS and
// geodetic values for element sets of our own at several times.
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/types.h"

namespace orvex {

struct OracleRow {
    std::string set;
    std::string line1, line2;  // the element set
    UtcSeconds t = 0;
    State teme, itrs, gcrs;
    double lat_deg = 0, lon_deg = 0, height_km = 0;
};

// Plain splitting at commas: quotes have no meaning, and an empty field after a final comma is
// lost.
inline std::vector<std::string> SplitCsv(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, ',')) fields.push_back(field);
    return fields;
}

inline std::vector<OracleRow> ReadOracle() {
    std::ifstream in(ORVEX_ORACLE_DIR "/frames_skyfield.csv");
    if (!in) return {};
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = SplitCsv(line);
    const auto column = [&header](const std::string& name) {
        for (size_t i = 0; i < header.size(); ++i) {
            if (header[i] == name) return i;
        }
        throw std::runtime_error("oracle column missing: " + name);
    };
    // Joins a prefix and a component into a column name: "itrs_" and "vx" read the column itrs_vx.
    // The six columns of a prefix must all exist.
    const auto state = [&](const std::vector<std::string>& f, const std::string& prefix) {
        const auto v = [&](const char* c) { return std::stod(f[column(prefix + c)]); };
        return State{{v("x"), v("y"), v("z")}, {v("vx"), v("vy"), v("vz")}};
    };
    std::vector<OracleRow> rows;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = SplitCsv(line);
        OracleRow row;
        row.set = f[column("set")];
        row.line1 = f[column("line1")];
        row.line2 = f[column("line2")];
        row.t = UtcFromCalendar(
            std::stoi(f[column("year")]), static_cast<unsigned>(std::stoi(f[column("month")])),
            static_cast<unsigned>(std::stoi(f[column("day")])), std::stoi(f[column("hour")]),
            std::stoi(f[column("minute")]), std::stod(f[column("second")]));
        row.teme = state(f, "sky_teme_");
        row.itrs = state(f, "itrs_");
        row.gcrs = state(f, "gcrs_");
        row.lat_deg = std::stod(f[column("lat_deg")]);
        row.lon_deg = std::stod(f[column("lon_deg")]);
        row.height_km = std::stod(f[column("height_km")]);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace orvex
