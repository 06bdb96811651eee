#include "telvane/graphics.h"

#include "telvane/connect.h"

namespace telvane {

void GraphicsOps::AddMembers(automation::MemberTable<Connect>& /*table*/) {}

}  // namespace telvane
