/*
 * Turns calls that create, load, place, constrain and group objects into command texts and passes
 * them to Send. Small tables map enumerations to command words; an unlisted value either stops the
 * call through NoCommandFor before anything is sent or, for the trajectory and impact options of
 * MissileSet, leaves an empty word in the text. Failures mostly go through CatchInto with the
 * caller's error string, but LoadObject lets them escape, SetPlugInConstraint swallows them, and
 * the sensor operations show them in a message box first.
 */
#include "telvane/configure.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "command_text.h"
#include "reply_text.h"
#include "telvane/connect.h"

namespace telvane {
namespace {

using automation::NumberText;
using command::Quoted;

// The class word of "New / */<word> <name>"; empty when the class cannot be created.
// with_path: the new object's path is handed back to the caller.
struct NewRow {
    // The empty default is what NewObject tests with *row.word, so word must point to a string and
    // never be null.
    const char* word = "";
    bool with_path = false;
};

NewRow NewObjectRow(ObjectType type) {
    switch (type) {
        case ObjectType::Aircraft:
            return {"Aircraft", true};
        case ObjectType::GroundFacility:
            // Creation uses the word Facility, while LoadObjectWord gives GroundFacility for the
            // same type, so the two tables cannot be merged as they stand.
            return {"Facility", true};
        case ObjectType::GroundVehicle:
            return {"GroundVehicle", false};
        case ObjectType::LaunchVehicle:
            return {"LaunchVehicle", false};
        case ObjectType::Missile:
            return {"Missile", false};
        case ObjectType::Satellite:
            return {"Satellite", true};
        case ObjectType::Sensor:
            return {"Sensor", false};
        case ObjectType::Ship:
            return {"Ship", false};
        case ObjectType::Target:
            return {"Target", false};
        default:
            return {};
    }
}

// The class word of "Load / */<word> <path>"; empty when the class cannot be loaded.
const char* LoadObjectWord(ObjectType type) {
    switch (type) {
        case ObjectType::Aircraft:
            return "Aircraft";
        case ObjectType::GroundFacility:
            return "GroundFacility";
        case ObjectType::GroundVehicle:
            return "GroundVehicle";
        case ObjectType::LaunchVehicle:
            return "LaunchVehicle";
        case ObjectType::Missile:
            return "Missile";
        case ObjectType::Satellite:
            return "Satellite";
        case ObjectType::Sensor:
            return "Sensor";
        // Ship and Target end here as well: they have a word for New but none for Load.
        default:
            return "";
    }
}

const char* LaunchWord(LaunchOption option) {
    // Every value other than LnLatGEOC gives LnLatGEOD, so this word is never empty, unlike those
    // of TrajectoryWord and ImpactWord.
    return option == LaunchOption::LnLatGEOC ? "LnLatGEOC" : "LnLatGEOD";
}

const char* TrajectoryWord(TrajOption option) {
    switch (option) {
        case TrajOption::TOF:
            return "TOF";
        case TrajOption::DeltaV:
            return "DeltaV";
        case TrajOption::ApogeeAlt:
            return "ApogeeAlt";
        default:
            // An empty word is not a failure here: MissileSet still sends its command, with two
            // blanks in a row where the word would stand.
            return "";
    }
}

const char* ImpactWord(ImpactOption option) {
    switch (option) {
        case ImpactOption::ImLatGEOD:
            return "ImLatGEOD";
        case ImpactOption::ImLatGEOC:
            return "ImLatGEOC";
        case ImpactOption::LaunchAzEl:
            return "LaunchAzEl";
        default:
            return "";
    }
}

// To two decimal places, a value exactly halfway going to the even neighbour. The value is
// taken as its 15 significant digits, the digits its number text shows, so that 1.015, 2.675
// and 0.025 are halfway as written (1.02, 2.68, 0.02) whatever the binary value beneath;
// scaling by 100 in binary would round some of them one way and some the other.
double RoundTwoDecimals(double value) {
    // Infinities and NaN must leave here, since their text has no digits or exponent for the
    // parsing below. Zero needs no rounding and keeps its sign.
    if (!std::isfinite(value) || value == 0) return value;
    char text[32];
    // The sign is taken off first and put back at the end, so negative values round as mirror
    // images of positive ones. Precision 14 means one digit before the point and 14 after it:
    // 1.015 is written as 1.01500000000000e+00.
    const auto written = std::to_chars(text, text + sizeof text, std::fabs(value),
                                       std::chars_format::scientific, 14);
    // "d.dddddddddddddde+XX": 15 digits, then the decimal exponent of the first one.
    int64_t digits = 0;
    const char* p = text;
    for (; p != written.ptr && *p != 'e'; ++p) {
        // Skipping the point collects all 15 digits as one integer, 101500000000000 for 1.015,
        // which fits easily in 64 bits.
        if (*p >= '0' && *p <= '9') digits = digits * 10 + (*p - '0');
    }
    int exponent = 0;
    // from_chars accepts a minus sign but not a plus sign, so a plus has to be stepped over or the
    // exponent would stay 0.
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), written.ptr, exponent);
    // digits * 10^(exponent - 14); the digits below the hundredths go.
    const int dropped = 14 - exponent - 2;
    // dropped counts the digits below the hundredths. For 1.015 it is 14 - 0 - 2 = 12; from 1e12
    // upwards it is 0 or less, and the value goes back unchanged.
    if (dropped <= 0) return value;  // no digit below the hundredths
    int64_t hundredths = 0;
    // With 15 dropped digits the value lies between 0.001 and 0.01 and can still round up: 0.009
    // gives digits 900000000000000 against a half of 500000000000000, hence 0.01. The limit also
    // keeps unit at 10^15 or less, within 64 bits.
    if (dropped <= 15) {
        int64_t unit = 1;
        for (int i = 0; i < dropped; ++i) unit *= 10;
        hundredths = digits / unit;
        const int64_t rest = digits % unit;
        const int64_t half = unit / 2;
        // For 1.015, hundredths is 101 and rest equals half; 101 is odd, so it becomes 102. For
        // 0.025, hundredths is 2, already even, and stays.
        if (rest > half || (rest == half && hundredths % 2 != 0)) ++hundredths;
    }  // else below a thousandth: rounds to 0
    // The integer is exact, so this single division gives the double nearest to the two-decimal
    // value.
    const double rounded = static_cast<double>(hundredths) / 100.0;
    return value < 0 ? -rounded : rounded;
}

