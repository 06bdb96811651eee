// The caller context: not confined by default, set for one thread by a scope, restored after.
#include "automation/caller.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace automation {
namespace {

std::string ConfinedToOnAnotherThread() {
    std::string seen = "unset";
    std::thread([&] { seen = CurrentCaller().confined_to; }).join();
    return seen;
}

TEST(CallerScope, ConfinesOnlyItsThreadAndRestoresTheCallerBefore) {
    EXPECT_FALSE(CurrentCaller().Confined());
    {
        const CallerScope outer(CallerInfo{.confined_to = "/data/a"});
        EXPECT_TRUE(CurrentCaller().Confined());
        EXPECT_EQ(CurrentCaller().confined_to, "/data/a");
        EXPECT_EQ(ConfinedToOnAnotherThread(), "");
        {
            const CallerScope inner(CallerInfo{.confined_to = "/data/b"});
            EXPECT_EQ(CurrentCaller().confined_to, "/data/b");
        }
        EXPECT_EQ(CurrentCaller().confined_to, "/data/a");
        {
            const CallerScope local(CallerInfo{});  // a local call made from a remote one
            EXPECT_FALSE(CurrentCaller().Confined());
        }
        EXPECT_EQ(CurrentCaller().confined_to, "/data/a");
    }
    EXPECT_FALSE(CurrentCaller().Confined());
}

TEST(CallerScope, IsRestoredWhenTheCallThrows) {
    try {
        const CallerScope scope(CallerInfo{.confined_to = "/data/a"});
        throw std::runtime_error("refused");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(CurrentCaller().Confined());
}

}  // namespace
}  // namespace automation
