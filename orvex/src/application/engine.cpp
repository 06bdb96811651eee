#include "application/engine.h"

#include <filesystem>
#include <new>
#include <unordered_map>

#include "automation/error.h"
#include "automation/object.h"
#include "commands/commands.h"
#include "model/scenario.h"

namespace orvex {

namespace {

using CommandTable = std::unordered_map<std::string, Handler>;

const CommandTable& Commands() {
    static const CommandTable table = [] {
        CommandTable t;
        for (auto group : {ScenarioCommands(), ObjectCommands(), ReportCommands(), AccessCommands(),
                           GraphicsCommands()}) {
            for (const CommandEntry& entry : group)
                t.emplace(automation::FoldCase(entry.name), entry.handler);
        }
        return t;
    }();
    return table;
}

std::string CurrentDirectory() {
    std::error_code error;
    const auto path = std::filesystem::current_path(error);
    return error ? std::string() : path.string();
}

[[noreturn]] void Refuse(std::string_view word, std::string_view why) {
    std::string text(word.empty() ? std::string_view("command") : word);
    for (char c : text) {  // a command word that did not read: only its leading letters
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            text = "command";
            break;
        }
    }
    text += ": ";
    text += why;
    throw automation::Error(automation::ErrorCode::MethodFailed, text);
}

}  // namespace

Engine::Engine()
    : scenario_(std::make_unique<Scenario>()), default_directory_(CurrentDirectory()) {}
Engine::~Engine() = default;

Reply Engine::Execute(std::string_view command) {
    // The command word, also for a command that does not read: its leading letters.
    const std::size_t lead = command.find_first_not_of(" \t");
    std::string word(
        lead == std::string_view::npos
            ? std::string_view()
            : command.substr(lead,
                             command.find_first_not_of(
                                 "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", lead) -
                                 lead));
    const std::lock_guard lock(mutex_);
    interrupt_.store(false, std::memory_order_relaxed);
    try {
        const CommandLine line = CommandLine::Read(command);
        word = line.Name();
        const auto& table = Commands();
        const auto it = table.find(automation::FoldCase(word));
        if (it == table.end()) Refuse(word, "unknown command");
        Context context{*scenario_, default_directory_, &interrupt_};
        return it->second(context, line);
    } catch (const InputError& e) {
        Refuse(word, e.what());
    } catch (const std::bad_alloc&) {
        Refuse(word, "out of memory");
    } catch (const std::length_error&) {
        Refuse(word, "out of memory");
    } catch (const automation::Error&) {
        throw;
    } catch (const std::exception& e) {
        // Nothing else should arrive here; if it does, the caller still gets a description.
        Refuse(word, std::string("internal error: ") + e.what());
    }
}

}  // namespace orvex