// A failure of the sensor operations is shown to the user before it is reported.
bool CatchShown(std::string& serr, const auto& body) {
    // The inner handler sits inside the CatchInto body so that the message box comes first and the
    // error string is filled afterwards.
    return CatchInto(serr, [&] {
        try {
            body();
        } catch (...) {
            automation::MessageBox(automation::DescribeCurrentException(), "Telvane");
            // Without this rethrow the body would end normally and CatchInto would take the
            // operation for a success.
            throw;
        }
    });
}

}  // namespace

// --- Creating and loading objects ---

bool ConfigureOps::NewObject(const std::string& ObjName, ObjectType ObjType, std::string& objpath,
                             std::string& serr) {
    return CatchInto(serr, [&] {
        const NewRow row = NewObjectRow(ObjType);
        // The check comes before objpath is written, so a type that cannot be created leaves the
        // caller's path untouched.
        if (!*row.word) command::NoCommandFor();
        if (row.with_path) objpath = std::string("*/") + row.word + "/" + ObjName;
        Send(std::string("New / */") + row.word + " " + ObjName);
    });
}

bool ConfigureOps::LoadObject(ObjectType ObjType, const std::string& objpath,
                              std::string& /*serr*/) {
    // There is no CatchInto here: an unlisted type or a failing Send leaves as an exception, and
    // the error string is not touched. The method therefore returns true or does not return.
    const char* word = LoadObjectWord(ObjType);
    if (!*word) command::NoCommandFor();
    Send(std::string("Load / */") + word + " " + objpath);
    return true;
}

// --- Routes, trajectories and states ---

bool ConfigureOps::AddWayPoint(WayPointOp AddMethod, const std::string& ObjectPath,
                               const std::string& lat, const std::string& lon,
                               const std::string& alt, std::string& sError, const std::string& Time,
                               const std::string& Velocity, const std::string& Accel) {
    return CatchInto(sError, [&] {
        // The method word decides which optional arguments are used: Velocity and Accel, Velocity
        // alone, or Time alone. The others are ignored, whatever they hold.
        std::string tail;
        switch (AddMethod) {
            case WayPointOp::DetTimeFromVelAcc:
                tail = " DetTimeFromVelAcc " + lat + " " + lon + " " + alt + " " + Velocity + " " +
                       Accel;
                break;
            case WayPointOp::DetTimeAccFromVel:
                tail = " DetTimeAccFromVel " + lat + " " + lon + " " + alt + " " + Velocity;
                break;
            case WayPointOp::DetVelFromTime:
                tail = " DetVelFromTime " + lat + " " + lon + " " + alt + " " + Quoted(Time);
                break;
            default:
                // NoCommandFor throws, so Send below is never reached with an empty tail.
                command::NoCommandFor();
        }
        Send("Addwaypoint " + ObjectPath + tail);
    });
}

