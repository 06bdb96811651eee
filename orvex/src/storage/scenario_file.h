#pragma once
// Scenario and object files: JSON of our own, holding every setting and the inputs that made
// each object's motion, so a saved and reloaded scenario answers exactly as before.
#include <string>
#include <string_view>

#include "base/files.h"
#include "model/scenario.h"

namespace orvex {

inline constexpr std::size_t kMaxScenarioFileBytes = std::size_t{256} << 20;

std::string ScenarioToText(const Scenario& scenario);
// Builds every object's motion; InputError "<name>: <what>" for a file that does not read.
Scenario ScenarioFromText(std::string_view text, std::string_view name);

std::string ObjectToText(const Scenario& scenario, const SceneObject& object);
// An object file's object, with its attached objects, checked against the scenario it
// joins (its class must be the one the command names).
std::vector<std::shared_ptr<const SceneObject>> ObjectsFromText(const Scenario& scenario,
                                                                std::string_view text,
                                                                std::string_view name);

}  // namespace orvex
