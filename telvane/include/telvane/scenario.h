#pragma once
// Scenario queries, time settings, date conversion and animation control.
#include <cstdint>
#include <string>

#include "automation/automation.h"
#include "telvane/connect_core.h"
#include "telvane/enums.h"
#include "telvane/export.h"

namespace telvane {

enum class DescType : int32_t {
    DescLong = 1,
    DescShort = 2,
};

enum class AnimateOptions : int32_t {
    AnimatePause = 1,
    AnimateReset = 2,
    AnimateFaster = 3,
    AnimateSlower = 4,
    AnimateSetValues = 5,
    AnimateStart = 6,
    AnimateSTEP = 7,
    AnimateSetRefreshMode = 8,
    AnimateSetTime = 9,
    AnimateTimeStep = 10,
    AnimateXRealTimeMultiplier = 11,
    AnimateSetAnimationMode = 12,
    AnimateRealTimeOffset = 13,
    AnimateLoop = 14,
    AnimateEnd = 15,
};

class TELVANE_API ScenarioOps : public virtual ConnectCore {
  public:
    // Raises its failures to the caller.
    std::string GetScenPath(const std::string& ScenName = {});
    std::string GetEpoch(std::string& serr);
    // The ScenarioName property's text; sends nothing.
    std::string GetScenarioName();
    // StartTime and StopTime receive the two dates of the reply, blanks trimmed.
    bool GetTimePeriod(std::string& StartTime, std::string& StopTime, std::string& sError,
                       const std::string& ObjectPath = {});
    // Raises its failures to the caller.
    std::string GetDefaultDir();
    std::string GetDescription(const std::string& objpath, DescType dtype, std::string& serr);
    // Always an empty text.
    std::string SetDescription(const std::string& objpath, DescType dtype,
                               const std::string& Description, std::string& serr);
    bool LoadScenario(const std::string& ScenPath, std::string& serr);
    // Sends nothing; an empty variant.
    automation::Variant GetTime();
    std::string ConvertDate(const std::string& InputFormat, const std::string& OutputFormat,
                            const std::string& DateTime, std::string& serr);
    // Silent: an empty text on failure.
    std::string GetAnimTime();
    bool SetTimePeriod(const std::string& StartTimeUTG, const std::string& EndTimeUTG,
                       std::string& serr);
    bool SetEpoch(const std::string& TimeUTG, std::string& serr);
    // The application's date text; raises for a serial that is no calendar date.
    std::string ConvertDateToUTCG(automation::Date d);
    // The zero date and the description in serr when the text is no date.
    automation::Date ConvertUTCGtoDate(const std::string& UTCGDateTime, std::string& serr);

    bool AnimateValues(const std::string& StartTime, const std::string& EndTime, double TimeStep,
                       double RefreshData, std::string& serr);
    // Sends the fixed command of AnimateOps (sDate only with AnimateSetTime). Silent: false
    // on failure, and for a value with no command, which sends nothing.
    bool Animate(AnimateOptions AnimateOps, const std::string& sDate = {});

    static void AddMembers(automation::MemberTable<Connect>& table);

  private:
    // Sends one command and returns element 0 of its reply, unchanged.
    std::string FirstLine(const std::string& command);
};

}  // namespace telvane
