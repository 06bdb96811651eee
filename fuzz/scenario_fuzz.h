#pragma once
// Shared by the scenario and object file targets: the input as a file that touches no disk,
// the Load command over it, and the properties every scenario the engine holds must have.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "application/engine.h"
#include "automation/error.h"
#include "model/checks.h"
#include "storage/scenario_file.h"

namespace fuzz {

// An in-memory file, named by its /proc path, rewritten for each input.
class MemoryFile {
  public:
    MemoryFile() : fd_(::memfd_create("fuzz", 0)) {
        if (fd_ < 0) std::abort();
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    void Write(std::string_view text) const {
        if (::ftruncate(fd_, 0) != 0) std::abort();
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n =
                ::pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
            if (n <= 0) std::abort();
            done += static_cast<std::size_t>(n);
        }
    }
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

  private:
    int fd_;
};

// Runs Load / <target> over the text. A refusal must be described and leave the scenario's
// text exactly as it was; returns whether the file was accepted.
inline bool LoadAllOrNothing(orvex::Engine& engine, const std::string& target,
                             std::string_view text) {
    static const MemoryFile file;
    file.Write(text);
    const std::string before = orvex::ScenarioToText(engine.TheScenario());
    try {
        engine.Execute("Load / " + target + " \"" + file.Path() + "\"");
        return true;
    } catch (const automation::Error& e) {
        if (e.Description().empty()) std::abort();
        if (orvex::ScenarioToText(engine.TheScenario()) != before) std::abort();  // half applied
        return false;
    }
}

// Every value of the scenario passes the checks of the commands that set it (model/checks.h),
// and the scenario saves to a text that loads back to the same text.
inline void CheckAsCommandsWould(const orvex::Scenario& s) {
    using namespace orvex;
    try {
        CheckName(s.name);
        CheckDescription(s.long_description);
        CheckDescription(s.short_description);
        CheckTime(s.epoch);
        CheckPeriod(s.start, s.stop);
        CheckStep(s.step_s);
        CheckTime(s.animation.time);
        CheckPeriod(s.animation.start, s.animation.stop);
        CheckStep(s.animation.step_s);
        Scenario made;  // the objects again, each added as a command adds it
        for (const auto& o : s.Objects()) {
            CheckName(o->name);
            CheckDescription(o->long_description);
            CheckDescription(o->short_description);
            made.Add(o);
            if (!std::holds_alternative<std::monostate>(o->motion)) CheckMotionFor(*o, o->motion);
            if (const auto* site = std::get_if<SiteSpec>(&o->motion)) {
                CheckLatitude(site->lat_deg);
                CheckLongitude(site->lon_deg);
            } else if (const auto* timed = std::get_if<TimedPointsSpec>(&o->motion)) {
                CheckWaypointCount(timed->points.size());
                for (const TimedPoint& p : timed->points) {
                    CheckTime(p.time);
                    CheckLatitude(p.lat_deg);
                    CheckLongitude(p.lon_deg);
                }
            } else if (const auto* route = std::get_if<RouteSpec>(&o->motion)) {
                CheckWaypointCount(route->waypoints.size());
                for (const WaypointSpec& w : route->waypoints) {
                    if (w.method < 1 || w.method > 3) std::abort();
                    CheckLatitude(w.lat_deg);
                    CheckLongitude(w.lon_deg);
                    CheckSpeed(w.speed_km_s);
                    CheckTime(w.time);
                }
            } else if (const auto* missile = std::get_if<MissileCommandSpec>(&o->motion)) {
                CheckTime(missile->launch_time);
                CheckStep(missile->step_s);
                CheckLatitude(missile->launch_lat_deg);
                CheckLongitude(missile->launch_lon_deg);
                if (missile->trajectory < 1 || missile->trajectory > 3) std::abort();
                if (missile->impact < 1 || missile->impact > 3) std::abort();
            }
            if (o->attitude) CheckAttitudeFor(*o);
            if (o->shape) {
                CheckSensor(*o);
                CheckShape(*o->shape);
            }
            if (o->pointing) {
                CheckSensor(*o);
                CheckElevation(o->pointing->elevation);
            }
            for (const ConstraintSpec& c : o->constraints) CheckConstraint(made, *o, c);
            if (o->start) CheckTime(*o->start);
            if (o->stop) CheckTime(*o->stop);
            if (o->step_s) CheckStep(*o->step_s);
        }
        for (const auto& o : s.Objects()) {
            std::vector<std::string> kept;
            for (const std::string& key : o->members) {
                CheckMember(o->cls, Scenario::KeyOf(*o), kept, *s.Require("*/" + key));
                kept.push_back(key);
            }
        }
    } catch (const InputError&) {
        std::abort();  // the engine holds what no command could have made
    }
    const std::string written = ScenarioToText(s);
    if (ScenarioToText(ScenarioFromText(written, "again.sc")) != written) std::abort();
}

}  // namespace fuzz
