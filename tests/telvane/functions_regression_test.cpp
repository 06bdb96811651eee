// Date texts whose time of day carries past the last day the runtime's dates reach.
#include <gtest/gtest.h>

#include <string>

#include "automation/convert.h"
#include "functions.h"

namespace telvane::functions {
namespace {

// The seconds are rounded before they carry, so 59.7 on 30 Dec becomes 60 and ends at midnight on
// 31 Dec. The same time on 31 Dec would need the year 10000 and fails with the zero date.
TEST(ParseUTCGTextRegression, CarryIntoTheDayStaysWithinTheDateRange) {
    struct Case {
        std::string text;
        bool converts;
        automation::Date expected;
    };
    const Case cases[] = {
        {"31 Dec 9999 23:59:59.00", true, automation::MakeDate(9999, 12, 31, 23, 59, 59)},
        {"30 Dec 9999 23:59:59.7", true, automation::MakeDate(9999, 12, 31)},
        {"30 Dec 9999 47:00:00.00", true, automation::MakeDate(9999, 12, 31, 23)},
        {"31 Dec 9999 23:59:59.7", false, {}},
        {"31 Dec 9999 24:00:00.00", false, {}},
        {"31 Dec 9999 623:59:59.00", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string serr;
        const automation::Date date = ParseUTCGText(c.text, serr);
        EXPECT_EQ(date, c.expected);
        if (c.converts) {
            EXPECT_EQ(serr, "");
            // A failed parse would also give a date, so the value is compared as well. It also
            // shows that FormatUTCGText writes the last day in a form ParseUTCGText accepts.
            EXPECT_EQ(ParseUTCGText(FormatUTCGText(date), serr), date);
        } else {
            EXPECT_EQ(serr, "Type mismatch");
        }
    }
}

}  // namespace
}  // namespace telvane::functions