bool ConfigureOps::MissileSet(const std::string& ObjectPath, const std::string& StartTime,
                              int16_t stepsize, LaunchOption LOption, const std::string& LLat,
                              const std::string& LLon, const std::string& LAltRad,
                              TrajOption TrajOpt, const std::string& TrajParam,
                              ImpactOption IOption, const std::string& I1, const std::string& I2,
                              const std::string& I3, std::string& serr) {
    return CatchInto(serr, [&] {
        // The order of the pieces is the order of the command's arguments. Only StartTime is
        // quoted; the other texts go in as given, so a blank inside one of them would split it in
        // two.
        const std::string text = "Missile " + ObjectPath + " TRAJECTORY " + Quoted(StartTime) +
                                 " " + NumberText(stepsize) + " " + LaunchWord(LOption) + " " +
                                 LLat + " " + LLon + " " + LAltRad + " " + TrajectoryWord(TrajOpt) +
                                 " " + TrajParam + " " + ImpactWord(IOption) + " " + I1 + " " + I2 +
                                 " " + I3;
        // Blanks at the ends go; those left by an empty word or argument inside stay.
        Send(std::string(text::TrimBlanks(text)));
    });
}

bool ConfigureOps::SetPositionLLA(const std::string& objpath, const std::string& DateTime,
                                  double lat, double lon, double Altitude, double /*LatRate*/,
                                  double /*LonRate*/, double /*AltRate*/, std::string& serr) {
    return CatchInto(serr, [&] {
        // Rounding happens before the number text is made, so a latitude of 1.015 is sent as 1.02.
        // SetPositionFacilityTarget sends its numbers without this rounding.
        Send("Setposition " + objpath + " " + Quoted(DateTime) + " " +
             NumberText(RoundTwoDecimals(lat)) + " " + NumberText(RoundTwoDecimals(lon)) + " " +
             NumberText(RoundTwoDecimals(Altitude)));
    });
}

bool ConfigureOps::SetPositionFacilityTarget(const std::string& objpath, double lat, double lon,
                                             double alt, std::string& serr) {
    return CatchInto(serr, [&] {
        Send("Setposition " + objpath + " Geodetic " + NumberText(lat) + " " + NumberText(lon) +
             " " + NumberText(alt));
    });
}

bool ConfigureOps::SetAttitude(const std::string& objpath, const std::string& AttitudeFilePath,
                               std::string& serr) {
    return CatchInto(serr, [&] {
        Send("SetAttitude " + objpath + " File " + Quoted(AttitudeFilePath) + " SaveLocally");
    });
}

bool ConfigureOps::SetState(const std::string& objpath, const std::string& EphemerisFilePath,
                            std::string& serr) {
    return CatchInto(serr, [&] {
        Send("SetState " + objpath + " File " + Quoted(EphemerisFilePath) + " SaveLocally");
    });
}

bool ConfigureOps::SetStateGreatArc(const std::string& objpath, const std::string& gaFile,
                                    std::string& serr) {
    return CatchInto(serr, [&] { Send("SetStateGreatArc " + objpath + " " + Quoted(gaFile)); });
}

bool ConfigureOps::TLEFileLoad(const std::string& TLEFilePath, bool PropOn, double TimeStep,
                               const std::string& StartTime, const std::string& StopTime,
                               bool CNStateOn, bool MergeOn, std::string& serr,
                               const std::string& SSCNo) {
    return CatchInto(serr, [&] {
        // The option words bring their own blanks on both sides, so the text ends in a blank after
        // the MERGE word; unlike in MissileSet it is sent untrimmed. An empty SSCNo leaves two
        // blanks after the file path.
        Send("TLEFileLoad */ " + Quoted(TLEFilePath) + " " + SSCNo +
             (PropOn ? " PROPOn " : " PROPOff ") + NumberText(TimeStep) + " " + StartTime + " " +
             StopTime + (CNStateOn ? " CNOn " : " CNOff ") + "NewConstellation" +
             (MergeOn ? " MERGEOn " : " MERGEOff "));
    });
}

