// Positions and reports: Position answers one record of 18 fields; GetReport answers a
// header line naming the columns and their units, then one comma-separated line a time.
#include <algorithm>
#include <array>
#include <cmath>

#include "automation/object.h"
#include "base/angles.h"
#include "commands/commands.h"
#include "earth/earth.h"
#include "motion/motion.h"
#include "time/time_text.h"

namespace orvex {

namespace {

// GetReport checks its line count against this before it reserves memory. The error text there
// spells the number out, so the two must change together.
constexpr std::size_t kMaxReportLines = 1000000;
// 3600 seconds an hour over 1.609344 km a mile: 1 km/s is about 2236.94 mph.
constexpr double kMphPerKmS = 3600.0 / 1.609344;

// The comma goes in only when the line already holds something, so a style that starts from an
// empty line gets no leading comma.
void Append(std::string& line, double value) {
    if (!line.empty()) line += ',';
    line += NumberWord(value);
}

void AppendState(std::string& line, const State& s) {
    for (double v :
         {s.position.x, s.position.y, s.position.z, s.velocity.x, s.velocity.y, s.velocity.z}) {
        Append(line, v);
    }
}

Reply Position(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    // Arguments are taken left to right, so the object has to be read before AtEnd can tell
    // whether a time follows.
    const auto object = ObjectArgument(context, args, "object");
    const UtcSeconds t = args.AtEnd() ? context.scenario.animation.time : args.Time("time");
    args.End();
    const PositionRecord r = PositionOf(context.scenario, *object, t);
    std::string record;
    record.reserve(18 * 24);
    for (double v : {r.lla.lat_deg, r.lla.lon_deg, r.lla.alt_km, r.rates.lat_deg_s,
                     r.rates.lon_deg_s, r.rates.alt_km_s}) {
        if (!record.empty()) record += ' ';
        record += NumberWord(v);
    }
    // Six geodetic values already stand in the record, so each of these twelve can take a blank
    // before it without a test. Earth-fixed comes first, then inertial.
    for (const State* s : {&r.itrf, &r.gcrf}) {
        for (double v : {s->position.x, s->position.y, s->position.z, s->velocity.x, s->velocity.y,
                         s->velocity.z}) {
            record += ' ';
            record += NumberWord(v);
        }
    }
    return {record};
}

// Osculating elements of an inertial state: a, e, i, RAAN, argument of perigee, true and
// mean anomaly (degrees; angles that an orbit's shape leaves undefined are 0).
std::array<double, 7> ClassicalElements(const State& s) {
    const Vec3 r = s.position, v = s.velocity;
    const double rn = Norm(r), vn = Norm(v);
    const Vec3 h = Cross(r, v);
    const double hn = Norm(h);
    // The z axis crossed with h: it points to the ascending node and lies in the equator plane.
    // Its length shrinks to 0 as the orbit becomes equatorial, which is what the nn tests below
    // catch.
    const Vec3 n{-h.y, h.x, 0};
    const double nn = Norm(n);
    // The eccentricity vector: it points from the Earth's center to perigee, and its length is the
    // eccentricity.
    const Vec3 ev = ((vn * vn - kEarthMu / rn) * r - Dot(r, v) * v) / kEarthMu;
    const double e = Norm(ev);
    const double energy = vn * vn / 2 - kEarthMu / rn;
    // Near e = 1 the energy goes to 0 and the division would be meaningless, so a parabola reports
    // infinity. A hyperbola has positive energy and so gets a negative axis.
    const double a = std::abs(e - 1) > 1e-12 ? -kEarthMu / (2 * energy) : INFINITY;
    // Rounding can push the ratio just past 1, where acos would give NaN; hence the clamp.
    const double inc = std::acos(std::clamp(h.z / hn, -1.0, 1.0));
    // acos covers only 0 to 180 degrees, so flip selects the other half of the circle: a cosine of
    // 0 gives 90 degrees, or 270 with flip.
    auto angle = [](double c, bool flip) {
        const double x = std::acos(std::clamp(c, -1.0, 1.0));
        return flip ? 2 * kPi - x : x;
    };
    const double raan = nn > 1e-12 ? angle(n.x / nn, n.y < 0) : 0;
    // Perigee south of the equator (ev.z below 0) means an argument above 180 degrees.
    const double argp = nn > 1e-12 && e > 1e-12 ? angle(Dot(n, ev) / (nn * e), ev.z < 0) : 0;
    // A negative r·v means the object is moving inward, past apogee on a closed orbit, so the
    // anomaly lies beyond 180 degrees.
    const double nu = e > 1e-12 ? angle(Dot(ev, r) / (e * rn), Dot(r, v) < 0) : 0;
    double mean = 0;
    if (e < 1) {
        // The eccentric anomaly comes out between -180 and 180 degrees, so a full turn is added
        // before fmod. With e = 0.1 and a true anomaly of 270 degrees, ea is about -84.26 and the
        // mean anomaly about 281.44. Open orbits skip this and keep 0.
        const double ea = 2 * std::atan(std::sqrt((1 - e) / (1 + e)) * std::tan(nu / 2));
        mean = std::fmod(ea - e * std::sin(ea) + 2 * kPi, 2 * kPi);
    }
    return {a, e, Degrees(inc), Degrees(raan), Degrees(argp), Degrees(nu), Degrees(mean)};
}

// Heading, ground speed, pitch of a vehicle from its Earth-fixed velocity.
struct FlightValues {
    double heading_deg, ground_speed_km_s, climb_km_s, pitch_deg;
};
// Speeds are relative to the rotating Earth, since the Earth-fixed velocity is projected on the
// local axes. Pitch is the angle of the path above the horizontal, not a modelled attitude.
FlightValues Flight(const PositionRecord& r) {
    const LocalAxes axes = LocalAxesAt(r.lla.lat_deg, r.lla.lon_deg);
    const Vec3 v = r.itrf.velocity;
    const double east = Dot(v, axes.east), north = Dot(v, axes.north), up = Dot(v, axes.up);
    const double ground = std::hypot(east, north);
    // East is passed first so that the angle runs clockwise from north: due east gives 90, and due
    // west gives -90, which becomes 270.
    double heading = Degrees(std::atan2(east, north));
    if (heading < 0) heading += 360;
    return {heading, ground, up, Degrees(std::atan2(up, ground))};
}

enum class Style { Lla, Fixed, Inertial, Classical, AcInstruments, Velocity, MotionCapture };

struct StyleEntry {
    std::string_view name;
    Style style;
    std::string_view header;
};
// Each header must list its columns in the order ReportLine appends them; nothing checks the two
// against each other.
constexpr StyleEntry kStyles[] = {
    {"LLA Position", Style::Lla, "Time (UTCG),Lat (deg),Lon (deg),Alt (km)"},
    {"Fixed Position", Style::Fixed,
     "Time (UTCG),x (km),y (km),z (km),vx (km/sec),vy (km/sec),vz (km/sec)"},
    {"Inertial Position", Style::Inertial,
     "Time (UTCG),x (km),y (km),z (km),vx (km/sec),vy (km/sec),vz (km/sec)"},
    {"Classical Elements", Style::Classical,
     "Time (UTCG),Semi-major Axis (km),Eccentricity,Inclination (deg),RAAN (deg),Arg of Perigee "
     "(deg),"
     "True Anomaly (deg),Mean Anomaly (deg)"},
    {"ACInstruments", Style::AcInstruments,
     "Time (UTCG),Heading (deg),Lat (deg),Lon (deg),Ground Speed (mph),Alt (km),Pitch (deg),Roll "
     "(deg),"
     "Climb Rate (km/sec)"},
    {"VEL", Style::Velocity, "Speed (km/sec),Time (UTCG)"},
    // Position first, for motion-capture use (GetMoCapReport scales the first three fields).
    {"MoCap", Style::MotionCapture,
     "x (km),y (km),z (km),Heading (deg),Pitch (deg),Roll (deg),Time (UTCG)"},
};

std::string ReportLine(Style style, UtcSeconds t, const PositionRecord& r) {
    std::string line;
    // The two styles left out here put the time last, so their line must start empty.
    if (style != Style::Velocity && style != Style::MotionCapture) line = FormatUtcgText(t);
    switch (style) {
        case Style::Lla:
            Append(line, r.lla.lat_deg);
            Append(line, r.lla.lon_deg);
            Append(line, r.lla.alt_km);
            break;
        case Style::Fixed:
            AppendState(line, r.itrf);
            break;
        case Style::Inertial:
            AppendState(line, r.gcrf);
            break;
        case Style::Classical:
            for (double v : ClassicalElements(r.gcrf)) Append(line, v);
            break;
        case Style::AcInstruments: {
            const FlightValues f = Flight(r);
            Append(line, f.heading_deg);
            Append(line, r.lla.lat_deg);
            Append(line, r.lla.lon_deg);
            Append(line, f.ground_speed_km_s * kMphPerKmS);
            Append(line, r.lla.alt_km);
            Append(line, f.pitch_deg);
            Append(line, 0);  // no bank model: wings level
            Append(line, f.climb_km_s);
            break;
        }
        case Style::Velocity:
            line = NumberWord(Norm(r.itrf.velocity)) + "," + FormatUtcgText(t);
            break;
        case Style::MotionCapture: {
            const FlightValues f = Flight(r);
            for (double v : {r.itrf.position.x, r.itrf.position.y, r.itrf.position.z, f.heading_deg,
                             f.pitch_deg, 0.0}) {
                Append(line, v);
            }
            line += "," + FormatUtcgText(t);
            break;
        }
    }
    return line;
}

// The position record a style needs: the inertial state only for the inertial styles (it
// costs several times the rest).
PositionRecord RecordFor(Style style, const Scenario& scenario, const SceneObject& object,
                         UtcSeconds t) {
    if (style == Style::Inertial || style == Style::Classical)
        return PositionOf(scenario, object, t);
    // The inertial state stays zero here, so a new style that reads gcrf must be added to the test
    // above.
    PositionRecord record{};
    record.itrf = ItrfStateOf(scenario, object, t);
    record.lla = ItrfToGeodetic(record.itrf.position);
    record.rates = ItrfRates(record.itrf);
    return record;
}

// GetReport <object> "<style>" [<from> <to> [<step>]]
Reply GetReport(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    const auto object = ObjectArgument(context, args, "object");
    const std::string name = args.Text("report style");
    // Style names match without regard to letter case or blanks ("LLAPosition", a name that
    // can also name an XML report).
    const auto squeezed = [](std::string_view text) {
        std::string out;
        for (char c : text) {
            if (c != ' ') out += automation::FoldChar(c);
        }
        return out;
    };
    // The access styles take the second object after the style.
    if (squeezed(name) == "access" || squeezed(name) == "aer") {
        // This must come before the table lookup, which lacks these two names, and the remaining
        // arguments are handed over unread.
        return AccessReport(context, *object, squeezed(name) == "aer", args);
    }
    const StyleEntry* style = nullptr;
    for (const StyleEntry& entry : kStyles) {
        if (squeezed(entry.name) == squeezed(name)) style = &entry;
    }
    if (!style) {
        std::string list;
        for (const StyleEntry& entry : kStyles)
            list += (list.empty() ? "" : ", ") + std::string(entry.name);
        list += ", Access, AER";
        throw InputError("unknown report style '" + name + "' (known: " + list + ")");
    }
    const Scenario& scenario = context.scenario;
    // Later sources override earlier ones: the scenario period, the object's ephemeris span, its
    // own start and stop, then times given in the command.
    UtcSeconds from = scenario.start, to = scenario.stop;
    std::optional<std::pair<UtcSeconds, UtcSeconds>> span;
    if (const SceneObject* mover = object.get(); mover->built) span = mover->built->Span();
    if (span) std::tie(from, to) = *span;
    if (object->start) from = *object->start;
    if (object->stop) to = *object->stop;
    double step = object->step_s.value_or(scenario.step_s);
    // Catches a second object before it is parsed as a start time and gives a misleading error.
    if (!args.AtEnd() && !args.NextIsTime() && scenario.Find(args.Peek())) {
        throw InputError("the report style '" + std::string(style->name) +
                         "' takes no second object (Access and AER do)");
    }
    if (!args.AtEnd()) {
        from = args.Time("start time");
        to = args.Time("stop time");
        if (!args.AtEnd()) step = args.Number("time step");
    }
    args.End();
    if (to < from) throw InputError("the stop time comes before the start time");
    // Written as a negation so that NaN is refused too.
    if (!(step > 0)) throw InputError("the time step must be positive");
    if (span) {  // an ephemeris answers only within its span
        from = std::max(from, span->first);
        to = std::min(to, span->second);
        if (to < from) throw InputError("the object's ephemeris does not cover the time span");
    }
    // Lines at whole steps from the start: 100 s at a step of 30 gives floor(3.33) + 1 = 4, at 0,
    // 30, 60 and 90. The count stays a double until the limit is checked, so a huge one cannot
    // overflow the cast.
    const double count = std::floor((to - from) / step) + 1;
    if (count > kMaxReportLines) {
        throw InputError("the report would have more than 1000000 lines; choose a larger step");
    }
    Reply reply;
    // Room for the title, the column line and a closing stop line.
    reply.reserve(static_cast<std::size_t>(count) + 3);
    // The instrument report opens with a title line above its column line, so that its first
    // values stand in line 2.
    if (style->style == Style::AcInstruments)
        reply.push_back("ACInstruments " + scenario.PathOf(*object));
    reply.emplace_back(style->header);
    const auto n = static_cast<std::size_t>(count);
    for (std::size_t i = 0; i <= n; ++i) {
        CheckInterrupt(context.interrupt);
        // Multiplying instead of adding the step repeatedly keeps rounding errors from building
        // up.
        UtcSeconds t = from + static_cast<double>(i) * step;
        if (i == n) {  // the stop time closes the report unless the steps reached it
            // n is at least 1, as the stop is not before the start. For 100 s at 30 the last step
            // is 90, so a line at 100 follows; for 90 s it is already 90 and the loop ends.
            if (to - (from + static_cast<double>(n - 1) * step) < 1e-6) break;
            t = to;
        }
        reply.push_back(ReportLine(style->style, t, RecordFor(style->style, scenario, *object, t)));
    }
    return reply;
}

constexpr CommandEntry kCommands[] = {
    {"Position", Position},
    {"GetReport", GetReport},
};

}  // namespace

// The span points into a table with static storage, so it stays valid for the whole run.
std::span<const CommandEntry> ReportCommands() {
    return kCommands;
}

}  // namespace orvex
