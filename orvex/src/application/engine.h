#pragma once
// The engine behind the command object: one scenario, read and changed by text commands.
#include <memory>
#include <string>
#include <string_view>

#include "commands/reply.h"

namespace orvex {

class Scenario;

class Engine {
  public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Carries out one command and returns its reply lines; a refused command throws
    // automation::Error with a description naming the command word, and leaves the
    // scenario as it was.
    Reply Execute(std::string_view command);

    Scenario& TheScenario() { return *scenario_; }

  private:
    std::unique_ptr<Scenario> scenario_;
    std::string default_directory_;  // the working directory when the engine was made
};

}  // namespace orvex
