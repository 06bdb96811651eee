// The waypoint loader reads a file's own text only: no external entity, external document
// type or declared entity ever supplies a number; character references and the XML
// built-ins are the only replacements.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "fixture.h"
#include "moorix/waypoint.h"

namespace {

using moorix_test::ScratchDir;

TEST(WaypointEntities, OnlyTheFilesOwnTextIsRead) {
    ScratchDir dir;
    const std::string number_file = dir.File("number.txt");
    std::ofstream(number_file) << "12.5";
    const std::string dtd_file = dir.File("numbers.dtd");
    std::ofstream(dtd_file) << "<!ENTITY n \"12.5\">";

    struct Case {
        const char* name;
        std::string doctype;
        std::string x;  // the text of the X element
        bool loads;
    };
    const Case cases[] = {
        {"external entity", "<!DOCTYPE a [<!ENTITY n SYSTEM \"file://" + number_file + "\">]>",
         "&n;", false},
        {"parameter entity", "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + dtd_file + "\"> %p;]>", "&n;",
         false},
        {"external document type", "<!DOCTYPE a SYSTEM \"" + dtd_file + "\">", "&n;", false},
        {"internal entity", "<!DOCTYPE a [<!ENTITY n \"12.5\">]>", "&n;", false},
        {"character references", "<!DOCTYPE a [<!ENTITY n \"7\">]>", "&#49;2&#x2E;5", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File("w.xml");
        std::ofstream(file, std::ios::trunc)
            << "<?xml version=\"1.0\"?>\n"
            << c.doctype << "\n<Approach Starttime=\"0\"><Waypoint><X>" << c.x
            << "</X><Y>0</Y><Z>0</Z><StandOffRange>0</StandOffRange>"
               "<OnStationTime>1</OnStationTime></Waypoint></Approach>\n";
        moorix::colWaypoint list;
        std::string serr = "unchanged";
        EXPECT_EQ(list.LoadXMLWaypoints(file, serr), c.loads);
        EXPECT_EQ(serr, "unchanged");  // the document itself parses
        ASSERT_EQ(list.Count(), c.loads ? 1 : 0);
        if (c.loads) {
            EXPECT_EQ(list.Item(1)->Xoffset(), -12.5);
        }
    }
}

}  // namespace
