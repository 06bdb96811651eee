#include "telvane/reports.h"

#include <algorithm>

#include "command_text.h"
#include "reply_text.h"
#include "telvane/connect.h"

namespace telvane {

using automation::Collection;
using automation::Date;
using automation::Variant;
using text::Field;

namespace {

constexpr double kFeetPerKilometre = 3280.839895;
// The most characters a report reserves before it is read.
constexpr std::size_t kMostReserved = std::size_t{64} << 20;

// The report command without a time span: the report name between double quotes.
std::string ReportCommand(const std::string& objpath, const std::string& reportname) {
    return "GetReport " + objpath + " " + command::Quoted(reportname);
}

// The report command at one instant: the same time twice, then 1.
std::string InstantReport(const std::string& objpath, const char* report,
                          const std::string& sTime) {
    return "GetReport " + objpath + " " + report + " " + sTime + " " + sTime + " " +
           automation::NumberText(int32_t{1});
}

// Hands each line of a report to add (the header line too when header is set), after
// reserve(lines, text_bytes) is given room for the whole report at once: judged by its first
// line with a quarter to spare, so that a long report is not regrown (and copied) step by
// step. A long first line reserves no more than kMostReserved; the rest grows as needed.
template <class Reserve, class Add>
void ForEachReportLine(const Reply& reply, bool header, Reserve&& reserve, Add&& add) {
    const int64_t last = reply.Count() - 1;
    const int64_t first = header ? 0 : 1;
    std::string scratch;
    for (int64_t i = first; i <= last; ++i) {
        const std::string_view line = reply.Line(i, scratch);
        if (i == first) {
            const auto lines = static_cast<std::size_t>(last - first + 1);
            reserve(lines, std::min(kMostReserved / lines, (line.size() + 3) / 4 * 5) * lines);
        }
        add(line);
    }
}

}  // namespace

// dFrom alone decides: a default Date means no span and gives an empty text, whatever dTo holds.
// Otherwise the text starts with a blank, so callers append it straight to the command.
std::string ReportOps::TimeSpan(Date dFrom, Date dTo) {
    if (dFrom == Date{}) return {};
    const std::string from = Self().ConvertDateToUTCG(dFrom);
    const std::string to = Self().ConvertDateToUTCG(dTo);
    return " " + from + " " + to;
}

// The first reply line is split at blanks and each field is stored as text under the key of the
// same index. The collection exists before the guarded part, so the caller gets one, perhaps
// empty, even after an error.
ReportOps::CollectionRef ReportOps::Position(const std::string& objpath, std::string& serr,
                                             const std::string& PositionDateTime) {
    // The order must match the order of the fields in the reply, since the index is the only link
    // between the two. GetVehicleAltitude looks up "Alt" as "alt", which works because collection
    // keys ignore the case of A to Z.
    static constexpr const char* kKeys[] = {
        "Lat",  "Lon",  "Alt",  "LateRate", "LonRate", "AltRate", "ECF1", "ECF2", "ECF3",
        "ECF4", "ECF5", "ECF6", "ECI1",     "ECI2",    "ECI3",    "ECI4", "ECI5", "ECI6"};
    auto result = std::make_shared<Collection>();
    CatchInto(serr, [&] {
        std::string command = "Position " + objpath;
        if (!PositionDateTime.empty()) {
            command += ' ';
            command += command::Quoted(PositionDateTime);
        }
        // The fields are views into this string, so it has to live until the last AddText.
        const std::string line = Send(command).Line(0);
        const std::vector<std::string_view> fields = text::Split(line, ' ');
        // Six fields always; the twelve Earth-centred ones when there are more than six.
        const std::size_t count = fields.size() > 6 ? std::size(kKeys) : 6;
        for (std::size_t i = 0; i < count; ++i) result->AddText(Field(fields, i), kKeys[i]);
    });
    return result;
}

double ReportOps::GetVehicleAltitude(const std::string& objpath,
                                     const std::string& PositionDateTime, std::string& serr) {
    const CollectionRef record = Self().Position(objpath, serr, PositionDateTime);
    try {
        return automation::TextToDouble(record->Item("alt").ToText());
    } catch (...) {
        automation::RethrowThreadExit();
        return 0.0;
    }
}

Variant ReportOps::GetACInstruments(const std::string& objpath, const std::string& sTime,
                                    double& Alt_Ft, int16_t& Heading, double& Vel_MPH,
                                    const double& /*Yaw*/, double& Pitch, double& Roll,
                                    std::string& serr) {
    try {
        const std::string line = Send(InstantReport(objpath, "ACInstruments", sTime)).Line(2);
        const std::vector<std::string_view> fields = text::Split(line, ',');
        Heading = automation::TextToInt16(Field(fields, 1));
        Alt_Ft = kFeetPerKilometre * automation::TextToDouble(Field(fields, 5));
        Vel_MPH = automation::TextToDouble(Field(fields, 4));
        Pitch = automation::TextToDouble(Field(fields, 6));
        Roll = automation::TextToDouble(Field(fields, 7));
    } catch (...) {
        automation::RethrowThreadExit();
        serr = "No Data";
    }
    return Variant();
}

Variant ReportOps::GetVelocity(const std::string& objpath, const std::string& sTime, double& VEL,
                               std::string& serr) {
    try {
        const std::string line = Send(InstantReport(objpath, "VEL", sTime)).Line(1);
        VEL = automation::TextToDouble(Field(text::Split(line, ','), 0));
    } catch (...) {
        automation::RethrowThreadExit();
        serr = "No Data";
    }
    return Variant();
}

ReportOps::CollectionRef ReportOps::GetReport(const std::string& objpath,
                                              const std::string& reportname, bool Header,
                                              std::string& serr, Date dFrom, Date dTo) {
    auto result = std::make_shared<Collection>();
    CatchInto(serr, [&] {
        const Reply reply = Send(ReportCommand(objpath, reportname) + TimeSpan(dFrom, dTo));
        ForEachReportLine(
            reply, Header,
            [&](std::size_t lines, std::size_t text_bytes) {
                result->Reserve(lines);
                result->ReserveText(text_bytes);
            },
            [&](std::string_view line) { result->AddText(line); });
    });
    return result;
}

std::string ReportOps::GetReportString(const std::string& objpath, const std::string& reportname,
                                       bool Header, std::string& serr, Date dFrom, Date dTo,
                                       const std::string& ToObject) {
    std::string joined;
    const bool read = CatchInto(serr, [&] {
        std::string command = ReportCommand(objpath, reportname) + TimeSpan(dFrom, dTo);
        if (!ToObject.empty()) command = ReportCommand(objpath, reportname) + " " + ToObject;
        const Reply reply = Send(command);
        // Each line as " <line>\r\n".
        ForEachReportLine(
            reply, Header,
            [&](std::size_t lines, std::size_t text_bytes) {
                joined.reserve(text_bytes + 3 * lines);
            },
            [&](std::string_view line) {
                joined += ' ';
                joined += line;
                joined += "\r\n";
            });
    });
    if (!read) return joined;  // as far as it was built, untrimmed
    // Trimmed in place: a long report is not copied once more.
    const std::string_view kept = text::TrimBlanks(text::TrimTrailingWhite(joined));
    const auto start = static_cast<std::size_t>(kept.data() - joined.data());
    const std::size_t length = kept.size();
    joined.resize(start + length);
    joined.erase(0, start);
    return joined;
}

ReportOps::CollectionRef ReportOps::GetMoCapReport(const std::string& objpath,
                                                   const std::string& reportname, bool /*Header*/,
                                                   std::string& serr, Date dFrom, Date dTo) {
    auto result = std::make_shared<Collection>();
    CatchInto(serr, [&] {
        const Reply reply = Send("GetReport " + objpath + " " + reportname + TimeSpan(dFrom, dTo));
        const int64_t last = reply.Count() - 1;
        std::string scratch;
        for (int64_t i = 1; i <= last; ++i) {
            const std::vector<std::string_view> fields = text::Split(reply.Line(i, scratch), ',');
            std::string mocap;
            for (std::size_t f = 0; f < 3; ++f) {
                mocap +=
                    automation::NumberText(1000.0 * automation::TextToDouble(Field(fields, f)));
                mocap += ',';
            }
            mocap += Field(fields, 3);
            mocap += ',';
            mocap += Field(fields, 4);
            mocap += ',';
            mocap += Field(fields, 5);
            result->AddText(mocap);
        }
    });
    return result;
}

std::string ReportOps::GetReportXML(const std::string& objpath, const std::string& reportname,
                                    std::string& serr, Date dFrom, Date dTo) {
    // GetReport puts its errors into serr instead of throwing, so the writer below still runs
    // after a failed read, on the lines collected so far.
    const CollectionRef report = Self().GetReport(objpath, reportname, true, serr, dFrom, dTo);
    try {
        if (!ReportWriter) throw automation::Error(automation::ErrorCode::ObjectNotSet);
        return ReportWriter->CreateXMLReport(reportname, report, serr, {}, {});
    } catch (...) {
        // Appended, not assigned, so a message left by GetReport stays in front.
        serr = serr + " " + automation::DescribeCurrentException();
        return {};
    }
}

// Each number counts the leading parameters up to the trailing ones that may be left empty, such
// as dFrom and dTo, so it has to follow any change to a parameter list.
void ReportOps::AddMembers(automation::MemberTable<Connect>& table) {
    table.Method("Position", &ReportOps::Position, 2)
        .Method("GetVehicleAltitude", &ReportOps::GetVehicleAltitude, 3)
        .Method("GetACInstruments", &ReportOps::GetACInstruments, 9)
        .Method("GetVelocity", &ReportOps::GetVelocity, 4)
        .Method("GetReport", &ReportOps::GetReport, 4)
        .Method("GetReportString", &ReportOps::GetReportString, 4)
        .Method("GetMoCapReport", &ReportOps::GetMoCapReport, 4)
        .Method("GetReportXML", &ReportOps::GetReportXML, 3);
}

}  // namespace telvane
