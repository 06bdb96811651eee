// The closed-loop run: each step the current waypoint gets the chaser's position, the
// controller its distances and velocities from that waypoint, and the model flies the
// commands for one step; then the summary and the program around it.
#include "run.h"

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <span>
#include <sstream>
#include <system_error>

#include "automation/automation.h"
#include "automation/replacing_file.h"
#include "ftrun32/ftrun32.h"
#include "moorix/moorixlib.h"
#include "plot.h"
#include "random.h"
#include "study.h"

#ifndef MOORIX_DOCK_SOURCE_EXAMPLES
// DockMain parses the arguments, hands a study over to StudyMain or calls Fly, and prints the
// Summary of its RunResult. Fly finds the input files, loads the waypoints, sets up the controller
// and then loops over Leg, the three fuzzy engines and Rk4Step until contact, loss of range or the
// time limit. The true state moves the chaser, while Leg and the controller see a copy that may
// carry noise. Failures travel as RunError up to DockMain, and the RunFiles guard removes the
// output files of a run that did not finish.
#define MOORIX_DOCK_SOURCE_EXAMPLES ""
#endif
#ifndef MOORIX_DOCK_DATA_DIR
// Appended to the program's prefix in FindExample; an absolute path here would replace the prefix,
// by the rules of the path operator.
#define MOORIX_DOCK_DATA_DIR "share/moorix-dock"
#endif

