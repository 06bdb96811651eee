#pragma once
// Table-driven checks of Connect operations against the application double: the exact
// commands one call sends, and what the call does when the application rejects them.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "fixture.h"

namespace telvane::testing {

// What an operation does when the application rejects its commands.
enum class OnReject {
    Describe,  // false (or the empty variant), serr = prefix + description, nothing more sent
    Silent,    // false (or the empty variant), serr as passed, nothing more sent
    Raise,     // the failure reaches the caller with its description, serr as passed
    Ignore,    // every command is still sent, the result is as on success, serr as passed
};

struct CommandRow {
    using Call = std::function<automation::Variant(Connect&, std::string& serr)>;
    CommandRow(std::string name_, Call call_, std::vector<std::string> commands_,
               OnReject on_reject_ = OnReject::Describe, bool empty_result_ = false,
               std::string prefix_ = {}, bool message_box_ = false)
        : name(std::move(name_)),
          call(std::move(call_)),
          commands(std::move(commands_)),
          on_reject(on_reject_),
          empty_result(empty_result_),
          prefix(std::move(prefix_)),
          message_box(message_box_) {}

    std::string name;  // a test name: letters, digits and underscores
    // One call of the operation; bool results as a boolean variant, variant results as they
    // come.
    Call call;
    std::vector<std::string> commands;  // sent by a successful call, in order
    OnReject on_reject;
    bool empty_result;   // the result is the empty variant, on success and on failure
    std::string prefix;  // before the description in serr, on failure
    bool message_box;    // a failure is first shown in a message box
};

inline void PrintTo(const CommandRow& row, std::ostream* os) {
    *os << row.name;
}

inline std::string RowName(const ::testing::TestParamInfo<CommandRow>& info) {
    return info.param.name;
}

inline const std::string kPassedIn = "as passed in";
inline const std::string kRejected = "Rejected by the application";

// A message box that records what it was shown and the error text at that moment.
class MessageBoxRecorder {
  public:
    struct Shown {
        std::string text;
        std::string title;
        std::string serr_then;
    };
    explicit MessageBoxRecorder(const std::string* serr = nullptr) : serr_(serr) {
        previous_ =
            automation::SetMessageBoxHandler([this](std::string_view text, std::string_view title) {
                shown.push_back({std::string(text), std::string(title), serr_ ? *serr_ : ""});
            });
    }
    ~MessageBoxRecorder() { automation::SetMessageBoxHandler(std::move(previous_)); }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    std::vector<Shown> shown;

  private:
    const std::string* serr_;
    automation::MessageBoxHandler previous_;
};

class CommandRows : public BoundConnect, public ::testing::WithParamInterface<CommandRow> {
  protected:
    automation::Variant Success() const {
        return GetParam().empty_result ? automation::Variant() : automation::Variant(true);
    }
    automation::Variant Failure() const {
        return GetParam().empty_result ? automation::Variant() : automation::Variant(false);
    }

    void ExpectSends() {
        const CommandRow& row = GetParam();
        std::string serr = kPassedIn;
        MessageBoxRecorder boxes(&serr);
        EXPECT_EQ(row.call(*connect, serr), Success());
        EXPECT_EQ(serr, kPassedIn);
        EXPECT_EQ(Commands(), row.commands);
        EXPECT_TRUE(boxes.shown.empty());
    }

    // Every command rejected: the first one is sent and fails.
    void ExpectRejection() {
        script->RejectPattern(".*", kRejected);
        ExpectFailure(*connect, kRejected, true);
    }

    // No command object bound: nothing reaches the application.
    void ExpectUnbound() {
        Connect unbound;
        ExpectFailure(unbound, "Object variable or With block variable not set", false);
    }

  private:
    void ExpectFailure(Connect& target, const std::string& description, bool bound) {
        const CommandRow& row = GetParam();
        std::vector<std::string> first;
        if (bound && !row.commands.empty()) first.push_back(row.commands.front());
        std::string serr = kPassedIn;
        MessageBoxRecorder boxes(&serr);
        switch (row.on_reject) {
            case OnReject::Raise:
                try {
                    row.call(target, serr);
                    ADD_FAILURE() << "the failure was not raised";
                } catch (const automation::Error& error) {
                    EXPECT_EQ(error.Description(), description);
                }
                EXPECT_EQ(serr, kPassedIn);
                EXPECT_EQ(Commands(), first);
                break;
            case OnReject::Ignore:
                EXPECT_EQ(row.call(target, serr), Success());
                EXPECT_EQ(serr, kPassedIn);
                EXPECT_EQ(Commands(), bound ? row.commands : first);
                break;
            case OnReject::Describe:
            case OnReject::Silent:
                EXPECT_EQ(row.call(target, serr), Failure());
                EXPECT_EQ(serr, row.on_reject == OnReject::Describe ? row.prefix + description
                                                                    : kPassedIn);
                EXPECT_EQ(Commands(), first);
                break;
        }
        if (row.message_box) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, description);
            EXPECT_EQ(boxes.shown[0].title, "Telvane");
            EXPECT_EQ(boxes.shown[0].serr_then, kPassedIn);  // shown before serr is written
        } else {
            EXPECT_TRUE(boxes.shown.empty());
        }
    }
};

}  // namespace telvane::testing

// One row's call: expr may use the Connect c and the error text serr.
#define ROW_CALL(expr)                                                                       \
    [](::telvane::Connect& c, [[maybe_unused]] std::string& serr) -> ::automation::Variant { \
        return ::automation::Variant(expr);                                                  \
    }

// Fixture and its three table tests over the rows that rows_function returns.
#define COMMAND_ROW_TESTS(Fixture, rows_function)                                 \
    class Fixture : public ::telvane::testing::CommandRows {};                    \
    TEST_P(Fixture, SendsTheExactCommands) {                                      \
        ExpectSends();                                                            \
    }                                                                             \
    TEST_P(Fixture, ReportsARejectedCommand) {                                    \
        ExpectRejection();                                                        \
    }                                                                             \
    TEST_P(Fixture, ReportsTheMissingBinding) {                                   \
        ExpectUnbound();                                                          \
    }                                                                             \
    INSTANTIATE_TEST_SUITE_P(Rows, Fixture, ::testing::ValuesIn(rows_function()), \
                             ::telvane::testing::RowName)
