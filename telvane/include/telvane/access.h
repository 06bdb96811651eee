#pragma once
// Access computation and listing.
#include <memory>
#include <string>

#include "automation/automation.h"
#include "telvane/connect_core.h"
#include "telvane/enums.h"
#include "telvane/export.h"

namespace telvane {

class TELVANE_API AccessOps : public virtual ConnectCore {
  public:
    using CollectionRef = std::shared_ptr<automation::Collection>;

    // Computes access with the three graphics switches (line, animation, static, each "On"
    // or "Off"); the reply's lines, last first.
    CollectionRef Access(const std::string& FromObjPath, const std::string& ToObjPath,
                         bool LineGfxState, bool AnimGfxState, bool StaticGfxState,
                         std::string& serr);
    // The interval starts and stops over the scenario's time period, as texts keyed "a1",
    // "a2", and so on.
    CollectionRef AccessScenario(const std::string& FromObjPath, const std::string& ToObjPath,
                                 std::string& serr);
    // The same over FromTime to totime, as texts or, with StringFormat false, as dates. The
    // answer "NoAccesses" gives an empty collection.
    CollectionRef AccessTimePeriod(const std::string& FromObjPath, const std::string& ToObjPath,
                                   const std::string& FromTime, const std::string& totime,
                                   bool StringFormat, std::string& serr);
    // Every access of the scenario, the reply's lines last first.
    CollectionRef AllAccesses(bool EliminateDupes, std::string& serr);

    static void AddMembers(automation::MemberTable<Connect>& table);

  private:
    CollectionRef ReplyLinesReversed(const std::string& command, std::string& serr);
    CollectionRef Intervals(const std::string& command, const std::string& FromObjPath,
                            const std::string& ToObjPath, bool time_period, bool as_text,
                            std::string& serr);
};

}  // namespace telvane
