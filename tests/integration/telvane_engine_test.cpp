// Telvane's operations end to end on the embedded engine: Telvane composes, the engine
// answers, Telvane parses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine_session.h"

namespace {

using automation::ObjectRef;
using automation::Variant;
using integration::kStation;
using integration::WriteFile;
using telvane::Connect;
using telvane::ObjectType;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Fields of an answer are looked up by name and come back as text, so numeric checks pass the
// result through std::stod.
std::string Item(const std::shared_ptr<automation::Collection>& c, const char* key) {
    return c->Item(Variant(key)).ToText();
}

// The subclass only gives these tests a suite name of their own. The members they share, such as
// connect, serr and dir, come from EngineSession.
class Engine : public integration::EngineSession {};

TEST_F(Engine, StartsAtTheDocumentedEpochAndPeriod) {
    EXPECT_EQ(connect->GetEpoch(serr), "1 Jan 2027 00:00:00.00");
    std::string start, stop;
    connect->SetScenarioName("Scenario1");
    // Without an object path the call answers for the scenario.
    // EveryConfigurationOperationWorksOnTheEngine passes a path as fourth argument and gets that
    // object's own span.
    EXPECT_TRUE(connect->GetTimePeriod(start, stop, serr));
    EXPECT_EQ(start, "1 Jan 2027 00:00:00.00");
    EXPECT_EQ(stop, "2 Jan 2027 00:00:00.00");
    EXPECT_EQ(connect->GetAnimTime(), "1 Jan 2027 00:00:00.00");
    EXPECT_EQ(serr, "");
}

TEST_F(Engine, SetsEpochAndPeriodAndRefusesAPeriodThatEndsBeforeItStarts) {
    EXPECT_TRUE(connect->SetEpoch("5 Mar 2027 12:00:00.00", serr));
    EXPECT_EQ(connect->GetEpoch(serr), "5 Mar 2027 12:00:00.00");
    EXPECT_TRUE(connect->SetTimePeriod("5 Mar 2027 12:00:00.00", "6 Mar 2027 00:00:00.00", serr));
    std::string start, stop;
    EXPECT_TRUE(connect->GetTimePeriod(start, stop, serr));
    EXPECT_EQ(stop, "6 Mar 2027 00:00:00.00");
    EXPECT_EQ(serr, "");
    // The start, 7 March, lies after the stop, 6 March. Each date is valid alone, so only their
    // order can be the reason for the refusal.
    EXPECT_FALSE(connect->SetTimePeriod("7 Mar 2027 00:00:00.00", "6 Mar 2027 00:00:00.00", serr));
    // The message has two layers: Telvane's own wording first, then the engine's text, which opens
    // with the command word.
    EXPECT_THAT(serr, StartsWith("error setting scenario time period. SetTimePeriod: "));
    // Reading the period back shows that the refused call did not store its start: it is still 5
    // March, not 7 March.
    EXPECT_TRUE(connect->GetTimePeriod(start, stop, serr));
    EXPECT_EQ(start, "5 Mar 2027 12:00:00.00");
}

TEST_F(Engine, ConvertsDatesAndMovesTheAnimationTime) {
    // The scenario epoch is midnight, so 00:01:30 is 60 + 30 = 90 seconds after it.
    EXPECT_EQ(connect->ConvertDate("UTCG", "EpSec", "1 Jan 2027 00:01:30.00", serr), "90");
    // The step is 60 s. Two steps from 00:00:00 therefore reach 00:02:00, and End jumps to the
    // stop time given here, 01:00:00, not to the end of the scenario's day.
    EXPECT_TRUE(
        connect->AnimateValues("1 Jan 2027 00:00:00.00", "1 Jan 2027 01:00:00.00", 60, 0.5, serr));
    EXPECT_TRUE(connect->Animate(telvane::AnimateOptions::AnimateSTEP));
    EXPECT_TRUE(connect->Animate(telvane::AnimateOptions::AnimateSTEP));
    EXPECT_EQ(connect->GetAnimTime(), "1 Jan 2027 00:02:00.00");
    EXPECT_TRUE(connect->Animate(telvane::AnimateOptions::AnimateEnd));
    EXPECT_EQ(connect->GetAnimTime(), "1 Jan 2027 01:00:00.00");
    EXPECT_TRUE(
        connect->Animate(telvane::AnimateOptions::AnimateSetTime, "1 Jan 2027 00:30:00.00"));
    EXPECT_EQ(connect->GetAnimTime(), "1 Jan 2027 00:30:00.00");
    EXPECT_TRUE(connect->Animate(telvane::AnimateOptions::AnimateReset));
    EXPECT_EQ(connect->GetAnimTime(), "1 Jan 2027 00:00:00.00");
    // 31 February has the right form but is no calendar date. Animate is not given serr, so the
    // failure shows only in the return value and serr stays empty.
    EXPECT_FALSE(
        connect->Animate(telvane::AnimateOptions::AnimateSetTime, "31 Feb 2027 00:00:00.00"));
    EXPECT_EQ(serr, "");
}

TEST_F(Engine, CreatesObjectsListsAndFindsThem) {
    std::string path;
    ASSERT_TRUE(connect->NewObject("Sat1", ObjectType::Satellite, path, serr)) << serr;
    EXPECT_EQ(path, "*/Satellite/Sat1");
    ASSERT_TRUE(connect->NewObject("Base", ObjectType::GroundFacility, path, serr)) << serr;
    ASSERT_TRUE(connect->NewObject("Tender", ObjectType::Ship, path, serr)) << serr;
    // The sensor is made with a raw command, and after Base, because its path names Base as the
    // parent.
    ASSERT_TRUE(Send("New / */Facility/Base/Sensor Dish"));
    // The expected order is that of creation: Dish was made last and stands last, not next to its
    // parent.
    EXPECT_EQ(connect->AllInstanceNames(serr),
              "/Scenario/Scenario1/Satellite/Sat1 /Scenario/Scenario1/Facility/Base "
              "/Scenario/Scenario1/Ship/Tender /Scenario/Scenario1/Facility/Base/Sensor/Dish");
    // The lookup ignores case: "tender" finds the ship, and the path returned has the spelling it
    // was created with.
    EXPECT_EQ(connect->GetObjectPathShip("tender", serr), "/Scenario/Scenario1/Ship/Tender");
    EXPECT_EQ(connect->GetObjectPathSensor("Base", "Dish", serr),
              "/Scenario/Scenario1/Facility/Base/Sensor/Dish");
    EXPECT_EQ(connect->AllFacilities(serr)->Count(), 1);
    EXPECT_EQ(connect->GetChildSensors("Base", serr)->Count(), 1);
    EXPECT_EQ(connect->ShowNames(ObjectType::Ship, serr)->Count(), 1);
    EXPECT_EQ(serr, "");
    // the same name again, and a class that cannot be made
    EXPECT_FALSE(connect->NewObject("SAT1", ObjectType::Satellite, path, serr));
    // "SAT1" collides with the existing "Sat1", so two names that differ only in case count as the
    // same name.
    EXPECT_THAT(serr, HasSubstr("already exists"));
    // The expected error is removed here so that it does not linger in serr during the calls that
    // follow.
    serr.clear();
    // Unloading a parent takes its children along: the listing below has lost Dish as well as
    // Base.
    EXPECT_TRUE(Send("Unload / */Facility/Base"));
    EXPECT_EQ(connect->AllInstanceNames(serr),
              "/Scenario/Scenario1/Satellite/Sat1 /Scenario/Scenario1/Ship/Tender");
}

TEST_F(Engine, AFacilityStandsWhereItWasPut) {
    std::string path;
    ASSERT_TRUE(connect->NewObject("Base", ObjectType::GroundFacility, path, serr));
    ASSERT_TRUE(connect->SetPositionFacilityTarget(path, 40.5, -105.25, 1.6, serr)) << serr;
    const auto record = connect->Position(path, serr);
    // The count is asserted before any field is read, because the lookups below rely on a complete
    // record.
    ASSERT_EQ(record->Count(), 18) << serr;
    EXPECT_NEAR(std::stod(Item(record, "Lat")), 40.5, 1e-9);
    EXPECT_NEAR(std::stod(Item(record, "Lon")), -105.25, 1e-9);
    // The altitude is asked for at another time of day, 06:00, and must still be 1.6 km, since the
    // facility does not move over the Earth.
    EXPECT_NEAR(connect->GetVehicleAltitude(path, "1 Jan 2027 06:00:00.00", serr), 1.6, 1e-9);
    EXPECT_EQ(std::stod(Item(record, "AltRate")), 0);
    // Earth-fixed at rest; inertial at the same distance, moving with the Earth's rotation
    const auto norm = [&](const char* a, const char* b, const char* c) {
        return std::hypot(std::stod(Item(record, a)), std::stod(Item(record, b)),
                          std::stod(Item(record, c)));
    };
    EXPECT_EQ(norm("ECF4", "ECF5", "ECF6"), 0);
    // Going from the Earth-fixed to the inertial frame only rotates the position vector, so its
    // length must stay the same although its components differ.
    EXPECT_NEAR(norm("ECF1", "ECF2", "ECF3"), norm("ECI1", "ECI2", "ECI3"), 1e-6);
    // The distance from the rotation axis uses only the first two Earth-fixed components, because
    // the Earth turns about the third.
    const double axis_distance =
        std::hypot(std::stod(Item(record, "ECF1")), std::stod(Item(record, "ECF2")));
    // Inertial speed is the Earth's rotation rate in radians per second times the distance from
    // the axis. At latitude 40.5 that distance is about 4858 km, which gives about 0.354 km/s.
    EXPECT_NEAR(norm("ECI4", "ECI5", "ECI6"), axis_distance * 7.2921159e-5, 1e-6);
}

TEST_F(Engine, LoadsElementSetsIntoSatellitesAndAConstellation) {
    const std::string file = WriteFile(dir / "sats.tle", kStation);
    ASSERT_TRUE(connect->TLEFileLoad(file, true, 60, "", "", true, false, serr)) << serr;
    EXPECT_EQ(connect->GetObjectPathSatellite("STATION-1", serr),
              "/Scenario/Scenario1/Satellite/STATION-1");
    const auto record = connect->Position("*/Satellite/STATION-1", serr, "1 Jan 2027 00:00:00.00");
    ASSERT_EQ(record->Count(), 18) << serr;
    // The length of the Earth-fixed position is the distance from the Earth's centre, whichever
    // way the Earth is turned at that moment.
    const double radius =
        std::hypot(std::stod(Item(record, "ECF1")), std::stod(Item(record, "ECF2")),
                   std::stod(Item(record, "ECF3")));
    // The set's mean motion of 15.5 revolutions a day gives a semi-major axis of about 6795 km.
    // The margin of 30 km leaves room for a slightly eccentric and perturbed orbit.
    EXPECT_NEAR(radius, 6800, 30);
    // The tilt of the orbit bounds the latitude a satellite can reach, so this holds wherever it
    // is along the orbit at that time.
    EXPECT_LE(std::abs(std::stod(Item(record, "Lat"))), 51.7);
    EXPECT_THAT(connect->AllInstanceNames(serr), HasSubstr("/Constellation/NewConstellation"));
    // loading the same set again without merging is refused and changes nothing
    const std::string before = Saved();
    // The arguments are those of the first load. Only the flag before serr, changed to true two
    // lines below, lets the same file in again.
    EXPECT_FALSE(connect->TLEFileLoad(file, true, 60, "", "", true, false, serr));
    EXPECT_EQ(Saved(), before);
    EXPECT_TRUE(connect->TLEFileLoad(file, true, 60, "", "", true, true, serr));
}

TEST_F(Engine, AnElementSetWithABadChecksumIsRefusedWithItsLine) {
    // The shared element set is copied first, so the damage stays within this test.
    std::string bad = kStation;
    // The search text is six characters long, so offset 5 is its last one, the final 9 of the
    // line. Only the checksum is changed; the orbital values in front of it stay valid.
    bad[bad.find("  9999") + 5] = '1';  // the checksum digit of line 1
    const std::string file = WriteFile(dir / "bad.tle", bad);
    EXPECT_FALSE(
        Send("TLEFileLoad */ \"" + file + "\"  PROPOn 60 CNOff NewConstellation MERGEOff "));
    std::string listing = connect->AllInstanceNames(serr);
    // The refusal must come before anything is created: neither a satellite nor the constellation
    // named in the command may be left behind.
    EXPECT_EQ(listing, "");
    try {
        // LoadObject reports this failure by throwing, not through a return value. ADD_FAILURE is
        // reached only if the call returns normally, so a silent success cannot pass.
        connect->LoadObject(ObjectType::Satellite, (dir / "missing.json").string(), serr);
        ADD_FAILURE() << "LoadObject of a missing file must raise";
    } catch (const automation::Error& e) {
        EXPECT_THAT(e.Description(), HasSubstr("Load: "));
    }
}

TEST_F(Engine, AnElementSetTheModelCannotPropagateIsRefused) {
    // a mean motion of 20 revolutions a day: below the Earth's surface
    std::string decayed = kStation;
    // Element sets are read by column, so the new value has the same 11 characters as the old one.
    // At 20 revolutions a day the semi-major axis would be about 5733 km, less than the Earth's
    // radius.
    decayed.replace(decayed.find("15.50000000"), 11, "20.00000000");
    const std::size_t line2 = decayed.find("\n2 ") + 1;
    int sum = 0;
    // The checksum covers the first 68 columns: a digit counts as its value, a minus sign as 1 and
    // other characters as nothing.
    for (std::size_t i = line2; i < line2 + 68; ++i) {
        if (decayed[i] >= '0' && decayed[i] <= '9') sum += decayed[i] - '0';
        if (decayed[i] == '-') ++sum;
    }
    // Column 69 holds the sum modulo 10. The digits of 15.5 add up to 11 and those of 20 to 2, so
    // the old digit no longer fits. Without this line the set would be refused for its checksum
    // and never reach the propagation check.
    decayed[line2 + 68] = static_cast<char>('0' + sum % 10);
    const std::string file = WriteFile(dir / "decayed.tle", decayed);
    EXPECT_THAT(Refusal("TLEFileLoad */ \"" + file + "\" PROPOn 60 CNOff G MERGEOff"),
                HasSubstr("TLEFileLoad: satellite 90001 cannot be propagated"));
    EXPECT_EQ(connect->AllInstanceNames(serr), "");
}

TEST_F(Engine, AnAircraftFliesItsRouteAndReportsItsInstruments) {
    std::string path;
    ASSERT_TRUE(connect->NewObject("Jet", ObjectType::Aircraft, path, serr));
    using telvane::WayPointOp;
    // The speed is given as 0.25 km/s and the times follow from it. The next point is one degree
    // north, about 111 km, so the leg takes about 444 s and the instruments are read well within
    // it.
    ASSERT_TRUE(connect->AddWayPoint(WayPointOp::DetTimeAccFromVel, path, "40", "-105", "10", serr,
                                     "", "0.25"))
        << serr;
    ASSERT_TRUE(connect->AddWayPoint(WayPointOp::DetTimeAccFromVel, path, "41", "-105", "10", serr,
                                     "", "0.25"))
        << serr;
    // due north at 0.25 km/s, level
    double alt_ft = 0, vel = 0, pitch = 0, roll = 0, yaw = 7;
    int16_t heading = 0;
    // yaw starts at 7 and must still be 7 afterwards: the call leaves that argument alone. The
    // other outputs start at 0, which is also the expected heading and pitch.
    connect->GetACInstruments(path, "1 Jan 2027 00:01:00.00", alt_ft, heading, vel, yaw, pitch,
                              roll, serr);
    EXPECT_EQ(serr, "");
    EXPECT_EQ(heading, 0);
    // The altitude comes back in feet: 10 km is about 32808.4 ft.
    EXPECT_NEAR(alt_ft, 10 * 3280.839895, 1e-6);
    // route speeds are those of the point below on the ellipsoid: 10 km up the aircraft
    // moves (R + h) / R faster
    const double up_there = 0.25 * (1 + 10 / 6370.0);
    // The instrument speed is in miles per hour: about 0.2504 km/s times 3600, divided by
    // 1.609344, is roughly 560.1. GetVelocity below gives the same speed in km/s.
    EXPECT_NEAR(vel, up_there * 3600 / 1.609344, 0.1);
    EXPECT_NEAR(pitch, 0, 1e-9);
    EXPECT_EQ(yaw, 7);
    double speed = 0;
    connect->GetVelocity(path, "1 Jan 2027 00:01:00.00", speed, serr);
    EXPECT_NEAR(speed, up_there, 2e-5);
    const auto report =
        connect->GetReport(path, "LLA Position", true, serr, automation::MakeDate(2027, 1, 1),
                           automation::MakeDate(2027, 1, 1, 0, 10));
    // One heading and eleven rows, for minutes 0 to 10 with both ends included. The route itself
    // ends after about 7.4 minutes, so the rows go on past its last point.
    ASSERT_EQ(report->Count(), 12) << serr;
    // Collections are counted from 1, so item 1 is the heading and item 2 the first row of data.
    EXPECT_EQ(report->Item(Variant(1)).ToText(), "Time (UTCG),Lat (deg),Lon (deg),Alt (km)");
    EXPECT_THAT(report->Item(Variant(2)).ToText(), StartsWith("1 Jan 2027 00:00:00.00,40,-105,10"));
    const std::string xml = connect->GetReportXML(path, "LLAPosition", serr);
    EXPECT_THAT(xml, HasSubstr("<LLAPosition>"));
    EXPECT_THAT(xml, HasSubstr("1 Jan 2027 00:00:00.00,40,-105,10"));
    EXPECT_EQ(serr, "");
}

TEST_F(Engine, AMissileFliesFromItsLaunchPointToItsImpactPoint) {
    std::string path = "*/Missile/M1";
    ASSERT_TRUE(connect->NewObject("M1", ObjectType::Missile, path, serr));
    // Launch is at 00:10:00 and the flight lasts 900 s, so impact is at 00:25:00. The three times
    // asked for below fall before, after and halfway through that flight.
    ASSERT_TRUE(connect->MissileSet(
        path, "1 Jan 2027 00:10:00.00", 10, telvane::LaunchOption::LnLatGEOD, "30", "-100", "0",
        telvane::TrajOption::TOF, "900", telvane::ImpactOption::ImLatGEOD, "35", "-90", "0", serr))
        << serr;
    // Five minutes before launch the missile already has a position: it waits at the launch point.
    const auto before = connect->Position(path, serr, "1 Jan 2027 00:05:00.00");
    EXPECT_NEAR(std::stod(Item(before, "Lat")), 30, 1e-6);
    // Five minutes after impact it stays where it came down instead of flying on or having no
    // answer.
    const auto after = connect->Position(path, serr, "1 Jan 2027 00:30:00.00");
    EXPECT_NEAR(std::stod(Item(after, "Lat")), 35, 1e-6);
    EXPECT_NEAR(std::stod(Item(after, "Lon")), -90, 1e-6);
    // 00:17:30 is 450 s after launch, half the flight time, where the missile should be high above
    // both end points.
    const auto mid = connect->Position(path, serr, "1 Jan 2027 00:17:30.00");
    EXPECT_GT(std::stod(Item(mid, "Alt")), 100);
    EXPECT_EQ(serr, "");
}

TEST_F(Engine, ASavedScenarioReloadsToTheSamePositions) {
    std::string path;
    ASSERT_TRUE(connect->TLEFileLoad(WriteFile(dir / "s.tle", kStation), true, 30, "", "", false,
                                     false, serr));
    ASSERT_TRUE(connect->NewObject("Jet", ObjectType::Aircraft, path, serr));
    ASSERT_TRUE(connect->AddWayPoint(telvane::WayPointOp::DetVelFromTime, path, "10", "20", "5",
                                     serr, "1 Jan 2027 00:00:00.00"));
    ASSERT_TRUE(connect->AddWayPoint(telvane::WayPointOp::DetVelFromTime, path, "11", "21", "6",
                                     serr, "1 Jan 2027 01:00:00.00"));
    ASSERT_TRUE(connect->NewObject("Base", ObjectType::GroundFacility, path, serr));
    ASSERT_TRUE(connect->SetPositionFacilityTarget(path, 1, 2, 0.5, serr));
    ASSERT_TRUE(Send("New / */Facility/Base/Sensor Dish"));
    ASSERT_TRUE(connect->SensorDefine("*/Facility/Base/Sensor/Dish", telvane::SensorType::Conical,
                                      serr, 30));
    ASSERT_TRUE(connect->SetConstraint("*/Facility/Base", "ElevationAngle", true, 5, 90, serr));
    connect->SetDescription("*/Facility/Base", telvane::DescType::DescLong, "Main station", serr);
    // The epoch is moved away from its default of midnight before saving. If times were saved
    // against one epoch and read back against another, the positions below would be off by 30 s.
    ASSERT_TRUE(connect->SetEpoch("1 Jan 2027 00:00:30.00", serr));
    const std::string file = (dir / "saved.sc").string();
    ASSERT_TRUE(Send("Save / * " + file));
    // The lambda reaches connect through the fixture, so the same code reads the first session now
    // and the reloaded one after connect is reassigned.
    const auto texts = [&] {
        std::vector<std::string> all;
        for (const char* object :
             {"*/Satellite/STATION-1", "*/Aircraft/Jet", "*/Facility/Base/Sensor/Dish"}) {
            const auto record = connect->Position(object, serr, "1 Jan 2027 00:20:00.00");
            for (int i = 1; i <= record->Count(); ++i)
                all.push_back(record->Item(Variant(i)).ToText());
        }
        return all;
    };
    const auto original = texts();
    // Three objects with 18 fields each make 54. Without this check two empty lists would compare
    // equal and the test would prove nothing.
    ASSERT_EQ(original.size(), 54u) << serr;
    const auto other = std::make_shared<Connect>();
    // The second Connect gets an application of its own, so whatever it knows about the objects
    // must have come from the file.
    other->LoadOrvex();
    ASSERT_TRUE(other->LoadScenario(file, serr)) << serr;
    connect = other;
    // The fields are compared as text, without a tolerance, so saving and loading must not lose a
    // single printed digit.
    EXPECT_EQ(texts(), original);
    EXPECT_EQ(connect->GetDescription("*/Facility/Base", telvane::DescType::DescLong, serr),
              "Main station");
    EXPECT_EQ(connect->GetEpoch(serr), "1 Jan 2027 00:00:30.00");
    // The scenario path is the directory of the loaded file, without the file name.
    EXPECT_EQ(connect->GetScenPath(), dir.string());
    EXPECT_EQ(serr, "");
}

TEST_F(Engine, EarthOrientationFromAnIersTableTurnsTheEarth) {
    std::string path;
    ASSERT_TRUE(connect->NewObject("Base", ObjectType::GroundFacility, path, serr));
    // On the equator at height 0 the distance from the rotation axis is the equatorial radius,
    // 6378.137 km, which the expected shift below is built on.
    ASSERT_TRUE(connect->SetPositionFacilityTarget(path, 0, 0, 0, serr));
    const auto eci = [&] {
        const auto record = connect->Position(path, serr, "1 Jan 2027 12:00:00.00");
        return std::array{std::stod(Item(record, "ECI1")), std::stod(Item(record, "ECI2")),
                          std::stod(Item(record, "ECF1"))};
    };
    const auto plain = eci();
    // UT1 - UTC = -0.5 s: the Earth stands 0.5 s of rotation behind
    const std::string table =
        WriteFile(dir / "eopc04.txt",
                  "2027   1   1  61406   0.0   0.0  -0.5000000   0.0   0.0  0.0\n"
                  "2027   1   2  61407   0.0   0.0  -0.5000000   0.0   0.0  0.0\n");
    ASSERT_TRUE(Send("EarthOrientation * File \"" + table + "\""));
    const auto turned = eci();
    EXPECT_EQ(turned[2], plain[2]);  // Earth-fixed: the same place
    // The expected shift is radius times half a second of rotation, about 0.2326 km. Arc and
    // straight line differ by far less than the tolerance over such a short way.
    EXPECT_NEAR(std::hypot(turned[0] - plain[0], turned[1] - plain[1]),
                6378.137 * 0.5 * 7.2921159e-5, 1e-4);
    EXPECT_THAT(Refusal("EarthOrientation * File \"" + (dir / "none.txt").string() + "\""),
                HasSubstr("no such file"));
    ASSERT_TRUE(Send("EarthOrientation * Off"));
    // Exact equality is meant: switching the table off must bring back the very numbers from
    // before it was loaded.
    EXPECT_EQ(eci(), plain);
}

TEST_F(Engine, ConnectsBoundToOneApplicationShareItsScenario) {
    const ObjectRef shared = automation::CreateObject("Orvex.Application");
    const auto first = std::make_shared<Connect>();
    const auto second = std::make_shared<Connect>();
    // Both are handed the same application object. What one creates the other must see at once,
    // with no saving or loading between them.
    first->SetOrvexRef(Variant(shared), serr);
    second->SetOrvexRef(Variant(shared), serr);
    std::string path;
    ASSERT_TRUE(first->NewObject("Tender", ObjectType::Ship, path, serr)) << serr;
    EXPECT_EQ(second->AllInstanceNames(serr), "/Scenario/Scenario1/Ship/Tender");
    // a separately created application has a scenario of its own
    EXPECT_EQ(connect->AllInstanceNames(serr), "");
    // LoadOrvex creates one more
    const auto third = std::make_shared<Connect>();
    third->LoadOrvex();
    EXPECT_EQ(third->AllInstanceNames(serr), "");
    EXPECT_EQ(serr, "");
}

// A circular orbit of 7000 km in GCRF, sampled every minute for ten minutes.
std::string OrbitFile() {
    std::string text =
        "CCSDS_OEM_VERS = 2.0\nCREATION_DATE = 2027-01-01T00:00:00\nORIGINATOR = TEST\nMETA_START\n"
        "OBJECT_NAME = SAT\nOBJECT_ID = 2027-001A\nCENTER_NAME = EARTH\nREF_FRAME = "
        "GCRF\nTIME_SYSTEM = UTC\n"
        "START_TIME = 2027-01-01T00:00:00\nSTOP_TIME = 2027-01-01T00:10:00\nINTERPOLATION = "
        "LAGRANGE\n"
        "INTERPOLATION_DEGREE = 5\nMETA_STOP\n";
    // The speed of a circular orbit is sqrt(mu / r), here about 7.546 km/s, and the angular rate v
    // / r is about 0.001078 rad/s.
    const double r = 7000, v = std::sqrt(398600.4418 / r), n = v / r;
    // Both ends are included, so there are eleven rows, enough for interpolation of degree 5,
    // which needs six. The last row falls on the STOP_TIME of the header.
    for (int minute = 0; minute <= 10; ++minute) {
        // The angle is the rate times the elapsed seconds; at minute 5 it is about 0.323 rad. The
        // velocity written below is the derivative of the position, so the two columns agree, and
        // z stays 0.
        const double a = n * 60 * minute;
        char row[160];
        std::snprintf(row, sizeof row, "2027-01-01T00:%02d:00 %.9f %.9f 0 %.12f %.12f 0\n", minute,
                      r * std::cos(a), r * std::sin(a), -v * std::sin(a), v * std::cos(a));
        text += row;
    }
    return text;
}

TEST_F(Engine, EveryConfigurationOperationWorksOnTheEngine) {
    std::string path;
    // The first entry spells out std::pair so that the compiler can deduce the list's type; the
    // other entries take theirs from it.
    for (const auto& [name, type] : {std::pair{"Sat", ObjectType::Satellite},
                                     {"Jet", ObjectType::Aircraft},
                                     {"Ferry", ObjectType::Ship},
                                     {"Truck", ObjectType::GroundVehicle},
                                     {"Goal", ObjectType::Target},
                                     {"Base", ObjectType::GroundFacility}}) {
        ASSERT_TRUE(connect->NewObject(name, type, path, serr)) << name << ": " << serr;
    }
    ASSERT_TRUE(Send("New / */Facility/Base/Sensor Dish"));
    const std::string dish = "*/Facility/Base/Sensor/Dish";
    ASSERT_TRUE(connect->SetPositionFacilityTarget("*/Facility/Base", 40, -105, 1.6, serr));
    ASSERT_TRUE(connect->SetPositionFacilityTarget("*/Target/Goal", 41, -104, 0, serr));
    // a position at two times makes a route between them
    ASSERT_TRUE(connect->SetPositionLLA("*/GroundVehicle/Truck", "1 Jan 2027 00:00:00.00", 40, -105,
                                        0, 0, 0, 0, serr));
    ASSERT_TRUE(connect->SetPositionLLA("*/GroundVehicle/Truck", "1 Jan 2027 01:00:00.00", 40.5,
                                        -105, 0, 0, 0, 0, serr));
    // Half an hour is the middle of the hour between the two positions, so the latitude is midway
    // between 40 and 40.5.
    EXPECT_NEAR(
        std::stod(Item(connect->Position("*/GroundVehicle/Truck", serr, "1 Jan 2027 00:30:00.00"),
                       "Lat")),
        40.25, 1e-3);
    ASSERT_TRUE(connect->AddWayPoint(telvane::WayPointOp::DetTimeFromVelAcc, "*/Aircraft/Jet", "40",
                                     "-105", "1", serr, "", "0.1", "0.001"));
    ASSERT_TRUE(connect->AddWayPoint(telvane::WayPointOp::DetTimeFromVelAcc, "*/Aircraft/Jet",
                                     "40.5", "-105", "9", serr, "", "0.2", "0.002"));
    ASSERT_TRUE(connect->SetStateGreatArc(
        "*/Ship/Ferry", WriteFile(dir / "ferry.ga", "# ferry\n54.3 10.1 0 0.01\n54.5 10.6 0 0\n"),
        serr))
        << serr;
    // The samples run from 00:00 to 00:10 only. That span decides the satellite's time period and
    // the refusal at the end of this test.
    ASSERT_TRUE(connect->SetState("*/Satellite/Sat", WriteFile(dir / "sat.oem", OrbitFile()), serr))
        << serr;
    // With the scalar part last, 0 0 0 1 is the quaternion of no rotation. The same value at both
    // ends means a constant attitude.
    ASSERT_TRUE(connect->SetAttitude(
        "*/Satellite/Sat",
        WriteFile(dir / "sat.aem",
                  "CCSDS_AEM_VERS = 1.0\nCREATION_DATE = 2027-01-01T00:00:00\n"
                  "ORIGINATOR = TEST\nMETA_START\nOBJECT_NAME = SAT\nOBJECT_ID = 2027-001A\n"
                  "REF_FRAME_A = EME2000\nREF_FRAME_B = SC_BODY_1\nATTITUDE_DIR = A2B\n"
                  "TIME_SYSTEM = UTC\nSTART_TIME = 2027-01-01T00:00:00\n"
                  "STOP_TIME = 2027-01-01T00:10:00\nATTITUDE_TYPE = QUATERNION\n"
                  "QUATERNION_TYPE = LAST\nMETA_STOP\nDATA_START\n"
                  "2027-01-01T00:00:00 0 0 0 1\n2027-01-01T00:10:00 0 0 0 1\nDATA_STOP\n"),
        serr))
        << serr;
    ASSERT_TRUE(connect->SensorPoint(dish, 90, 30, serr)) << serr;
    // Reading the pointing back shows that both angles arrived, and in the order they were given.
    EXPECT_EQ(connect->SensorQuery(dish), "Fixed AzEl 90 30");
    ASSERT_TRUE(connect->SensorDefine(dish, telvane::SensorType::Conical, serr, 5, 20, 0, 180))
        << serr;
    ASSERT_TRUE(connect->SetConstraint("*/Facility/Base", "Range", true, 0, 40000, serr)) << serr;
    // This call has neither a result nor serr to check, so the next line looks for its maximum in
    // the saved scenario. The Range limit above is 40000, which cannot be mistaken for 30000.
    connect->SetPlugInConstraint("*/Facility/Base", "ignored", true, 0, 30000);
    EXPECT_THAT(Saved(), HasSubstr("30000"));
    // No chain was created beforehand: the call on Link makes it, and the listing below still
    // shows it after the last change to its members.
    ASSERT_TRUE(connect->Chains("Link", "*/Facility/Base", true, false, serr)) << serr;
    ASSERT_TRUE(connect->Chains("Link", "*/Satellite/Sat", true, true, serr)) << serr;
    connect->SetScenarioName("Scenario1");
    ASSERT_TRUE(connect->Constellations("Fleet", "*/Ship/Ferry", true, serr)) << serr;
    ASSERT_TRUE(connect->Constellations("Fleet", "*/Ship/Ferry", false, serr)) << serr;
    ASSERT_TRUE(connect->Chains("Link", "*/Facility/Base", false, false, serr)) << serr;
    EXPECT_EQ(serr, "");
    // every object answers where it should
    const auto sat = connect->Position("*/Satellite/Sat", serr, "1 Jan 2027 00:05:00.00");
    // At any point of the orbit the first two inertial components give the full radius of 7000 km,
    // because the orbit has no third one.
    EXPECT_NEAR(std::hypot(std::stod(Item(sat, "ECI1")), std::stod(Item(sat, "ECI2"))), 7000, 1e-3);
    EXPECT_THAT(connect->AllInstanceNames(serr), HasSubstr("/Chain/Link"));
    EXPECT_EQ(connect->AllTargets(serr)->Count(), 1);
    EXPECT_EQ(connect->GetChildSensors("Base", serr)->Count(), 1);
    const auto table = connect->ShowNamesAndPath(ObjectType::GroundFacility, serr).ToTextTable();
    EXPECT_EQ(table.At(1, 0), "Base");
    EXPECT_EQ(connect
                  ->GetMoCapReport("*/Facility/Base", "MoCap", false, serr,
                                   automation::MakeDate(2027, 1, 1),
                                   automation::MakeDate(2027, 1, 1, 0, 1))
                  ->Count(),
              2);
    std::string start, stop;
    EXPECT_TRUE(connect->GetTimePeriod(start, stop, serr, "*/Satellite/Sat"));
    // The stop time is that of the ephemeris, not the end of the scenario's day.
    EXPECT_EQ(stop, "1 Jan 2027 00:10:00.00");
    EXPECT_THAT(connect->GetDefaultDir(), Not(IsEmpty()));
    EXPECT_EQ(serr, "");
    // an ephemeris answers only within its span
    connect->Position("*/Satellite/Sat", serr, "1 Jan 2027 00:20:00.00");
    // 00:20 is ten minutes past the last sample. The engine refuses instead of extrapolating, and
    // the command word in serr shows which request failed.
    EXPECT_THAT(serr, HasSubstr("Position: "));
}

// Bad input: the call fails with a description naming the command word and what was wrong,
// and the scenario is exactly as before.
TEST_F(Engine, RefusedCommandsSayWhyAndChangeNothing) {
    std::string path;
    ASSERT_TRUE(connect->NewObject("Jet", ObjectType::Aircraft, path, serr));
    ASSERT_TRUE(connect->NewObject("Base", ObjectType::GroundFacility, path, serr));
    ASSERT_TRUE(connect->SetPositionFacilityTarget(path, 1, 2, 0, serr));
    // The state is recorded after the setup, so the final comparison covers the objects and the
    // position that the rows below try to change.
    const std::string before = Saved();
    // Each row pairs a raw command with a part of the message it must give. In the two rows with
    // \xe9 that byte would have to start a longer UTF-8 sequence, but nothing fitting follows it,
    // so the text is not valid UTF-8.
    const struct {
        std::string command;
        const char* says;
    } rows[] = {
        {"Frobnicate *", "Frobnicate: unknown command"},
        {"GetEpoch", "GetEpoch: argument 1 (scenario): missing"},
        {"GetEpoch * extra", "GetEpoch: unexpected argument 2 'extra'"},
        {"Position */Ship/Nope", "Position: no object */Ship/Nope"},
        {"Setposition */Facility/Base Geodetic 1 two 0",
         "Setposition: argument 4 (longitude): 'two' is not a number"},
        {"Setposition */Facility/Base Geodetic 91 0 0", "latitude"},
        {"SetEpoch */ \"31 Foo 2027 00:00:00.00\"", "SetEpoch: argument 2 (epoch)"},
        {"Addwaypoint */Aircraft/Jet DetVelFromTime 1 2 3 \"1 Jan 2027 00:00:00.00",
         "is not closed"},
        {"Addwaypoint */Aircraft/Jet Sideways 1 2 3 4", "Addwaypoint: argument 2 (method)"},
        {"SetConstraint */Facility/Base Range Min 10 Max 5", "above the maximum"},
        {"SetConstraint */Facility/Base Glare Min 0 Max 5",
         "SetConstraint: argument 2 (constraint)"},
        {"Load / Scenario /no/such/file.sc",
         "Load: /no/such/file.sc: cannot open the file: no such file"},
        {"SetState */Aircraft/Jet File \"/no/such.oem\"",
         "SetState: /no/such.oem: cannot open the file: no such file"},
        {"GetReport */Facility/Base \"Nope Style\"", "unknown report style"},
        {"", "command: the command is empty"},
        {"SetDescription */Facility/Base Long caf\xe9",
         "SetDescription: the command is not UTF-8 text"},
        {"SetStateGreatArc */Aircraft/Jet \"" +
             WriteFile(dir / "latin1.ga", "# caf\xe9\n1 2 0 0.1\n") + "\"",
         "latin1.ga: not UTF-8 text"},
    };
    for (const auto& row : rows) {
        // A failure then names the command it belongs to, as every row runs through the same line.
        SCOPED_TRACE(row.command);
        EXPECT_THAT(Refusal(row.command), HasSubstr(row.says));
    }
    // One comparison after all rows is enough to catch a change made by any of them, though it
    // does not tell which one made it.
    EXPECT_EQ(Saved(), before);
}

}  // namespace
