#pragma once
// The state every group of Connect operations shares: the binding, the scenario name, the
// report writer, and the command channel to the application.
#include <cstdint>
#include <string>
#include <string_view>

#include "automation/automation.h"
#include "automation/text_lines.h"
#include "telvane/export.h"

namespace telvane {

class Connect;
class OrvexXML;

// The application's reply to one command: text lines read by position from 0, reached by
// name on the result set (its Count and its indexed default member). A result set that hands
// its lines over directly (automation::TextLines) is read that way, with the same results and
// failures, so long replies cost no late-bound call per line.
class TELVANE_API Reply {
  public:
    explicit Reply(automation::ObjectRef result_set);
    int64_t Count() const;
    // Line i; a line the reply does not have is a failure raised by the result set.
    std::string Line(int64_t i) const;
    // The same line read in place when the result set hands its lines over, else copied into
    // scratch; valid until the next read.
    std::string_view Line(int64_t i, std::string& scratch) const;
    const automation::ObjectRef& ResultSet() const { return result_set_; }

  private:
    automation::ObjectRef result_set_;
    automation::TextLines* lines_ = nullptr;  // the same object, when it offers its lines
};

class TELVANE_API ConnectCore : public virtual automation::Object {
  public:
    ConnectCore();
    ~ConnectCore() override;
    void VisitHeld(automation::HeldVisitor& visitor) const override;

  protected:
    // Sends one command through the bound command object and returns its reply. Every
    // failure (nothing bound, no ExecuteCommand, a rejected command) raises an
    // automation::Error carrying the description.
    Reply Send(const std::string& command);

    // The whole object, for operations that call operations of another group.
    Connect& Self();

    automation::ObjectRef AppRef;   // the application's main interface
    automation::ObjectRef CmdRef;   // the command object: the only path to the application
    std::string ScenarioNameField;  // what the client last stored in ScenarioName
    std::shared_ptr<OrvexXML> ReportWriter;
    std::string LastDynDataTextOff;  // the last dynamic-data-text "off" command
};

// Runs body; on any failure writes the description into serr and returns false.
template <class F>
bool CatchInto(std::string& serr, F&& body) {
    try {
        body();
        return true;
    } catch (...) {
        serr = automation::DescribeCurrentException();
        return false;
    }
}

}  // namespace telvane
