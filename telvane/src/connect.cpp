#include "telvane/connect.h"

namespace telvane {

Connect::Connect() = default;

// Fixes the release order, command object before application object, independently of the order in
// which the members are declared.
Connect::~Connect() {
    CmdRef.reset();
    AppRef.reset();
    ReportWriter.reset();
}

const automation::MemberTableBase* Connect::Members() const {
    // Built once on first use and shared by all instances, so the returned pointer stays valid.
    static const automation::MemberTable<Connect> table = [] {
        automation::MemberTable<Connect> t;
        BindingOps::AddMembers(t);
        ScenarioOps::AddMembers(t);
        InventoryOps::AddMembers(t);
        ReportOps::AddMembers(t);
        ConfigureOps::AddMembers(t);
        AccessOps::AddMembers(t);
        AccessGraphicsOps::AddMembers(t);
        GraphicsOps::AddMembers(t);
        return t;
    }();
    return &table;
}

namespace {
const automation::ClassRegistration kConnectClass(kConnectClassName,
                                                  [] { return std::make_shared<Connect>(); });
const automation::ClassRegistration kOrvexXMLClass(kOrvexXMLClassName,
                                                   [] { return std::make_shared<OrvexXML>(); });
}  // namespace

}  // namespace telvane
