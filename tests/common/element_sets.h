#pragma once
// Element sets of our own for the access tests: a low orbit, a Molniya orbit, a geostationary
// one and a medium orbit, and the four as one element-set file.
#include <string>

namespace test_sets {

inline constexpr char kLeo1[] =
    "1 91001U 27001A   27001.00000000  .00010000  00000-0  18000-3 0  9994";
inline constexpr char kLeo2[] =
    "2 91001  51.6400 120.0000 0005000  80.0000 280.1000 15.50000000  1008";
inline constexpr char kMolniya1[] =
    "1 91004U 27001D   27001.00000000  .00000010  00000-0  10000-4 0  9990";
inline constexpr char kMolniya2[] =
    "2 91004  63.4000 300.0000 7200000 270.0000  10.0000  2.00600000  1000";
inline constexpr char kGeo1[] =
    "1 91003U 27001C   27001.00000000  .00000000  00000-0  00000+0 0  9992";
inline constexpr char kGeo2[] =
    "2 91003   0.0500  80.0000 0002000 150.0000 200.6000  1.00270000  1005";
inline constexpr char kMeo1[] =
    "1 91002U 27001B   27001.00000000  .00000000  00000-0  00000+0 0  9991";
inline constexpr char kMeo2[] =
    "2 91002  55.0000  40.0000 0050000  30.0000 100.0000  2.00560000  1001";

// The satellites are named Leo, Molniya, Geo and Meo.
inline std::string SetFileText() {
    return std::string("Leo\n") + kLeo1 + "\n" + kLeo2 + "\nMolniya\n" + kMolniya1 + "\n" +
           kMolniya2 + "\nGeo\n" + kGeo1 + "\n" + kGeo2 + "\nMeo\n" + kMeo1 + "\n" + kMeo2 + "\n";
}

}  // namespace test_sets
