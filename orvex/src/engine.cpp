/*
 * Owns one Scenario for the engine's lifetime and answers every command with a MethodFailed error
 * that quotes it.
 */
#include "engine.h"

#include "automation/error.h"
#include "scenario.h"

namespace orvex {

Engine::Engine() : scenario_(std::make_unique<Scenario>()) {}
// Defined here because destroying the unique_ptr needs the complete Scenario type.
Engine::~Engine() = default;

Reply Engine::Execute(std::string_view command) {
    throw automation::Error(automation::ErrorCode::MethodFailed,
                            "Unknown command: " + std::string(command));
}

}  // namespace orvex
