#include "application/engine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <unordered_map>

#include "automation/caller.h"
#include "automation/error.h"
#include "automation/object.h"
#include "commands/commands.h"
#include "model/scenario.h"
#include "view3d/viewer.h"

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

// A refusal echoes at most this much of an argument (a command may hold 1 MiB).
constexpr std::size_t kMaxEchoed = 256;
constexpr std::size_t kMaxRefusal = 4 * kMaxEchoed;

// The first `size` bytes of a longer text (whole UTF-8 characters) and "…".
std::string Cut(std::string_view text, std::size_t size) {
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
    return std::string(text.substr(0, size)) + "\u2026";
}

// `why` with each echo of a long word of the command cut, and no longer than kMaxRefusal in
// any case.
std::string CutEchoes(std::string why, const CommandLine* line) {
    for (std::size_t i = 0; line != nullptr && i < line->Count(); ++i) {
        const std::string& text = (*line)[i].text;
        if (text.size() <= kMaxEchoed) continue;
        const std::string shorter = Cut(text, kMaxEchoed);
        for (std::size_t at = why.find(text); at != std::string::npos;
             at = why.find(text, at + shorter.size())) {
            why.replace(at, text.size(), shorter);
        }
    }
    return why.size() > kMaxRefusal ? Cut(why, kMaxRefusal) : why;
}

[[noreturn]] void Refuse(std::string_view word, std::string_view why,
                         const CommandLine* line = nullptr) {
    std::string text(word.empty() ? std::string_view("command") : word);
    for (char c :
         text) {  // a command word that did not read: only its leading letters (and digits)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            text = "command";
            break;
        }
    }
    if (text.size() > kMaxEchoed) text = Cut(text, kMaxEchoed);
    text += ": ";
    text += CutEchoes(std::string(why), line);
    throw automation::Error(automation::ErrorCode::MethodFailed, text);
}

// How often the player moves a playing animation.
constexpr auto kPlayerTick = std::chrono::milliseconds(33);

// The wall clock as the engine's UTC seconds.
UtcSeconds WallClockUtc() {
    const auto since_1970 =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch());
    return UtcFromCalendar(1970, 1, 1) + since_1970.count();
}

// The data folder where none was set: $XDG_DATA_HOME/orvex (an absolute one), else
// ~/.local/share/orvex.
std::string DefaultDataFolder() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home != nullptr && data_home[0] == '/') return std::string(data_home) + "/orvex";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        throw InputError("no data folder: neither XDG_DATA_HOME nor HOME is an absolute path");
    }
    return std::string(home) + "/.local/share/orvex";
}

// An absolute folder name without a trailing '/', or InputError.
std::string FolderName(const std::string& folder) {
    if (folder.empty()) throw InputError("the data folder is empty");
    if (folder.find('\0') != std::string::npos)
        throw InputError("the data folder holds a NUL byte");
    std::filesystem::path path = std::filesystem::path(folder).lexically_normal();
    if (!path.is_absolute()) throw InputError("the data folder " + folder + " is not absolute");
    if (path.filename().empty() && path != path.root_path()) path = path.parent_path();
    return path.string();
}

// Makes the folder where missing: its parents as usual, the folder itself 0700.
void MakeDataFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw InputError("the data folder " + folder + " cannot be made: " + std::strerror(errno));
    }
    if (!std::filesystem::is_directory(folder, error))
        throw InputError("the data folder " + folder + " is not a folder");
}

void RefuseConfined(std::string_view what) {
    if (automation::CurrentCaller().Confined())
        Refuse("DataFolder", std::string(what) + " is for local callers only");
}

}  // namespace

std::string Engine::DataFolder() {
    RefuseConfined("the data folder");
    const std::lock_guard lock(mutex_);
    try {
        const std::string folder = data_folder_.empty() ? DefaultDataFolder() : data_folder_;
        MakeDataFolder(folder);
        return folder;
    } catch (const InputError& e) {
        Refuse("DataFolder", e.what());
    }
}

void Engine::SetDataFolder(const std::string& folder) {
    RefuseConfined("the data folder");
    try {
        std::string name = FolderName(folder);
        MakeDataFolder(name);
        const std::lock_guard lock(mutex_);
        data_folder_ = std::move(name);
    } catch (const InputError& e) {
        Refuse("DataFolder", e.what());
    }
}

Engine::Engine()
    : scenario_(std::make_unique<Scenario>()),
      default_directory_(CurrentDirectory()),
      viewer_(std::make_unique<view3d::Viewer>()) {}

Engine::~Engine() {
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    player_wake_.notify_all();
    if (player_.joinable()) player_.join();
}

bool Engine::WindowShown() const {
    return viewer_->TheWindow().Shown();
}

void Engine::AfterCommand() noexcept {
    view3d::Window& window = viewer_->TheWindow();
    Scenario& s = *scenario_;
    s.graphics.recording = window.Recording();
    try {
        const bool play = window.Shown() && !s.graphics.recording && !s.animation.paused;
        if (play != playing_) {
            if (play && !player_.joinable()) player_ = std::thread(&Engine::Play, this);
            playing_ = play;
            player_wake_.notify_all();
        }
        viewer_->PresentAt(s, s.animation.time);
    } catch (const std::exception&) {
        // The command has been done; a frame that cannot be shown is left out.
    }
}

void Engine::Play() {
    std::unique_lock lock(mutex_);
    auto last = std::chrono::steady_clock::now();
    while (!closing_) {
        if (!playing_) {
            player_wake_.wait(lock);
            last = std::chrono::steady_clock::now();
            continue;
        }
        player_wake_.wait_for(lock, kPlayerTick);
        if (closing_ || !playing_) continue;
        const auto now = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(now - last).count();
        last = now;
        Scenario& s = *scenario_;
        Animation& a = s.animation;
        if (!viewer_->TheWindow().Shown() || a.paused) {  // closed by its button, or paused
            playing_ = false;
            continue;
        }
        if (automation::EqualsNoCase(a.animation_mode, "RealTime")) {
            a.time = WallClockUtc() + a.real_time_offset_s;
        } else {
            a.time += elapsed * a.real_time_multiplier;
        }
        if (a.time > a.stop || a.time < a.start) {
            if (a.loop) {
                a.time = a.time > a.stop ? a.start : a.stop;
            } else {
                a.time = std::clamp(a.time, a.start, a.stop);
                a.paused = true;
                playing_ = false;
            }
        }
        try {
            viewer_->PresentAt(s, a.time);
        } catch (const InputError&) {
            // As after a command: the frame is left out.
        }
    }
}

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
    std::optional<CommandLine> line;
    try {
        line = CommandLine::Read(command);
        word = line->Name();
        const auto& table = Commands();
        const auto it = table.find(automation::FoldCase(word));
        if (it == table.end()) Refuse(word, "unknown command");
        Context context{*scenario_, default_directory_, &interrupt_, viewer_.get()};
        struct After {  // also after a refusal: a frame that failed stops the recording
            Engine& engine;
            ~After() { engine.AfterCommand(); }
        } after{*this};
        return it->second(context, *line);
    } catch (const InputError& e) {
        Refuse(word, e.what(), line ? &*line : nullptr);
    } catch (const std::bad_alloc&) {
        Refuse(word, "out of memory");
    } catch (const std::length_error&) {
        Refuse(word, "out of memory");
    } catch (const automation::Error&) {
        throw;
    } catch (const std::exception& e) {
        // Nothing else should arrive here; if it does, the caller still gets a description.
        Refuse(word, std::string("internal error: ") + e.what(), line ? &*line : nullptr);
    }
}

}  // namespace orvex
