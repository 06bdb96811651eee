// One server, many client threads on one connection and on several: no reply lost, none
// out of order, each to its caller.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "probe_object.h"
#include "remoting_fixture.h"

namespace {

using automation::ObjectRef;
using automation::Variant;
using remoting_test::Execute;
using remoting_test::Served;

TEST(ServerThreads, ManyThreadsGetEachTheirOwnRepliesInOrder) {
    Served served(std::make_shared<remoting_test::Probe>());
    const ObjectRef shared = served.Attach();
    constexpr int kThreads = 16;
    constexpr int kCalls = 200;
    std::atomic<int> wrong{0}, done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Half the threads share one connection, the others have their own.
            const ObjectRef probe = t % 2 == 0 ? shared : served.Attach();
            for (int i = 0; i < kCalls; ++i) {
                int32_t total = 0;
                std::string text = std::to_string(t);
                // The sum names both thread and call: thread 3 in call 7 must get 300007, and its
                // text "3" back as "33". A reply handed to the wrong caller shows in one or the
                // other. The largest sum, 1500199, fits an int32_t.
                automation::CallMethod(probe, "Add", int32_t{t * 100000}, int32_t{i}, total, text);
                if (total != t * 100000 + i || text != std::to_string(t) + std::to_string(t))
                    ++wrong;
                ++done;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // Each call counts once it has returned, so 16 * 200 = 3200 shows that none was lost.
    EXPECT_EQ(done.load(), kThreads * kCalls);
}

TEST(ServerThreads, CommandsFromManyThreadsReachOneScenarioAllOfThem) {
    Served served(orvex::CreateApplication());
    constexpr int kThreads = 8;
    constexpr int kObjects = 10;
    std::vector<std::thread> threads;
    std::atomic<int> refused{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const ObjectRef app = served.Attach();
            for (int i = 0; i < kObjects; ++i) {
                try {
                    Execute(app,
                            "New / */Facility T" + std::to_string(t) + "_" + std::to_string(i));
                    // The answer must be the epoch. A reply left over from the New command before
                    // it would show here.
                    if (Execute(app, "GetEpoch *").at(0) != "1 Jan 2027 00:00:00.00") ++refused;
                } catch (const automation::Error&) {
                    // Caught inside the thread, because an exception leaving a thread's function
                    // ends the whole program.
                    ++refused;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(refused.load(), 0);
    const std::string names = Execute(served.Attach(), "AllInstanceNames /").at(0);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kObjects; ++i) {
            // Both numbers have a single digit, so none of the 80 names is the beginning of
            // another, as T1_1 would be of T1_10.
            EXPECT_NE(names.find("/Facility/T" + std::to_string(t) + "_" + std::to_string(i)),
                      std::string::npos);
        }
    }
}

}  // namespace
