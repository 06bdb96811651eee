// orvex: the simulation engine's application as a running process that clients attach to.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "options.h"
#include "orvex/application.h"
#include "remoting/network.h"
#include "remoting/registry.h"
#include "remoting/server.h"

namespace {

// Does not catch automation::Error: one raised for the startup scenario travels up to main and
// ends the process with status 1, while the autosave in Serve catches its own.
void Execute(const automation::ObjectRef& app, const std::string& command) {
    automation::CallMethod(automation::GetProperty(app, "CommandObject").ToObject(),
                           "ExecuteCommand", command);
}

// Neither a missing DISPLAY nor a refusal by the application is fatal: both are reported on stderr
// and serving goes on.
void ShowWindow(const automation::ObjectRef& app) {
    if (std::getenv("DISPLAY") == nullptr) {
        std::cerr << "orvex: DISPLAY is not set: the 3-D view stays offscreen\n";
        return;
    }
    try {
        automation::PutProperty(app, "Visible", automation::Variant(true));
    } catch (const automation::Error& e) {
        std::cerr << "orvex: the window is not shown (" << e.Description()
                  << "); going on offscreen\n";
    }
}

// Waits for SIGINT, SIGTERM, or SIGUSR1 (which a Quit request raises).
int WaitForStop(const sigset_t& stops) {
    int signal_number = 0;
    // sigwait returns an error number, not the signal, so a nonzero result means nothing was taken
    // and the wait is repeated.
    while (sigwait(&stops, &signal_number) != 0) {
    }
    return signal_number;
}

// What --listen serves with; the confining folder is read once, here.
remoting::NetworkOptions NetworkOptionsOf(
    const orvex_app::Options& options, const automation::ObjectRef& app,
    const std::optional<remoting::Registration>& registration) {
    // Set before the property is read back below, so confined_to receives either this override or,
    // without one, the application's own folder.
    if (!options.data_folder.empty()) {
        automation::PutProperty(app, "DataFolder", automation::Variant(options.data_folder));
    }
    remoting::NetworkOptions network;
    network.listen = options.listen;
    network.certificate_file = options.certificate_file;
    network.key_file = options.key_file;
    network.token_file = options.token_file;
    network.confined_to = automation::GetProperty(app, "DataFolder").ToText();
    network.access_file = options.access_file;
    // Instance 3 gets Orvex.Application.3.access in the runtime folder; a server at /run/a.sock
    // gets /run/a.sock.access. Serve leaves registration empty exactly when a socket path was
    // given.
    if (network.access_file.empty()) {
        network.access_file =
            registration ? remoting::RuntimeFolder() + "/" + std::string(orvex::kApplicationClass) +
                               "." + std::to_string(registration->Record().instance) + ".access"
                         : options.socket_path + ".access";
    }
    return network;
}

int Serve(const orvex_app::Options& options) {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGUSR1);
    // Blocked before any thread starts, so that every thread inherits it and only the wait
    // below takes them.
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    const automation::ObjectRef app = orvex::CreateApplication();
    if (!options.scenario.empty()) Execute(app, "New / Scenario \"" + options.scenario + "\"");
    if (!options.no_window) ShowWindow(app);

    remoting::ServerOptions server_options;
    // The signal goes to the process and is blocked in its threads, so it stays pending until
    // WaitForStop takes it, even if the request comes before the wait begins. Shutdown thus runs
    // here in Serve, not inside the request.
    server_options.on_quit = [] { kill(getpid(), SIGUSR1); };
    // Declared before registration and network, which are built on it: on an early return or an
    // exception they are destroyed first.
    remoting::Server server(app, server_options);
    std::optional<remoting::Registration> registration;
    if (!options.socket_path.empty()) {
        if (!server.ListenLocal(options.socket_path)) {
            std::cerr << "orvex: another process took " << options.socket_path << '\n';
            return 1;
        }
    } else {
        registration.emplace(orvex::kApplicationClass, server, options.scenario);
    }
    server.Start();
    // std::endl flushes, so a parent process reading through a pipe sees the line at once.
    std::cout << "orvex instance "
              << (registration ? std::to_string(registration->Record().instance) : "-")
              << " serving at " << server.SocketPath() << std::endl;
    // Comes after the registration because the default access file name needs its instance number.
    std::optional<remoting::NetworkListener> network;
    if (!options.listen.empty()) {
        network.emplace(server, NetworkOptionsOf(options, app, registration));
        std::cout << "orvex listening at " << network->Address() << ", access file "
                  << network->AccessFile() << std::endl;
    }

    const int stopped_by = WaitForStop(stops);
    std::cerr << "orvex: stopping ("
              << (stopped_by == SIGUSR1 ? "Quit request" : strsignal(stopped_by)) << ")\n";
    // Sent before the server stops, so that a command still running is asked to end first.
    automation::CallMethod(app, "Interrupt");
    server.Stop();
    // Released in reverse order of creation, and before the autosave, which needs only the
    // application itself.
    network.reset();
    registration.reset();
    if (!options.autosave.empty()) {
        try {
            // The quotes around the file name hold because ParseOptions refuses values that
            // contain a double quote or a line break.
            Execute(app, "Save / * \"" + options.autosave + "\"");
        } catch (const automation::Error& e) {
            std::cerr << "orvex: the scenario was not saved to " << options.autosave << ": "
                      << e.Description() << '\n';
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const std::optional<orvex_app::Options> options = orvex_app::ParseOptions(args, error);
    // A wrong command line prints the help to stderr with status 2; a requested help goes to
    // stdout with status 0.
    if (!options) {
        std::cerr << "orvex: " << error << "\n\n" << orvex_app::HelpText();
        return 2;
    }
    if (options->help) {
        std::cout << orvex_app::HelpText();
        return 0;
    }
    try {
        return Serve(*options);
    } catch (const automation::Error& e) {
        std::cerr << "orvex: " << e.Description() << '\n';
        return 1;
    }
}