// --- Sensors, constraints and groupings ---

bool ConfigureOps::SensorPoint(const std::string& objpath, double Az, double El,
                               std::string& serr) {
    return CatchShown(serr, [&] {
        Send("Point " + objpath + " Fixed AzEl " + NumberText(Az) + " " + NumberText(El));
    });
}

bool ConfigureOps::SensorDefine(const std::string& objpath, SensorType SenType, std::string& serr,
                                double A, double B, double c, double d, double /*E*/) {
    return CatchShown(serr, [&] {
        // Tested inside the body, so that an unsupported sensor type is also shown to the user and
        // reported, with nothing sent.
        if (SenType != SensorType::Conical) command::NoCommandFor();
        Send("Define " + objpath + " Conical " + NumberText(A) + " " + NumberText(B) + " " +
             NumberText(c) + " " + NumberText(d));
    });
}

bool ConfigureOps::SetConstraint(const std::string& objpath, const std::string& ConstraintName,
                                 bool /*ConstraintOn*/, double min, double Max, std::string& serr) {
    return CatchInto(serr, [&] {
        Send("SetConstraint " + objpath + " " + ConstraintName + " Min " + NumberText(min) +
             " Max " + NumberText(Max));
    });
}

automation::Variant ConfigureOps::SetPlugInConstraint(const std::string& objpath,
                                                      const std::string& /*ConstraintName*/,
                                                      bool /*ConstraintOn*/, double /*min*/,
                                                      double Max) {
    // A failure is dropped and the result is an empty variant either way, so the caller cannot
    // tell whether the command worked.
    command::Quietly([&] { Send("SetConstraint " + objpath + " Range Max " + NumberText(Max)); });
    return {};
}

bool ConfigureOps::Chains(const std::string& ChainName, const std::string& TrunObjPath, bool AddTo,
                          bool Compute, std::string& serr) {
    return CatchInto(serr, [&] {
        const std::string chain = "Chains */Chain/" + ChainName;
        if (AddTo) {
            // The members change before the chain is computed. If this command throws, the
            // computation is not sent.
            Send(chain + " Add " + TrunObjPath);
            Send(chain + " Compute");
        } else {
            // Removing computes the chain again only when Compute is set.
            Send(chain + " Remove " + TrunObjPath);
        }
        if (Compute) Send(chain + " Compute");
    });
}

bool ConfigureOps::Constellations(const std::string& ConnName, const std::string& TrunObjPath,
                                  bool AddTo, std::string& serr) {
    return CatchInto(serr, [&] {
        if (AddTo) {
            Send("Chains Scenario/" + ScenarioNameField + "/Constellation/" + ConnName + " Add " +
                 TrunObjPath);
        } else {
            Send("Chains */Constellation/" + ConnName + " Remove " + TrunObjPath);
        }
    });
}

void ConfigureOps::AddMembers(automation::MemberTable<Connect>& table) {
    // The number is smaller than the parameter count for AddWayPoint, TLEFileLoad and
    // SensorDefine, where it leaves out trailing parameters: SSCNo, for example, is the ninth of
    // TLEFileLoad.
    table.Method("NewObject", &ConfigureOps::NewObject, 4)
        .Method("LoadObject", &ConfigureOps::LoadObject, 3)
        .Method("AddWayPoint", &ConfigureOps::AddWayPoint, 6)
        .Method("MissileSet", &ConfigureOps::MissileSet, 14)
        .Method("SetPositionLLA", &ConfigureOps::SetPositionLLA, 9)
        .Method("SetPositionFacilityTarget", &ConfigureOps::SetPositionFacilityTarget, 5)
        .Method("SetAttitude", &ConfigureOps::SetAttitude, 3)
        .Method("SetState", &ConfigureOps::SetState, 3)
        .Method("SetStateGreatArc", &ConfigureOps::SetStateGreatArc, 3)
        .Method("TLEFileLoad", &ConfigureOps::TLEFileLoad, 8)
        .Method("SensorPoint", &ConfigureOps::SensorPoint, 4)
        .Method("SensorDefine", &ConfigureOps::SensorDefine, 4)
        .Method("SetConstraint", &ConfigureOps::SetConstraint, 6)
        .Method("SetPlugInConstraint", &ConfigureOps::SetPlugInConstraint, 5)
        .Method("Chains", &ConfigureOps::Chains, 5)
        .Method("Constellations", &ConfigureOps::Constellations, 4);
}

}  // namespace telvane
