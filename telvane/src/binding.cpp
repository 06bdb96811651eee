#include "telvane/binding.h"

#include "telvane/connect.h"

namespace telvane {

namespace {

// An object whose own dispatch does not answer the application's CommandObject member.
struct NotAnApplication {};

// Reads the application's command object through the object's own late-bound dispatch.
automation::Variant ReadCommandObject(const automation::ObjectRef& app) {
    try {
        return automation::GetProperty(app, "CommandObject");
    } catch (const automation::Error& e) {
        if (e.Code() == automation::ErrorCode::MemberNotSupported) throw NotAnApplication{};
        throw;
    }
}

}  // namespace

void BindingOps::TEST() {}

void BindingOps::LoadOrvex() {
    try {
        // Held only while binding: afterwards the command object is all this object keeps.
        const automation::ObjectRef app = automation::CreateObject("Orvex.Application");
        automation::CallMethod(app, "LoadEnvironment", "Orvex");
        automation::PutProperty(app, "StartupSwitchA", true);
        automation::PutProperty(app, "StartupSwitchB", true);
        CmdRef = automation::GetProperty(app, "CommandObject").ToObject();
    } catch (...) {
        automation::RethrowThreadExit();
        // Silent by design: the client sees the failure at its first command.
    }
}

bool BindingOps::ExecuteCommand(const std::string& sCommand) {
    try {
        automation::CallMethod(CmdRef, "ExecuteCommand", sCommand);
        return true;
    } catch (...) {
        automation::RethrowThreadExit();
        return false;
    }
}

std::string BindingOps::ScenarioName() const {
    return ScenarioNameField;
}

void BindingOps::SetScenarioName(const std::string& name) {
    ScenarioNameField = name;
}

automation::Variant BindingOps::SetOrvexRef(const automation::Variant& ui, std::string& serr) {
    try {
        // The new application object replaces the old one even when reading its command
        // object then fails; one without the application's interface replaces nothing.
        automation::ObjectRef app = ui.ToObject();
        if (!app) {
            AppRef = nullptr;  // replaced, and then its command object cannot be read
            throw automation::Error(automation::ErrorCode::ObjectNotSet);
        }
        automation::Variant command;
        try {
            command = ReadCommandObject(app);
        } catch (const NotAnApplication&) {
            throw automation::Error(automation::ErrorCode::TypeMismatch);
        } catch (...) {
            AppRef = std::move(app);
            throw;
        }
        AppRef = std::move(app);
        CmdRef = command.ToObject();
    } catch (...) {
        serr = "OrvexConn:" + automation::DescribeCurrentException();
    }
    return {};
}

bool BindingOps::LoadControl(automation::ObjectRef& ui, std::string& serr) {
    try {
        const automation::Variant app(ui);
        Self().SetOrvexRef(app, serr);
        ui = app.ToObject();
        return true;
    } catch (...) {
        serr = "LoadControl ERROR" + automation::DescribeCurrentException();
        return false;
    }
}

bool BindingOps::LoadXControl(automation::Variant& ui, std::string& serr) {
    try {
        CmdRef = ui.ToObject();
        return true;
    } catch (...) {
        serr = "LoadXControl ERROR" + automation::DescribeCurrentException();
        return false;
    }
}

void BindingOps::AddMembers(automation::MemberTable<Connect>& table) {
    table.Method("TEST", &BindingOps::TEST)
        .Method("LoadOrvex", &BindingOps::LoadOrvex)
        .Method("ExecuteCommand", &BindingOps::ExecuteCommand, 1)
        .Property("ScenarioName", &BindingOps::ScenarioName, &BindingOps::SetScenarioName)
        .Method("SetOrvexRef", &BindingOps::SetOrvexRef, 2)
        .Method("LoadControl", &BindingOps::LoadControl, 2)
        .Method("LoadXControl", &BindingOps::LoadXControl, 2);
}

}  // namespace telvane
