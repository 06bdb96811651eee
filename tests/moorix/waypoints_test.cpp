// Waypoints: loading from XML, walking the list, arrival and time-on-station events.
#include <gtest/gtest.h>

#include <fstream>

#include "fixture.h"
#include "moorix/waypoint.h"

namespace {

using automation::Error;
using automation::ErrorCode;
using automation::Variant;
using moorix::colWaypoint;
using moorix::Waypoint;
using moorix_test::ScratchDir;

// Builds one waypoint element with traps for the loader: white space around the Z number, an
// unknown Note, and a second X of 99 that must not replace the first.
std::string WaypointXml(double x, double y, double z, double range, double time,
                        const char* name = "Waypoint") {
    auto n = [](double v) { return automation::NumberText(v); };
    return std::string("<") + name + "><X>" + n(x) + "</X><Y>" + n(y) + "</Y><Z> " + n(z) +
           " </Z><StandOffRange>" + n(range) + "</StandOffRange><OnStationTime>" + n(time) +
           "</OnStationTime><Note>ignored</Note><X>99</X></" + name + ">";
}

class Waypoints : public ::testing::Test {
  protected:
    std::string Write(const std::string& body, const std::string& name = "w.xml") {
        const std::string path = dir_.File(name);
        // The temporary stream is destroyed at the end of this statement, so the text is flushed
        // and the file closed before the path is handed to a loader. Writing to the same name
        // again replaces the content.
        std::ofstream(path) << body;
        return path;
    }
    // Three waypoints, with comments, a processing instruction and white space among them.
    std::string ThreeWaypoints() {
        // Intro comes before the first Waypoint and is skipped, while Final comes after it and is
        // read as the third entry despite its name.
        return Write(
            "<?xml version=\"1.0\"?>\n<Approach Starttime=\"12.5\">\n"
            "  <Intro>skipped</Intro>\n  " +
            WaypointXml(12.5, -3, 0, 5, 10) + "\n  <!-- hold -->\n  " +
            WaypointXml(6, 0.25, -1, 2, 3) + "\n  <?mark here?>\n  " +
            WaypointXml(1, 0, 0, 0, 1, "Final") + "\n  <!-- end -->\n</Approach>\n");
    }

