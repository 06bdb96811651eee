// Binding to the application in its four ways, the raw command channel, the ScenarioName
// property, and what the object holds and releases.
#include "telvane/binding.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "fixture.h"
#include "orvexsim/application_double.h"
#include "telvane/connect.h"

namespace telvane {
namespace {

using automation::ObjectRef;
using automation::Variant;
using orvexsim::Call;
using orvexsim::Script;

// Binds a Connect to scripted doubles through LoadOrvex, SetOrvexRef, LoadControl and
// LoadXControl, then sends a command to see which script it arrives at. Connect holds a command
// object, an application and a report writer, which are replaced independently; the Logged doubles
// write their name into a shared log when destroyed, so the log shows what was let go and in which
// order. The Binding fixture starts with an unbound Connect, while the Channel tests use
// BoundConnect and look at raw commands and the scenario name.
constexpr char kNotSet[] = "Object variable or With block variable not set";
constexpr char kNoMember[] = "Object doesn't support this property or method";

using Log = std::shared_ptr<std::vector<std::string>>;

// Doubles that note their own release.
class LoggedCommand : public orvexsim::CommandDouble {
  public:
    // The log is shared, so it outlives the double and can still take the name written by the
    // destructor.
    LoggedCommand(std::shared_ptr<Script> script, Log log, std::string name)
        : CommandDouble(std::move(script)), log_(std::move(log)), name_(std::move(name)) {}
    ~LoggedCommand() override { log_->push_back(name_); }

  private:
    Log log_;
    std::string name_;
};

// Tests hand it over as a temporary, so that afterwards the reference in Connect decides when its
// name appears in the log.
class LoggedApplication : public orvexsim::ApplicationDouble {
  public:
    LoggedApplication(std::shared_ptr<Script> script, Log log, std::string name)
        : ApplicationDouble(std::move(script)), log_(std::move(log)), name_(std::move(name)) {}
    ~LoggedApplication() override { log_->push_back(name_); }

  private:
    Log log_;
    std::string name_;
};

class LoggedWriter : public OrvexXML {
  public:
    explicit LoggedWriter(Log log) : log_(std::move(log)) {}
    ~LoggedWriter() override { log_->push_back("ReportWriter"); }

  private:
    Log log_;
};

// Reaches the report writer a Connect holds, to put a logging one in its place.
struct CorePeek : ConnectCore {
    // Naming the member through CorePeek meets the access rule for protected members, while the
    // pointer itself applies to a ConnectCore object. The result is a reference, so a test can
    // assign another writer through it.
    static std::shared_ptr<OrvexXML>& Writer(Connect& connect) {
        return static_cast<ConnectCore&>(connect).*(&CorePeek::ReportWriter);
    }
};

// An object that has none of the members the binding uses.
class Bare : public automation::Object {};

// An application reached only through its own late-bound dispatch: no member table, and
// CommandObject answered by name in any letter case.
class DispatchOnlyApplication : public automation::Object {
  public:
    explicit DispatchOnlyApplication(ObjectRef command) : command_(std::move(command)) {}
    Variant Invoke(std::string_view member, automation::CallKind kind,
                   std::span<Variant> args) override {
        // Answers only an argument-free property read; a call or a set of the same name goes on to
        // the base class.
        if (automation::EqualsNoCase(member, "commandobject") &&
            kind == automation::CallKind::PropertyGet && args.empty()) {
            return Variant(command_);
        }
        return Object::Invoke(member, kind, args);
    }

  private:
    ObjectRef command_;
};

class Binding : public ::testing::Test {
  protected:
    // A command sent through the binding: true when the given script saw it.
    bool Reaches(const std::shared_ptr<Script>& target) {
        // Earlier traffic is cleared first, because the comparison wants exactly one command. The
        // error text is ignored: a command that goes to the other script, or nowhere, shows as
        // false.
        target->ClearCalls();
        std::string serr;
        connect->GetEpoch(serr);
        return target->Commands() == std::vector<std::string>{"GetEpoch *"};
    }
    // Comes back empty when the command succeeds. With nothing bound it is kNotSet, which is how
    // the tests recognise an unbound object.
    std::string FirstCommandError() {
        std::string serr;
        connect->GetEpoch(serr);
        return serr;
    }

