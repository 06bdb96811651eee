#include "telvane/inventory.h"

#include "telvane/connect.h"

namespace telvane {

void InventoryOps::AddMembers(automation::MemberTable<Connect>& /*table*/) {}

}  // namespace telvane
