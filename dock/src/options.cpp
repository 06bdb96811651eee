// Command-line options: every value is checked here, so that the run itself only meets
// settings it can fly.
#include "options.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>

namespace dock {
namespace {

// Positions stay within what the waypoints' arrival test can round (16-bit integers).
constexpr double kMaxOffset = 30000;
// The limits are repeated as literal numbers in the error texts below, so a changed constant needs
// its message changed too.
constexpr double kMaxSpeed = 10;
// Upper bound on time_limit / step. The defaults give 3600 / 1 = 3600 steps, far below it.
constexpr double kMaxSteps = 1e7;

// Thrown by the value parsers and setters with only a description of what was wanted. ParseOptions
// catches it and adds the option's name and the text it was given.
struct BadValue {
    std::string what;
};

// A finite number within [lo, hi]; `expected` says what the option wants.
double Number(std::string_view text, double lo, double hi, const std::string& expected) {
    double value = 0;
    const char* end = text.data() + text.size();
    // from_chars ignores the locale and skips no leading blanks. It stops at the first character
    // it cannot use, so the test of ptr against end is what refuses "10m". It also accepts "inf"
    // and "nan"; NaN would slip through both range comparisons, hence the isfinite test.
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value) || value < lo ||
        value > hi) {
        throw BadValue{expected};
    }
    return value;
}

double Positive(std::string_view text, const char* unit) {
    // Number's bounds are inclusive, so a zero passes here and is refused on the next line.
    // HUGE_VAL as the upper bound means no limit beyond being finite.
    const double v = Number(text, 0, HUGE_VAL, std::string("a positive number of ") + unit);
    if (v <= 0) throw BadValue{std::string("a positive number of ") + unit};
    return v;
}

// Splits on commas, consuming the text from the left: "150,10,-5" yields 150 and leaves "10,-5",
// then 10 and leaves "-5", then -5 and leaves nothing.
Vec3 Triple(std::string_view text) {
    double parts[3];
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = text.find(',');
        // A comma must follow the first two numbers and must not follow the third. "1,2" fails at
        // i = 1 for want of a comma, "1,2,3,4" at i = 2 for having one.
        if ((comma == std::string_view::npos) != (i == 2)) throw BadValue{"three numbers X,Y,Z"};
        // For the last part comma is npos, and substr then takes all the remaining text. An empty
        // part, as in "1,,3", is refused by Number.
        parts[i] = Number(text.substr(0, comma), -HUGE_VAL, HUGE_VAL, "three numbers X,Y,Z");
        text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    }
    return {parts[0], parts[1], parts[2]};
}

using Setter = std::function<void(Options&, std::string_view)>;

