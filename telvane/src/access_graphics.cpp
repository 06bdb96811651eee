#include "telvane/access_graphics.h"

#include "telvane/connect.h"

namespace telvane {

void AccessGraphicsOps::AddMembers(automation::MemberTable<Connect>& /*table*/) {}

}  // namespace telvane
