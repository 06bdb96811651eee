#pragma once
// Graphics tied to access intervals.
#include <cstdint>
#include <string>

#include "automation/automation.h"
#include "telvane/connect_core.h"
#include "telvane/enums.h"
#include "telvane/export.h"

namespace telvane {

// The attribute set that drives an object's 2-D graphics.
enum class SetAttType : int32_t {
    Basic = 1,
    AccessIntervals = 2,
    CustomIntervals = 3,
    RealTime = 4,
};

class TELVANE_API AccessGraphicsOps : public virtual ConnectCore {
  public:
    bool SetAttrType(SetAttType AttType, const std::string& objpath, std::string& serr);
    // Names the object whose access intervals drive FromObjPath's graphics, after clearing
    // the previous ones when ClearAll is set (which needs a FromObjPath).
    bool AccessIntervalsObjects(bool ClearAll, std::string& serr,
                                const std::string& FromObjPath = {},
                                const std::string& TrunAccessObj = {});
    bool AccessIntervalsDisplay(const std::string& objpath, bool ShowOn, bool DuringAccess,
                                std::string& serr, LineColor colorCode, double LineWidthValue);
    bool AccessIntervalsRouteColor(const std::string& objpath, bool ShowOn, bool DuringAccess,
                                   std::string& serr, LineColor colorCode);
    bool AccessIntervalsRouteWidth(const std::string& objpath, bool ShowOn, bool DuringAccess,
                                   std::string& serr, double LineWidthValue);
    bool AccessIntervalsRouteDisplay(const std::string& objpath, bool ShowOnAcess,
                                     bool ShowOnNoAcess, std::string& serr);

    static void AddMembers(automation::MemberTable<Connect>& table);
};

}  // namespace telvane
