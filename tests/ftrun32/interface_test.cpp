// The C interface's handle and index rules.
#include <thread>
#include <vector>

#include "rule_file.h"

namespace {

using ftrtest::RuleBase;

// y = degree of `x IS t`, t the identity on [0, 1].
const char* kIdentity = R"(
FUNCTION_BLOCK id
VAR_INPUT x : REAL; END_VAR
VAR_OUTPUT y : REAL; END_VAR
FUZZIFY x TERM t := (0, 0) (1, 1); END_FUZZIFY
DEFUZZIFY y TERM zero := 0; TERM one := 1; METHOD : COGS; END_DEFUZZIFY
RULEBLOCK r
    RULE 1 : IF x IS t THEN y IS one;
    RULE 2 : IF x IS NOT t THEN y IS zero;
END_RULEBLOCK
END_FUNCTION_BLOCK
)";

// The handle first proves live, with a nonzero load and a nonzero set, so the zeros that follow
// come from closing it and not from a failed load. 42.0 and 7 are markers: a refused read must
// leave both where the caller put them.
TEST(Handles, UnknownZeroAndClosedHandlesDoNothing) {
    const auto r = ftrtest::load(kIdentity);
    ASSERT_TRUE(r.ok);
    ASSERT_NE(r.handle, 0);
    ASSERT_NE(ftrSetShellValue(r.handle, 0, 0.25), 0);
    ASSERT_NE(ftrClose(r.handle), 0);
    for (int32_t h : {0, r.handle, r.handle + 1000, -3}) {
        double value = 42.0;
        int32_t flag = 7;
        EXPECT_EQ(ftrSetShellValue(h, 0, 1.0), 0) << h;
        EXPECT_EQ(ftrGetShellValue(h, 1, &value, &flag), 0) << h;
        EXPECT_EQ(value, 42.0) << "nothing written for handle " << h;
        EXPECT_EQ(flag, 7);
        EXPECT_EQ(ftrClose(h), 0) << h;
        EXPECT_EQ(ftrShellName(h, 0), nullptr);
        EXPECT_EQ(ftrShellCount(h, nullptr, nullptr), 0);
    }
}

// The base has two variables, so 0 and 1 are its valid indexes and 2 is the first one past the
// end.
TEST(Handles, IndexesOutOfRangeDoNothing) {
    RuleBase rb(kIdentity);
    rb.set(0, 0.25);
    for (int32_t index : {-1, 2, 100}) {
        double value = 42.0;
        int32_t flag = 7;
        EXPECT_EQ(ftrGetShellValue(rb.handle(), index, &value, &flag), 0) << index;
        EXPECT_EQ(value, 42.0);
        EXPECT_EQ(ftrSetShellValue(rb.handle(), index, 1.0), 0) << index;
        EXPECT_EQ(ftrShellName(rb.handle(), index), nullptr);
    }
    EXPECT_EQ(ftrSetShellValue(rb.handle(), 1, 0.9), 0) << "outputs cannot be set";
    // None of the refused writes reached the input. At x = 0.25 rule 1 fires at 0.25 and rule 2 at
    // 0.75, so y = (0.25 * 1 + 0.75 * 0) / (0.25 + 0.75) = 0.25.
    EXPECT_NEAR(rb.get(1), 0.25, 1e-12);
    EXPECT_EQ(rb.get(0), 0.25) << "an input reads back as set";
    // Both result pointers may be null; the call still reports success for a valid index.
    EXPECT_NE(ftrGetShellValue(rb.handle(), 1, nullptr, nullptr), 0);
}

TEST(Handles, InputsStartAtZeroAndKeepTheirValue) {
    RuleBase rb(kIdentity);
    EXPECT_EQ(rb.get(0), 0.0);
    EXPECT_EQ(rb.get(1), 0.0);
    rb.set(0, 0.75);
    EXPECT_NEAR(rb.get(1), 0.75, 1e-12);
    EXPECT_NEAR(rb.get(1), 0.75, 1e-12) << "a second read is the same";
    // Storing the value already held must not disturb the result either.
    rb.set(0, 0.75);
    EXPECT_NEAR(rb.get(1), 0.75, 1e-12);
}

// Inputs are numbered before outputs however the VAR sections alternate. Order of declaration
// counts only within each kind, so out1, declared first of all, gets index 3.
TEST(Handles, NamesAndCountsFollowDeclarationOrder) {
    RuleBase rb(R"(
FUNCTION_BLOCK order
VAR_OUTPUT out1 : REAL; END_VAR
VAR_INPUT in1 : REAL; in2 : REAL; END_VAR
VAR_OUTPUT out2 : REAL; END_VAR
VAR_INPUT in3 : REAL; END_VAR
END_FUNCTION_BLOCK
)");
    int32_t inputs = 0, outputs = 0;
    ASSERT_NE(ftrShellCount(rb.handle(), &inputs, &outputs), 0);
    EXPECT_EQ(inputs, 3);
    EXPECT_EQ(outputs, 2);
    const char* expected[] = {"in1", "in2", "in3", "out1", "out2"};
    for (int32_t i = 0; i < 5; ++i) EXPECT_STREQ(ftrShellName(rb.handle(), i), expected[i]);
    EXPECT_EQ(rb.get(3), 0.0) << "an output without rules has its default";
}

// Both inputs are set before either output is read. If the two handles shared any state, a would
// read 0.9 instead of 0.2.
TEST(Handles, AreIndependent) {
    RuleBase a(kIdentity), b(kIdentity);
    EXPECT_NE(a.handle(), b.handle());
    a.set(0, 0.2);
    b.set(0, 0.9);
    EXPECT_NEAR(a.get(1), 0.2, 1e-12);
    EXPECT_NEAR(b.get(1), 0.9, 1e-12);
}

TEST(Handles, ServeOneThreadEachConcurrently) {
    constexpr int kThreads = 4;
    std::vector<int32_t> handles(kThreads);
    for (auto& h : handles) {
        const auto r = ftrtest::load(kIdentity);
        ASSERT_TRUE(r.ok) << r.message;
        h = r.handle;
    }
    // Each thread writes only its own element and the totals are read after the joins, so the
    // counters need no lock.
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Stays within 0 to 1, where y equals x, and changes at each step: thread 1 starts
                // with 0.01, 0.08, 0.15.
                const double x = double((i * 7 + t) % 101) / 100.0;
                // Outside the output's range, so a read that writes nothing counts as wrong.
                double y = -1.0;
                ftrSetShellValue(handles[t], 0, x);
                ftrGetShellValue(handles[t], 1, &y, nullptr);
                if (std::abs(y - x) > 1e-12) ++wrong[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
        ftrClose(handles[t]);
    }
}

}  // namespace
