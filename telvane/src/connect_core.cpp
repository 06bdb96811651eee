#include "telvane/connect_core.h"

#include "telvane/connect.h"
#include "telvane/orvex_xml.h"

namespace telvane {

int64_t Reply::Count() const {
    return static_cast<int64_t>(automation::GetProperty(result_set_, "Count").ToDouble());
}

std::string Reply::Line(int64_t i) const {
    return automation::GetProperty(result_set_, "", automation::Variant(static_cast<double>(i)))
        .ToText();
}

ConnectCore::ConnectCore() : ReportWriter(std::make_shared<OrvexXML>()) {}
ConnectCore::~ConnectCore() = default;

Reply ConnectCore::Send(const std::string& command) {
    automation::Variant reply = automation::CallMethod(CmdRef, "ExecuteCommand", command);
    return Reply(reply.ToObject());
}

Connect& ConnectCore::Self() { return dynamic_cast<Connect&>(*this); }

}  // namespace telvane
