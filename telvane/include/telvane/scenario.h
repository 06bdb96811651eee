#pragma once
// Scenario queries, time settings, date conversion and animation control.
#include <string>

#include "automation/automation.h"
#include "telvane/connect_core.h"
#include "telvane/enums.h"
#include "telvane/export.h"

namespace telvane {

class TELVANE_API ScenarioOps : public virtual ConnectCore {
public:
    static void AddMembers(automation::MemberTable<Connect>& table);
};

}  // namespace telvane
