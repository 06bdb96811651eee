#pragma once
// 2-D graphics, the 3-D view and models, vectors, annotations and GIS export.
#include <string>

#include "automation/automation.h"
#include "telvane/connect_core.h"
#include "telvane/enums.h"
#include "telvane/export.h"

namespace telvane {

class TELVANE_API GraphicsOps : public virtual ConnectCore {
public:
    static void AddMembers(automation::MemberTable<Connect>& table);
};

}  // namespace telvane
