#include "orvexsim/application_double.h"

namespace orvexsim {

Script& Script::Answer(std::string command, Lines lines) {
    // Giving the same text again replaces the rule with a fresh order number, so it again beats
    // patterns added in between.
    exact_[std::move(command)] =
        Rule{next_order_++, std::make_shared<const Lines>(std::move(lines)), {}};
    return *this;
}

Script& Script::AnswerPattern(const std::string& pattern, Lines lines) {
    patterns_.push_back(
        PatternRule{std::regex(pattern),
                    Rule{next_order_++, std::make_shared<const Lines>(std::move(lines)), {}}});
    return *this;
}

Script& Script::Reject(std::string command, std::string description) {
    // Null lines mark a rejection; an empty list would be a successful answer without lines.
    exact_[std::move(command)] = Rule{next_order_++, nullptr, std::move(description)};
    return *this;
}

Script& Script::RejectPattern(const std::string& pattern, std::string description) {
    patterns_.push_back(
        PatternRule{std::regex(pattern), Rule{next_order_++, nullptr, std::move(description)}});
    return *this;
}

Script& Script::DefaultReply(Lines lines) {
    // A new list is made instead of changing the old one, because result sets already handed out
    // may share it.
    default_ = std::make_shared<const Lines>(std::move(lines));
    return *this;
}

Script& Script::FailMember(std::string member, std::string description) {
    // Stored under the folded name, as CheckMember looks it up; a second call for the same member
    // replaces the description.
    failures_[automation::FoldCase(member)] = std::move(description);
    return *this;
}

Script& Script::Reset() {
    exact_.clear();
    patterns_.clear();
    failures_.clear();
    calls_.clear();
    // next_order_ keeps counting, which is harmless because only the relative order of rules
    // matters.
    default_ = std::make_shared<const Lines>();
    return *this;
}

std::vector<std::string> Script::Commands() const {
    std::vector<std::string> commands;
    for (const Call& call : calls_) {
        // Rejected commands are included, since they are recorded before Execute runs.
        if (call.member == "ExecuteCommand") commands.push_back(call.argument);
    }
    return commands;
}

void Script::Record(std::string_view member, std::string argument) {
    calls_.push_back(Call{std::string(member), std::move(argument)});
}

void Script::CheckMember(std::string_view member) const {
    if (failures_.empty()) return;
    auto it = failures_.find(automation::FoldCase(member));
    if (it != failures_.end())
        throw automation::Error(automation::ErrorCode::MethodFailed, it->second);
}

std::shared_ptr<const Lines> Script::Execute(const std::string& command) {
    // The newest matching rule wins.
    const Rule* best = nullptr;
    if (auto it = exact_.find(command); it != exact_.end()) best = &it->second;
    for (auto p = patterns_.rbegin(); p != patterns_.rend(); ++p) {
        if (best && p->rule.order < best->order) break;
        if (std::regex_match(command, p->pattern)) {
            best = &p->rule;
            break;
        }
    }
    if (!best) return default_;
    if (!best->lines)
        throw automation::Error(automation::ErrorCode::MethodFailed, best->description);
    return best->lines;
}

int32_t ResultSetDouble::Count() {
    script_->CheckMember("Count");
    return static_cast<int32_t>(lines_->size());
}

std::string ResultSetDouble::Item(int32_t index) {
    return LineAt(index);
}

const std::string& ResultSetDouble::LineAt(int32_t index) {
    script_->CheckMember("Item");
    // With three lines, 0 to 2 are valid, while -1 and 3 raise; an empty result set has no valid
    // index.
    if (index < 0 || static_cast<std::size_t>(index) >= lines_->size()) {
        throw automation::Error(automation::ErrorCode::SubscriptOutOfRange);
    }
    return (*lines_)[static_cast<std::size_t>(index)];
}

const automation::MemberTableBase* ResultSetDouble::Members() const {
    // Built once on first use and kept for the whole run, so the returned pointer stays valid.
    static const auto table = automation::MemberTable<ResultSetDouble>()
                                  .Get("Count", &ResultSetDouble::Count)
                                  .Get("Item", &ResultSetDouble::Item, 1)
                                  .Default("Item");
    return &table;
}

automation::ObjectRef CommandDouble::ExecuteCommand(const std::string& command) {
    script_->Record("ExecuteCommand", command);
    script_->CheckMember("ExecuteCommand");
    // A rejected command throws inside Execute, so no result set is made.
    return std::make_shared<ResultSetDouble>(script_, script_->Execute(command));
}

const automation::MemberTableBase* CommandDouble::Members() const {
    static const auto table = automation::MemberTable<CommandDouble>().Method(
        "ExecuteCommand", &CommandDouble::ExecuteCommand, 1);
    return &table;
}

// command_ is built from the member script_, not the moved-from parameter; this needs script_ to
// be declared first.
ApplicationDouble::ApplicationDouble(std::shared_ptr<Script> script)
    : script_(std::move(script)), command_(std::make_shared<CommandDouble>(script_)) {}

void ApplicationDouble::LoadEnvironment(const std::string& name) {
    script_->Record("LoadEnvironment", name);
    script_->CheckMember("LoadEnvironment");
    // Set only after the check, so a scripted failure leaves the previous name in place.
    environment_ = name;
}

automation::ObjectRef ApplicationDouble::CommandObject() {
    script_->Record("CommandObject", {});
    script_->CheckMember("CommandObject");
    return command_;
}

void ApplicationDouble::SetStartupSwitchA(bool on) {
    script_->Record("StartupSwitchA", on ? "True" : "False");
    script_->CheckMember("StartupSwitchA");
    switch_a_ = on;
}

void ApplicationDouble::SetStartupSwitchB(bool on) {
    script_->Record("StartupSwitchB", on ? "True" : "False");
    script_->CheckMember("StartupSwitchB");
    switch_b_ = on;
}

const automation::MemberTableBase* ApplicationDouble::Members() const {
    static const auto table = automation::MemberTable<ApplicationDouble>()
                                  .Method("LoadEnvironment", &ApplicationDouble::LoadEnvironment, 1)
                                  .Get("CommandObject", &ApplicationDouble::CommandObject)
                                  .Property("StartupSwitchA", &ApplicationDouble::StartupSwitchA,
                                            &ApplicationDouble::SetStartupSwitchA)
                                  .Property("StartupSwitchB", &ApplicationDouble::StartupSwitchB,
                                            &ApplicationDouble::SetStartupSwitchB);
    return &table;
}

void RegisterApplicationDouble(std::shared_ptr<Script> script) {
    automation::RegisterClass(kApplicationDoubleClass,
                              [script] { return std::make_shared<ApplicationDouble>(script); });
}

void ReplaceApplicationWithDouble(std::shared_ptr<Script> script) {
    RegisterApplicationDouble(script);
    automation::RegisterClass("Orvex.Application",
                              [script] { return std::make_shared<ApplicationDouble>(script); });
}

void UnregisterApplicationDouble() {
    automation::UnregisterClass(kApplicationDoubleClass);
    automation::UnregisterClass("Orvex.Application");
}

}  // namespace orvexsim
