// Clients of an application served in this process: commands and result sets, by-reference
// write-backs, errors, objects handed out and back, Telvane bound to the proxy, several
// clients on one scenario, the end of the server and the reply timeout.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>

#include "probe_object.h"
#include "remoting/client.h"
#include "remoting/errors.h"
#include "remoting_fixture.h"
#include "telvane/connect.h"

namespace {

using automation::ObjectRef;
using automation::Variant;
using remoting_test::Execute;
using remoting_test::Probe;
using remoting_test::Served;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The error a call raises, as number and description.
template <class F>
std::pair<int32_t, std::string> ErrorOf(F&& call) {
    // A call that returns normally gives {0, "no error"}, so two outcomes can be compared as
    // pairs. Only automation::Error is turned into a pair; any other exception passes through and
    // fails the test.
    try {
        call();
    } catch (const automation::Error& e) {
        return {e.Number(), e.Description()};
    }
    return {0, "no error"};
}

TEST(ServedApplication, RunsCommandsAndReadsResultSetsLikeTheApplicationInProcess) {
    Served served(orvex::CreateApplication());
    const ObjectRef app = served.Attach();
    EXPECT_TRUE(remoting::IsRemote(app));
    EXPECT_THAT(Execute(app, "GetEpoch *"), ElementsAre("1 Jan 2027 00:00:00.00"));
    Execute(app, "New / */Satellite Sat1");
    Execute(app, "New / */Facility Base");
    EXPECT_THAT(
        Execute(app, "AllInstanceNames /"),
        ElementsAre("/Scenario/Scenario1/Satellite/Sat1 /Scenario/Scenario1/Facility/Base"));
    // A refusal reaches the client with the engine's own number and description.
    const ObjectRef local = orvex::CreateApplication();
    const auto in_process = ErrorOf([&] { Execute(local, "SetEpoch * \"31 Feb 2027\""); });
    const auto remote = ErrorOf([&] { Execute(app, "SetEpoch * \"31 Feb 2027\""); });
    // Without this check the comparison below would also hold if neither side had refused and both
    // gave {0, "no error"}.
    EXPECT_NE(in_process.first, 0);
    EXPECT_EQ(remote, in_process);
    // Properties both ways, and a member the object lacks.
    automation::PutProperty(app, "StartupSwitchA", Variant(true));
    EXPECT_TRUE(automation::GetProperty(app, "StartupSwitchA").ToBool());
    EXPECT_EQ(ErrorOf([&] { automation::CallMethod(app, "NoSuchMember"); }).first, 438);
    // A result set's item out of range is the engine's error too.
    const ObjectRef command = automation::GetProperty(app, "CommandObject").ToObject();
    const ObjectRef result =
        automation::CallMethod(command, "ExecuteCommand", "GetEpoch *").ToObject();
    // GetEpoch answers with one line, so 0 is the only valid index and 5 lies past the end.
    EXPECT_EQ(ErrorOf([&] { automation::GetProperty(result, "Item", int32_t{5}); }).first, 9);
}

TEST(ServedApplication, WritesBackByReferenceValuesAfterSuccessAndFailure) {
    Served served(std::make_shared<Probe>());
    const ObjectRef probe = served.Attach();
    // Both are passed as variables, so the reply has something to write into. The sum 2 + 40 comes
    // back in total, while text travels both ways: "ab" goes out and returns doubled.
    int32_t total = 0;
    std::string text = "ab";
    EXPECT_TRUE(
        automation::CallMethod(probe, "Add", int32_t{2}, int32_t{40}, total, text).ToBool());
    EXPECT_EQ(total, 42);
    EXPECT_EQ(text, "abab");
    // The proxy's member table says which parameters are by reference, as the served one.
    const automation::MemberTableBase* members = probe->Members();
    ASSERT_NE(members, nullptr);
    // Found in lower case although the member is called as "Add": the lookup ignores case.
    const auto* add = members->Find("add");
    ASSERT_NE(add, nullptr);
    ASSERT_EQ(add->method_signature.parameters.size(), 4u);
    EXPECT_TRUE(add->method_signature.parameters[3].by_reference);
    EXPECT_EQ(add->method_signature.result, "Boolean");
    EXPECT_EQ(members->Find("Name")->get != nullptr, true);
    EXPECT_EQ(members->Find("NoSuchMember"), nullptr);
    std::string note;
    // The method writes its argument and then raises, so the error reply has to carry the written
    // values as well as the number and description.
    const auto error = ErrorOf([&] { automation::CallMethod(probe, "Fail", note); });
    EXPECT_EQ(error, std::make_pair(1234, std::string("the probe fails on purpose")));
    EXPECT_EQ(note, "written before failing");
}

TEST(ServedApplication, ObjectsComeBackAsProxiesAndOnlyTheirOwnCanBePassed) {
    Served served(std::make_shared<Probe>());
    const ObjectRef probe = served.Attach();
    const ObjectRef child = automation::CallMethod(probe, "Child").ToObject();
    ASSERT_TRUE(remoting::IsRemote(child));
    EXPECT_EQ(automation::GetProperty(child, "Name").ToText(), "probe/child");
    // The proxy goes back as an argument and must arrive as the served child it stands for, since
    // the server reads its name. An empty reference may be passed too, and arrives as nothing.
    EXPECT_EQ(automation::CallMethod(probe, "NameOf", child).ToText(), "probe/child");
    EXPECT_EQ(automation::CallMethod(probe, "NameOf", ObjectRef()).ToText(), "nothing");
    const ObjectRef grandchild = automation::CallMethod(child, "Child").ToObject();
    EXPECT_EQ(automation::GetProperty(grandchild, "Name").ToText(), "probe/child/child");
    // This probe lives on the client's side only. The server holds no object for it, so the call
    // is refused with an error of its own.
    const auto local = ErrorOf(
        [&] { automation::CallMethod(probe, "NameOf", ObjectRef(std::make_shared<Probe>())); });
    EXPECT_EQ(local.first, remoting::kObjectNotPassable);
    // A proxy of another connection is not this connection's object either.
    const ObjectRef other = served.Attach();
    // Both connections lead to the same server and the same probe. What counts is the connection
    // that a proxy came through, not the server behind it.
    EXPECT_EQ(ErrorOf([&] { automation::CallMethod(other, "NameOf", child); }).first,
              remoting::kObjectNotPassable);
    // Every value kind goes there and back.
    automation::TextTable table(1, 2);
    table.At(0, 1) = "cell";
    for (const Variant& value :
         {Variant(int16_t{-3}), Variant(2.5f), Variant(automation::Date{3.25}), Variant::Null(),
          Variant(table), Variant("ünï")}) {
        EXPECT_TRUE(automation::CallMethod(probe, "Echo", value) == value);
    }
}

TEST(ServedApplication, TelvaneConnectBindsToTheProxyThroughSetOrvexRef) {
    Served served(orvex::CreateApplication());
    const ObjectRef app = served.Attach();
    auto connect = std::make_shared<telvane::Connect>();
    std::string serr;
    connect->SetOrvexRef(Variant(app), serr);
    // An empty serr means success. The test stops here otherwise, as each later step needs the
    // bound application.
    ASSERT_EQ(serr, "");
    EXPECT_TRUE(connect->SetEpoch("5 Mar 2027 12:00:00.00", serr));
    EXPECT_EQ(connect->GetEpoch(serr), "5 Mar 2027 12:00:00.00");
    std::string path;
    ASSERT_TRUE(connect->NewObject("Sat1", telvane::ObjectType::Satellite, path, serr)) << serr;
    EXPECT_EQ(path, "*/Satellite/Sat1");
    // The stop lies a day before the start, so the engine refuses it. Telvane reports that as
    // false, with the name of the call in serr.
    EXPECT_FALSE(connect->SetTimePeriod("7 Mar 2027 00:00:00.00", "6 Mar 2027 00:00:00.00", serr));
    EXPECT_THAT(serr, HasSubstr("SetTimePeriod"));
    // The engine behind the socket holds what Telvane did.
    EXPECT_THAT(Execute(served.Attach(), "AllInstanceNames /"),
                ElementsAre("/Scenario/Scenario1/Satellite/Sat1"));
}

TEST(ServedApplication, ClientsShareOneScenario) {
    Served served(orvex::CreateApplication());
    const ObjectRef builder = served.Attach();
    const ObjectRef reader = served.Attach();
    // Each command waits for its reply before the next is sent, so the facilities are made, and
    // listed below, in the order F0 to F4.
    for (int i = 0; i < 5; ++i) Execute(builder, "New / */Facility F" + std::to_string(i));
    EXPECT_THAT(Execute(reader, "AllInstanceNames /"),
                ElementsAre("/Scenario/Scenario1/Facility/F0 /Scenario/Scenario1/Facility/F1 "
                            "/Scenario/Scenario1/Facility/F2 /Scenario/Scenario1/Facility/F3 "
                            "/Scenario/Scenario1/Facility/F4"));
    Execute(reader, "Unload / */Facility/F2");
    EXPECT_THAT(Execute(builder, "AllInstanceNames /")[0], ::testing::Not(HasSubstr("F2")));
}

TEST(ServedApplication, AWaitingCallFailsPromptlyWhenTheServerEnds) {
    // The test keeps its own pointer to the probe, so it can still release the held call while the
    // server is going away.
    auto probe = std::make_shared<Probe>();
    auto served = std::make_unique<Served>(probe);
    const ObjectRef client = served->Attach();
    const ObjectRef child = automation::CallMethod(client, "Child").ToObject();
    auto waiting = std::async(std::launch::async, [&] {
        return ErrorOf([&] { automation::CallMethod(client, "Hold"); });
    });
    while (!probe->Holding()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The server ends on a thread of its own, so that this one stays free to release the hold. If
    // ending it waits for the held call, doing both on one thread would never get as far as the
    // release.
    std::thread stopper([&] { served.reset(); });
    probe->ReleaseHold();
    stopper.join();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The held call may finish before the connection closes: then the next call fails.
    const auto held = waiting.get();
    if (held.first != 0) {
        EXPECT_EQ(held, std::make_pair(remoting::kApplicationGone,
                                       std::string("the application is no longer running")));
    }
    // Asked of the child, not of the client: the end of the connection has to reach every proxy
    // that came through it.
    EXPECT_EQ(ErrorOf([&] { automation::GetProperty(child, "Name"); }),
              std::make_pair(remoting::kApplicationGone,
                             std::string("the application is no longer running")));
}

TEST(ServedApplication, ACallWithoutReplyWithinTheTimeoutFailsAndTheConnectionGoesOn) {
    auto probe = std::make_shared<Probe>();
    Served served(probe);
    remoting::ClientOptions options;
    options.reply_timeout = std::chrono::milliseconds(100);
    const ObjectRef client = served.Attach(options);
    // Nothing releases the hold until after this call has failed, so the 100 ms always run out.
    const auto error = ErrorOf([&] { automation::CallMethod(client, "Hold"); });
    EXPECT_EQ(error.first, remoting::kReplyTimeout);
    EXPECT_THAT(error.second, HasSubstr("did not answer"));
    probe->ReleaseHold();
    // The late reply to Hold may arrive around now. It must not be taken for the answer to this
    // call, which has to be the name.
    EXPECT_EQ(automation::GetProperty(client, "Name").ToText(), "probe");
}

TEST(ServedApplication, ASocketThatNeverAnswersTheHandshakeFailsWithinTheConnectTimeout) {
    const remoting_test::TempFolder folder;
    const std::string path = folder / "mute.sock";
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte less than the field is copied. The address was zeroed above, so the path always
    // ends in a zero.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Nothing ever accepts. The kernel still completes the connection into the backlog, so
    // connecting succeeds and only the handshake is left to time out.
    ASSERT_EQ(listen(listener, 4), 0);
    remoting::ClientOptions options;
    options.connect_timeout = std::chrono::milliseconds(200);
    const auto error = ErrorOf([&] { remoting::ConnectLocal(path, options); });
    close(listener);
    EXPECT_EQ(error.first, remoting::kConnectFailed);
    EXPECT_THAT(error.second, HasSubstr("no handshake within"));
}

TEST(ServedApplication, QuitIsRefusedUnlessTheServerTakesIt) {
    Served refusing(std::make_shared<Probe>());
    EXPECT_EQ(ErrorOf([&] { remoting::RequestQuit(refusing.Attach()); }).first,
              remoting::kQuitRefused);
    // Declared before the server that uses it, so it outlives the callback's reference. A second
    // call of on_quit would throw, as a promise can be set only once.
    std::promise<void> quit;
    remoting::ServerOptions options;
    options.on_quit = [&] { quit.set_value(); };
    Served taking(std::make_shared<Probe>(), options);
    automation::CallMethod(taking.Attach(), "Quit");
    // The callback may run on a server thread after the reply has gone out, so the test waits for
    // it instead of checking at once.
    EXPECT_EQ(quit.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
