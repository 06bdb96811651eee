#include "telvane/binding.h"

#include "telvane/connect.h"

namespace telvane {

void BindingOps::AddMembers(automation::MemberTable<Connect>& /*table*/) {}

}  // namespace telvane
