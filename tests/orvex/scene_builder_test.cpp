// The 3-D scene of a scenario made through the engine's commands: where objects, paths, drop
// lines, vectors, texts, sensor cones and the camera stand at a time.
#include "view3d/scene_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "access/access.h"
#include "application/engine.h"
#include "automation/error.h"
#include "base/angles.h"
#include "earth/earth.h"
#include "earth/frames.h"
#include "earth/geodetic.h"
#include "motion/motion.h"
#include "time/time_text.h"
#include "view3d/renderer.h"

namespace orvex::view3d {
namespace {

namespace fs = std::filesystem;

// A name and two lines of orbital elements. The epoch field 27001.00000000 is day 1 of 2027, and
// 15.5 revolutions a day make a period of 1440 / 15.5, about 92.9 minutes, which the tests of the
// orbit and the drop lines rely on.
constexpr char kStation[] =
    "STATION-1\n"
    "1 90001U 27001A   27001.00000000  .00012000  00000-0  21000-3 0  9999\n"
    "2 90001  51.6400 120.0000 0005000  80.0000 280.1000 15.50000000  1007\n";
// The same instant as the epoch of the elements above, so the tests look at the satellite within
// hours of it.
constexpr UtcSeconds kStart = UtcFromCalendar(2027, 1, 1);
constexpr char kSat[] = "Satellite/STATION-1";
constexpr char kBase[] = "Facility/Base";
constexpr int kWidth = 1280, kHeight = 720;

// Turns a vector about the z axis, leaving z as it is: a quarter turn takes (1, 0, 0) to (0, 1,
// 0). With Gmst1982(t) it leads from the Earth-fixed frame to the scene's frame, and with the
// negative angle back again.
Vec3 Turned(Vec3 v, double angle) {
    return {std::cos(angle) * v.x - std::sin(angle) * v.y,
            std::sin(angle) * v.x + std::cos(angle) * v.y, v.z};
}

// The vector must not be zero, as its length is the divisor.
Vec3 Unit(Vec3 v) {
    return v / Norm(v);
}

// Compares by distance, so the tolerance is in the unit of the vectors. A NaN in either one fails
// as well, because no comparison with NaN holds.
void ExpectNear(Vec3 a, Vec3 b, double tolerance, const std::string& what = "") {
    EXPECT_LT(Norm(a - b), tolerance) << what << " (" << a.x << ", " << a.y << ", " << a.z
                                      << ") vs (" << b.x << ", " << b.y << ", " << b.z << ")";
}

// Tests change the scenario with Run, build a scene from it with At and compare that scene with
// Expected, which works from the engine's motion and not from the scene builder. The setup leaves
// one satellite and one facility, the starting point for the counts of points and labels.
class SceneBuilder : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("orvex-scene-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // the next command loads it.
        std::ofstream(dir_ / "station.tle") << kStation;
        Run("TLEFileLoad */ \"" + (dir_ / "station.tle").string() +
            "\" PROPOn 60 CNOff NewConstellation MERGEOff");
        Run("New / */Facility Base");
        Run("Setposition */Facility/Base Geodetic 40 -105 1.6");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // FAIL returns from Run alone: the test records the failure and goes on with its next line.
    void Run(const std::string& command) {
        try {
            engine_.Execute(command);
        } catch (const automation::Error& e) {
            FAIL() << command << ": " << e.Description();
        }
    }
    const Scenario& S() { return engine_.TheScenario(); }
    const SceneObject& Object(const std::string& key) { return *S().Require("*/" + key); }
    // Builds a new scene at each call, so a scene made before a Run does not show what that
    // command changed.
    Scene At(UtcSeconds t) { return BuildScene(S(), t, models_, {kWidth, kHeight}); }
    // Where an object stands in the scene at t, from the engine's own motion and rotation.
    Vec3 Expected(const std::string& key, UtcSeconds t) {
        return Turned(ItrfStateOf(S(), Object(key), t).position, Gmst1982(t));
    }
    // The passes of the satellite over the facility between the scenario's start and stop. Tests
    // that take a time between two passes first assert that there are two.
    std::vector<AccessInterval> Intervals() {
        return ComputeAccess(S(), Object(kBase), Object(kSat), S().start, S().stop);
    }
    // Gives the first label whose text starts so, or null. The pointer leads into the scene, so a
    // test that reads the label must keep the scene in a variable; with a temporary scene it may
    // just compare with null in the same expression.
    static const SceneLabel* Label(const Scene& scene, const std::string& start) {
        for (const SceneLabel& l : scene.labels) {
            if (l.text.starts_with(start)) return &l;
        }
        return nullptr;
    }
    static bool HasText(const Scene& scene, const std::string& part) {
        return std::any_of(scene.texts.begin(), scene.texts.end(), [&](const SceneText& t) {
            return t.text.find(part) != std::string::npos;
        });
    }

    Engine engine_;
    ModelLibrary models_;
    fs::path dir_;
};

TEST_F(SceneBuilder, TheSatelliteItsOrbitAndGroundTrackStandInTheTurnedFrame) {
    const UtcSeconds t = kStart + 3 * 3600;
    const Scene scene = At(t);
    EXPECT_NEAR(scene.earth_rotation_rad, Gmst1982(t), 1e-12);
    ASSERT_TRUE(scene.sun_direction);
    EXPECT_NEAR(Norm(*scene.sun_direction), 1, 1e-12);
    const SceneLabel* label = Label(scene, "STATION-1");
    ASSERT_NE(label, nullptr);
    const Vec3 here = Expected(kSat, t);
    ExpectNear(label->anchor_km, here, 1e-6, "label");
    ASSERT_EQ(scene.points.size(), 2u);  // the satellite and the facility
    EXPECT_TRUE(std::any_of(scene.points.begin(), scene.points.end(), [&](const ScenePoint& p) {
        return Norm(p.position_km - here) < 1e-6;
    }));

    const SceneLine* orbit = nullptr;
    const SceneLine* track = nullptr;
    for (const SceneLine& line : scene.lines) {
        // The orbit and the ground track are told from shorter lines by their number of points,
        // and then from each other by where those points lie.
        if (line.points_km.size() < 300) continue;
        // The orbit runs from half a period before t to half a period after it, so its middle
        // point is the satellite's present place.
        if (Norm(line.points_km[line.points_km.size() / 2] - here) < 1e-6) orbit = &line;
        // The ground track lies close to the ellipsoid, while the orbit is some 400 km up and
        // fails this test.
        if (Norm(line.points_km.front()) < kWgs84EquatorialRadiusKm + 10) track = &line;
    }
    ASSERT_NE(orbit, nullptr);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(orbit->colour, (Rgb8{255, 255, 0}));
    // One period: the ends meet, and the path reaches the far side of the Earth.
    EXPECT_LT(Norm(orbit->points_km.front() - orbit->points_km.back()), 100);
    double far = 0;
    for (const Vec3 p : orbit->points_km) far = std::max(far, Norm(p - here));
    // The opposite side of the orbit is about two orbit radii away, some 13,600 km, against a
    // bound of about 12,100 km.
    EXPECT_GT(far, 1.9 * kWgs84EquatorialRadiusKm);
    // Its first point is where the satellite stood half a period ago, in that instant's turn.
    const State inertial = PositionOf(S(), Object(kSat), t).gcrf;
    // The semi-major axis from the present distance and speed by the vis-viva equation, and from
    // it the period by Kepler's third law: about 6,800 km and 93 minutes.
    const double a =
        1 / (2 / Norm(inertial.position) - Dot(inertial.velocity, inertial.velocity) / kEarthMu);
    const double period = 2 * kPi * std::sqrt(a * a * a / kEarthMu);
    // At about 7.7 km/s the 5 km allow some 0.65 s in time, so this period and the builder's may
    // differ by about 1.3 s.
    ExpectNear(orbit->points_km.front(), Expected(kSat, t - period / 2), 5, "half a period ago");
    // Unlike the orbit, the whole track is turned by the angle of t, so one turn back brings every
    // point to the Earth-fixed frame, where it stands 5 km above the ellipsoid.
    for (const Vec3 p : track->points_km)
        EXPECT_NEAR(ItrfToGeodetic(Turned(p, -Gmst1982(t))).alt_km, 5, 1e-6);

    // Hiding the satellite takes its label, its point and its lines away together; the facility's
    // point is what remains.
    Run("Graphics */Satellite/STATION-1 Show Off");
    const Scene hidden = At(t);
    EXPECT_EQ(Label(hidden, "STATION-1"), nullptr);
    EXPECT_EQ(hidden.points.size(), 1u);
    EXPECT_TRUE(hidden.lines.empty());
}

TEST_F(SceneBuilder, DropLinesFallFromThePathToTheEllipsoidAtTheirInterval) {
    Run("VO */Satellite/STATION-1 EphemDropLines Show On Interval 300 LineWidth 3");
    const UtcSeconds t = kStart + 3 * 3600;
    std::vector<SceneLine> drops;
    for (const SceneLine& line : At(t).lines) {
        // A drop line is known by its two ends and by the width of 3 that the command gave it.
        if (line.points_km.size() == 2 && line.width_px == 3) drops.push_back(line);
    }
    // The period of some 5,574 s holds 18.6 intervals of 300 s, so 18 or 19 multiples fall within
    // it, depending on where it begins.
    ASSERT_GE(drops.size(), 18u);  // a period of 92 minutes
    ASSERT_LE(drops.size(), 19u);
    // The first one at a multiple of 300 s from the start; each next one 300 s later.
    const auto top_at = [&](UtcSeconds s) { return Expected(kSat, s); };
    // Finds which multiple of 300 s the first line stands at. Here t is step 36 and half a period
    // is about 9.3 steps, so a search from step 24 begins before the path does and should end at
    // 27. If nothing matches it stops at t, and the checks below fail.
    double k0 = std::floor((t - kStart) / 300) - 12;
    while (k0 < (t - kStart) / 300 &&
           Norm(top_at(kStart + k0 * 300) - drops[0].points_km[0]) > 1e-6)
        ++k0;
    for (std::size_t i = 0; i < drops.size(); ++i) {
        const UtcSeconds s = kStart + (k0 + static_cast<double>(i)) * 300;
        ExpectNear(drops[i].points_km[0], top_at(s), 1e-6, "top " + std::to_string(i));
        const Geodetic g = ItrfToGeodetic(ItrfStateOf(S(), Object(kSat), s).position);
        // The foot has the latitude and longitude of the top at height 0. Both are turned by the
        // angle of their own time s, not of t, as the orbit's points are.
        ExpectNear(drops[i].points_km[1],
                   Turned(GeodeticToItrf({g.lat_deg, g.lon_deg, 0}), Gmst1982(s)), 1e-6,
                   "foot " + std::to_string(i));
    }
}

// The vector from the facility to the satellite during the first pass and between passes.
struct VectorCase {
    const char* interval_type;
    bool kept;  // the access kept by the Access command, or computed at the time
    bool during, between;
};

TEST_F(SceneBuilder, AVectorShowsByItsIntervalTypeAndPointsAtItsTarget) {
    const std::vector<AccessInterval> passes = Intervals();
    ASSERT_GE(passes.size(), 2u);
    // The middle of a pass and the middle of the gap are as far from the edges as can be, so small
    // errors in the edge times do not matter.
    const UtcSeconds during = (passes[0].start + passes[0].stop) / 2;
    const UtcSeconds between = (passes[0].stop + passes[1].start) / 2;
    Run("VO */Facility/Base SetVectorAxes Add CrdnDef \"Type Vector Name Link ToObjectPath "
        "Satellite/STATION-1\" ShowMagnitude On");
    // The two DuringAccess rows expect the same, and so do the two DuringNoAccess rows: it must
    // not matter whether the access was kept by a command or is computed for the scene.
    for (const VectorCase c :
         {VectorCase{"Always", false, true, true}, VectorCase{"DuringAccess", false, true, false},
          VectorCase{"DuringAccess", true, true, false},
          VectorCase{"DuringNoAccess", false, false, true},
          VectorCase{"DuringNoAccess", true, false, true}}) {
        SCOPED_TRACE(std::string(c.interval_type) + (c.kept ? " kept" : " computed"));
        // An access kept for one row would otherwise still be there for the next, and a row meant
        // to compute it would use the kept one.
        engine_.TheScenario().accesses.clear();
        if (c.kept) Run("Access */Facility/Base */Satellite/STATION-1 On On On");
        Run(std::string("VO */Facility/Base SetVectorAxes Modify CrdnDef \"Type Vector Name "
                        "Link\" IntervalType ") +
            c.interval_type);
        EXPECT_EQ(Label(At(during), "Link") != nullptr, c.during);
        EXPECT_EQ(Label(At(between), "Link") != nullptr, c.between);
    }
    // The last row left the vector hidden during a pass, the time looked at next.
    Run("VO */Facility/Base SetVectorAxes Modify CrdnDef \"Type Vector Name Link\" IntervalType "
        "Always");
    const Scene scene = At(during);
    const Vec3 from = Expected(kBase, during), to = Expected(kSat, during);
    const double distance = Norm(to - from);
    const auto arrow =
        std::find_if(scene.lines.begin(), scene.lines.end(), [&](const SceneLine& l) {
            return l.points_km.size() == 2 && Norm(l.points_km[0] - from) < 1e-6;
        });
    ASSERT_NE(arrow, scene.lines.end());
    const Vec3 along = arrow->points_km[1] - arrow->points_km[0];
    // The cosine of the angle between the arrow and the line to the target. The bound allows about
    // 0.00004 radians and says nothing of the arrow's length, which may fall short of the target.
    EXPECT_GT(Dot(along, to - from) / (Norm(along) * distance), 1 - 1e-9);
    const SceneLabel* label = Label(scene, "Link ");
    ASSERT_NE(label, nullptr);
    ExpectNear(label->anchor_km, to, 1e-6, "the tip at the target");
    ASSERT_GT(label->text.size(), 5u) << label->text;
    // Skips the five characters of "Link "; stod then reads the number and stops at the unit. The
    // size was asserted first because stod throws when there is no number.
    const double km = std::stod(label->text.substr(5));
    EXPECT_NEAR(km, distance, 1e-3);
    EXPECT_NE(label->text.find(" km"), std::string::npos);
    Run("VO */Facility/Base SetVectorAxes Modify CrdnDef \"Type Vector Name Link\" MagUnit m");
    const Scene in_metres = At(during);
    const SceneLabel* metres = Label(in_metres, "Link ");
    ASSERT_NE(metres, nullptr);
    // The tolerance of 1 m matches the 0.001 km allowed for the figure in kilometres.
    EXPECT_NEAR(std::stod(metres->text.substr(5)), 1000 * km, 1);
    // In " km" no blank stands directly before the m, so this cannot match a label still in
    // kilometres.
    EXPECT_NE(metres->text.find(" m"), std::string::npos);
    Run("VO */Facility/Base SetVectorAxes Modify CrdnDef \"Type Vector Name Link\" MagUnit nmi");
    const Scene in_miles = At(during);
    ASSERT_NE(Label(in_miles, "Link "), nullptr);
    // One nautical mile is 1.852 km.
    EXPECT_NEAR(std::stod(Label(in_miles, "Link ")->text.substr(5)), km / 1.852, 1e-3);
}

TEST_F(SceneBuilder, RightAscensionAndDeclinationAreThoseOfTheInertialDirection) {
    // Straight up from the North Pole: the celestial pole, a fraction of a degree off by
    // precession since 2000.
    Run("New / */Facility Pole");
    Run("Setposition */Facility/Pole Geodetic 90 0 0");
    Run("New / */Facility Mast");
    // The mast stands 1000 km above the pole's facility, so the vector between them points along
    // the Earth's axis.
    Run("Setposition */Facility/Mast Geodetic 90 0 1000");
    Run("VO */Facility/Pole SetVectorAxes Add CrdnDef \"Type Vector Name Up ToObjectPath "
        "Facility/Mast\" ShowName Off ShowRaDec On");
    Run("VO */Facility/Base SetVectorAxes Add CrdnDef \"Type Vector Name Sky ToObjectPath "
        "Satellite/STATION-1\" ShowName Off ShowRaDec On");
    const UtcSeconds t = kStart + 5000;
    const Scene scene = At(t);
    // Finds a label by its text and by its tip at the target, which tells the two vectors apart.
    // ASSERT cannot be used in a lambda that returns a value, so callers check the result against
    // the end before reading it.
    const auto at = [&](const std::string& key) {
        const Vec3 tip = Expected(key, t);
        const auto label =
            std::find_if(scene.labels.begin(), scene.labels.end(), [&](const SceneLabel& l) {
                return l.text.starts_with("RA ") && Norm(l.anchor_km - tip) < 1e-6;
            });
        EXPECT_NE(label, scene.labels.end()) << key;
        return label;
    };
    double ra = 0, dec = 0;
    const auto up = at("Facility/Mast");
    ASSERT_NE(up, scene.labels.end());
    ASSERT_EQ(std::sscanf(up->text.c_str(), "RA %lf\u00b0 Dec %lf\u00b0", &ra, &dec), 2);
    // Precession moves the pole by about 20 arcseconds a year, some 0.15 degrees in the 27 years
    // since 2000. A declination of exactly 90 would mean that the direction was taken in the
    // turned frame. Right ascension is not compared, as it means little so near the pole.
    EXPECT_NEAR(dec, 90, 0.3);
    EXPECT_LT(dec, 90);
    // Against the inertial positions the engine reports.
    const Vec3 d = PositionOf(S(), Object(kSat), t).gcrf.position -
                   PositionOf(S(), Object(kBase), t).gcrf.position;
    double expected_ra = Degrees(std::atan2(d.y, d.x));
    // atan2 gives -180 to 180 degrees while the label counts from 0 to 360, so -90 becomes 270.
    if (expected_ra < 0) expected_ra += 360;
    const auto sky = at(kSat);
    ASSERT_NE(sky, scene.labels.end());
    ASSERT_EQ(std::sscanf(sky->text.c_str(), "RA %lf\u00b0 Dec %lf\u00b0", &ra, &dec), 2);
    EXPECT_NEAR(ra, expected_ra, 2e-3);
    EXPECT_NEAR(dec, Degrees(std::asin(d.z / Norm(d))), 2e-3);
}

TEST_F(SceneBuilder, DataTextsFollowTheTime) {
    const std::vector<AccessInterval> passes = Intervals();
    ASSERT_GE(passes.size(), 2u);
    Run("Access */Facility/Base */Satellite/STATION-1 On On On");
    Run("VO */Facility/Base DynDataText Access Access Satellite/STATION-1 Show On");
    Run("VO */Facility/Base DynDataText Access \"Facility AER\" Satellite/STATION-1 Show On "
        "Position Right 20 Top 30");
    const UtcSeconds during = (passes[0].start + passes[0].stop) / 2;
    const UtcSeconds between = (passes[0].stop + passes[1].start) / 2;
    const Scene in = At(during), out = At(between);
    EXPECT_TRUE(HasText(in, "In access"));
    EXPECT_TRUE(HasText(in, "stop " + FormatUtcgText(passes[0].stop)));
    EXPECT_FALSE(HasText(in, "No access"));
    EXPECT_TRUE(HasText(out, "No access"));
    EXPECT_TRUE(HasText(out, "Next start " + FormatUtcgText(passes[1].start)));
    const auto wait = std::llround(passes[1].start - between);
    char edge[64];
    // Hours, minutes and seconds from whole seconds: 3725 gives 1:02:05, as 3725 / 3600 is 1, 62 %
    // 60 is 2 and 3725 % 60 is 5.
    std::snprintf(edge, sizeof edge, "Next edge in %lld:%02lld:%02lld", wait / 3600, wait / 60 % 60,
                  wait % 60);
    EXPECT_TRUE(HasText(out, edge));
    // The range is shown in a pass and between passes alike, unlike the access text.
    for (const UtcSeconds t : {during, between}) {
        const Scene scene = At(t);
        const auto range =
            std::find_if(scene.texts.begin(), scene.texts.end(),
                         [](const SceneText& s) { return s.text.starts_with("Range "); });
        ASSERT_NE(range, scene.texts.end());
        // Skips the six characters of "Range ". Turning both positions by the same angle keeps
        // their distance, so the scene's frame serves as well as the Earth-fixed one.
        EXPECT_NEAR(std::stod(range->text.substr(6)), Norm(Expected(kSat, t) - Expected(kBase, t)),
                    2e-3);
        // The text is placed from the right edge, so where it starts depends on its width and only
        // the margin is checked. Its height may be anywhere within five lines of 18 px below the
        // top margin, from 30 to 120.
        EXPECT_LT(range->x_px, kWidth - 20);
        EXPECT_GT(range->y_px, 30);
        EXPECT_LT(range->y_px, 30 + 5 * 18);
    }
    // The access text at its default place: 15 px from the left, above 100 px from the bottom.
    const auto first = std::find_if(in.texts.begin(), in.texts.end(),
                                    [](const SceneText& s) { return s.text == "In access"; });
    ASSERT_NE(first, in.texts.end());
    EXPECT_EQ(first->x_px, 15);
    EXPECT_LT(first->y_px, kHeight - 100);
}

struct AnnotationCase {
    const char* command;
    // The expected place in pixels from the top left corner, y growing downwards. From the bottom,
    // 100 px becomes 720 - 100 = 620, and 10 and 20 percent become 128 and 720 - 144 = 576.
    double x, y;
};

TEST_F(SceneBuilder, AnnotationsStandAtTheirPixelsWhileTheirIntervalHolds) {
    const AnnotationCase cases[] = {
        {"Coord Pixel Position 50 100 0 Color yellow VertPixelOrigin bottom", 50, kHeight - 100},
        {"Coord Pixel Position 70 40 0", 70, 40},
        {"Coord Percent Position 10 20 0 VertPixelOrigin bottom", 128, kHeight - 144},
    };
    for (const AnnotationCase& c : cases) {
        // Each row adds its annotation under the same name a1, and the count of one text holds
        // only if the earlier row's is gone.
        engine_.TheScenario().graphics.annotations.clear();
        Run(std::string("VO * Annotation Add a1 Text String Marked ") + c.command);
        const Scene scene = At(kStart);
        ASSERT_EQ(scene.texts.size(), 1u) << c.command;
        EXPECT_EQ(scene.texts[0].text, "Marked");
        EXPECT_NEAR(scene.texts[0].x_px, c.x, 1e-9) << c.command;
        EXPECT_NEAR(scene.texts[0].y_px, c.y, 1e-9) << c.command;
    }
    // The last row gave no colour, so this is the default; a yellow left from the first row would
    // show here.
    EXPECT_EQ(At(kStart).texts[0].colour, (Rgb8{255, 255, 255}));
    Run("VO * Annotation Add a2 Text String Later Position 50 20 0 Color red Interval Add 1 \"1 "
        "Jan "
        "2027 05:00:00.00\" \"1 Jan 2027 06:00:00.00\"");
    // The text is a1 from the last row, which has no interval. The new one joins it at 05:30 as
    // the second text and is gone again at 06:30.
    EXPECT_EQ(At(kStart).texts.size(), 1u);
    const Scene later = At(kStart + 5.5 * 3600);
    ASSERT_EQ(later.texts.size(), 2u);
    EXPECT_EQ(later.texts[1].text, "Later");
    EXPECT_EQ(later.texts[1].colour, (Rgb8{255, 0, 0}));
    EXPECT_EQ(At(kStart + 6.5 * 3600).texts.size(), 1u);
}

// A point that cannot be projected gives a pixel far outside the picture, so the comparisons that
// follow fail instead of reading an empty value.
std::pair<double, double> Pixel(const Scene& scene, Vec3 p) {
    const auto at = ProjectToPixel(scene, kWidth, kHeight, p);
    EXPECT_TRUE(at);
    return at.value_or(std::pair{-1e9, -1e9});
}

TEST_F(SceneBuilder, TheTopAndNorthViewsLookAtTheCentre) {
    const UtcSeconds t = kStart + 3 * 3600;
    const Vec3 pole{0, 0, kWgs84PolarRadiusKm};
    {
        const Scene scene = At(t);
        // With no view command given, the camera looks at the middle of the objects: the
        // directions to the satellite and the facility are averaged as unit vectors, so the higher
        // one weighs no more, and the result is carried to the Earth's surface.
        const Vec3 mean = Unit(Expected(kSat, t)) + Unit(Expected(kBase, t));
        const auto [x, y] = Pixel(scene, kWgs84EquatorialRadiusKm * Unit(mean));
        EXPECT_NEAR(x, kWidth / 2.0, 0.5);
        EXPECT_NEAR(y, kHeight / 2.0, 0.5);
        const auto [px, py] = Pixel(scene, pole);
        // y grows downwards, so a smaller value is higher in the picture.
        EXPECT_LT(py, kHeight / 2.0);
        // Up on the picture is north: the pole straight above the centre's vertical plane.
        EXPECT_NEAR(Dot(scene.camera.up, Cross(scene.camera.position_km, pole)), 0, 1e-6);
        // The farthest object sets the distance: for this satellite, at about 6,800 km from the
        // centre, some 17,000 km.
        EXPECT_NEAR(Norm(scene.camera.position_km),
                    2.5 * std::max(kWgs84EquatorialRadiusKm, Norm(Expected(kSat, t))), 1e-6);
    }
    Run("VO * View North");
    {
        const Scene scene = At(t);
        const auto [x, y] = Pixel(scene, pole);
        EXPECT_NEAR(x, kWidth / 2.0, 0.5);
        EXPECT_NEAR(y, kHeight / 2.0, 0.5);
        // The point of the equator at longitude 0 stands straight below the pole in the north
        // view, which fixes how the picture is turned about its middle.
        const auto [mx, my] =
            Pixel(scene, Turned({kWgs84EquatorialRadiusKm, 0, 0}, scene.earth_rotation_rad));
        EXPECT_NEAR(mx, kWidth / 2.0, 0.5);
        EXPECT_GT(my, kHeight / 2.0 + 50);
    }
    Run("VO * View Zoom Distance 30000");
    const Scene zoomed = At(t);
    EXPECT_NEAR(Norm(zoomed.camera.position_km - zoomed.camera.target_km), 30000, 1e-6);
}

TEST_F(SceneBuilder, FromAPlaceTheCameraSitsThereAndFollowsTheObject) {
    Run("VO * View FromTo FromRegName \"Latitude, Longitude, Altitude\" FromCallData \"Lat 10 "
        "Lon 20 Alt 500\" ToRegName \"Orvex Object\" ToName Satellite/STATION-1");
    // Two times almost an hour apart: the camera's place must turn with the Earth while the
    // satellite moves on, and the satellite must stay in the middle of the picture at both.
    for (const UtcSeconds t : {kStart + 600.0, kStart + 4000.0}) {
        const Scene scene = At(t);
        ExpectNear(scene.camera.position_km, Turned(GeodeticToItrf({10, 20, 500}), Gmst1982(t)),
                   1e-6, "camera");
        const auto [x, y] = Pixel(scene, Expected(kSat, t));
        EXPECT_NEAR(x, kWidth / 2.0, 0.5);
        EXPECT_NEAR(y, kHeight / 2.0, 0.5);
    }
    // A view to an object without a position falls back to the view from above.
    Run("New / */Satellite Empty");
    Run("VO * View FromTo FromRegName \"Latitude, Longitude, Altitude\" FromCallData \"Lat 10 "
        "Lon 20 Alt 500\" ToRegName \"Orvex Object\" ToName Satellite/Empty");
    const Scene fallback = At(kStart);
    EXPECT_EQ(fallback.camera.target_km, (Vec3{}));
}

TEST_F(SceneBuilder, RidingWithAnObjectTheCameraSitsBehindAndAbove) {
    Run("VO * View FromTo FromRegName \"Orvex Object\" FromName Satellite/STATION-1 ToRegName "
        "\"Orvex Object\" ToName Satellite/STATION-1");
    const UtcSeconds t = kStart + 2000;
    const Scene scene = At(t);
    const Vec3 here = Expected(kSat, t);
    const auto model =
        std::find_if(scene.meshes.begin(), scene.meshes.end(),
                     [&](const SceneMesh& m) { return Norm(m.position_km - here) < 1e-6; });
    ASSERT_NE(model, scene.meshes.end());
    const Vec3 offset = scene.camera.position_km - here;
    // The model's x axis points forward and its z axis up, so a negative share along x is behind
    // and a positive one along z above, each by more than 100 km.
    EXPECT_LT(Dot(offset, model->x_axis), -100);
    EXPECT_GT(Dot(offset, model->z_axis), 100);
    // A cosine above 0.5 keeps the picture's up within 60 degrees of the model's.
    EXPECT_GT(Dot(scene.camera.up, model->z_axis), 0.5);
    // +X of a satellite's model along its motion.
    EXPECT_GT(Dot(Expected(kSat, t + 1) - Expected(kSat, t - 1), model->x_axis), 0);
    // The difference of the places one second before and after t gives the direction of motion in
    // the scene's own frame.
    const auto [x, y] = Pixel(scene, here);
    EXPECT_NEAR(x, kWidth / 2.0, 0.5);
    EXPECT_NEAR(y, kHeight / 2.0, 0.5);
}

TEST_F(SceneBuilder, ASensorConeRisesFromItsParentAndModelsScale) {
    Run("New / */Satellite/STATION-1/Sensor Cam");
    Run("Define */Satellite/STATION-1/Sensor/Cam Conical 30");
    // An elevation of -90 points the sensor straight down. From this height the horizon is about
    // 70 degrees from that direction, so a cone of 30 degrees meets the ground all round.
    Run("Point */Satellite/STATION-1/Sensor/Cam Fixed AzEl 0 -90");
    const UtcSeconds t = kStart + 1000;
    const Vec3 here = Expected(kSat, t);
    // The model and the cone stand at the same place; the model is the one that is opaque.
    const auto model_of = [&](const Scene& scene) {
        return std::find_if(scene.meshes.begin(), scene.meshes.end(), [&](const SceneMesh& m) {
            return m.alpha == 1 && Norm(m.position_km - here) < 1e-6;
        });
    };
    const Scene scene = At(t);
    const auto cone = std::find_if(scene.meshes.begin(), scene.meshes.end(),
                                   [](const SceneMesh& m) { return m.alpha < 1; });
    ASSERT_NE(cone, scene.meshes.end());
    EXPECT_NEAR(cone->alpha, 0.25, 1e-6);
    ExpectNear(cone->position_km, here, 1e-6, "apex");
    ASSERT_GT(cone->mesh->positions.size(), 10u);
    // The first point of the mesh is the apex and the rest lie on the ground.
    EXPECT_EQ(cone->mesh->positions[0], (Vec3f{}));
    for (std::size_t i = 1; i < cone->mesh->positions.size(); ++i) {
        const Vec3f p = cone->mesh->positions[i];
        // The points are offsets in kilometres along the scene's axes, so adding the apex is
        // enough, with no turn or scale.
        const Vec3 edge = cone->position_km + Vec3{p.x, p.y, p.z};
        EXPECT_NEAR(ItrfToGeodetic(Turned(edge, -Gmst1982(t))).alt_km, 0, 0.05);
    }
    const auto before = model_of(scene);
    ASSERT_NE(before, scene.meshes.end());
    Run("VO */Satellite/STATION-1 ScaleModel 2");
    const Scene scaled = At(t);
    const auto after = model_of(scaled);
    ASSERT_NE(after, scaled.meshes.end());
    EXPECT_NEAR(after->scale_km, 2 * before->scale_km, 1e-9);
}

TEST_F(SceneBuilder, AnAircraftFacesAlongItsRouteFixedToTheEarth) {
    Run("New / */Aircraft Plane");
    Run("Addwaypoint */Aircraft/Plane DetTimeFromVelAcc 40 -100 10 0.25 0");
    Run("Addwaypoint */Aircraft/Plane DetTimeFromVelAcc 45 -80 10 0.25 0");
    Run("VO */Aircraft/Plane SetVectorAxes Add CrdnDef \"Type Vector Name Look ToObjectPath "
        "Facility/Base\" ShowName Off");
    Run("VO */Aircraft/Plane SetVectorAxes Data FixVectorAxesScaleToModel On Scale 3");
    const UtcSeconds t = kStart + 1800;
    const Scene scene = At(t);
    const Vec3 here = Expected("Aircraft/Plane", t);
    const auto model =
        std::find_if(scene.meshes.begin(), scene.meshes.end(),
                     [&](const SceneMesh& m) { return Norm(m.position_km - here) < 1e-6; });
    ASSERT_NE(model, scene.meshes.end());
    const State itrf = ItrfStateOf(S(), Object("Aircraft/Plane"), t);
    const Geodetic g = ItrfToGeodetic(itrf.position);
    const LocalAxes local = LocalAxesAt(g.lat_deg, g.lon_deg);
    // Taking away the upward part of the velocity leaves the heading along the ground. The
    // velocity is relative to the Earth, so the Earth's own rotation does not turn the nose.
    const Vec3 ground = itrf.velocity - Dot(itrf.velocity, local.up) * local.up;
    ExpectNear(model->z_axis, Turned(local.up, Gmst1982(t)), 1e-9, "up");
    ExpectNear(model->x_axis, Turned(Unit(ground), Gmst1982(t)), 1e-9, "forward");
    // The whole route in t's turn: its first point is the first waypoint.
    const auto route = std::find_if(scene.lines.begin(), scene.lines.end(), [](const SceneLine& l) {
        // The route is known by its colour and by having more than two points, which leaves out
        // the vector's line.
        return l.colour == Rgb8{135, 206, 250} && l.points_km.size() > 2;
    });
    ASSERT_NE(route, scene.lines.end());
    ExpectNear(route->points_km.front(), Turned(GeodeticToItrf({40, -100, 10}), Gmst1982(t)), 1e-6,
               "route start");
    // The vector is three model sizes long, the model's scale making it 150 km long.
    const auto [lo, hi] = Bounds(*model->mesh);
    // The longest side of the model's box times its scale is its size in the scene, 150 km here.
    const double extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    EXPECT_NEAR(model->scale_km * extent, 150, 1e-9);
    const auto arrow =
        std::find_if(scene.lines.begin(), scene.lines.end(), [&](const SceneLine& l) {
            return l.points_km.size() == 2 && Norm(l.points_km[0] - here) < 1e-6;
        });
    ASSERT_NE(arrow, scene.lines.end());
    const auto head =
        std::find_if(scene.meshes.begin(), scene.meshes.end(), [&](const SceneMesh& m) {
            // The arrow's head is a mesh of its own that starts where the line ends; comparing
            // meshes rules out the aircraft's model.
            return m.mesh != model->mesh && Norm(m.position_km - arrow->points_km[1]) < 1e-6;
        });
    ASSERT_NE(head, scene.meshes.end());
    // Line and head together make up the length: 3 x 150 = 450 km.
    EXPECT_NEAR(Norm(arrow->points_km[1] - here) + head->scale_km, 450, 1e-6);
}

TEST_F(SceneBuilder, ATimeThatIsNotANumberIsRefused) {
    // NaN fails every comparison, so a check that just asks whether a time is below or above its
    // limits would let it pass.
    EXPECT_THROW(At(std::nan("")), InputError);
    // A satellite without a state is simply left out.
    Run("New / */Satellite Empty");
    EXPECT_EQ(Label(At(kStart), "Empty"), nullptr);
}

}  // namespace
}  // namespace orvex::view3d
