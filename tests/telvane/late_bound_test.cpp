// Every public member of Connect and OrvexXML called by name through the late-bound
// interface, arguments by reference: what a member writes into an argument reaches the
// caller's variant. One row per call; add rows for further groups to the tables below.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "automation/automation.h"
#include "fixture.h"
#include "orvexsim/application_double.h"
#include "telvane/connect.h"

namespace telvane {
namespace {

using automation::CallKind;
using automation::Variant;
using orvexsim::Script;

using Args = std::vector<Variant>;

struct Row {
    std::string member;
    CallKind kind = CallKind::Method;
    // The arguments, made on the fixture's script (some rows hand over objects).
    std::function<Args(const std::shared_ptr<Script>&)> args;
    Variant result;                                        // expected result
    std::vector<std::pair<std::size_t, Variant>> written;  // argument index -> value after
    std::vector<std::string> commands;                     // sent, in order
    std::function<void(const std::shared_ptr<Script>&)> arrange =
        [](const std::shared_ptr<Script>&) {};
};

auto Given(Args args) {
    return [args](const std::shared_ptr<Script>&) { return args; };
}
Variant Object(automation::ObjectRef object) {
    return Variant(std::move(object));
}

constexpr char kRejected[] = "Unknown object";

std::vector<Row> ConnectRows() {
    const Variant empty;
    return {
        // binding and channel
        {"TEST", CallKind::Method, Given({}), empty, {}, {}},
        {"LoadOrvex",
         CallKind::Method,
         Given({}),
         empty,
         {},
         {},
         [](const std::shared_ptr<Script>& s) { orvexsim::RegisterApplicationDouble(s); }},
        {"ExecuteCommand", CallKind::Method, Given({"VO * View Top"}), true, {}, {"VO * View Top"}},
        {"ScenarioName", CallKind::PropertyPut, Given({"Mission 1"}), empty, {}, {}},
        {"ScenarioName", CallKind::PropertyGet, Given({}), "", {}, {}},
        {"SetOrvexRef",
         CallKind::Method,
         [](const std::shared_ptr<Script>& s) {
             return Args{Object(std::make_shared<orvexsim::ApplicationDouble>(s)), ""};
         },
         empty,
         {{1, ""}},
         {}},
        {"SetOrvexRef",
         CallKind::Method,
         Given({"no object", "old"}),
         empty,
         {{1, "OrvexConn:Type mismatch"}},
         {}},
        {"LoadControl",
         CallKind::Method,
         [](const std::shared_ptr<Script>& s) {
             s->FailMember("CommandObject", "no environment");
             return Args{Object(std::make_shared<orvexsim::ApplicationDouble>(s)), ""};
         },
         true,
         {{1, "OrvexConn:no environment"}},
         {}},
        {"LoadXControl",
         CallKind::Method,
         Given({"no object", ""}),
         false,
         {{0, "no object"}, {1, "LoadXControl ERRORType mismatch"}},
         {}},
        {"LoadXControl",
         CallKind::Method,
         [](const std::shared_ptr<Script>& s) {
             return Args{Object(std::make_shared<orvexsim::CommandDouble>(s)), "as passed"};
         },
         true,
         {{1, "as passed"}},
         {}},
        // scenario and time
        {"GetScenPath",
         CallKind::Method,
         Given({}),
         "/s/One.sc",
         {},
         {"GetScenPath */"},
         [](const std::shared_ptr<Script>& s) { s->Answer("GetScenPath */", {"/s/One.sc"}); }},
        {"GetEpoch",
         CallKind::Method,
         Given({""}),
         "1 Jul 1999",
         {{0, ""}},
         {"GetEpoch *"},
         [](const std::shared_ptr<Script>& s) { s->Answer("GetEpoch *", {"1 Jul 1999"}); }},
        {"GetEpoch",
         CallKind::Method,
         Given({"old"}),
         "",
         {{0, kRejected}},
         {"GetEpoch *"},
         [](const std::shared_ptr<Script>& s) { s->Reject("GetEpoch *", kRejected); }},
        {"GetScenarioName", CallKind::Method, Given({}), "", {}, {}},
        {"GetTimePeriod",
         CallKind::Method,
         Given({"", "", "", "*/Ship/S1"}),
         true,
         {{0, "a"}, {1, "b"}, {2, ""}},
         {"GetTimePeriod */Ship/S1"},
         [](const std::shared_ptr<Script>& s) {
             s->Answer("GetTimePeriod */Ship/S1", {" a , b "});
         }},
        {"GetTimePeriod",
         CallKind::Method,
         Given({"s", "t", ""}),
         false,
         {{0, "s"}, {1, "t"}, {2, kRejected}},
         {"GetTimePeriod Scenario/"},
         [](const std::shared_ptr<Script>& s) { s->RejectPattern(".*", kRejected); }},
        {"GetDefaultDir",
         CallKind::Method,
         Given({}),
         "/d/",
         {},
         {"GetDefaultDir /"},
         [](const std::shared_ptr<Script>& s) { s->Answer("GetDefaultDir /", {"/d/"}); }},
        {"GetDescription",
         CallKind::Method,
         Given({"S", int32_t{1}, ""}),
         "long",
         {},
         {"GetDescription S Long"},
         [](const std::shared_ptr<Script>& s) { s->Answer("GetDescription S Long", {"long"}); }},
        {"SetDescription",
         CallKind::Method,
         Given({"S", int16_t{2}, "d", ""}),
         "",
         {{3, ""}},
         {"SetDescription S Short d"}},
        {"LoadScenario",
         CallKind::Method,
         Given({"/x.sc", ""}),
         false,
         {{1, std::string(kRejected) + " /x.sc"}},
         {"Load / Scenario /x.sc"},
         [](const std::shared_ptr<Script>& s) { s->RejectPattern(".*", kRejected); }},
        {"GetTime", CallKind::Method, Given({}), empty, {}, {}},
        {"ConvertDate",
         CallKind::Method,
         Given({"UTCG", "EpSec", "d", ""}),
         "0",
         {},
         {"ConvertDate * UTCG EpSec \"d\""},
         [](const std::shared_ptr<Script>& s) { s->DefaultReply({"0"}); }},
        {"GetAnimTime",
         CallKind::Method,
         Given({}),
         "t",
         {},
         {"GetAnimTime *"},
         [](const std::shared_ptr<Script>& s) { s->DefaultReply({"t"}); }},
        {"SetTimePeriod",
         CallKind::Method,
         Given({"a", "b", ""}),
         false,
         {{2, std::string("error setting scenario time period. ") + kRejected}},
         {"SetTimePeriod */ \"a\" \"b\""},
         [](const std::shared_ptr<Script>& s) { s->RejectPattern(".*", kRejected); }},
        {"SetEpoch", CallKind::Method, Given({"a", ""}), true, {{1, ""}}, {"SetEpoch */ \"a\""}},
        {"ConvertDateToUTCG",
         CallKind::Method,
         Given({automation::MakeDate(2004, 3, 5, 7, 8, 9)}),
         "5 Mar 2004 07:08:09.00",
         {},
         {}},
        {"ConvertUTCGtoDate",
         CallKind::Method,
         Given({"1 Jul 1999 10:20", "old"}),
         automation::Date{},
         {{1, "Subscript out of range"}},
         {}},
        {"ConvertUTCGtoDate",
         CallKind::Method,
         Given({"5 Mar 2004 07:08:09", ""}),
         automation::MakeDate(2004, 3, 5, 7, 8, 9),
         {{1, ""}},
         {}},
        {"AnimateValues",
         CallKind::Method,
         Given({"a", "b", "60", 0.5, ""}),
         true,
         {{4, ""}},
         {"Animate Scenario/* SetValues \"a\" 60 0.5 \"b\""}},
        {"Animate",
         CallKind::Method,
         Given({int32_t{14}}),
         true,
         {},
         {"Animate Scenario/* Start Loop"}},
        {"Animate",
         CallKind::Method,
         Given({int32_t{9}, "d"}),
         true,
         {},
         {"Animate Scenario/* SetTime \"d\""}},
        {"Animate", CallKind::Method, Given({int32_t{16}}), false, {}, {}},
    };
}

std::vector<Row> OrvexXMLRows() {
    const Variant empty;
    auto report = [](const std::shared_ptr<Script>&) {
        auto lines = std::make_shared<automation::Collection>();
        lines->Add(Variant("L1"));
        return Args{"Position", Object(lines), "as passed"};
    };
    return {
        {"CreateXMLReport",
         CallKind::Method,
         report,
         "<?xml version=\"1.0\"?>\n<Position>\n  <Line>L1</Line>\n</Position>\n",
         {{2, "as passed"}},
         {}},
        {"CreateXMLReport",
         CallKind::Method,
         [](const std::shared_ptr<Script>&) {
             return Args{"A B", Object(std::make_shared<automation::Collection>()), ""};
         },
         "",
         {},
         {}},
        {"SaveShipsXML", CallKind::Method, Given({"ships.xml"}), empty, {}, {}},
        {"LoadShipsXML", CallKind::Method, Given({"ships.xml", int16_t{-1}}), empty, {}, {}},
        {"SaveMissilesXML", CallKind::Method, Given({"missiles.xml"}), empty, {}, {}},
        {"LoadMissilesXML", CallKind::Method, Given({"missiles.xml", false}), empty, {}, {}},
    };
}

// Calls the row's member on target and checks result, written arguments and commands.
void Check(const Row& row, const automation::ObjectRef& target,
           const std::shared_ptr<Script>& script) {
    SCOPED_TRACE(row.member);
    row.arrange(script);
    Args args = row.args(script);
    script->ClearCalls();
    const Variant result = automation::Invoke(target, row.member, row.kind, args);
    EXPECT_EQ(result, row.result) << result.ToText();
    if (const bool* flag = row.result.Get<bool>()) {
        // booleans in the automation convention: true is -1
        EXPECT_EQ(result.ToInt16(), *flag ? -1 : 0);
    }
    for (const auto& [index, value] : row.written) {
        ASSERT_LT(index, args.size());
        EXPECT_EQ(args[index], value) << "argument " << index << ": " << args[index].ToText();
    }
    EXPECT_EQ(script->Commands(), row.commands);
    if (row.kind == CallKind::PropertyPut) {
        EXPECT_EQ(automation::GetProperty(target, row.member), args.back());
    }
}

class LateBound : public testing::BoundConnect {
  protected:
    void TearDown() override { orvexsim::UnregisterApplicationDouble(); }
};

TEST_F(LateBound, EveryConnectMemberByName) {
    for (const Row& row : ConnectRows()) {
        SetUp();  // a freshly bound object and script for each row
        Check(row, connect, script);
    }
}

TEST_F(LateBound, EveryOrvexXMLMemberByName) {
    for (const Row& row : OrvexXMLRows()) {
        Check(row, automation::CreateObject("Telvane.OrvexXML"), script);
    }
}

TEST_F(LateBound, LoadControlHandsTheObjectBackIntoTheCallersVariant) {
    Variant app(automation::ObjectRef(std::make_shared<orvexsim::ApplicationDouble>(script)));
    const Variant given = app;
    Variant serr("");
    EXPECT_EQ(automation::CallMethod(connect, "LoadControl", app, serr), Variant(true));
    EXPECT_EQ(app, given);
    EXPECT_EQ(serr, Variant(""));
}

TEST_F(LateBound, CreateXMLReportWritesTheModelsFailureIntoTheCallersVariant) {
    Variant name("A B"), serr("");
    Variant lines(automation::ObjectRef(std::make_shared<automation::Collection>()));
    automation::CallMethod(automation::CreateObject("Telvane.OrvexXML"), "CreateXMLReport", name,
                           lines, serr);
    EXPECT_EQ(serr.ToText().rfind("Invalid XML element name 'A B'", 0), 0u) << serr.ToText();
}

TEST_F(LateBound, RequiredArgumentsMayNotBeOmitted) {
    try {
        automation::CallMethod(connect, "GetEpoch");
        ADD_FAILURE() << "no error raised";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.Description(), "Argument not optional");
    }
}

// The names each group registers, to check that the tables above leave none out.
std::set<std::string> Registered(void (*add)(automation::MemberTable<Connect>&)) {
    automation::MemberTable<Connect> table;
    add(table);
    const std::vector<std::string> names = table.Names();
    return {names.begin(), names.end()};
}

std::set<std::string> Covered(const std::vector<Row>& rows) {
    std::set<std::string> names;
    for (const Row& row : rows) names.insert(row.member);
    return names;
}

TEST(LateBoundTables, CoverEveryRegisteredMember) {
    std::set<std::string> connect_members;
    for (auto add : {&BindingOps::AddMembers, &ScenarioOps::AddMembers}) {
        const std::set<std::string> names = Registered(add);
        connect_members.insert(names.begin(), names.end());
    }
    const std::set<std::string> covered = Covered(ConnectRows());
    for (const std::string& name : connect_members) EXPECT_TRUE(covered.count(name)) << name;

    const std::vector<std::string> xml_names = OrvexXML().Members()->Names();
    EXPECT_EQ(Covered(OrvexXMLRows()), std::set<std::string>(xml_names.begin(), xml_names.end()));
}

}  // namespace
}  // namespace telvane
