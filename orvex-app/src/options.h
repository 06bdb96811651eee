#pragma once
// The command line of the orvex program.
#include <optional>
#include <string>
#include <vector>

namespace orvex_app {

struct Options {
    bool help = false;
    bool no_window = false;
    std::string socket_path;  // empty: registered under the class name
    std::string autosave;     // empty: nothing saved on the way out
    std::string scenario;     // empty: the new application's own scenario
    // Serving other machines: empty listen means not at all.
    std::string listen;            // host:port, a bare port on loopback
    std::string certificate_file;  // with key_file; both empty: a generated certificate
    std::string key_file;
    std::string token_file;   // empty: a fresh token
    std::string access_file;  // empty: beside the registry record (or the socket)
    std::string data_folder;  // empty: the application's own DataFolder
};

// The options, or a description of what is wrong with the command line in error.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

std::string HelpText();

}  // namespace orvex_app
