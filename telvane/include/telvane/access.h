#pragma once
// Access computation and listing.
#include <string>

#include "automation/automation.h"
#include "telvane/connect_core.h"
#include "telvane/enums.h"
#include "telvane/export.h"

namespace telvane {

class TELVANE_API AccessOps : public virtual ConnectCore {
public:
    static void AddMembers(automation::MemberTable<Connect>& table);
};

}  // namespace telvane
