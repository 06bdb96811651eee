#pragma once
// Position and motion state, and named reports.
#include <cstdint>
#include <memory>
#include <string>

#include "automation/automation.h"
#include "telvane/connect_core.h"
#include "telvane/enums.h"
#include "telvane/export.h"

namespace telvane {

class TELVANE_API ReportOps : public virtual ConnectCore {
  public:
    using CollectionRef = std::shared_ptr<automation::Collection>;

    // The position record: "Lat", "Lon", "Alt", "LateRate", "LonRate", "AltRate" and, when the
    // reply has more than six fields, "ECF1" to "ECF6" and "ECI1" to "ECI6", as texts.
    CollectionRef Position(const std::string& objpath, std::string& serr,
                           const std::string& PositionDateTime = {});
    // The "Alt" item of Position as a number; 0 on any failure, which this writes nowhere.
    double GetVehicleAltitude(const std::string& objpath, const std::string& PositionDateTime,
                              std::string& serr);
    // Instrument values of the "ACInstruments" report at sTime, written in the order Heading,
    // Alt_Ft (feet), Vel_MPH, Pitch, Roll; Yaw is never written. On failure serr is "No Data"
    // and the values not yet written keep theirs. Always an empty variant.
    automation::Variant GetACInstruments(const std::string& objpath, const std::string& sTime,
                                         double& Alt_Ft, int16_t& Heading, double& Vel_MPH,
                                         const double& Yaw, double& Pitch, double& Roll,
                                         std::string& serr);
    // The speed of the "VEL" report at sTime; "No Data" in serr on failure. Always empty.
    automation::Variant GetVelocity(const std::string& objpath, const std::string& sTime,
                                    double& VEL, std::string& serr);

    // The report's lines, the first one (the header) only when Header is true. A time span is
    // sent only when dFrom is not the zero date.
    CollectionRef GetReport(const std::string& objpath, const std::string& reportname, bool Header,
                            std::string& serr, automation::Date dFrom = {},
                            automation::Date dTo = {});
    // The selected lines joined by CR LF and a blank, white space trimmed; ToObject, when
    // given, replaces the time span.
    std::string GetReportString(const std::string& objpath, const std::string& reportname,
                                bool Header, std::string& serr, automation::Date dFrom = {},
                                automation::Date dTo = {}, const std::string& ToObject = {});
    // Each line after the first as six fields, the first three scaled by 1000. Header is
    // accepted and not used.
    CollectionRef GetMoCapReport(const std::string& objpath, const std::string& reportname,
                                 bool Header, std::string& serr, automation::Date dFrom = {},
                                 automation::Date dTo = {});
    // The report with its header, handed to the kept XML report writer.
    std::string GetReportXML(const std::string& objpath, const std::string& reportname,
                             std::string& serr, automation::Date dFrom = {},
                             automation::Date dTo = {});

    static void AddMembers(automation::MemberTable<Connect>& table);

  private:
    // " " + from + " " + to when dFrom is not the zero date, else nothing.
    std::string TimeSpan(automation::Date dFrom, automation::Date dTo);
};

}  // namespace telvane