    ScratchDir dir_;
    colWaypoint list_;
    std::string serr_ = "unchanged";
};

TEST_F(Waypoints, LoadReadsEachWaypointWithNegatedOffsets) {
    EXPECT_TRUE(list_.LoadXMLWaypoints(ThreeWaypoints(), serr_));
    EXPECT_EQ(serr_, "unchanged");
    ASSERT_EQ(list_.Count(), 3);
    const auto first = list_.Item(1);
    // X, Y and Z change sign on the way in: 12.5 in the file reads back as -12.5, and -3 as 3. The
    // range and the time are kept as written, and the ID stays 0 because the loader assigns none.
    EXPECT_EQ(first->Xoffset(), -12.5);
    EXPECT_EQ(first->Yoffset(), 3);
    EXPECT_EQ(first->Zoffset(), 0);
    EXPECT_EQ(first->StandOffRange(), 5);
    EXPECT_EQ(first->TimeOnStation(), 10);
    EXPECT_EQ(first->ID(), 0);
    EXPECT_EQ(list_.Item(2)->Yoffset(), -0.25);
    EXPECT_EQ(list_.Item(3)->Xoffset(), -1);  // read whatever its name
}

TEST_F(Waypoints, ASecondLoadAppends) {
    const std::string path = ThreeWaypoints();
    EXPECT_TRUE(list_.LoadXMLWaypoints(path, serr_));
    EXPECT_TRUE(list_.LoadXMLWaypoints(path, serr_));
    EXPECT_EQ(list_.Count(), 6);
    // Entry 4 is the first waypoint of the second load; the earlier three keep their places.
    EXPECT_EQ(list_.Item(4)->Xoffset(), -12.5);
}

TEST_F(Waypoints, WalkingToTheEndAndPastIt) {
    ASSERT_TRUE(list_.LoadXMLWaypoints(ThreeWaypoints(), serr_));
    EXPECT_EQ(list_.FirstWayPoint(), list_.Item(1));
    EXPECT_FALSE(list_.LastWayPoint());
    EXPECT_EQ(list_.NextWayPoint(), list_.Item(2));
    EXPECT_FALSE(list_.LastWayPoint());
    EXPECT_EQ(list_.NextWayPoint(), list_.Item(3));
    EXPECT_TRUE(list_.LastWayPoint());
    // Tries twice, since a failed step must not move the walk: each further call fails with the
    // same error.
    for (int past = 0; past < 2; ++past) {
        try {
            list_.NextWayPoint();
            // Reached when the call before it did not throw, which would otherwise let the test
            // pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), static_cast<int>(ErrorCode::SubscriptOutOfRange));
        }
    }
    // First restarts the walk but leaves the last flag; a load clears it.
    EXPECT_EQ(list_.FirstWayPoint(), list_.Item(1));
    EXPECT_TRUE(list_.LastWayPoint());
    EXPECT_TRUE(list_.LoadXMLWaypoints(ThreeWaypoints(), serr_));
    EXPECT_FALSE(list_.LastWayPoint());
}

TEST_F(Waypoints, OneEntryIsFirstAndLast) {
    colWaypoint empty;
    // An empty list gives null for both calls, unlike a filled list walked past its end, which
    // throws.
    EXPECT_EQ(empty.FirstWayPoint(), nullptr);
    EXPECT_EQ(empty.NextWayPoint(), nullptr);
    EXPECT_FALSE(empty.LastWayPoint());
    const auto only = list_.Add("only");
    EXPECT_EQ(list_.FirstWayPoint(), only);
    // With a single entry, going to the first already sets the last flag. In a list of three the
    // flag stays false until the third entry is reached.
    EXPECT_TRUE(list_.LastWayPoint());
}

TEST_F(Waypoints, AddAppendsUnderAKey) {
    const auto a = list_.Add("Alpha");
    // An empty key means no key, so two such entries can stand side by side without a clash.
    const auto unkeyed = list_.Add("");
    const auto unkeyed2 = list_.Add("");
    EXPECT_EQ(list_.Count(), 3);
    EXPECT_EQ(list_.Item(1), a);
    EXPECT_NE(unkeyed, unkeyed2);
    try {
        list_.Add("alpha");  // keys compare without regard to letter case
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), static_cast<int>(ErrorCode::KeyAlreadyExists));
    }
    // The refused Add left nothing behind.
    EXPECT_EQ(list_.Count(), 3);
    // The enumeration lists the entries in the order they were added, counting from 1.
    const auto items = list_.NewEnum();
    ASSERT_EQ(items->Count(), 3);
    EXPECT_EQ(items->Item(std::size_t{1}).ToObject(), a);
    EXPECT_EQ(items->Item(std::size_t{3}).ToObject(), unkeyed2);
}

TEST_F(Waypoints, AParseErrorNamesTheReasonAndTheUrl) {
    const std::string missing = dir_.File("none.xml");
    EXPECT_FALSE(list_.LoadXMLWaypoints(missing, serr_));
    EXPECT_EQ(serr_, "XML Error: \r\nFile not found\r\nfile://" + missing);
    // The Waypoint end tag is missing, so the document does not parse. The blank in the file name
    // shows up as %20 in the reported URL.
    const std::string broken = Write("<Approach Starttime=\"1\"><Waypoint></Approach>", "b d.xml");
    EXPECT_FALSE(list_.LoadXMLWaypoints(broken, serr_));
    const std::string url = "file://" + dir_.File("b%20d.xml");
    EXPECT_TRUE(serr_.starts_with("XML Error: \r\n")) << serr_;
    EXPECT_TRUE(serr_.ends_with("\r\n" + url)) << serr_;
    // The parser's own wording is not fixed here. The message must merely be longer than the
    // heading, the line breaks and the URL together, which proves that some reason stands between
    // them.
    EXPECT_GT(serr_.size(), std::string("XML Error: \r\n\r\n").size() + url.size());
    EXPECT_EQ(list_.Count(), 0);
}

struct BadFile {
    const char* name;
    std::string body;
    int32_t kept;  // waypoints appended before the failure
};

