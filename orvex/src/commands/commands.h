#pragma once
// The engine's commands, grouped by what they work on. Each handler reads its arguments in
// full and checks them before it changes the scenario, so a refused command changes nothing.
#include <span>
#include <string>
#include <string_view>

#include "base/interrupt.h"
#include "commands/command_reader.h"
#include "commands/reply.h"
#include "model/checks.h"
#include "model/scenario.h"

namespace orvex::view3d {
class Viewer;
}

namespace orvex {

struct Context {
    Scenario& scenario;
    const std::string& default_directory;
    // Set from outside to stop the command: long loops check it at each step.
    const InterruptFlag* interrupt = nullptr;
    // The engine's 3-D view: its window and models. None: the 3-D commands are refused.
    view3d::Viewer* viewer = nullptr;
};

using Handler = Reply (*)(Context&, const CommandLine&);
struct CommandEntry {
    std::string_view name;
    Handler handler;
};

// Scenario, time, animation, inventory, objects' creation and files.
std::span<const CommandEntry> ScenarioCommands();
// Routes, states, element sets, sensors, constraints, chains and constellations.
std::span<const CommandEntry> ObjectCommands();
// Positions and reports.
std::span<const CommandEntry> ReportCommands();
// Accesses: Access, AllAccess.
std::span<const CommandEntry> AccessCommands();
// GetReport's "Access" (look_angles false) and "AER" styles: the arguments after the style,
// the second object first.
Reply AccessReport(Context& context, const SceneObject& from, bool look_angles, Arguments& args);
// Chains … Compute: computes the chain over the scenario period and keeps it as an access
// whose two ends are the chain; one line an interval.
Reply KeepChainAccess(Context& context, const SceneObject& chain);
// Graphics, VO, BatchGraphics, SoftVtr3D and GIS.
std::span<const CommandEntry> GraphicsCommands();

// Shared pieces of the handlers.
// "*", "*/", "/", "Scenario/<name>", "/Scenario/<name>", "Scenario/*" and "Scenario/" (no
// name given): the scenario itself.
bool NamesScenario(const Scenario& scenario, std::string_view word);
// The next argument, which must name the scenario.
void ScenarioArgument(const Context& context, Arguments& args);
std::string NumberWord(double value);  // number text of a reply
// Where a relative file name of a local caller lies: in the engine's default directory, or
// (as the command has always opened it) in the process's working directory.
enum class RelativeTo { kDefaultDirectory, kWorkingDirectory };
// Every file name a command opens, read or written, goes through here. For a caller confined
// to a folder (automation::CurrentCaller) the file's real path within that folder, relative
// names within it, or InputError when the name leaves it (ConfinedPath); for a local caller
// the name as given, relative ones placed as `relative` says.
std::string ResolvedPath(const Context& context, const std::string& file,
                         RelativeTo relative = RelativeTo::kDefaultDirectory);
// The folder relative file names lie in: the confined caller's folder, else the default one.
const std::string& DefaultDirectory(const Context& context);
// The engine's 3-D view, or InputError where it has none.
view3d::Viewer& ViewerOf(const Context& context);
// The path argument i of a command resolved to its object, or InputError.
std::shared_ptr<const SceneObject> ObjectArgument(const Context& context, Arguments& args,
                                                  std::string_view what);

}  // namespace orvex
