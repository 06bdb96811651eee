#include "telvane/access.h"

#include "telvane/connect.h"

namespace telvane {

void AccessOps::AddMembers(automation::MemberTable<Connect>& /*table*/) {}

}  // namespace telvane
