#include "telvane/configure.h"

#include "telvane/connect.h"

namespace telvane {

void ConfigureOps::AddMembers(automation::MemberTable<Connect>& /*table*/) {}

}  // namespace telvane
