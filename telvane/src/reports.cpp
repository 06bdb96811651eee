#include "telvane/reports.h"

#include "telvane/connect.h"

namespace telvane {

void ReportOps::AddMembers(automation::MemberTable<Connect>& /*table*/) {}

}  // namespace telvane
