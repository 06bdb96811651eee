// The registry of running applications: instance numbers, GetObject by class name and by
// instance, stale records cleaned, the folder's checks, and a clear error when none runs.
#include "remoting/registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "probe_object.h"
#include "remoting/errors.h"
#include "remoting_fixture.h"

namespace {

using remoting_test::Probe;
using remoting_test::TempFolder;
using ::testing::HasSubstr;

constexpr const char* kClass = "Orvex.Application";

// The registry in a scratch runtime folder of its own for the test.
class Registry : public remoting_test::PrivateRuntime {
  protected:
    // This only builds the path. The registry creates the folder itself, under the XDG_RUNTIME_DIR
    // that the base class has pointed at runtime_.
    std::string Folder() const { return runtime_ / "orvex"; }
};

// A probe served and registered, its name telling the instances apart.
struct Instance {
    // The members are built in declaration order, because each constructor is given the member
    // before it. They are destroyed in reverse, so the registration ends before its server does.
    explicit Instance(const std::string& name)
        : probe(std::make_shared<Probe>()), server(probe), registration(kClass, server, name) {
        server.Start();
    }
    std::shared_ptr<Probe> probe;
    remoting::Server server;
    remoting::Registration registration;
};

TEST_F(Registry, InstancesTakeTheLowestFreeNumberAndGetObjectFindsThem) {
    // On the heap, so that it can be ended in the middle of the test while the second lives on.
    auto first = std::make_unique<Instance>("first");
    Instance second("second");
    EXPECT_EQ(first->registration.Record().instance, 1);
    EXPECT_EQ(second.registration.Record().instance, 2);
    struct stat info {};
    ASSERT_EQ(stat(second.registration.Record().socket_path.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: 0600 for the
    // socket, 0700 for its folder.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(Folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const auto records = remoting::RunningInstances(kClass);
    ASSERT_EQ(records.size(), 2u);
    // Index 1 has to be instance 2, so the records must come in the order of their numbers.
    EXPECT_EQ(records[1].scenario, "second");
    EXPECT_EQ(records[1].pid, getpid());

    EXPECT_TRUE(remoting::IsRemote(automation::GetObject(kClass)));
    automation::GetObjectOptions options;
    options.instance = 2;
    const automation::ObjectRef two = automation::GetObject(kClass, options);
    EXPECT_TRUE(remoting::IsRemote(two));
    // The first gone, its number is free again, and the lowest live one is the second.
    first.reset();
    EXPECT_EQ(remoting::RunningInstances(kClass).size(), 1u);
    EXPECT_EQ(automation::GetObject(kClass) != nullptr, true);
    // Number 2 is still taken, so the third gets the freed 1 and not the 3 after the highest.
    Instance third("third");
    EXPECT_EQ(third.registration.Record().instance, 1);
}

TEST_F(Registry, StaleRecordsAreCleanedNeverTrusted) {
    // This call has to come before the writes: the scratch folder starts empty, and a stream
    // cannot create a file in a folder that does not exist.
    const std::string folder = remoting::RuntimeFolder();
    // A record of a process long gone, and one whose socket nobody listens at.
    std::ofstream(folder + "/" + kClass + ".1.record")
        << "instance=1\npid=999999999\nscenario=old\nsocket=" << folder << "/elsewhere.sock\n";
    // The process here is this test itself and alive, so a check of the process number alone would
    // keep the record.
    std::ofstream(folder + "/" + kClass + ".2.record")
        << "instance=2\npid=" << getpid() << "\nscenario=old\nsocket=x\n";
    std::ofstream(folder + "/" + kClass + ".3.record") << "garbage";
    EXPECT_TRUE(remoting::RunningInstances(kClass).empty());
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + kClass + ".1.record"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + kClass + ".3.record"));
    try {
        automation::GetObject(kClass);
        ADD_FAILURE() << "attached to nothing";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.Number(), 429);
        EXPECT_THAT(e.Description(), HasSubstr("no running Orvex.Application"));
    }
    automation::GetObjectOptions options;
    options.instance = 4;
    // The dead records no longer hold their numbers, so the live instance gets 1. Asking for 4
    // must then fail instead of falling back to the one that runs.
    Instance live("live");
    EXPECT_EQ(live.registration.Record().instance, 1);
    EXPECT_THROW(automation::GetObject(kClass, options), automation::Error);
}

TEST_F(Registry, AFolderOpenToOthersOrALinkIsRefused) {
    const std::string folder = remoting::RuntimeFolder();
    // The folder already exists, so its mode must be checked on a later call too, not just when it
    // is made.
    chmod(folder.c_str(), 0755);
    try {
        remoting::RuntimeFolder();
        ADD_FAILURE() << "took an open folder";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.Number(), 70);
        EXPECT_THAT(e.Description(), HasSubstr("open to other users"));
    }
    std::filesystem::remove_all(folder);
    // The link's target is itself a 0700 folder of this user, so being a link is the one thing
    // wrong with it.
    TempFolder elsewhere;
    std::filesystem::create_directory_symlink(elsewhere.Path(), folder);
    EXPECT_THROW(remoting::RuntimeFolder(), automation::Error);
    std::filesystem::remove(folder);
}

TEST_F(Registry, NamesAndAddressesThatCannotBeAreRefused) {
    // Record files are named after the class, as in kClass + ".1.record", so a name with a slash
    // could lead out of the folder.
    for (const char* name : {"../etc", "", "a/b", ".hidden", "unix", "orvex:/x"}) {
        EXPECT_THROW(automation::GetObject(name), automation::Error) << name;
    }
    try {
        // The address is well formed but no options come with it, so the error has to name the
        // missing access file.
        automation::GetObject("orvex://host:1234");
        ADD_FAILURE() << "attached without an access file";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.Number(), remoting::kConnectFailed);
        EXPECT_THAT(e.Description(), HasSubstr("access file"));
    }
    try {
        automation::GetObject("unix:" + (runtime_ / "nothing.sock"));
        ADD_FAILURE() << "attached to a socket that does not exist";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.Number(), remoting::kConnectFailed);
    }
}

}  // namespace