namespace dock {
namespace {

namespace fs = std::filesystem;
using automation::Variant;

// Samples kept for the plot; longer runs keep every k-th step (and the strongest command
// in between, so that single pulses still show).
constexpr long kMaxSamples = 200000;

// The format must hold exactly one conversion for a double. Text beyond 63 characters is cut.
std::string Fmt(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// Why the fuzzy runtime refused a rule file, when the runtime can tell.
std::string RuntimeDiagnostic() {
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so asking for a
    // reason does not load it. The handle still counts as a reference, which dlclose gives back.
    void* lib = dlopen("libftrun32.so", RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return {};
    // The runtime's own declaration, so that the call has the function's exact type.
    using LastError = decltype(&ftrLastError);
    std::string text;
    if (auto fn = reinterpret_cast<LastError>(dlsym(lib, "ftrLastError"))) {
        // Copied into a string before dlclose, so that the result does not depend on the library's
        // memory.
        if (const FtrDiagnostic* d = fn(); d && d->message) text = d->message;
    }
    dlclose(lib);
    return text;
}

std::string OneLine(std::string text) {
    // Ends because the replacement holds no line break itself: two lines "a" and "b" become "a;
    // b".
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "; ");
    return text;
}

// Beyond this offset from a waypoint its arrival test (16-bit rounding) would overflow.
bool OutOfRange(Vec3 d) {
    constexpr double kRange = 30000;
    // Stated as the negation of "within range", so that a NaN coordinate, which fails every
    // comparison, counts as out of range.
    return !(std::fabs(d.x) <= kRange && std::fabs(d.y) <= kRange && std::fabs(d.z) <= kRange);
}

// A small-rotation matrix: about X, then Y, then Z by the angles given (rad).
struct Mat3 {
    // Row first, then column.
    double m[3][3];
    Vec3 operator*(Vec3 v) const {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
                m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
};

// Zero angles give the identity. With a.z = 0.01 alone, a full X command (1, 0, 0) becomes about
// (0.99995, 0.01, 0), so one hundredth of the thrust goes sideways into Y.
Mat3 Rotation(Vec3 a) {
    const double cx = std::cos(a.x), sx = std::sin(a.x), cy = std::cos(a.y), sy = std::sin(a.y),
                 cz = std::cos(a.z), sz = std::sin(a.z);
    // Rz * Ry * Rx
    return {{{cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx},
             {sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx},
             {-sy, cy * sx, cy * cx}}};
}

// The direction of the engine an index code names: +1 for X_pos, Y_pos, Z_pos.
double Sign(int16_t index, int16_t positive) {
    // There is no neutral result: a code other than the positive one gives -1, and the size of the
    // command decides whether that matters.
    return index == positive ? 1.0 : -1.0;
}

std::string ResolveFile(const std::string& given, const char* example, const char* what) {
    // A path from the user is passed on as it is; CheckReadable tests it before it is loaded.
    if (!given.empty()) return given;
    std::string found = FindExample(example);
    if (found.empty()) {
        // The first letter of what selects the option named in the message, so the text for a rule
        // file must begin with r.
        throw RunError(std::string("cannot find the example ") + what + " examples/" + example +
                       ": give one with --" + (what[0] == 'r' ? "rules" : "waypoints"));
    }
    return found;
}

void CheckReadable(const std::string& path, const char* what) {
    std::error_code ec;
    // The type is tested before opening, because on Linux a stream may open a directory without an
    // error. With the error code given, a failed lookup counts as no file instead of throwing.
    if (!fs::is_regular_file(path, ec)) {
        throw RunError(std::string("cannot read the ") + what + " '" + path +
                       "': " + (fs::exists(path, ec) ? "not a file" : "no such file"));
    }
    // Opened just to find out whether the permissions allow reading.
    std::ifstream in(path);
    if (!in) throw RunError(std::string("cannot read the ") + what + " '" + path + "'");
}

// The waypoint being flown to, with its events.
class Leg {
  public:
    // The list must not be empty, which LoadWaypoints ensures. Attach raises number_ from 0, so
    // the first waypoint is number 1.
    explicit Leg(std::shared_ptr<moorix::colWaypoint> list) : list_(std::move(list)) {
        Attach(list_->FirstWayPoint());
    }
    // The handler holds a pointer to this Leg, and the waypoint may outlive it through the shared
    // list.
    ~Leg() { Detach(); }
    Leg(const Leg&) = delete;
    Leg& operator=(const Leg&) = delete;

    // The target-relative position of the waypoint (its offsets are stored negated).
    Vec3 Point() const { return {-wp_->Xoffset(), -wp_->Yoffset(), -wp_->Zoffset()}; }
    int Number() const { return number_; }
    bool Final() const { return list_->LastWayPoint(); }
    bool Arrived() const { return wp_->Arrived(); }
    double Ticks() const { return wp_->TicksOnStation(); }
    double TimeOnStation() const { return wp_->TimeOnStation(); }

    // Gives the waypoint the chaser's offset from it and one tick; hands over to the next
    // waypoint when the time on station is complete. Events are appended to `events`.
    void Update(Vec3 d, double t, std::vector<Event>& events) {
        // Cleared first because the handler sets them while Position and T run, and they are read
        // right after.
        arrived_ = complete_ = false;
        wp_->Position(Variant(d.x), Variant(d.y), Variant(d.z));
        wp_->T(Variant(t));
        if (arrived_) events.push_back({t, number_, true});
        // The final waypoint has no successor, so its completed time neither records a departure
        // nor changes the leg.
        if (complete_ && !Final()) {
            events.push_back({t, number_, false});
            // Must come before Attach, which overwrites both wp_ and the cookie needed to
            // unsubscribe. The departure was recorded earlier still, while number_ named the old
            // waypoint.
            Detach();
            Attach(list_->NextWayPoint());
        }
    }

  private:
    void Attach(std::shared_ptr<moorix::Waypoint> wp) {
        wp_ = std::move(wp);
        ++number_;
        cookie_ = wp_->Advise([this](std::string_view event, std::span<Variant>) {
            if (event == "OnStation") arrived_ = true;
            if (event == "TimeComplete") complete_ = true;
        });
    }
    void Detach() {
        if (wp_) wp_->Unadvise(cookie_);
    }

    std::shared_ptr<moorix::colWaypoint> list_;
    std::shared_ptr<moorix::Waypoint> wp_;
    automation::EventSource::Cookie cookie_ = 0;
    int number_ = 0;
    bool arrived_ = false, complete_ = false;
};

// A list that is returned has at least one waypoint and ends at the origin, which Leg and the
// contact test in Fly rely on.
std::shared_ptr<moorix::colWaypoint> LoadWaypoints(const std::string& path) {
    CheckReadable(path, "waypoint file");
    auto list = std::make_shared<moorix::colWaypoint>();
    std::string serr;
    if (!list->LoadXMLWaypoints(path, serr)) {
        // A text in serr is the loader's own reason; a failure without one is reported as a file
        // of the wrong form.
        if (!serr.empty()) throw RunError("cannot read the waypoint file: " + OneLine(serr));
        throw RunError("the waypoint file '" + path +
                       "' is no waypoint list: its root element needs a numeric Starttime "
                       "attribute, and each Waypoint element the elements X, Y, Z, "
                       "StandOffRange and OnStationTime, each holding a number");
    }
    if (list->Count() == 0) throw RunError("the waypoint file '" + path + "' has no waypoint");
    // Items are numbered from 1, so Count is the index of the last.
    auto last = list->Item(list->Count());
    // Fly looks for contact at the plane X = 0 and measures the miss from the origin, so the last
    // leg has to lead there.
    if (last->Xoffset() != 0 || last->Yoffset() != 0 || last->Zoffset() != 0) {
        throw RunError("the last waypoint of '" + path +
                       "' must be the target's port, X, Y and Z all 0");
    }
    return list;
}

// The controller, configured for the run, with its files in the output folder.
std::shared_ptr<moorix::Moorix> MakeController(const Options& o, const std::string& rules,
                                               RunResult& result) {
    auto m = std::make_shared<moorix::Moorix>();
    if (o.files) {
        std::error_code ec;
        // A folder that already exists is not an error here.
        fs::create_directories(o.output, ec);
        if (ec) {
            throw RunError("cannot create the output folder '" + o.output + "': " + ec.message());
        }
        const fs::path dir(o.output);
        const std::string art = (dir / "articulation.txt").string();
        const std::string trace = (dir / "trace.csv").string();
        const std::string record = (dir / "record.csv").string();
        // Listed before the writers are set up, so that the RunFiles guard in Fly also removes
        // them when a later step of this setup throws.
        result.files = {art, trace, record};
        try {
            m->SetArticulationFile(Variant(true));
            m->SetArticulationFilePath(art);
            m->SetTraceFile(Variant(true));
            m->SetTraceFilePath(trace);
            m->SetFTFile(Variant(true));
            m->SetFTFilePath(record);
        } catch (const automation::Error& e) {
            throw RunError("cannot write the controller's files in '" + o.output +
                           "': " + e.Description());
        }
    }
    m->SetEngineType(o.engine == EngineKind::Pulse ? moorix::EngType::Pulse
                                                   : moorix::EngType::Thrust);
    m->SetPulseEngineNewtons(o.pulse_newtons);
    // The controller takes 16 bits, so the option has to fit in them.
    m->SetFuzzyEvalFreq(static_cast<int16_t>(o.eval_freq));
    CheckReadable(rules, "rule file");
    std::string serr;
    if (!m->LoadFuzzySystem(rules, serr)) {
        // Asked right after the failed load, while the runtime's last error still belongs to it.
        const std::string why = RuntimeDiagnostic();
        throw RunError("cannot load the rule file '" + rules + "': " + serr +
                       (why.empty() ? "" : " (" + why + ")"));
    }
    return m;
}

// Which of the controller's files could not be written and why; empty when none failed.
std::string WriterFailure(const moorix::Moorix& m, double t) {
    // Looks at articulation, trace and record in that order and reports the first failure. A
    // writer that is null, as without output files, is passed over.
    for (const moorix::LineFileWriter* w :
         {static_cast<const moorix::LineFileWriter*>(m.ArticulationWriter().get()),
          static_cast<const moorix::LineFileWriter*>(m.TraceWriter().get()),
          static_cast<const moorix::LineFileWriter*>(m.RecordWriter().get())}) {
        if (const automation::Error* e = w ? w->Failure() : nullptr) {
            return "cannot write the controller's file '" + w->Path() + "' at t = " + Fmt("%g", t) +
                   " s: " + e->Description();
        }
    }
    return {};
}

// The run's files, removed unless the run finishes: a run that stops on an error leaves
// none of its files, complete-looking or not.
class RunFiles {
  public:
    // Keeps a reference, not a copy, so paths added to the result after this point are covered as
    // well. The vector has to outlive the guard.
    explicit RunFiles(const std::vector<std::string>& files) : files_(files) {}
    ~RunFiles() {
        if (finished_) return;
        std::error_code ec;
        for (const std::string& f : files_) {
            // symlink_status does not follow links, so a link, a folder or a device under one of
            // these names is left in place. Errors are ignored, as a destructor must not throw.
            if (fs::is_regular_file(fs::symlink_status(f, ec))) fs::remove(f, ec);
        }
    }
    RunFiles(const RunFiles&) = delete;
    RunFiles& operator=(const RunFiles&) = delete;
    void Finish() { finished_ = true; }

  private:
    const std::vector<std::string>& files_;
    bool finished_ = false;
};

// Writes text as the whole file at path, beside it and renamed over it: a plot that cannot
// be written whole leaves no file.
void WriteWholeFile(const std::string& path, std::string_view text, const char* what) {
    try {
        // Failures arrive as system_error and leave as RunError, so that the message names the
        // file and its purpose.
        automation::WriteFileReplacing(path, text);
    } catch (const std::system_error& e) {
        throw RunError(std::string("cannot write the ") + what + " '" + path +
                       "': " + e.code().message());
    }
}

// Gives texts such as "to waypoint 2/5" on the way and "hold 2/5 12/60" on station, where 12 of 60
// ticks have passed. The final waypoint has its own two texts, so it shows no count.
std::string PhaseText(const Leg& leg, int count) {
    const std::string of = std::to_string(leg.Number()) + "/" + std::to_string(count);
    if (leg.Final()) return leg.Arrived() ? "capture" : "final approach";
    if (leg.Arrived()) {
        return "hold " + of + " " + Fmt("%.0f", leg.Ticks()) + "/" +
               Fmt("%.0f", leg.TimeOnStation());
    }
    return "to waypoint " + of;
}

void WritePlot(const RunResult& r, const Options& o, const std::string& path) {
    Chart chart;
    chart.title = std::string("Docking approach, ") +
                  (o.engine == EngineKind::Pulse ? "pulse" : "thrust") +
                  " engines: " + (r.docked ? "docked" : "not docked");
    // The sum over the axes of what the engines spent, not the length of a vector.
    chart.subtitle = r.outcome + "; \u0394v " + Fmt("%.3f", r.dv.x + r.dv.y + r.dv.z) +
                     " m/s; rules " + fs::path(r.rules).filename().string();
    Panel x{"X: distance along the approach axis (m)", {}};
    Panel yz{"Y and Z: lateral offsets (m)", {}};
    Panel speed{"Closing speed (m/s)", {}};
    Panel cmd{o.engine == EngineKind::Pulse ? "Engine commands (pulse units, signed)"
                                            : "Engine commands (fraction of full thrust, signed)",
              {}};
    Series sx{"X", "#1f5fbf", {}, {}}, sy{"Y", "#2a9d3a", {}, {}}, sz{"Z", "#c0392b", {}, {}};
    Series sv{"closing", "#1f5fbf", {}, {}};
    Series cx{"X", "#1f5fbf", {}, {}}, cy{"Y", "#2a9d3a", {}, {}}, cz{"Z", "#c0392b", {}, {}};
    for (const Sample& s : r.samples) {
        // Each series gets the same times, and one value below, so that times and values stay
        // paired.
        for (Series* series : {&sx, &sy, &sz, &sv, &cx, &cy, &cz}) series->t.push_back(s.t);
        sx.v.push_back(s.s.r.x);
        sy.v.push_back(s.s.r.y);
        sz.v.push_back(s.s.r.z);
        // The chaser comes from positive X, so approaching means a negative X velocity; the sign
        // is turned to plot closing as positive.
        sv.v.push_back(-s.s.v.x);
        cx.v.push_back(s.command.x);
        cy.v.push_back(s.command.y);
        cz.v.push_back(s.command.z);
    }
    Series limit{"contact limit", "#888", {}, {}, true};
    if (!r.samples.empty()) {
        // Two points are enough for a level line across the whole run.
        limit.t = {r.samples.front().t, r.samples.back().t};
        limit.v = {o.contact_speed, o.contact_speed};
    }
    x.series = {sx};
    yz.series = {sy, sz};
    speed.series = {sv, limit};
    cmd.series = {cx, cy, cz};
    chart.panels = {x, yz, speed, cmd};
    for (const Event& e : r.events) {
        // Arrival at waypoint 2 is marked "at 2" and its departure "leave 2".
        chart.markers.push_back({e.t, (e.arrival ? "at " : "leave ") + std::to_string(e.waypoint)});
    }
    WriteWholeFile(path, RenderSvg(chart), "plot");
}

}  // namespace

std::string FindExample(const std::string& name) {
    // Installed beside the program's prefix, else the source tree this program was built
    // from, else the examples folder above a build folder inside a (moved) source tree.
    std::vector<fs::path> dirs;
    std::error_code ec;
    const fs::path bin = fs::read_symlink("/proc/self/exe", ec).parent_path();
    // For /opt/m/bin/moorix-dock this looks in /opt/m/share/moorix-dock. Without a readable link
    // to the program, both folders derived from it are skipped.
    if (!ec) dirs.push_back(bin.parent_path() / MOORIX_DOCK_DATA_DIR);
    if (*MOORIX_DOCK_SOURCE_EXAMPLES) dirs.emplace_back(MOORIX_DOCK_SOURCE_EXAMPLES);
    // For /w/build/dock/moorix-dock this is /w/examples.
    if (!ec) dirs.push_back(bin.parent_path().parent_path() / "examples");
    for (const fs::path& dir : dirs) {
        const fs::path candidate = dir / name;
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
    return {};
}

// Returns a result for flights that dock and for those that do not; RunError is kept for runs that
// could not be carried out.
RunResult Fly(const Options& o, const ProgressSink& progress) {
    RunResult r;
    r.rules = ResolveFile(o.rules, "docking.fcl", "rule file");
    r.waypoint_file = ResolveFile(o.waypoints, "waypoints.xml", "waypoint file");
    auto list = LoadWaypoints(r.waypoint_file);
    r.waypoints = list->Count();
    RunFiles files(r.files);  // released after the controller, whose writers close first
    auto m = MakeController(o, r.rules, r);

    // Whole steps only, so that every step ends within the time limit.
    const long steps = static_cast<long>(std::floor(o.time_limit / o.step + 1e-9));
    // A division rounded up: 3600 steps give 1 and keep each step, 500000 give 3 and keep about
    // 166667 samples.
    const long thin = (steps + kMaxSamples - 1) / kMaxSamples;
    // About 400 reports a run, one in 9 steps for 3600. The lower bound of 1 keeps the remainder
    // below from dividing by zero.
    const long report_every = std::max(1L, steps / 400);
    const bool pulse = o.engine == EngineKind::Pulse;
    State s{o.offset, o.velocity};
    const double start_range = Norm(s.r);
    Leg leg(list);
    // Navigation noise: what the controller and the waypoints measure.
    const ErrorModel& err = o.errors;
    const bool noisy = err.nav_distance_sigma > 0 || err.nav_velocity_sigma > 0;
    Random noise(err.noise_seed);
    // Draws from the stream only when sigma is positive, so switching one kind of noise off shifts
    // the numbers the other kind gets.
    auto jitter = [&noise](double sigma) { return sigma > 0 ? sigma * noise.Normal() : 0.0; };
    const double thrust_scale = 1 + err.thrust_error;
    const double pulse_scale = 1 + err.pulse_dv_error;
    const Mat3 mount = Rotation(err.misalignment);
    Sample pending;
    std::string serr;
    long k = 0;
    double t = 0;
    bool lost = false;
    try {
        for (; k < steps; ++k) {
            // Computed from the step count, not summed, so that rounding errors do not pile up
            // over a long run.
            t = static_cast<double>(k) * o.step;
            // Tested on the true state, and before Update, whose arrival test must not see such an
            // offset.
            if (OutOfRange(s.r - leg.Point())) {
                lost = true;
                break;
            }
            State seen = s;
            if (noisy) {
                // Braces fix the order of the draws as X, Y, Z; as function arguments the order
                // would be up to the compiler and the run could not be repeated elsewhere.
                seen.r = s.r + Vec3{jitter(err.nav_distance_sigma), jitter(err.nav_distance_sigma),
                                    jitter(err.nav_distance_sigma)};
                seen.v = s.v + Vec3{jitter(err.nav_velocity_sigma), jitter(err.nav_velocity_sigma),
                                    jitter(err.nav_velocity_sigma)};
            }
            leg.Update(seen.r - leg.Point(), t, r.events);
            // Taken again because Update may have moved on to the next waypoint, and the
            // controller must steer to the new one in this same step.
            const Vec3 d = seen.r - leg.Point();

            // One control step, as the controller expects it: the time, then Z, Y, X.
            m->SetEpochSecond(t);
            // xd is loaded again from d.x before each later engine, so that whatever a call leaves
            // in it does not reach the next one.
            double xd = d.x, zd = d.z, zv = seen.v.z;
            int16_t zi = 0, yi = 0, xi = 0;
            const double zc = m->FuzzyZEngine(xd, zd, zv, zi, serr);
            double yd = d.y, yv = seen.v.y;
            xd = d.x;
            const double yc = m->FuzzyYEngine(xd, yd, yv, yi, serr);
            double xv = seen.v.x;
            xd = d.x;
            const double xc = m->FuzzyXEngine(xv, xd, xi, serr);
            if (!serr.empty()) {
                // The engines mark a failure only with "Error - "; a file's tells why.
                std::string why = WriterFailure(*m, t);
                // A writer's failure explains more than serr does, so serr is used when no writer
                // has failed.
                if (why.empty()) {
                    why =
                        "the controller reported a failure at t = " + Fmt("%g", t) + " s: " + serr;
                }
                throw RunError(why);
            }
            // The engines return sizes and name the direction by index; together they make a
            // signed command.
            const Vec3 command{Sign(xi, moorix::kXPos) * xc, Sign(yi, moorix::kYPos) * yc,
                               Sign(zi, moorix::kZPos) * zc};

            // Pulses change the velocity at once; thrust acts over the whole step. The engines
            // deliver their (scaled) share along their mounting, which may be misaligned.
            Vec3 applied;
            // Delta-v is summed from sizes along the engines' own axes, so opposite firings add up
            // and misalignment does not change the amount spent.
            const Vec3 fired{std::fabs(xc), std::fabs(yc), std::fabs(zc)};
            if (pulse) {
                // Two pulse units of 0.0015 m/s change the velocity by 0.003 m/s. applied stays
                // zero, so the integrator then flies a free drift.
                s.v = s.v + (o.pulse_dv * pulse_scale) * (mount * command);
                r.dv = r.dv + (o.pulse_dv * pulse_scale) * fired;
            } else {
                applied = (o.max_accel * thrust_scale) * (mount * command);
                // Full thrust of 0.01 m/s^2 over a step of 1 s counts as 0.01 m/s.
                r.dv = r.dv + (o.max_accel * thrust_scale * o.step) * fired;
            }
            // Thinned samples keep the strongest command of the steps they stand for.
            if (k % thin == 0) pending = Sample{t, s, command};
            // Compares sizes but keeps the sign: 0.2 followed by -0.5 leaves -0.5. On a tie the
            // earlier command stays.
            auto stronger = [](double a, double b) { return std::fabs(b) > std::fabs(a) ? b : a; };
            pending.command = {stronger(pending.command.x, command.x),
                               stronger(pending.command.y, command.y),
                               stronger(pending.command.z, command.z)};
            // With thin at 3, steps 0, 1 and 2 make one sample that carries the time and state of
            // step 0.
            if (k % thin == thin - 1) r.samples.push_back(pending);

            const State before = s;
            s = Rk4Step(s, o.mean_motion, applied, o.step);
            if (leg.Final() && s.r.x < kContactZone) {
                r.max_speed_near_contact = std::max(r.max_speed_near_contact, -s.v.x);
            }
            // Contact needs a crossing from positive X to zero or below, so a chaser that is
            // already behind the plane does not trigger it.
            if (before.r.x > 0 && s.r.x <= 0) {
                // Contact with the port's plane, placed within the step by interpolation.
                const double f = before.r.x / (before.r.x - s.r.x);
                const State at{before.r + f * (s.r - before.r), before.v + f * (s.v - before.v)};
                r.contact = true;
                r.time = t + f * o.step;
                r.miss = std::hypot(at.r.y, at.r.z);
                r.speed = -at.v.x;
                r.final_state = at;
                // The break skips the loop's own increment, and this step was flown.
                ++k;
                break;
            }
            if (progress && k % report_every == 0) {
                progress({k, steps, t, PhaseText(leg, r.waypoints), Norm(s.r - leg.Point()),
                          Norm(s.r), start_range});
            }
        }
        // Inside the try, so that an error raised on closing is reported like one in flight.
        m->CloseFuzzy();
    } catch (const automation::Error& e) {
        const std::string why = WriterFailure(*m, t);
        throw RunError(why.empty() ? "the controller failed at t = " + Fmt("%g", t) +
                                         " s: " + e.Description()
                                   : why);
    }
    // Saves a group cut short by the end of the flight: with thin at 3 and 5 steps flown, steps 3
    // and 4 are still in pending.
    if (k % thin != 0 && (r.samples.empty() || r.samples.back().t != pending.t)) {
        r.samples.push_back(pending);
    }
    // A closing sample without a command takes the curves to the exact moment of contact or to the
    // end of the last step.
    r.samples.push_back(
        {r.contact ? r.time : static_cast<double>(k) * o.step, r.contact ? r.final_state : s, {}});
    r.steps = k;
    r.waypoints_reached = 0;
    for (const Event& e : r.events) r.waypoints_reached += e.arrival ? 1 : 0;

    if (r.contact) {
        // The tests run in order and the first one that fails names the result: contact at 0.25
        // m/s and 0.5 m off the axis is reported as too fast. Values equal to a limit pass.
        if (!leg.Final()) {
            r.failure = "early-contact";
            r.outcome = "contact before the final waypoint (waypoint " +
                        std::to_string(leg.Number()) + " of " + std::to_string(r.waypoints) + ")";
        } else if (r.speed > o.contact_speed) {
            r.failure = "too-fast";
            r.outcome = "contact too fast: " + Fmt("%.3f", r.speed) + " m/s, limit " +
                        Fmt("%g", o.contact_speed) + " m/s";
        } else if (r.miss > o.capture_radius) {
            r.failure = "off-axis";
            r.outcome = "contact off the axis: " + Fmt("%.3f", r.miss) + " m, limit " +
                        Fmt("%g", o.capture_radius) + " m";
        } else {
            r.docked = true;
            r.outcome = "docked at " + Fmt("%.3f", r.speed) + " m/s, " + Fmt("%.3f", r.miss) +
                        " m off the axis";
        }
    } else {
        r.time = static_cast<double>(k) * o.step;
        r.final_state = s;
        // Without contact, miss and speed are full distances and speeds in space, not the lateral
        // miss and closing speed set at contact; Summary labels them to match.
        r.miss = Norm(s.r);
        r.speed = Norm(s.v);
        r.failure = lost ? "out-of-range" : "time-limit";
        r.outcome = lost ? "the chaser left the controller's range, " + Fmt("%.0f", r.miss) +
                               " m from the target"
                         : "time limit reached " + Fmt("%.1f", r.miss) + " m from the target (" +
                               PhaseText(leg, r.waypoints) + ")";
    }
    if (o.files) {
        const std::string plot = (fs::path(o.output) / "approach.svg").string();
        // Listed before it is written, so that a failure while plotting leaves the guard aware of
        // this file too.
        r.files.push_back(plot);
        WritePlot(r, o, plot);
    }
    // Comes after the last step that can fail; an exception before it makes the guard delete the
    // files.
    files.Finish();
    return r;
}

std::string Summary(const RunResult& r, const Options& o) {
    std::ostringstream out;
    out << "Docked:         " << (r.docked ? "yes" : "no") << " (" << r.outcome << ")\n"
        << "Engines:        " << (o.engine == EngineKind::Pulse ? "pulse" : "thrust") << '\n'
        << "Time:           " << Fmt("%.1f", r.time) << " s (" << r.steps << " steps of "
        << Fmt("%g", o.step) << " s)\n"
        << "Waypoints:      " << r.waypoints_reached << " of " << r.waypoints << " reached\n"
        << "Delta-v:        X " << Fmt("%.4f", r.dv.x) << ", Y " << Fmt("%.4f", r.dv.y) << ", Z "
        << Fmt("%.4f", r.dv.z) << ", total " << Fmt("%.4f", r.dv.x + r.dv.y + r.dv.z) << " m/s\n";
    // The same two fields mean different things with and without contact, hence the two sets of
    // labels.
    if (r.contact) {
        out << "Miss distance:  " << Fmt("%.3f", r.miss) << " m (Y "
            << Fmt("%.3f", r.final_state.r.y) << ", Z " << Fmt("%.3f", r.final_state.r.z) << ")\n"
            << "Closing speed:  " << Fmt("%.4f", r.speed) << " m/s (limit "
            << Fmt("%g", o.contact_speed) << ", highest within " << Fmt("%g", kContactZone) << " m "
            << Fmt("%.4f", r.max_speed_near_contact) << ")\n";
    } else {
        out << "Final distance: " << Fmt("%.3f", r.miss) << " m (X "
            << Fmt("%.3f", r.final_state.r.x) << ", Y " << Fmt("%.3f", r.final_state.r.y) << ", Z "
            << Fmt("%.3f", r.final_state.r.z) << ")\n"
            << "Final speed:    " << Fmt("%.4f", r.speed) << " m/s\n";
    }
    for (const std::string& f : r.files) out << "Wrote:          " << f << '\n';
    return out.str();
}

// Returns 0 when docked, 1 when the flight ended otherwise, and 2 for rejected arguments or a run
// that failed.
int DockMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             bool terminal) {
    // The word counts only as the first argument, and the rest go to the study without it.
    if (!args.empty() && args[0] == "study") {
        return StudyMain({args.begin() + 1, args.end()}, out, err, terminal);
    }
    const ParsedOptions parsed = ParseOptions(args);
    // Tested before the error, so help wins if both are set.
    if (parsed.help) {
        out << UsageText();
        return 0;
    }
    if (!parsed.error.empty()) {
        err << "moorix-dock: " << parsed.error << "\nTry 'moorix-dock --help' for the options.\n";
        return 2;
    }
    const Options& o = parsed.options;
    const bool bar =
        o.progress == Options::Progress::On || (o.progress == Options::Progress::Auto && terminal);
    ProgressSink sink;
    if (bar) {
        sink = [&err](const Progress& p) {
            constexpr int kWidth = 28;
            // The share of the starting range already covered: 75 m left of 150 m gives 0.5 and
            // fills 14 of 28 places. The clamp holds the bar at empty when the chaser drifts
            // farther out than it began.
            const double done =
                p.start_range > 0 ? std::clamp(1 - p.range / p.start_range, 0.0, 1.0) : 1.0;
            const int filled = static_cast<int>(done * kWidth);
            // The carriage return rewrites the same line, and the escape code at its end erases
            // what a longer earlier text left behind.
            err << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
                << std::string(static_cast<std::size_t>(kWidth - filled), '.') << "] step "
                << p.step << '/' << p.steps << "  " << p.phase << "  to go " << Fmt("%.1f", p.to_go)
                << " m  range " << Fmt("%.1f", p.range) << " m\x1b[K" << std::flush;
        };
    }
    try {
        const RunResult r = Fly(o, sink);
        // Clears the bar first, so that the summary does not start on its line when both streams
        // share a terminal.
        if (bar) err << "\r\x1b[K" << std::flush;
        out << Summary(r, o);
        return r.docked ? 0 : 1;
    } catch (const std::exception& e) {
        // RunError, and anything else a call let through: a message, never a crash.
        if (bar) err << "\r\x1b[K";
        err << "moorix-dock: " << e.what() << '\n';
        return 2;
    }
}

}  // namespace dock
