#pragma once
// Binding to the application and the raw command channel.
#include <string>

#include "automation/automation.h"
#include "telvane/connect_core.h"
#include "telvane/enums.h"
#include "telvane/export.h"

namespace telvane {

class TELVANE_API BindingOps : public virtual ConnectCore {
  public:
    // No effect. The parentheses keep a TEST macro (as a test framework defines) away.
    void(TEST)();
    // Creates the application ("Orvex.Application"), loads its environment, sets both
    // start-up switches and keeps its command object alone. Silent on failure.
    void LoadOrvex();
    // Passes a command through unchanged and discards the reply; false on any failure,
    // reported nowhere.
    bool ExecuteCommand(const std::string& sCommand);
    // The ScenarioName property: the text the client last stored; never asks the application.
    std::string ScenarioName() const;
    void SetScenarioName(const std::string& name);
    // Takes the application object held in ui and its command object. Always an empty
    // variant; failures go to serr as "OrvexConn:" + description.
    automation::Variant SetOrvexRef(const automation::Variant& ui, std::string& serr);
    // SetOrvexRef on this object, then hands ui back. True unless its own steps fail
    // ("LoadControl ERROR" + description); a failed binding shows only in serr.
    bool LoadControl(automation::ObjectRef& ui, std::string& serr);
    // Takes the command object held in ui as it is; whether it offers ExecuteCommand shows at
    // the first command. False for a ui that holds no object reference
    // ("LoadXControl ERROR" + description).
    bool LoadXControl(automation::Variant& ui, std::string& serr);

    static void AddMembers(automation::MemberTable<Connect>& table);
};

}  // namespace telvane
