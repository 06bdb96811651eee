/*
 * Turns the command line into an Options value and supplies the help text. One pass over the
 * arguments sets the switches and stores values through a table that pairs each flag with its
 * field; checks on combinations follow once everything has been read, so the order of arguments
 * does not matter there. The first problem found ends the parse with no result and a message in
 * error.
 */
#include "options.h"

#include <algorithm>
#include <iterator>

namespace orvex_app {
namespace {

// The engine's commands quote file and scenario names: a double quote cannot stand in one.
bool Quotable(const std::string& text) {
    // Empty text is refused too, because an empty field in Options stands for an option that was
    // not given. The rule covers all options that take a value, including those that never become
    // part of a command.
    return !text.empty() && text.find('"') == std::string::npos &&
           text.find('\n') == std::string::npos;
}

// The options that take a value, and where it goes.
struct Valued {
    const char* flag;
    // A pointer to member: it names a field without needing an Options object, and ParseOptions
    // applies it to the one being filled.
    std::string Options::*into;
};
// A new option with a text value needs a field in Options and a row here; the parsing loop stays
// as it is. The help text is separate and has to be extended by hand.
constexpr Valued kValued[] = {
    {"--socket", &Options::socket_path},
    {"--autosave", &Options::autosave},
    {"--scenario", &Options::scenario},
    {"--listen", &Options::listen},
    {"--certificate", &Options::certificate_file},
    {"--key", &Options::key_file},
    {"--token-file", &Options::token_file},
    {"--access-file", &Options::access_file},
    {"--data-folder", &Options::data_folder},
};

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the argument after the flag and moves i onto it, so the loop's own increment then
        // steps past both: with --socket at index 0, i becomes 1 here and 2 for the next round.
        // arg still refers to the flag, so the messages name the option and not its value.
        const auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, even if it starts with dashes.
            into = args[++i];
            if (!Quotable(into)) {
                error = arg + " needs a non-empty value without double quotes or line breaks";
                return false;
            }
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            // Does not end the parse: a later unknown argument or a failed combination check still
            // gives an error instead of the help.
            options.help = true;
        } else if (arg == "--no-window") {
            options.no_window = true;
        } else if (const auto taking = std::find_if(std::begin(kValued), std::end(kValued),
                                                    [&](const Valued& v) { return arg == v.flag; });
                   taking != std::end(kValued)) {
            // A repeated option overwrites the earlier value: --scenario A --scenario B leaves B.
            if (!value(options.*(taking->into))) return std::nullopt;
        } else {
            // Flags are compared as whole arguments, so --socket=/tmp/a ends up here; the value
            // has to be a separate argument.
            error = "unknown argument " + arg;
            return std::nullopt;
        }
    }
    // These options have an effect only when a network listener is created, so giving one without
    // --listen is reported rather than silently ignored.
    const bool network_only = !options.certificate_file.empty() || !options.key_file.empty() ||
                              !options.token_file.empty() || !options.access_file.empty() ||
                              !options.data_folder.empty();
    if (options.listen.empty() && network_only) {
        error =
            "--certificate, --key, --token-file, --access-file and --data-folder go with --listen";
        return std::nullopt;
    }
    // The two tests differ exactly when one of the pair is given without the other; both or
    // neither pass.
    if (options.certificate_file.empty() != options.key_file.empty()) {
        error = "--certificate and --key go together";
        return std::nullopt;
    }
    return options;
}

std::string HelpText() {
    // A raw string: line breaks and indentation are printed as they stand, and no escapes are
    // processed. A closing parenthesis directly followed by a double quote would end it early, so
    // the text must not contain that pair.
    return R"(Usage: orvex [--no-window] [--socket <path>] [--autosave <file>] [--scenario <name>]
             [--listen <host:port> [--certificate <pem> --key <pem>] [--token-file <file>]
              [--access-file <file>] [--data-folder <folder>]]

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
  --listen <host:port>
                      also serve clients of other machines over TLS 1.3 at this address (a
                      port alone: 127.0.0.1; 0.0.0.0:<port> for every address; port 0 a free
                      one); they attach with GetObject("orvex://<host>:<port>") and the
                      access file, and their file paths stay inside the data folder
  --certificate <pem>, --key <pem>
                      present this certificate and its unencrypted key (a 0600 file)
                      instead of a fresh self-signed one
  --token-file <file> take the access token from this 0600 file instead of a fresh one
  --access-file <file>
                      write the access file (token and certificate fingerprint, 0600) here;
                      by default beside the registry record, <folder>/Orvex.Application.<n>.access
                      (with --socket: <path>.access); removed on the way out
  --data-folder <folder>
                      confine remote callers to this folder (set as the application's
                      DataFolder) instead of the application's own DataFolder
  --help              this text

Without --socket the application registers as running: a socket (0600) and a record in
$XDG_RUNTIME_DIR/orvex (else /tmp/orvex-<uid>, 0700), instance number the lowest free one.
On start it prints "orvex instance <n> serving at <socket>" ("instance -" with --socket),
and with --listen "orvex listening at <host:port>, access file <file>" (never the token).
Only processes of the same user may connect. SIGINT, SIGTERM or a Quit request (the served
object's method Quit) stop it: the running command is interrupted, the socket and the
record removed, and the autosave file written. Exit status: 0 after a clean stop, 1 when
the application could not start or the autosave failed, 2 for a wrong command line.
)";
}

}  // namespace orvex_app
