#include "telvane/scenario.h"

#include "telvane/connect.h"

namespace telvane {

void ScenarioOps::AddMembers(automation::MemberTable<Connect>& /*table*/) {}

}  // namespace telvane
