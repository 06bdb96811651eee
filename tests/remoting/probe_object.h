#pragma once
// A small served object for what the application's members do not show: by-reference
// parameters, errors of its own number, objects handed out and taken back, a call that
// waits until released.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "automation/automation.h"

namespace remoting_test {

class Probe : public automation::Object {
  public:
    // Writes the sum into total and the text doubled into text.
    bool Add(int32_t a, int32_t b, int32_t& total, std::string& text) {
        total = a + b;
        text += text;
        return true;
    }
    // Fails after writing into its reference.
    void Fail(std::string& note) {
        note = "written before failing";
        throw automation::Error(1234, "the probe fails on purpose");
    }
    automation::ObjectRef Child() {
        auto child = std::make_shared<Probe>();
        child->name_ = name_ + "/child";
        return child;
    }
    std::string Name() { return name_; }
    // The name of the object passed, which must be a probe.
    std::string NameOf(std::shared_ptr<Probe> other) { return other ? other->name_ : "nothing"; }
    automation::Variant Echo(const automation::Variant& value) { return value; }
    // Waits until Release is called (or ten seconds pass): a call that stays in progress.
    void Hold() {
        holding_ = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!released_ && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    bool Holding() const { return holding_; }
    void ReleaseHold() { released_ = true; }

    std::string_view ClassName() const override { return "Probe"; }
    const automation::MemberTableBase* Members() const override {
        static const auto table = automation::MemberTable<Probe>()
                                      .Method("Add", &Probe::Add)
                                      .Method("Fail", &Probe::Fail)
                                      .Method("Child", &Probe::Child)
                                      .Method("NameOf", &Probe::NameOf)
                                      .Method("Echo", &Probe::Echo)
                                      .Method("Hold", &Probe::Hold)
                                      .Get("Name", &Probe::Name);
        return &table;
    }

  private:
    std::string name_ = "probe";
    std::atomic<bool> holding_{false}, released_{false};
};

}  // namespace remoting_test
