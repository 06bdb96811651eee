#include "options.h"

namespace orvex_app {
namespace {

// The engine's commands quote file and scenario names: a double quote cannot stand in one.
bool Quotable(const std::string& text) {
    return !text.empty() && text.find('"') == std::string::npos &&
           text.find('\n') == std::string::npos;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            into = args[++i];
            if (!Quotable(into)) {
                error = arg + " needs a non-empty value without double quotes or line breaks";
                return false;
            }
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--no-window") {
            options.no_window = true;
        } else if (arg == "--socket") {
            if (!value(options.socket_path)) return std::nullopt;
        } else if (arg == "--autosave") {
            if (!value(options.autosave)) return std::nullopt;
        } else if (arg == "--scenario") {
            if (!value(options.scenario)) return std::nullopt;
        } else {
            error = "unknown argument " + arg;
            return std::nullopt;
        }
    }
    return options;
}

std::string HelpText() {
    return R"(Usage: orvex [--no-window] [--socket <path>] [--autosave <file>] [--scenario <name>]

Runs the simulation engine's application (Orvex.Application) as a process that clients
attach to: in C++ automation::GetObject("Orvex.Application") (remoting/running.h), in Python
automationpy.GetObject("Orvex.Application").

  --no-window         keep the 3-D view offscreen; without it the window is shown when
                      DISPLAY is set (if showing is refused, the reason goes to stderr and
                      the view stays offscreen)
  --socket <path>     serve at this socket instead of registering: the folder must be
                      yours and closed to others (0700); clients attach with the address
                      unix:<path>
  --autosave <file>   save the scenario to <file> (the command Save / * "<file>") on the
                      way out
  --scenario <name>   start with a new scenario of this name
  --help              this text

Without --socket the application registers as running: a socket (0600) and a record in
$XDG_RUNTIME_DIR/orvex (else /tmp/orvex-<uid>, 0700), instance number the lowest free one.
On start it prints "orvex instance <n> serving at <socket>" ("instance -" with --socket).
Only processes of the same user may connect. SIGINT, SIGTERM or a Quit request (the served
object's method Quit) stop it: the running command is interrupted, the socket and the
record removed, and the autosave file written. Exit status: 0 after a clean stop, 1 when
the application could not start or the autosave failed, 2 for a wrong command line.
)";
}

}  // namespace orvex_app
