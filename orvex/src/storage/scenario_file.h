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
// Builds every object's motion and checks every value as the commands that set it do;
// InputError "<name>: <key>: <what>" for a file that does not read.
Scenario ScenarioFromText(std::string_view text, std::string_view name);

std::string ObjectToText(const Scenario& scenario, const SceneObject& object);
// Adds an object file's objects to the scenario, each checked as the commands check it: first
// the object of the class and parent given, then only objects attached below it. All are
// added, or none: InputError "<name>: <key>: <what>" leaves the scenario as it was.
void AddObjectsFromText(Scenario& scenario, std::string_view text, std::string_view name,
                        ObjectClass cls, const std::string& parent);

}  // namespace orvex
