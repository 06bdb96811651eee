#pragma once
// A scriptable stand-in for the simulation application, for tests of clients of Connect
// (ours and our users'). It offers the application object (LoadEnvironment, CommandObject,
// StartupSwitchA, StartupSwitchB), the command object (ExecuteCommand) and result sets
// (Count and the indexed default member Item), all reached by name. It records every call in
// order and answers commands by rules.
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "automation/automation.h"
#include "automation/text_lines.h"

#define ORVEXSIM_API __attribute__((visibility("default")))

namespace orvexsim {

// One recorded call: the member's name and its argument as text (the environment name, the
// switch value "True"/"False", the command's exact text, the line index), empty when none.
struct Call {
    std::string member;
    std::string argument;
    friend bool operator==(const Call&, const Call&) = default;
};

using Lines = std::vector<std::string>;

// The rules and the record, shared by the application object, its command object and the
// result sets they hand out.
class ORVEXSIM_API Script {
  public:
    // Answers a command of exactly this text with these lines.
    Script& Answer(std::string command, Lines lines);
    // Answers every command that matches this ECMAScript regular expression as a whole.
    Script& AnswerPattern(const std::string& pattern, Lines lines);
    // Rejects a command: ExecuteCommand fails with this description.
    Script& Reject(std::string command, std::string description);
    Script& RejectPattern(const std::string& pattern, std::string description);
    // The reply to commands no rule matches (default: no lines).
    Script& DefaultReply(Lines lines);
    // Makes a member of any of the objects fail with this description (LoadEnvironment,
    // CommandObject, StartupSwitchA, StartupSwitchB, ExecuteCommand, Count, Item).
    Script& FailMember(std::string member, std::string description);
    Script& Reset();  // forgets rules, failures and the record

    const std::vector<Call>& Calls() const { return calls_; }
    std::vector<std::string> Commands() const;  // the texts of every ExecuteCommand, in order
    void ClearCalls() { calls_.clear(); }

    // Used by the double's objects.
    void Record(std::string_view member, std::string argument);
    void CheckMember(std::string_view member) const;  // raises the member's failure, if any
    std::shared_ptr<const Lines> Execute(const std::string& command);

  private:
    struct Rule {
        std::size_t order;
        std::shared_ptr<const Lines> lines;  // null: rejected
        std::string description;
    };
    struct PatternRule {
        std::regex pattern;
        Rule rule;
    };
    std::size_t next_order_ = 1;
    std::unordered_map<std::string, Rule> exact_;
    std::vector<PatternRule> patterns_;
    std::shared_ptr<const Lines> default_ = std::make_shared<const Lines>();
    std::unordered_map<std::string, std::string> failures_;  // folded member -> description
    std::vector<Call> calls_;
};

// The result set: Count and the lines by position from 0 through Item, its default member.
// It also hands its lines over directly (TextLines), with the same failures.
class ORVEXSIM_API ResultSetDouble : public automation::Object, public automation::TextLines {
  public:
    ResultSetDouble(std::shared_ptr<Script> script, std::shared_ptr<const Lines> lines)
        : script_(std::move(script)), lines_(std::move(lines)) {}
    int32_t Count();
    std::string Item(int32_t index);  // "Subscript out of range" outside 0..Count-1
    const Lines& AllLines() const { return *lines_; }
    int32_t LineCount() override { return Count(); }
    const std::string& LineAt(int32_t index) override;

    std::string_view ClassName() const override { return "ResultSet"; }
    const automation::MemberTableBase* Members() const override;

  private:
    std::shared_ptr<Script> script_;
    std::shared_ptr<const Lines> lines_;
};

class ORVEXSIM_API CommandDouble : public automation::Object {
  public:
    explicit CommandDouble(std::shared_ptr<Script> script) : script_(std::move(script)) {}
    automation::ObjectRef ExecuteCommand(const std::string& command);

    std::string_view ClassName() const override { return "CommandObject"; }
    const automation::MemberTableBase* Members() const override;

  private:
    std::shared_ptr<Script> script_;
};

class ORVEXSIM_API ApplicationDouble : public automation::Object {
  public:
    explicit ApplicationDouble(std::shared_ptr<Script> script);
    void LoadEnvironment(const std::string& name);
    automation::ObjectRef CommandObject();
    void SetStartupSwitchA(bool on);
    void SetStartupSwitchB(bool on);
    bool StartupSwitchA() const { return switch_a_; }
    bool StartupSwitchB() const { return switch_b_; }
    const std::string& Environment() const { return environment_; }

    std::string_view ClassName() const override { return "Application"; }
    const automation::MemberTableBase* Members() const override;

  private:
    std::shared_ptr<Script> script_;
    std::shared_ptr<CommandDouble> command_;
    std::string environment_;
    bool switch_a_ = false;
    bool switch_b_ = false;
};

// The double's own class name: creating it by name gives a new ApplicationDouble on the
// registered script.
inline constexpr const char* kApplicationDoubleClass = "OrvexSim.Application";
ORVEXSIM_API void RegisterApplicationDouble(std::shared_ptr<Script> script);
// Registers the double under its own name and in front of the embedded engine's
// "Orvex.Application", so that LoadOrvex binds the double.
ORVEXSIM_API void ReplaceApplicationWithDouble(std::shared_ptr<Script> script);
// Unregisters both; LoadOrvex then binds the engine again.
ORVEXSIM_API void UnregisterApplicationDouble();

}  // namespace orvexsim