    // Takes back the class registration a test may have made, which would otherwise serve the next
    // test's LoadOrvex.
    void TearDown() override { orvexsim::UnregisterApplicationDouble(); }

    std::shared_ptr<Script> script = std::make_shared<Script>();
    std::shared_ptr<Script> other = std::make_shared<Script>();
    Log log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<Connect> connect = std::make_shared<Connect>();
};

TEST_F(Binding, LoadOrvexCreatesTheApplicationAndKeepsOnlyItsCommandObject) {
    // A weak reference watches the application without keeping it alive. The factory captures this
    // local by reference, so it is usable only while the test runs.
    std::weak_ptr<automation::Object> created;
    automation::RegisterClass("Orvex.Application", [&] {
        auto app = std::make_shared<LoggedApplication>(script, log, "application");
        created = app;
        return app;
    });
    connect->LoadOrvex();
    // The command object is read last, after the environment is loaded and both switches are set.
    EXPECT_EQ(script->Calls(), (std::vector<Call>{{"LoadEnvironment", "Orvex"},
                                                  {"StartupSwitchA", "True"},
                                                  {"StartupSwitchB", "True"},
                                                  {"CommandObject", ""}}));
    // the application object went with the end of LoadOrvex; its command object stays
    EXPECT_TRUE(created.expired());
    EXPECT_TRUE(Reaches(script));
}

TEST_F(Binding, LoadOrvexThroughTheRegisteredDouble) {
    orvexsim::ReplaceApplicationWithDouble(script);
    ASSERT_TRUE(automation::IsClassRegistered("Orvex.Application"));
    connect->LoadOrvex();
    EXPECT_TRUE(Reaches(script));
}

TEST_F(Binding, LoadOrvexFailsSilentlyAndKeepsThePreviousCommandObject) {
    for (const char* member :
         {"LoadEnvironment", "StartupSwitchA", "StartupSwitchB", "CommandObject"}) {
        SCOPED_TRACE(member);
        Variant previous(ObjectRef(std::make_shared<orvexsim::CommandDouble>(other)));
        std::string serr;
        ASSERT_TRUE(connect->LoadXControl(previous, serr));
        // Reset drops the failure set in the previous round, so exactly one member fails each
        // time.
        script->Reset().FailMember(member, "refused");
        orvexsim::ReplaceApplicationWithDouble(script);
        connect->LoadOrvex();
        EXPECT_TRUE(Reaches(other));
    }
}

TEST_F(Binding, LoadOrvexWithNothingRegisteredBindsTheEmbeddedEngine) {
    orvexsim::UnregisterApplicationDouble();
    connect->LoadOrvex();
    std::string serr;
    EXPECT_EQ(connect->GetEpoch(serr), "1 Jan 2027 00:00:00.00");
    EXPECT_EQ(serr, "");
}

TEST_F(Binding, LoadOrvexWhenTheApplicationCannotBeCreatedLeavesTheObjectUnbound) {
    // A registered class that cannot be created is not the same as no class: there is no fall back
    // to the embedded engine, and the object stays unbound.
    automation::RegisterClass("Orvex.Application", []() -> ObjectRef {
        throw automation::Error(automation::ErrorCode::CannotCreateObject);
    });
    connect->LoadOrvex();
    EXPECT_EQ(FirstCommandError(), kNotSet);
}

TEST_F(Binding, SetOrvexRefBindsTheApplicationsCommandObject) {
    Variant app(ObjectRef(std::make_shared<orvexsim::ApplicationDouble>(script)));
    std::string serr = "as passed";
    const Variant result = connect->SetOrvexRef(app, serr);
    // The result is empty on success and, as the failure cases below show, on failure too, so a
    // caller has to look at serr.
    EXPECT_TRUE(result.IsEmpty());
    EXPECT_EQ(serr, "as passed");
    // Unlike LoadOrvex, this takes the application as it is: no environment is loaded and no
    // switch is set.
    EXPECT_EQ(script->Calls(), (std::vector<Call>{{"CommandObject", ""}}));
    EXPECT_TRUE(Reaches(script));
}

TEST_F(Binding, SetOrvexRefAndLoadControlTakeAnApplicationThatAnswersOnlyByDispatch) {
    std::string serr;
    // This application has no member table, so the binding has to ask it for CommandObject by
    // name.
    const Variant app(ObjectRef(std::make_shared<DispatchOnlyApplication>(
        std::make_shared<orvexsim::CommandDouble>(script))));
    EXPECT_TRUE(connect->SetOrvexRef(app, serr).IsEmpty());
    EXPECT_EQ(serr, "");
    EXPECT_TRUE(Reaches(script));

    ObjectRef ui =
        std::make_shared<DispatchOnlyApplication>(std::make_shared<orvexsim::CommandDouble>(other));
    const ObjectRef given = ui;
    EXPECT_TRUE(connect->LoadControl(ui, serr));
    EXPECT_EQ(serr, "");
    EXPECT_EQ(ui, given);
    EXPECT_TRUE(Reaches(other));
}

TEST_F(Binding, SetOrvexRefFailuresCarryTheOrvexConnPrefix) {
    struct Case {
        const char* name;
        Variant ui;
        std::string serr;
    };
    auto failing = std::make_shared<Script>();
    failing->FailMember("CommandObject", "no environment loaded");
    // The first four are refused for what they are. The last two are taken as applications and
    // fail at CommandObject, which gives a different message after the prefix.
    const std::vector<Case> cases = {
        {"text", Variant("not an object"), "OrvexConn:Type mismatch"},
        {"number", Variant(3.0), "OrvexConn:Type mismatch"},
        {"no application interface", Variant(ObjectRef(std::make_shared<Bare>())),
         "OrvexConn:Type mismatch"},
        {"a command object", Variant(ObjectRef(std::make_shared<orvexsim::CommandDouble>(other))),
         "OrvexConn:Type mismatch"},
        {"CommandObject fails",
         Variant(ObjectRef(std::make_shared<orvexsim::ApplicationDouble>(failing))),
         "OrvexConn:no environment loaded"},
        {"no object", Variant(ObjectRef()), std::string("OrvexConn:") + kNotSet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Variant command(ObjectRef(std::make_shared<orvexsim::CommandDouble>(other)));
        std::string serr;
        ASSERT_TRUE(connect->LoadXControl(command, serr));
        serr = "old";
        EXPECT_TRUE(connect->SetOrvexRef(c.ui, serr).IsEmpty());
        EXPECT_EQ(serr, c.serr);
        EXPECT_TRUE(Reaches(other)) << "the command object stays as it was";
    }
}

TEST_F(Binding, SetOrvexRefKeepsTheNewApplicationWhenItsCommandObjectFails) {
    std::string serr;
    connect->SetOrvexRef(
        Variant(ObjectRef(std::make_shared<LoggedApplication>(script, log, "first"))), serr);
    other->FailMember("CommandObject", "no environment loaded");
    // The application is stored before its CommandObject is read, so the failed read leaves a
    // mixed state: the second application next to the first one's command object.
    connect->SetOrvexRef(
        Variant(ObjectRef(std::make_shared<LoggedApplication>(other, log, "second"))), serr);
    EXPECT_EQ(serr, "OrvexConn:no environment loaded");
    // the second application replaced the first; the first's command object stays bound
    EXPECT_EQ(*log, std::vector<std::string>{"first"});
    EXPECT_TRUE(Reaches(script));
    // an object without the application's interface replaces nothing
    connect->SetOrvexRef(Variant(ObjectRef(std::make_shared<Bare>())), serr);
    EXPECT_EQ(serr, "OrvexConn:Type mismatch");
    EXPECT_EQ(*log, std::vector<std::string>{"first"});
    // an empty reference replaces the application too, then fails at its command object
    connect->SetOrvexRef(Variant(ObjectRef()), serr);
    EXPECT_EQ(*log, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(serr, std::string("OrvexConn:") + kNotSet);
}

TEST_F(Binding, LoadControlBindsAndHandsTheSameObjectBack) {
    ObjectRef app = std::make_shared<orvexsim::ApplicationDouble>(script);
    const ObjectRef given = app;
    std::string serr = "as passed";
    EXPECT_TRUE(connect->LoadControl(app, serr));
    EXPECT_EQ(app, given);
    EXPECT_EQ(serr, "as passed");
    EXPECT_TRUE(Reaches(script));
}

TEST_F(Binding, LoadControlReturnsTrueWhenTheBindingFails) {
    script->FailMember("CommandObject", "no environment loaded");
    ObjectRef app = std::make_shared<orvexsim::ApplicationDouble>(script);
    const ObjectRef given = app;
    std::string serr;
    // True is returned even here, so the result says nothing about the binding; serr does.
    EXPECT_TRUE(connect->LoadControl(app, serr));
    EXPECT_EQ(serr, "OrvexConn:no environment loaded");
    EXPECT_EQ(app, given);
    EXPECT_EQ(FirstCommandError(), kNotSet);
}

TEST_F(Binding, LoadXControlAcceptsAnyObject) {
    // Only being an object is checked at this point, not whether it has ExecuteCommand.
    Variant bare(ObjectRef(std::make_shared<Bare>()));
    std::string serr = "as passed";
    EXPECT_TRUE(connect->LoadXControl(bare, serr));
    EXPECT_EQ(serr, "as passed");
    // the missing ExecuteCommand shows at the first command
    EXPECT_EQ(FirstCommandError(), kNoMember);

    // Braces are needed: with parentheses, Variant nothing(ObjectRef()) would declare a function.
    Variant nothing{ObjectRef()};
    EXPECT_TRUE(connect->LoadXControl(nothing, serr));
    EXPECT_EQ(FirstCommandError(), kNotSet);
}

TEST_F(Binding, LoadXControlRefusesWhatIsNoObject) {
    Variant command(ObjectRef(std::make_shared<orvexsim::CommandDouble>(script)));
    std::string serr;
    ASSERT_TRUE(connect->LoadXControl(command, serr));
    Variant text("ExecuteCommand");
    EXPECT_FALSE(connect->LoadXControl(text, serr));
    // The prefix runs straight into the message, with no blank or colon.
    EXPECT_EQ(serr, "LoadXControl ERRORType mismatch");
    EXPECT_TRUE(Reaches(script));
}

TEST_F(Binding, ARebindingReleasesThePreviousReferences) {
    std::string serr;
    Variant first(ObjectRef(std::make_shared<LoggedCommand>(script, log, "first command")));
    Variant second(ObjectRef(std::make_shared<LoggedCommand>(other, log, "second command")));
    connect->LoadXControl(first, serr);
    connect->LoadXControl(second, serr);
    // The test gives up its own references, so only Connect keeps a command alive; the first was
    // already replaced there and is destroyed, the second stays.
    first = Variant();
    second = Variant();
    EXPECT_EQ(*log, std::vector<std::string>{"first command"});
    EXPECT_TRUE(Reaches(other));

    log->clear();
    connect->SetOrvexRef(
        Variant(ObjectRef(std::make_shared<LoggedApplication>(script, log, "app1"))), serr);
    // The first call replaced the bound second command with app1's, and this call lets app1 go,
    // which gives the order in the log.
    connect->SetOrvexRef(
        Variant(ObjectRef(std::make_shared<LoggedApplication>(other, log, "app2"))), serr);
    // app2's command object replaced app1's, the last thing holding app1's
    EXPECT_EQ(*log, (std::vector<std::string>{"second command", "app1"}));

    // LoadOrvex and LoadXControl leave the application reference alone
    log->clear();
    orvexsim::ReplaceApplicationWithDouble(script);
    connect->LoadOrvex();
    Variant third(ObjectRef(std::make_shared<orvexsim::CommandDouble>(script)));
    connect->LoadXControl(third, serr);
    // Connect still holds app2, so its name must not show up in the log.
    EXPECT_EQ(*log, std::vector<std::string>{});
    EXPECT_TRUE(Reaches(script));
}

TEST_F(Binding, TheEndReleasesCommandObjectThenApplicationThenReportWriter) {
    std::string serr;
    connect->SetOrvexRef(
        Variant(ObjectRef(std::make_shared<LoggedApplication>(script, log, "AppRef"))), serr);
    Variant command(ObjectRef(std::make_shared<LoggedCommand>(script, log, "CmdRef")));
    // This swaps out only the command object, so the command and the application can be released
    // separately at the end.
    connect->LoadXControl(command, serr);
    command = Variant();
    CorePeek::Writer(*connect) = std::make_shared<LoggedWriter>(log);
    ASSERT_EQ(*log, std::vector<std::string>{});
    // This is the sole reference to the Connect, so it is destroyed here and the log order is the
    // order in which its references are released.
    connect.reset();
    EXPECT_EQ(*log, (std::vector<std::string>{"CmdRef", "AppRef", "ReportWriter"}));
}

TEST_F(Binding, AFreshObjectHoldsItsOwnReportWriter) {
    auto another = std::make_shared<Connect>();
    ASSERT_NE(CorePeek::Writer(*connect), nullptr);
    EXPECT_NE(CorePeek::Writer(*connect), CorePeek::Writer(*another));
}

using Channel = testing::BoundConnect;

TEST_F(Channel, ExecuteCommandPassesTheTextUnchanged) {
    // Double blanks, quotes and the trailing blank would reveal trimming or rewriting on the way.
    const std::string text = "VO * View Top  \"x\" ";
    EXPECT_TRUE(connect->ExecuteCommand(text));
    EXPECT_EQ(Commands(), std::vector<std::string>{text});
}

TEST_F(Channel, ExecuteCommandFailsQuietly) {
    script->Reject("Bad", "Unknown command");
    EXPECT_FALSE(connect->ExecuteCommand("Bad"));
    EXPECT_FALSE(Connect().ExecuteCommand("GetEpoch *"));  // nothing bound
}

TEST_F(Channel, ExecuteCommandDiscardsAReplyThatIsNoResultSet) {
    // a command object whose reply is no object at all
    struct TextReply : automation::Object {
        std::string Run(const std::string&) { return "done"; }
        // The table is a function-local static because the returned pointer must stay valid after
        // the call.
        const automation::MemberTableBase* Members() const override {
            static const auto table =
                automation::MemberTable<TextReply>().Method("ExecuteCommand", &TextReply::Run);
            return &table;
        }
    };
    Variant ui(ObjectRef(std::make_shared<TextReply>()));
    std::string serr;
    ASSERT_TRUE(connect->LoadXControl(ui, serr));
    EXPECT_TRUE(connect->ExecuteCommand("anything"));
}

TEST_F(Channel, ScenarioNameHoldsWhatTheClientStoredAndSendsNothing) {
    EXPECT_EQ(connect->ScenarioName(), "");
    connect->SetScenarioName("Mission 1");
    EXPECT_EQ(connect->ScenarioName(), "Mission 1");
    // Method and property read the same stored text. TEST in the next call stands in parentheses
    // because GoogleTest has a function-like macro of that name, which expands only when an
    // opening parenthesis is the next token.
    EXPECT_EQ(connect->GetScenarioName(), "Mission 1");
    (connect->TEST)();
    EXPECT_TRUE(Commands().empty());
}

}  // namespace
}  // namespace telvane
