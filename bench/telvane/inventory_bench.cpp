// Listings, reports and access intervals of Connect against the application double, each
// beside its baseline in the same run: the same command answered through the same channel
// and its reply read out line by line as texts ("raw"). The bare ExecuteCommand without
// reading the reply ("call"), and the reply read by one late-bound call a line, are measured
// as well. Ratios: operation time / raw time.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "orvexsim/application_double.h"
#include "telvane/connect.h"

namespace {

using automation::Variant;

constexpr int kObjects = 50000;
constexpr int kReportLines = 100000;
constexpr int kIntervals = 10000;

const std::string kListCommand = "AllInstanceNames /";
const std::string kReportCommand = "GetReport */Satellite/Sat1 \"LLA Position\"";
const std::string kAccessCommand =
    "Access */Satellite/Sat1 */Facility/F1 TimePeriod 1 Jan 2000 00:00:00.00 "
    "2 Jan 2000 00:00:00.00";

// Satellites with a sensor each; the last object is the satellite Sat49999.
std::string Listing() {
    std::string listing;
    const std::string scenario = "/Application/Orvex/Scenario/Bench/Satellite/Sat";
    for (int i = 0; i < kObjects; ++i) {
        if (i > 0) listing += ' ';
        if (i % 2 == 1) {
            listing += scenario + std::to_string(i);
        } else {
            listing += scenario + std::to_string(i + 1) + "/Sensor/Sen" + std::to_string(i);
        }
    }
    return listing;
}

orvexsim::Lines Report() {
    orvexsim::Lines lines = {"Time (UTCG)  Lat (deg)  Lon (deg)  Alt (km)"};
    for (int i = 1; i < kReportLines; ++i) {
        lines.push_back(std::to_string(1 + i % 28) + " Jan 2000 " + std::to_string(10 + i % 14) +
                        ":" + std::to_string(10 + i % 50) + ":00.000  " + std::to_string(i % 90) +
                        ".123456  -" + std::to_string(i % 180) + ".654321  420." +
                        std::to_string(i % 1000));
    }
    return lines;
}

std::string Intervals() {
    std::string text = std::to_string(kIntervals);
    for (int i = 0; i < kIntervals; ++i) {
        const std::string day = std::to_string(1 + i % 28) + " Jan 2000 ";
        const std::string hour = std::to_string(10 + i % 12);
        text += " " + day + hour + ":00:00.00 " + day + hour + ":30:15.00";
    }
    return text;
}

struct Bench {
    Bench() {
        script->Answer(kListCommand, {Listing()});
        script->Answer(kReportCommand, Report());
        script->Answer(kAccessCommand, {Intervals()});
        Variant channel(command);
        std::string serr;
        connect->LoadXControl(channel, serr);
    }
    // The reply to a command through the channel, every line read as text.
    void Raw(const std::string& text) {
        const telvane::Reply reply(
            automation::CallMethod(command, "ExecuteCommand", text).ToObject());
        const int64_t count = reply.Count();
        for (int64_t i = 0; i < count; ++i) benchmark::DoNotOptimize(reply.Line(i));
        script->ClearCalls();
    }
    // The same, every line read by a late-bound call on the result set.
    void RawLateBound(const std::string& text) {
        const automation::ObjectRef rs =
            automation::CallMethod(command, "ExecuteCommand", text).ToObject();
        const int32_t count = automation::GetProperty(rs, "Count").ToInt32();
        for (int32_t i = 0; i < count; ++i) {
            benchmark::DoNotOptimize(automation::GetProperty(rs, "", Variant(i)).ToText());
        }
        script->ClearCalls();
    }
    void Call(const std::string& text) {
        benchmark::DoNotOptimize(automation::CallMethod(command, "ExecuteCommand", text));
        script->ClearCalls();
    }

    std::shared_ptr<orvexsim::Script> script = std::make_shared<orvexsim::Script>();
    automation::ObjectRef command = std::make_shared<orvexsim::CommandDouble>(script);
    std::shared_ptr<telvane::Connect> connect = std::make_shared<telvane::Connect>();
};

Bench& Shared() {
    static Bench bench;
    return bench;
}

// The baselines: the reply read out line by line, and the bare call.
void Raw(benchmark::State& state, const std::string& command) {
    for (auto _ : state) Shared().Raw(command);
}
void RawLateBound(benchmark::State& state, const std::string& command) {
    for (auto _ : state) Shared().RawLateBound(command);
}
void Call(benchmark::State& state, const std::string& command) {
    for (auto _ : state) Shared().Call(command);
}

// One operation of Connect, its result released within the iteration.
template <class R>
void Operation(benchmark::State& state, R (*op)(telvane::Connect&, std::string& serr)) {
    Bench& b = Shared();
    std::string serr;
    for (auto _ : state) {
        benchmark::DoNotOptimize(op(*b.connect, serr));
        b.script->ClearCalls();
    }
    if (!serr.empty()) state.SkipWithError(serr.c_str());
}

std::string LastSatellite(telvane::Connect& c, std::string& serr) {
    return c.GetObjectPathSatellite("Sat49999", serr);
}
std::shared_ptr<automation::Collection> AllSensors(telvane::Connect& c, std::string& serr) {
    return c.AllSensors(serr);
}
std::shared_ptr<automation::Collection> AllInstanceNames(telvane::Connect& c, std::string& serr) {
    auto names = std::make_shared<automation::Collection>();
    c.AllInstanceNames(serr, names);
    return names;
}
// The same collection, every item then read back as text in place.
std::size_t AllInstanceNamesRead(telvane::Connect& c, std::string& serr) {
    const auto names = AllInstanceNames(c, serr);
    std::size_t characters = 0;
    const auto count = static_cast<std::size_t>(names->Count());
    for (std::size_t i = 1; i <= count; ++i) characters += names->TextAt(i).size();
    return characters;
}
std::shared_ptr<automation::Collection> GetReport(telvane::Connect& c, std::string& serr) {
    return c.GetReport("*/Satellite/Sat1", "LLA Position", true, serr);
}
std::string GetReportString(telvane::Connect& c, std::string& serr) {
    return c.GetReportString("*/Satellite/Sat1", "LLA Position", true, serr);
}
std::shared_ptr<automation::Collection> AccessDates(telvane::Connect& c, std::string& serr) {
    return c.AccessTimePeriod("*/Satellite/Sat1", "*/Facility/F1", "1 Jan 2000 00:00:00.00",
                              "2 Jan 2000 00:00:00.00", false, serr);
}

BENCHMARK_CAPTURE(Raw, Listing, kListCommand)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Call, Listing, kListCommand)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Operation, GetObjectPathSatellite_last, &LastSatellite)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Operation, AllSensors, &AllSensors)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Operation, AllInstanceNames_collection, &AllInstanceNames)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Operation, AllInstanceNames_read, &AllInstanceNamesRead)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Raw, Report, kReportCommand)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Call, Report, kReportCommand)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RawLateBound, Report, kReportCommand)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Operation, GetReport, &GetReport)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Operation, GetReportString, &GetReportString)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Raw, Access, kAccessCommand)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Call, Access, kAccessCommand)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Operation, AccessTimePeriod_dates, &AccessDates)->Unit(benchmark::kMicrosecond);

}  // namespace