TEST_F(Waypoints, OtherFailuresReturnFalseKeepingWhatWasRead) {
    const std::string good = WaypointXml(1, 2, 3, 4, 5);
    // Each case fails at a different point. In ChildNotANumber, position 13 is the digit of the
    // first X, because "<Waypoint><X>" has 13 characters; the two good waypoints before it are
    // kept. Stray text ends the reading, so the good waypoint after it is not added.
    const BadFile cases[] = {
        {"NoStarttime", "<A>" + good + "</A>", 0},
        {"StarttimeNotANumber", "<A Starttime=\"soon\">" + good + "</A>", 0},
        {"MissingChild", "<A Starttime=\"0\">" + good + "<Waypoint><X>1</X></Waypoint></A>", 1},
        {"ChildNotANumber",
         "<A Starttime=\"0\">" + good + good + WaypointXml(1, 2, 3, 4, 5).replace(13, 1, "x") +
             "</A>",
         2},
        {"TextBetweenWaypoints", "<A Starttime=\"0\">" + good + " stray text " + good + "</A>", 1},
    };
    for (const BadFile& c : cases) {
        // A fresh list for each case, because loads append and the counts would add up.
        colWaypoint list;
        std::string serr = "unchanged";
        EXPECT_FALSE(list.LoadXMLWaypoints(Write(c.body), serr)) << c.name;
        // The error text is left alone, as the document itself parses; a false result with an
        // unchanged text is how these failures differ from a parse error.
        EXPECT_EQ(serr, "unchanged") << c.name;
        EXPECT_EQ(list.Count(), c.kept) << c.name;
    }
}

TEST_F(Waypoints, NoWaypointElementIsAnEmptyList) {
    // The Starttime is there and valid, so finding no waypoint counts as success.
    EXPECT_TRUE(list_.LoadXMLWaypoints(Write("<A Starttime=\"0\"><Other/></A>"), serr_));
    EXPECT_EQ(list_.Count(), 0);
}

class WaypointEvents : public ::testing::Test {
  protected:
    void SetUp() override {
        wp_.Advise(
            [this](std::string_view event, std::span<Variant>) { events_.emplace_back(event); });
    }
    Waypoint wp_;
    std::vector<std::string> events_;
};

TEST_F(WaypointEvents, ArrivalNeedsEveryCoordinateWithinHalfAUnit) {
    // 0.6 rounds to 1 and -0.6 to -1, so neither counts as arrived.
    wp_.Position(0.6, 0, 0);
    wp_.Position(0, -0.6, 0);
    wp_.Position(0, 0, 1.5);  // rounds to 2
    EXPECT_TRUE(events_.empty());
    wp_.Position(0.4, -0.5, 0.5);  // halves round to the even 0
    EXPECT_EQ(events_, std::vector<std::string>{"OnStation"});
    EXPECT_TRUE(wp_.Arrived());
    wp_.Position(0, 0, 0);  // ignored after arrival
    // This value would overflow if it were converted, so the lack of an error shows that positions
    // are not even looked at after arrival.
    wp_.Position(1e9, 0, 0);
    EXPECT_EQ(events_.size(), 1u);
}

TEST_F(WaypointEvents, ACoordinateBeyondSixteenBitsOverflowsUnlessTheTestStoppedBefore) {
    // X is tested first and 1 already rules out arrival, so the huge Y is never converted. In the
    // next call X is 0, the test goes on to Y, and 1e9 does not fit in 16 bits.
    wp_.Position(1, 1e9, 0);
    EXPECT_THROW(wp_.Position(0, 1e9, 0), Error);
    EXPECT_THROW(wp_.Position(Variant("near"), 0, 0), Error);
    EXPECT_TRUE(events_.empty());
}

TEST_F(WaypointEvents, TimeCompleteFromTheTickThatReachesTheTimeOnStation) {
    wp_.SetTimeOnStation(3);
    // Ticks before arrival are not counted, so the count is still 0 after two of them.
    wp_.T();
    wp_.T();
    EXPECT_EQ(wp_.TicksOnStation(), 0);
    wp_.Position(0, 0, 0);
    wp_.T(Variant("any"));
    wp_.T();
    EXPECT_EQ(events_, std::vector<std::string>{"OnStation"});
    // The third tick after arrival reaches the time of 3 and raises TimeComplete. The fourth
    // raises it again, because the event repeats on later ticks.
    wp_.T();
    wp_.T();
    EXPECT_EQ(events_, (std::vector<std::string>{"OnStation", "TimeComplete", "TimeComplete"}));
    EXPECT_EQ(wp_.TicksOnStation(), 4);
}

TEST_F(WaypointEvents, OffsetsAreStoredNegated) {
    // The setters negate just as loading does, so a value that was read back and set again would
    // change its sign.
    wp_.SetXoffset(12.5);
    wp_.SetYoffset(-2);
    wp_.SetZoffset(0);
    EXPECT_EQ(wp_.Xoffset(), -12.5);
    EXPECT_EQ(wp_.Yoffset(), 2);
    EXPECT_EQ(wp_.Zoffset(), 0);
    wp_.Load(9);
    EXPECT_EQ(wp_.ID(), 9);
}

}  // namespace
