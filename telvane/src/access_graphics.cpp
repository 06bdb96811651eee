/*
 * Builds "Graphics" command texts that set how an object's access intervals are drawn, and sends
 * them. An operation joins the object path with fixed words and number texts inside a CatchInto
 * body, so an exception while building or sending ends that body before any later command goes
 * out. The fixed words carry their own blanks, so spacing is an agreement between the helpers and
 * the operations that append to them. AddMembers enters the operations by name in the member table
 * of Connect.
 */
#include "telvane/access_graphics.h"

#include "command_text.h"
#include "telvane/connect.h"

namespace telvane {
namespace {

using automation::NumberText;

const char* AttributeSetLiteral(SetAttType type) {
    switch (type) {
        case SetAttType::Basic:
            return " SetAttrType Basic";
        case SetAttType::AccessIntervals:
            return " SetAttrType AccessIntervals";
        case SetAttType::CustomIntervals:
            return " SetAttrType CustomIntervals";
        case SetAttType::RealTime:
            return " SetAttrType RealTime";
        // A type without a literal gives null. SetAttrType must test for it before appending,
        // because adding a null char pointer to a std::string is undefined behaviour.
        default:
            return nullptr;
    }
}

// " AccessIntervals Edit DuringAccess show On " and its three siblings, ending in a blank.
std::string EditLiteral(bool show_on, bool during_access) {
    return std::string(" AccessIntervals Edit ") +
           (during_access ? "DuringAccess" : "DuringNoAccess") + " show " +
           command::OnOffWord(show_on) + " ";
}

std::string ColorText(LineColor color) {
    // The command carries the enumerator's numeric value, not a colour name.
    return NumberText(static_cast<int32_t>(color));
}

}  // namespace

bool AccessGraphicsOps::SetAttrType(SetAttType AttType, const std::string& objpath,
                                    std::string& serr) {
    return CatchInto(serr, [&] {
        const char* literal = AttributeSetLiteral(AttType);
        if (!literal) command::NoCommandFor();
        Send("Graphics " + objpath + literal);
    });
}

bool AccessGraphicsOps::AccessIntervalsObjects(bool ClearAll, std::string& serr,
                                               const std::string& FromObjPath,
                                               const std::string& TrunAccessObj) {
    // Becomes true only after the ObjectPath command. Clearing with an empty FromObjPath leaves
    // the body early without an exception, so sent is true, done stays false and the method
    // returns false.
    bool done = false;
    const bool sent = CatchInto(serr, [&] {
        if (ClearAll) {
            Send("Graphics " + FromObjPath + " AccessIntervals Clear");
            if (FromObjPath.empty()) return;
        }
        Send("Graphics " + FromObjPath + " AccessIntervals ObjectPath " + TrunAccessObj);
        done = true;
    });
    return sent && done;
}

bool AccessGraphicsOps::AccessIntervalsDisplay(const std::string& objpath, bool ShowOn,
                                               bool DuringAccess, std::string& serr,
                                               LineColor colorCode, double LineWidthValue) {
    return CatchInto(serr, [&] {
        // EditLiteral already ends in a blank, so "Color " follows it directly.
        Send("Graphics " + objpath + EditLiteral(ShowOn, DuringAccess) + "Color " +
             ColorText(colorCode) + " LineWidth " + NumberText(LineWidthValue));
    });
}

bool AccessGraphicsOps::AccessIntervalsRouteColor(const std::string& objpath, bool ShowOn,
                                                  bool DuringAccess, std::string& serr,
                                                  LineColor colorCode) {
    return CatchInto(serr, [&] {
        Send("Graphics " + objpath + EditLiteral(ShowOn, DuringAccess) + "Color " +
             ColorText(colorCode));
    });
}

bool AccessGraphicsOps::AccessIntervalsRouteWidth(const std::string& objpath, bool ShowOn,
                                                  bool DuringAccess, std::string& serr,
                                                  double LineWidthValue) {
    return CatchInto(serr, [&] {
        Send("Graphics " + objpath + EditLiteral(ShowOn, DuringAccess) + "LineWidth " +
             NumberText(LineWidthValue));
    });
}

bool AccessGraphicsOps::AccessIntervalsRouteDisplay(const std::string& objpath, bool ShowOnAcess,
                                                    bool ShowOnNoAcess, std::string& serr) {
    return CatchInto(serr, [&] {
        // Two separate commands, one per interval kind. If the first throws, the second is not
        // sent; if the second throws, the first has already gone out.
        Send("Graphics " + objpath + " AccessIntervals Edit DuringAccess show " +
             command::OnOffWord(ShowOnAcess));
        Send("Graphics " + objpath + " AccessIntervals Edit DuringNoAccess show " +
             command::OnOffWord(ShowOnNoAcess));
    });
}

void AccessGraphicsOps::AddMembers(automation::MemberTable<Connect>& table) {
    // The number matches the full parameter count except for AccessIntervalsObjects, where 2 stops
    // before the trailing FromObjPath and TrunAccessObj.
    table.Method("SetAttrType", &AccessGraphicsOps::SetAttrType, 3)
        .Method("AccessIntervalsObjects", &AccessGraphicsOps::AccessIntervalsObjects, 2)
        .Method("AccessIntervalsDisplay", &AccessGraphicsOps::AccessIntervalsDisplay, 6)
        .Method("AccessIntervalsRouteColor", &AccessGraphicsOps::AccessIntervalsRouteColor, 5)
        .Method("AccessIntervalsRouteWidth", &AccessGraphicsOps::AccessIntervalsRouteWidth, 5)
        .Method("AccessIntervalsRouteDisplay", &AccessGraphicsOps::AccessIntervalsRouteDisplay, 4);
}

}  // namespace telvane
