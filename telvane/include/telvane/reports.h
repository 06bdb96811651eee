#pragma once
// Position and motion state, and named reports.
#include <string>

#include "automation/automation.h"
#include "telvane/connect_core.h"
#include "telvane/enums.h"
#include "telvane/export.h"

namespace telvane {

class TELVANE_API ReportOps : public virtual ConnectCore {
public:
    static void AddMembers(automation::MemberTable<Connect>& table);
};

}  // namespace telvane