// Maps each option that takes a value to the function that checks and stores it. The transparent
// std::less<> lets ParseOptions look up a string_view without building a string. The table is
// built once, on the first call.
const std::map<std::string, Setter, std::less<>>& Setters() {
    static const std::map<std::string, Setter, std::less<>> setters = {
        {"engine",
         [](Options& o, std::string_view v) {
             if (v == "thrust") {
                 o.engine = EngineKind::Thrust;
             } else if (v == "pulse") {
                 o.engine = EngineKind::Pulse;
             } else {
                 throw BadValue{"thrust or pulse"};
             }
         }},
        {"pulse-newtons",
         [](Options& o, std::string_view v) {
             // The controller keeps 0.1 n as a 16-bit integer.
             o.pulse_newtons = Number(v, 0, 327670, "a number of newtons from 0 to 327670");
         }},
        {"pulse-dv", [](Options& o, std::string_view v) { o.pulse_dv = Positive(v, "m/s"); }},
        {"eval-freq",
         [](Options& o, std::string_view v) {
             // EvalFreq + 1 must stay a 16-bit integer.
             const char* expected = "a whole number from 0 to 32766";
             const double f = Number(v, 0, 32766, expected);
             // Number lets fractions through, so 1.5 is refused here, while "1e2" is accepted as
             // 100. The range already checked makes the cast to int exact.
             if (f != std::floor(f)) throw BadValue{expected};
             o.eval_freq = static_cast<int>(f);
         }},
        {"offset",
         [](Options& o, std::string_view v) {
             const Vec3 r = Triple(v);
             // Zero is refused as well as negative X; the other two axes may have either sign.
             if (r.x <= 0) throw BadValue{"a positive X: the chaser starts in front of the port"};
             if (std::fabs(r.x) > kMaxOffset || std::fabs(r.y) > kMaxOffset ||
                 std::fabs(r.z) > kMaxOffset) {
                 throw BadValue{"offsets of at most 30000 m"};
             }
             o.offset = r;
         }},
        {"velocity",
         [](Options& o, std::string_view v) {
             const Vec3 u = Triple(v);
             // The limit applies to the length of the vector, not to each component: 8,8,0 is
             // refused because its speed is about 11.3 m/s.
             if (Norm(u) > kMaxSpeed) throw BadValue{"a speed of at most 10 m/s"};
             o.velocity = u;
         }},
        {"mean-motion",
         [](Options& o, std::string_view v) {
             o.mean_motion = Number(v, 0, 0.01, "a mean motion from 0 to 0.01 rad/s");
         }},
        {"altitude",
         [](Options& o, std::string_view v) {
             const double km = Number(v, 100, 1e6, "an altitude from 100 to 1000000 km");
             // Writes the same field as --mean-motion, so whichever of the two comes later on the
             // command line wins. MeanMotion wants metres, hence the factor 1000.
             o.mean_motion = MeanMotion(km * 1000);
         }},
        {"step", [](Options& o, std::string_view v) { o.step = Positive(v, "seconds"); }},
        {"time-limit",
         [](Options& o, std::string_view v) { o.time_limit = Positive(v, "seconds"); }},
        {"max-accel", [](Options& o, std::string_view v) { o.max_accel = Positive(v, "m/s^2"); }},
        {"contact-speed",
         [](Options& o, std::string_view v) { o.contact_speed = Positive(v, "m/s"); }},
        {"capture-radius",
         [](Options& o, std::string_view v) { o.capture_radius = Positive(v, "metres"); }},
        {"rules", [](Options& o, std::string_view v) { o.rules = v; }},
        {"waypoints", [](Options& o, std::string_view v) { o.waypoints = v; }},
        {"output", [](Options& o, std::string_view v) { o.output = v; }},
    };
    return setters;
}

// Options that take no value.
bool SetFlag(Options& o, std::string_view name) {
    // An unknown name returns false and leaves the options untouched, which lets ParseOptions go
    // on to the setters.
    if (name == "progress") {
        o.progress = Options::Progress::On;
    } else if (name == "no-progress") {
        o.progress = Options::Progress::Off;
    } else if (name == "no-files") {
        o.files = false;
    } else {
        return false;
    }
    return true;
}

// Checks between options, once all are read.
std::string CrossCheck(const Options& o) {
    if (o.step > o.time_limit) return "--step is longer than --time-limit";
    // The division is sound because step is positive, whether left at its default or set through
    // Positive.
    if (o.time_limit / o.step > kMaxSteps) return "--time-limit / --step exceeds 10000000 steps";
    // Tested after parsing because --engine and --eval-freq may come in either order. Thrust
    // engines may use 0.
    if (o.engine == EngineKind::Pulse && o.eval_freq == 0) {
        return "--eval-freq 0 with pulse engines fires no pulse (the pulse period is the cycle "
               "length over the command): use 1 or more";
    }
    // An empty folder name is accepted together with --no-files.
    if (o.files && o.output.empty()) return "--output: expected a folder name";
    return {};
}

}  // namespace

