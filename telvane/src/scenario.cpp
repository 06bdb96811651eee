#include "telvane/scenario.h"

#include <array>
#include <string_view>

#include "command_text.h"
#include "functions.h"
#include "reply_text.h"
#include "telvane/connect.h"

namespace telvane {

namespace {

using command::Quoted;

// The word carries its own leading blank, so it can directly follow an object path. Every value
// other than DescLong gives the short form.
std::string DescriptionWord(DescType dtype) {
    return dtype == DescType::DescLong ? " Long" : " Short";
}

// The commands of the animation options, indexed by value - 1; AnimateSetTime takes a date.
constexpr std::array<std::string_view, 15> kAnimateCommands = {
    "Animate Scenario/* Pause",
    "Animate Scenario/* Reset",
    "Animate Scenario/* Faster",
    "Animate Scenario/* Slower",
    "Animate Scenario/* SetValues",
    "Animate Scenario/* Start",
    "Animate Scenario/* Step",
    "Animate Scenario/* SetRefreshMode",
    "Animate Scenario/* SetTime ",
    "Animate Scenario/* TimeStep",
    "Animate Scenario/* XRealTimeMultiplier",
    "Animate Scenario/* SetAnimationMode",
    "Animate Scenario/* RealTimeOffset",
    "Animate Scenario/* Start Loop",
    "Animate Scenario/* Start End",
};

constexpr char kTimePeriodError[] = "error setting scenario time period. ";

}  // namespace

// Catches nothing itself. Callers that promise an error text or an empty result wrap it, while
// GetScenPath and GetDefaultDir let its exceptions through.
std::string ScenarioOps::FirstLine(const std::string& command) {
    return Send(command).Line(0);
}

std::string ScenarioOps::GetScenPath(const std::string& ScenName) {
    // With no name given, the wildcard path is sent instead of a named scenario.
    return FirstLine(ScenName.empty() ? "GetScenPath */" : "GetScenPath Scenario/" + ScenName);
}

std::string ScenarioOps::GetEpoch(std::string& serr) {
    std::string result;
    CatchInto(serr, [&] { result = FirstLine("GetEpoch *"); });
    return result;
}

std::string ScenarioOps::GetScenarioName() {
    return ScenarioNameField;
}

// Fills the two times from the first two comma-separated fields of the reply. If sending fails,
// both keep the caller's values; if the reply has no comma, StartTime is already replaced when the
// error is raised, and StopTime is not.
bool ScenarioOps::GetTimePeriod(std::string& StartTime, std::string& StopTime, std::string& sError,
                                const std::string& ObjectPath) {
    return CatchInto(sError, [&] {
        const std::string command = ObjectPath.empty()
                                        ? "GetTimePeriod Scenario/" + ScenarioNameField
                                        : "GetTimePeriod " + ObjectPath;
        // The fields lose their blanks only, as the application pads its date lists. A line
        // without a comma, an empty one among them, still has its field 0.
        const std::string line = FirstLine(command);
        const std::string_view view = line;
        const std::size_t comma = view.find(',');
        // Without a comma the count is npos, so the whole line becomes StartTime.
        StartTime = std::string(text::TrimBlanks(view.substr(0, comma)));
        if (comma == std::string_view::npos) {
            // Thrown inside the guarded part, so the caller gets false and a text in sError, not
            // an exception.
            throw automation::Error(automation::ErrorCode::SubscriptOutOfRange);
        }
        const std::size_t next = view.find(',', comma + 1);
        // The second field ends at the next comma or, without one, at the end of the line. For
        // "10, 20, 30" comma is 2 and next is 6, so 6 - 2 - 1 = 3 characters are taken from
        // position 3, and trimming " 20" leaves "20".
        StopTime = std::string(text::TrimBlanks(
            view.substr(comma + 1, next == std::string_view::npos ? std::string_view::npos
                                                                  : next - comma - 1)));
    });
}

std::string ScenarioOps::GetDefaultDir() {
    return FirstLine("GetDefaultDir /");
}

std::string ScenarioOps::GetDescription(const std::string& objpath, DescType dtype,
                                        std::string& serr) {
    std::string result;
    CatchInto(serr,
              [&] { result = FirstLine("GetDescription " + objpath + DescriptionWord(dtype)); });
    return result;
}

// The returned text is empty on success and failure alike, so only serr tells them apart. The
// description is sent as it stands, without quotes, as the last part of the command.
std::string ScenarioOps::SetDescription(const std::string& objpath, DescType dtype,
                                        const std::string& Description, std::string& serr) {
    CatchInto(serr, [&] {
        Send("SetDescription " + objpath + DescriptionWord(dtype) + " " + Description);
    });
    return {};
}

bool ScenarioOps::LoadScenario(const std::string& ScenPath, std::string& serr) {
    try {
        Send("Load / Scenario " + ScenPath);
        return true;
    } catch (...) {
        // The path is added after the error text, so the message names the scenario that failed to
        // load.
        serr = automation::DescribeCurrentException() + " " + ScenPath;
        return false;
    }
}

automation::Variant ScenarioOps::GetTime() {
    return {};
}

// Only the date is quoted; the two format names go into the command as they are. After an error
// the result is empty and serr holds the reason.
std::string ScenarioOps::ConvertDate(const std::string& InputFormat,
                                     const std::string& OutputFormat, const std::string& DateTime,
                                     std::string& serr) {
    std::string result;
    CatchInto(serr, [&] {
        result =
            FirstLine("ConvertDate * " + InputFormat + " " + OutputFormat + " " + Quoted(DateTime));
    });
    return result;
}

std::string ScenarioOps::GetAnimTime() {
    try {
        return FirstLine("GetAnimTime *");
    } catch (...) {
        automation::RethrowThreadExit();
        return {};
    }
}

// Both times are quoted, so each stays a single argument even with blanks inside. On failure serr
// is replaced by the fixed prefix followed by the error's own text.
bool ScenarioOps::SetTimePeriod(const std::string& StartTimeUTG, const std::string& EndTimeUTG,
                                std::string& serr) {
    try {
        Send("SetTimePeriod */ " + Quoted(StartTimeUTG) + " " + Quoted(EndTimeUTG));
        return true;
    } catch (...) {
        serr = kTimePeriodError + automation::DescribeCurrentException();
        return false;
    }
}

bool ScenarioOps::SetEpoch(const std::string& TimeUTG, std::string& serr) {
    try {
        Send("SetEpoch */ " + Quoted(TimeUTG));
        return true;
    } catch (...) {
        serr = kTimePeriodError + automation::DescribeCurrentException();
        return false;
    }
}

std::string ScenarioOps::ConvertDateToUTCG(automation::Date d) {
    return functions::FormatUTCGText(d);
}

automation::Date ScenarioOps::ConvertUTCGtoDate(const std::string& UTCGDateTime,
                                                std::string& serr) {
    return functions::ParseUTCGText(UTCGDateTime, serr);
}

// The command wants the values in another order than the parameters: start, time step, refresh
// value, then end. Swapping them to match the signature would send the end time where the step
// belongs.
bool ScenarioOps::AnimateValues(const std::string& StartTime, const std::string& EndTime,
                                double TimeStep, double RefreshData, std::string& serr) {
    return CatchInto(serr, [&] {
        Send("Animate Scenario/* SetValues " + Quoted(StartTime) + " " +
             automation::NumberText(TimeStep) + " " + automation::NumberText(RefreshData) + " " +
             Quoted(EndTime));
    });
}

bool ScenarioOps::Animate(AnimateOptions AnimateOps, const std::string& sDate) {
    const auto value = static_cast<int32_t>(AnimateOps);
    if (value < 1 || value > static_cast<int32_t>(kAnimateCommands.size())) {
        return false;  // no command for this value: nothing sent
    }
    std::string command(kAnimateCommands[static_cast<std::size_t>(value - 1)]);
    if (AnimateOps == AnimateOptions::AnimateSetTime) command += Quoted(sDate);
    try {
        Send(command);
        return true;
    } catch (...) {
        automation::RethrowThreadExit();
        return false;
    }
}

// As in ReportOps, the numbers stop before the parameters that may be left empty: 3 for
// GetTimePeriod leaves out ObjectPath, and 1 for Animate leaves out sDate.
void ScenarioOps::AddMembers(automation::MemberTable<Connect>& table) {
    table.Method("GetScenPath", &ScenarioOps::GetScenPath)
        .Method("GetEpoch", &ScenarioOps::GetEpoch, 1)
        .Method("GetScenarioName", &ScenarioOps::GetScenarioName)
        .Method("GetTimePeriod", &ScenarioOps::GetTimePeriod, 3)
        .Method("GetDefaultDir", &ScenarioOps::GetDefaultDir)
        .Method("GetDescription", &ScenarioOps::GetDescription, 3)
        .Method("SetDescription", &ScenarioOps::SetDescription, 4)
        .Method("LoadScenario", &ScenarioOps::LoadScenario, 2)
        .Method("GetTime", &ScenarioOps::GetTime)
        .Method("ConvertDate", &ScenarioOps::ConvertDate, 4)
        .Method("GetAnimTime", &ScenarioOps::GetAnimTime)
        .Method("SetTimePeriod", &ScenarioOps::SetTimePeriod, 3)
        .Method("SetEpoch", &ScenarioOps::SetEpoch, 2)
        .Method("ConvertDateToUTCG", &ScenarioOps::ConvertDateToUTCG, 1)
        .Method("ConvertUTCGtoDate", &ScenarioOps::ConvertUTCGtoDate, 2)
        .Method("AnimateValues", &ScenarioOps::AnimateValues, 5)
        .Method("Animate", &ScenarioOps::Animate, 1);
}

}  // namespace telvane
