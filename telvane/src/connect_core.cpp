#include "telvane/connect_core.h"

#include "telvane/connect.h"
#include "telvane/orvex_xml.h"

namespace telvane {

// lines_ points into the object result_set_ holds, and is null for other kinds of result.
Reply::Reply(automation::ObjectRef result_set)
    : result_set_(std::move(result_set)),
      lines_(dynamic_cast<automation::TextLines*>(result_set_.get())) {}

int64_t Reply::Count() const {
    if (lines_) return lines_->LineCount();
    return static_cast<int64_t>(automation::GetProperty(result_set_, "Count").ToDouble());
}

std::string Reply::Line(int64_t i) const {
    std::string scratch;
    const std::string_view line = Line(i, scratch);
    // The late-bound path returns a view of scratch itself, which can be returned as it is.
    if (line.data() == scratch.data()) return scratch;
    return std::string(line);
}

// The view may point into scratch, so it lasts only until scratch changes.
std::string_view Reply::Line(int64_t i, std::string& scratch) const {
    if (lines_) {
        // Lines are indexed by 32-bit integers; a wider index overflows as it would late-bound.
        if (i < INT32_MIN || i > INT32_MAX) {
            throw automation::Error(automation::ErrorCode::Overflow);
        }
        return lines_->LineAt(static_cast<int32_t>(i));
    }
    scratch = automation::GetProperty(result_set_, "", automation::Variant(static_cast<double>(i)))
                  .ToText();
    return scratch;
}

ConnectCore::ConnectCore() : ReportWriter(std::make_shared<OrvexXML>()) {}
ConnectCore::~ConnectCore() = default;

void ConnectCore::VisitHeld(automation::HeldVisitor& visitor) const {
    visitor.Visit(AppRef);
    visitor.Visit(CmdRef);
}

Reply ConnectCore::Send(const std::string& command) {
    automation::Variant reply = automation::CallMethod(CmdRef, "ExecuteCommand", command);
    return Reply(reply.ToObject());
}

Connect& ConnectCore::Self() {
    return dynamic_cast<Connect&>(*this);
}

}  // namespace telvane