// Reads from left to right and stops at the first error or help request. The options may then be
// only partly filled in and have not been cross-checked, so callers must look at help and error
// first. A repeated option overwrites the earlier value.
ParsedOptions ParseOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    Options& o = parsed.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            parsed.help = true;
            return parsed;
        }
        // The length test also refuses a bare "--", which has no name.
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            parsed.error = "unexpected argument '" + arg + "'";
            return parsed;
        }
        std::string_view name(arg);
        name.remove_prefix(2);
        std::optional<std::string_view> value;
        // Only the first '=' splits, so "--output=a=b" gives the value "a=b". "--rules=" gives an
        // empty value, which still counts as given and does not consume the next argument.
        if (const std::size_t eq = name.find('='); eq != std::string_view::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (!value && SetFlag(o, name)) continue;
        const auto setter = Setters().find(name);
        if (setter == Setters().end()) {
            // A flag name gets this far only when written with '=', as in "--no-files=1"; without
            // a value it was handled above. SetFlag serves here to tell such a flag from an
            // unknown name.
            parsed.error = SetFlag(o, name) ? "--" + std::string(name) + " takes no value"
                                            : "unknown option --" + std::string(name);
            return parsed;
        }
        // Declared outside the branch because value may view it, and value is still read by the
        // setter and the error message.
        std::string owned;
        if (!value) {
            if (i + 1 == args.size()) {
                parsed.error = "--" + std::string(name) + " needs a value";
                return parsed;
            }
            // The next argument is taken whatever it starts with, so negative values such as
            // "--velocity -0.1,0,0" work. Advancing i keeps it from being read as an option.
            owned = args[++i];
            value = owned;
        }
        try {
            setter->second(o, *value);
        } catch (const BadValue& bad) {
            parsed.error = "--" + std::string(name) + ": expected " + bad.what + ", got '" +
                           std::string(*value) + "'";
            return parsed;
        }
    }
    // An empty result leaves error empty, which marks success.
    parsed.error = CrossCheck(o);
    return parsed;
}

std::string UsageText() {
    // The defaults printed below come from a default-constructed Options, so they follow changes
    // in the struct. The 400 km orbit and the example file names are plain text and must be kept
    // in step by hand.
    const Options d;
    std::ostringstream out;
    out << "Usage: moorix-dock [options]\n"
           "       moorix-dock study FILE [options]   (a Monte Carlo study; study --help)\n"
           "Flies a docking approach with the fuzzy docking controller in closed loop.\n"
           "Axes: X along the orbital velocity (approach axis), Y against the orbit normal,\n"
           "Z towards the Earth's centre; positions relative to the target's port.\n\n"
           "  --engine thrust|pulse   engine kind (default thrust)\n"
           "  --pulse-newtons N       pulse size given to the controller, 10 N a unit (default "
        << d.pulse_newtons
        << ")\n"
           "  --pulse-dv M/S          velocity change of one pulse unit (default "
        << d.pulse_dv
        << ")\n"
           "  --eval-freq N           evaluation cycle: pulse engines consult the rules once\n"
           "                          every N + 2 steps (default "
        << d.eval_freq
        << ")\n"
           "  --offset X,Y,Z          initial position, m (default "
        << d.offset.x << ',' << d.offset.y << ',' << d.offset.z
        << ")\n"
           "  --velocity X,Y,Z        initial velocity, m/s (default "
        << d.velocity.x << ',' << d.velocity.y << ',' << d.velocity.z
        << ")\n"
           "  --mean-motion RAD/S     the target's orbital mean motion (default: 400 km orbit)\n"
           "  --altitude KM           the same, from a circular orbit's altitude\n"
           "  --step S                control and integration step (default "
        << d.step
        << ")\n"
           "  --time-limit S          give up after this time (default "
        << d.time_limit
        << ")\n"
           "  --max-accel M/S2        thrust engines' acceleration at full command (default "
        << d.max_accel
        << ")\n"
           "  --contact-speed M/S     highest closing speed allowed at contact (default "
        << d.contact_speed
        << ")\n"
           "  --capture-radius M      highest lateral miss allowed at contact (default "
        << d.capture_radius
        << ")\n"
           "  --rules FILE            fuzzy rule base (default: examples/docking.fcl)\n"
           "  --waypoints FILE        waypoint list (default: examples/waypoints.xml)\n"
           "  --output DIR            folder for the files and the plot (default "
        << d.output
        << ")\n"
           "  --no-files              write no files and no plot\n"
           "  --progress, --no-progress  progress bar (default: on a terminal)\n"
           "  -h, --help              this text\n\n"
           "Exit status: 0 docked, 1 not docked, 2 bad options or files.\n";
    return out.str();
}

}  // namespace dock
