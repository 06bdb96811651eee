// Handles of a C interface built with three uses a slot (FTRUN32_SLOT_USES):
// no handle repeats, and closed ones stay unknown once their slot is used up.
#include <set>
#include <vector>

#include "rule_file.h"

namespace {

constexpr int32_t kSlots = 4096;
constexpr int32_t kUses = 3;

// y is a constant c whenever the rule fires, as it does for any x.
std::string constantBase(const char* c) {
    return ftrtest::fill(R"(FUNCTION_BLOCK k
VAR_INPUT x : REAL; END_VAR
VAR_OUTPUT y : REAL; END_VAR
FUZZIFY x TERM any := (0, 1) (1, 1); END_FUZZIFY
DEFUZZIFY y TERM c := {c}; METHOD : COGS; END_DEFUZZIFY
RULEBLOCK r RULE 1 : IF x IS any THEN y IS c; END_RULEBLOCK
END_FUNCTION_BLOCK
)",
                         "c", c);
}

void expectRefused(int32_t handle) {
    double value = 42.0;
    int32_t flag = 7;
    EXPECT_EQ(ftrGetShellValue(handle, 1, &value, &flag), 0) << handle;
    EXPECT_EQ(value, 42.0) << "nothing written for handle " << handle;
    EXPECT_EQ(flag, 7);
    EXPECT_EQ(ftrSetShellValue(handle, 0, 0.5), 0) << handle;
    EXPECT_EQ(ftrShellCount(handle, nullptr, nullptr), 0) << handle;
    EXPECT_EQ(ftrClose(handle), 0) << handle;
}

TEST(HandleReuse, ClosedHandlesStayUnknownPastTheirSlotsLastUse) {
    const auto first = ftrtest::writeFile(constantBase("0.25"));
    const auto other = ftrtest::writeFile(constantBase("0.75"));
    std::vector<int32_t> closed;
    std::set<int32_t> seen;
    // Open and close more than one slot's uses, then hold the next one open.
    for (int i = 0; i <= 2 * kUses; ++i) {
        int32_t h = 0;
        ASSERT_NE(ftrOpen(0, (i == 0 ? first : other).c_str(), &h), 0) << ftrLastError()->message;
        EXPECT_TRUE(seen.insert(h).second) << "handle " << h << " given twice";
        if (i == 2 * kUses) {
            double value = 0.0;
            ASSERT_NE(ftrGetShellValue(h, 1, &value, nullptr), 0);
            EXPECT_EQ(value, 0.75);
            for (int32_t stale : closed) expectRefused(stale);
            EXPECT_NE(ftrClose(h), 0);
        } else {
            ASSERT_NE(ftrClose(h), 0);
            closed.push_back(h);
        }
    }
    // The slot of the first handle was left for another one.
    EXPECT_NE(closed.front() & (kSlots - 1), closed.back() & (kSlots - 1));
}

// Runs last: it uses up every handle of the process.
TEST(HandleReuse, LoadsFailOnceEveryHandleIsUsed) {
    const auto path = ftrtest::writeFile(constantBase("0.5"));
    int32_t kept = 0;
    ASSERT_NE(ftrOpen(0, path.c_str(), &kept), 0);
    std::set<int32_t> seen{kept};
    int32_t h = -5;
    int opens = 0;
    for (; opens <= kSlots * kUses; ++opens) {
        if (ftrOpen(0, path.c_str(), &h) == 0) break;
        ASSERT_TRUE(seen.insert(h).second) << "handle " << h << " given twice";
        ASSERT_NE(ftrClose(h), 0);
        h = -5;
    }
    EXPECT_LT(opens, kSlots * kUses) << "the slots ran out";
    EXPECT_EQ(h, -5) << "a failed load leaves the handle untouched";
    EXPECT_STREQ(ftrLastError()->expected, "a handle not given before");
    EXPECT_STREQ(ftrLastError()->found, "every handle used");
    for (int32_t stale : seen)
        if (stale != kept) expectRefused(stale);
    double value = 0.0;
    EXPECT_NE(ftrGetShellValue(kept, 1, &value, nullptr), 0) << "an open handle still works";
    EXPECT_EQ(value, 0.5);
    EXPECT_NE(ftrClose(kept), 0);
    // The kept handle's slot gives the uses it has left, then none.
    int more = 0;
    for (; more < kUses && ftrOpen(0, path.c_str(), &h) != 0; ++more) {
        EXPECT_TRUE(seen.insert(h).second) << "handle " << h << " given twice";
        EXPECT_NE(ftrClose(h), 0);
    }
    EXPECT_GE(more, 1);
    EXPECT_LT(more, kUses);
}

}  // namespace
