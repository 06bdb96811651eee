#pragma once
// A Connect bound to the application double, which answers every command with the lines the
// fuzzer made. The input's first byte chooses the operation; then comes a line with the name or
// text the operation is asked about, and the remaining lines are the reply.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "fuzz_input.h"
#include "orvexsim/application_double.h"
#include "telvane/connect.h"

namespace fuzz {

struct TelvaneInput {
    unsigned operation = 0;          // first byte
    std::string subject;             // first line after it
    std::vector<std::string> reply;  // the rest
};

inline TelvaneInput SplitTelvaneInput(const uint8_t* data, size_t size) {
    TelvaneInput input;
    if (size > 0) {
        input.operation = data[0];
        ++data;
        --size;
    }
    std::vector<std::string> lines = Lines(AsText(data, size));
    input.subject = lines.front();
    input.reply.assign(lines.begin() + 1, lines.end());
    return input;
}

// One Connect for the whole run: it keeps nothing between calls but its binding.
class BoundTelvane {
  public:
    BoundTelvane()
        : script_(std::make_shared<orvexsim::Script>()),
          connect_(std::make_shared<telvane::Connect>()) {
        automation::Variant command_object(
            automation::ObjectRef(std::make_shared<orvexsim::CommandDouble>(script_)));
        std::string serr;
        if (!connect_->LoadXControl(command_object, serr)) std::abort();
    }

    // Every command of the next calls is answered with these lines.
    telvane::Connect& Answering(const std::vector<std::string>& reply) {
        script_->Reset();
        script_->DefaultReply(reply);
        return *connect_;
    }

  private:
    std::shared_ptr<orvexsim::Script> script_;
    std::shared_ptr<telvane::Connect> connect_;
};

inline BoundTelvane& Telvane() {
    static BoundTelvane bound;
    return bound;
}

// The operations catch their own failures: anything that escapes one is a finding.
template <typename F>
auto Caught(F call) {
    try {
        return call();
    } catch (...) {
        std::abort();
    }
}

// Every item of a collection, read by position (texts, numbers or dates), with its key; a text
// read in place must be the text the item gives.
inline void ReadAll(const std::shared_ptr<automation::Collection>& c) {
    if (!c) std::abort();
    for (int32_t i = 1; i <= c->Count(); ++i) {
        const automation::Variant item = c->Item(std::size_t(i));
        const std::string text = item.ToText();
        if (item.Type() == automation::VarType::Text && c->TextAt(std::size_t(i)) != text) {
            std::abort();
        }
        if (const auto key = c->KeyAt(std::size_t(i)); key && !c->Contains(*key)) std::abort();
    }
}

}  // namespace fuzz
