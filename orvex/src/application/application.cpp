// The automation face of the engine: application object, command object, result sets.
// One application may be called from several threads: its commands run one at a time
// (Engine::Execute holds its lock), its own settings are read and changed under the same
// lock, and Interrupt (on the application and its command object) stops the running command
// from any thread without waiting for it.
#include "orvex/application.h"

#include <memory>
#include <mutex>

#include "application/engine.h"
#include "automation/text_lines.h"

namespace orvex {
namespace {

class ResultSet : public automation::Object, public automation::TextLines {
  public:
    explicit ResultSet(Reply lines) : lines_(std::move(lines)) {}
    int32_t Count() { return static_cast<int32_t>(lines_.size()); }
    std::string Item(int32_t index) { return LineAt(index); }
    int32_t LineCount() override { return Count(); }
    const std::string& LineAt(int32_t index) override {
        if (index < 0 || static_cast<std::size_t>(index) >= lines_.size()) {
            throw automation::Error(automation::ErrorCode::SubscriptOutOfRange);
        }
        return lines_[static_cast<std::size_t>(index)];
    }
    std::string_view ClassName() const override { return "ResultSet"; }
    const automation::MemberTableBase* Members() const override {
        static const auto table = automation::MemberTable<ResultSet>()
                                      .Get("Count", &ResultSet::Count)
                                      .Get("Item", &ResultSet::Item, 1)
                                      .Default("Item");
        return &table;
    }

  private:
    Reply lines_;
};

class CommandObject : public automation::Object {
  public:
    explicit CommandObject(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {}
    automation::ObjectRef ExecuteCommand(const std::string& command) {
        return std::make_shared<ResultSet>(engine_->Execute(command));
    }
    void Interrupt() { engine_->Interrupt(); }
    std::string_view ClassName() const override { return "CommandObject"; }
    const automation::MemberTableBase* Members() const override {
        static const auto table = automation::MemberTable<CommandObject>()
                                      .Method("ExecuteCommand", &CommandObject::ExecuteCommand, 1)
                                      .Method("Interrupt", &CommandObject::Interrupt);
        return &table;
    }

  private:
    std::shared_ptr<Engine> engine_;
};

// One application object holds one scenario; every command object it hands out (and every
// Connect bound to them) shares it.
class Application : public automation::Object {
  public:
    Application()
        : engine_(std::make_shared<Engine>()), command_(std::make_shared<CommandObject>(engine_)) {}
    // The engine has one environment; the name is kept for what it is.
    void LoadEnvironment(const std::string& name) {
        const std::lock_guard lock(engine_->Mutex());
        environment_ = name;
    }
    automation::ObjectRef GetCommandObject() { return command_; }
    void Interrupt() { engine_->Interrupt(); }
    // Switches of a windowed application; without a window they are only stored.
    bool StartupSwitchA() const { return Read(switch_a_); }
    void SetStartupSwitchA(bool on) { Write(switch_a_, on); }
    bool StartupSwitchB() const { return Read(switch_b_); }
    void SetStartupSwitchB(bool on) { Write(switch_b_, on); }
    // The 3-D window, as VO * Window Show On|Off shows and hides it.
    bool Visible() const { return engine_->WindowShown(); }
    void SetVisible(bool on) {
        engine_->Execute(on ? "VO * Window Show On" : "VO * Window Show Off");
    }

    // The folder a server confines remote callers to (Engine::DataFolder).
    std::string DataFolder() { return engine_->DataFolder(); }
    void SetDataFolder(const std::string& folder) { engine_->SetDataFolder(folder); }

    std::string_view ClassName() const override { return "Application"; }
    const automation::MemberTableBase* Members() const override {
        static const auto table =
            automation::MemberTable<Application>()
                .Method("LoadEnvironment", &Application::LoadEnvironment, 1)
                .Get("CommandObject", &Application::GetCommandObject)
                .Method("Interrupt", &Application::Interrupt)
                .Property("StartupSwitchA", &Application::StartupSwitchA,
                          &Application::SetStartupSwitchA)
                .Property("StartupSwitchB", &Application::StartupSwitchB,
                          &Application::SetStartupSwitchB)
                .Property("Visible", &Application::Visible, &Application::SetVisible)
                .Property("DataFolder", &Application::DataFolder, &Application::SetDataFolder);
        return &table;
    }

  private:
    bool Read(const bool& value) const {
        const std::lock_guard lock(engine_->Mutex());
        return value;
    }
    void Write(bool& value, bool on) {
        const std::lock_guard lock(engine_->Mutex());
        value = on;
    }

    std::shared_ptr<Engine> engine_;
    std::shared_ptr<CommandObject> command_;
    std::string environment_;
    bool switch_a_ = false;
    bool switch_b_ = false;
};

const automation::ClassRegistration registration(kApplicationClass,
                                                 [] { return CreateApplication(); });

}  // namespace

automation::ObjectRef CreateApplication() {
    return std::make_shared<Application>();
}

}  // namespace orvex
