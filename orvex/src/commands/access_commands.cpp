// Access commands: computing accesses over a span or the scenario's period, keeping them,
// listing the kept ones, and the Access and AER reports.
#include <algorithm>
#include <cmath>

#include "access/access.h"
#include "automation/object.h"
#include "commands/commands.h"
#include "time/time_text.h"

namespace orvex {

namespace {

// Bounds the sample times of one AER report. The refusal in AccessReport spells the number out, so
// the two must change together.
constexpr std::size_t kMaxReportLines = 1000000;

// Rounds to milliseconds: 12.34567 becomes 12.346 before it is written.
std::string Seconds(double s) {
    return NumberWord(std::round(s * 1000) / 1000);
}

// "start, stop, duration": one line an interval, as Access … On|Off and Chains … Compute answer.
Reply IntervalLines(const std::vector<AccessInterval>& intervals) {
    Reply reply;
    reply.reserve(intervals.size());
    for (const AccessInterval& i : intervals) {
        reply.push_back(FormatUtcgText(i.start) + ", " + FormatUtcgText(i.stop) + ", " +
                        Seconds(i.stop - i.start));
    }
    return reply;
}

// Keys are compared without regard to case, here and in each search through the kept accesses.
bool SameKey(const std::string& a, const std::string& b) {
    return automation::EqualsNoCase(a, b);
}

// Keeps an access in the scenario, in place of an earlier one of the same two ends.
void Keep(Scenario& scenario, AccessRecord record) {
    // The direction counts: an access from A to B does not replace one from B to A.
    const auto same = std::find_if(
        scenario.accesses.begin(), scenario.accesses.end(), [&](const AccessRecord& r) {
            return SameKey(r.from, record.from) && SameKey(r.to, record.to);
        });
    if (same != scenario.accesses.end()) {
        *same = std::move(record);
    } else {
        scenario.accesses.push_back(std::move(record));
    }
}

// Access <a> <b> TimePeriod <from> <to> | TimePeriod Scenario | On|Off On|Off On|Off
Reply Access(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    const auto from = ObjectArgument(context, args, "from object");
    const auto to = ObjectArgument(context, args, "to object");
    Scenario& scenario = context.scenario;
    // This form only answers; nothing is kept in the scenario. The On|Off form further down is the
    // one that stores a record.
    if (args.TakeIf("TimePeriod")) {
        UtcSeconds start = scenario.start, stop = scenario.stop;
        if (!args.TakeIf("Scenario")) {
            start = args.Time("start time");
            stop = args.Time("stop time");
        }
        args.End();
        const auto intervals = ComputeAccess(scenario, *from, *to, start, stop, context.interrupt);
        if (intervals.empty()) return {"NoAccesses"};
        // One line holds the count and then each start and stop, so two intervals give "2 start1
        // stop1 start2 stop2".
        std::string text = std::to_string(intervals.size());
        for (const AccessInterval& i : intervals)
            text += " " + FormatUtcgText(i.start) + " " + FormatUtcgText(i.stop);
        return {text};
    }
    AccessRecord record;
    record.line_graphics = args.Choice("line graphics", {"On", "Off"}) == 0;
    record.animation_graphics = args.Choice("animation graphics", {"On", "Off"}) == 0;
    record.static_graphics = args.Choice("static graphics", {"On", "Off"}) == 0;
    args.End();
    // The record holds keys rather than the objects, so AllAccess has to look the ends up again.
    record.from = Scenario::KeyOf(*from);
    record.to = Scenario::KeyOf(*to);
    record.computed_from = scenario.start;
    record.computed_to = scenario.stop;
    // Computed before Keep is called, so an interrupt or a refusal during the computation leaves
    // an earlier record of this pair untouched.
    record.intervals =
        ComputeAccess(scenario, *from, *to, scenario.start, scenario.stop, context.interrupt);
    // Must be built before the next line moves the record, and its intervals with it, into the
    // scenario.
    Reply reply = IntervalLines(record.intervals);
    Keep(scenario, std::move(record));
    return reply;
}

// AllAccess / [ElimDups]: "<from path> <to path>" a kept access (chains' own are not listed).
Reply AllAccess(Context& context, const CommandLine& line) {
    Arguments args(line, 1);
    args.Keyword("/");
    const bool once = args.TakeIf("ElimDups");
    args.End();
    const Scenario& scenario = context.scenario;
    const auto path = [&](const std::string& key) {
        const auto object = scenario.Find("*/" + key);
        // When the key finds no object, the path is put together from the scenario's name and the
        // key.
        return object ? scenario.PathOf(*object) : "/Scenario/" + scenario.name + "/" + key;
    };
    Reply reply;
    for (std::size_t i = 0; i < scenario.accesses.size(); ++i) {
        const AccessRecord& r = scenario.accesses[i];
        // KeepChainAccess stores a chain under its own key at both ends, which is how its records
        // are told apart here.
        if (SameKey(r.from, r.to)) continue;
        // With ElimDups a pair is skipped if an earlier record joins the same two ends in either
        // direction: of A B, B A and A C, the first and the last are listed. Without it both
        // directions appear.
        const bool listed =
            once && std::any_of(scenario.accesses.begin(),
                                scenario.accesses.begin() + static_cast<std::ptrdiff_t>(i),
                                [&](const AccessRecord& e) {
                                    return (SameKey(e.from, r.from) && SameKey(e.to, r.to)) ||
                                           (SameKey(e.from, r.to) && SameKey(e.to, r.from));
                                });
        if (!listed) reply.push_back(path(r.from) + " " + path(r.to));
    }
    return reply;
}

// A new command of this group needs a line here; Engine's table is filled from these entries, with
// names folded for case.
constexpr CommandEntry kCommands[] = {
    {"Access", Access},
    {"AllAccess", AllAccess},
};

}  // namespace

std::span<const CommandEntry> AccessCommands() {
    // The span views a static array, so it stays valid after the call.
    return kCommands;
}

// Gives interval rows, or azimuth, elevation and range over time when look_angles is set. Nothing
// is kept in the scenario.
Reply AccessReport(Context& context, const SceneObject& from, bool look_angles, Arguments& args) {
    const auto to = ObjectArgument(context, args, "to object");
    const Scenario& scenario = context.scenario;
    UtcSeconds start = scenario.start, stop = scenario.stop;
    // The object's own step goes before the scenario's; a step given in the command replaces both.
    double step = from.step_s.value_or(scenario.step_s);
    // Start and stop come as a pair, and the step can only follow them.
    if (!args.AtEnd()) {
        start = args.Time("start time");
        stop = args.Time("stop time");
        if (!args.AtEnd()) step = args.Number("time step");
    }
    args.End();
    if (stop < start) throw InputError("the stop time comes before the start time");
    // Written as !(step > 0) so that NaN is refused too.
    if (!(step > 0) || !std::isfinite(step)) throw InputError("the time step must be positive");
    const auto intervals = ComputeAccess(scenario, from, *to, start, stop, context.interrupt);
    Reply reply;
    if (!look_angles) {
        reply.emplace_back("Access,Start Time (UTCG),Stop Time (UTCG),Duration (sec)");
        for (std::size_t i = 0; i < intervals.size(); ++i) {
            reply.push_back(std::to_string(i + 1) + "," + FormatUtcgText(intervals[i].start) + "," +
                            FormatUtcgText(intervals[i].stop) + "," +
                            Seconds(intervals[i].stop - intervals[i].start));
        }
        return reply;
    }
    // Every step from each interval's start, and its stop.
    std::vector<UtcSeconds> times;
    for (const AccessInterval& i : intervals) {
        const double steps = std::floor((i.stop - i.start) / step);
        // Checked before any time of this interval is added, and in floating point, so a tiny step
        // is refused instead of filling memory. The 2 stands for the sample at the start and a
        // possible one at the stop.
        if (static_cast<double>(times.size()) + steps + 2 > kMaxReportLines) {
            throw InputError("the report would have more than 1000000 lines; choose a larger step");
        }
        // For 100 s at a step of 30, steps is 3: samples at 0, 30, 60 and 90, then the stop at
        // 100. Multiplying by k avoids the rounding error that repeated adding would build up.
        for (double k = 0; k <= steps; ++k) times.push_back(i.start + k * step);
        // At a step of 25 the last sample already falls on the stop; the tolerance keeps rounding
        // from adding it twice.
        if (i.stop - times.back() > 1e-6) times.push_back(i.stop);
    }
    const auto looks = LookAnglesAt(scenario, from, *to, times, context.interrupt);
    reply.reserve(times.size() + 1);
    reply.emplace_back("Time (UTCG),Azimuth (deg),Elevation (deg),Range (km)");
    // looks is read by the index of times, so the two must stay in the same order and of equal
    // length.
    for (std::size_t k = 0; k < times.size(); ++k) {
        reply.push_back(FormatUtcgText(times[k]) + "," + NumberWord(looks[k].azimuth_deg) + "," +
                        NumberWord(looks[k].elevation_deg) + "," + NumberWord(looks[k].range_km));
    }
    return reply;
}

Reply KeepChainAccess(Context& context, const SceneObject& chain) {
    Scenario& scenario = context.scenario;
    AccessRecord record;
    // The same key at both ends marks the record as a chain's, and lets Keep replace the result of
    // an earlier computation of this chain.
    record.from = record.to = Scenario::KeyOf(chain);
    record.computed_from = scenario.start;
    record.computed_to = scenario.stop;
    record.intervals =
        ComputeChainAccess(scenario, chain, scenario.start, scenario.stop, context.interrupt);
    // As in Access, the lines are taken from the record before it is moved away.
    Reply reply = IntervalLines(record.intervals);
    Keep(scenario, std::move(record));
    return reply;
}

}  // namespace orvex
