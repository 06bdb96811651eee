#pragma once
// Creating and loading objects; routes, trajectories, states; sensors, constraints, groupings.
#include <string>

#include "automation/automation.h"
#include "telvane/connect_core.h"
#include "telvane/enums.h"
#include "telvane/export.h"

namespace telvane {

class TELVANE_API ConfigureOps : public virtual ConnectCore {
public:
    static void AddMembers(automation::MemberTable<Connect>& table);
};

}  // namespace telvane
