#pragma once
// Creating and loading objects; routes, trajectories, states; sensors, constraints, groupings.
#include <cstdint>
#include <string>

#include "automation/automation.h"
#include "telvane/connect_core.h"
#include "telvane/enums.h"
#include "telvane/export.h"

namespace telvane {

// How AddWayPoint determines the leg to the new waypoint.
enum class WayPointOp : int32_t {
    DetTimeFromVelAcc = 1,
    DetTimeAccFromVel = 2,
    DetVelFromTime = 3,
};

enum class LaunchOption : int32_t {
    LnLatGEOD = 1,
    LnLatGEOC = 2,
};

enum class TrajOption : int32_t {
    TOF = 1,
    DelataV = 2,  // the public name; DeltaV is the same value
    DeltaV = 2,
    ApogeeAlt = 3,
};

enum class ImpactOption : int32_t {
    ImLatGEOD = 1,
    ImLatGEOC = 2,
    LaunchAzEl = 3,
};

enum class SensorType : int32_t {
    Conical = 1,
    HalfPower = 2,
    Custom = 3,
    Rectangular = 4,
    SAR = 5,
    SimpleCone = 5,
};

class TELVANE_API ConfigureOps : public virtual ConnectCore {
  public:
    // Creates an object; for Aircraft, GroundFacility and Satellite writes its object path
    // into objpath before the command is sent.
    bool NewObject(const std::string& ObjName, ObjectType ObjType, std::string& objpath,
                   std::string& serr);
    // Loads an object from objpath. Failures are raised; serr is never written.
    bool LoadObject(ObjectType ObjType, const std::string& objpath, std::string& serr);

    bool AddWayPoint(WayPointOp AddMethod, const std::string& ObjectPath, const std::string& lat,
                     const std::string& lon, const std::string& alt, std::string& sError,
                     const std::string& Time = {}, const std::string& Velocity = {},
                     const std::string& Accel = {});
    bool MissileSet(const std::string& ObjectPath, const std::string& StartTime, int16_t stepsize,
                    LaunchOption LOption, const std::string& LLat, const std::string& LLon,
                    const std::string& LAltRad, TrajOption TrajOpt, const std::string& TrajParam,
                    ImpactOption IOption, const std::string& I1, const std::string& I2,
                    const std::string& I3, std::string& serr);
    // lat, lon and Altitude are sent to two decimal places, a value halfway in its decimal
    // digits (1.015, 0.125) going to the even neighbour; the rates are accepted and not sent.
    bool SetPositionLLA(const std::string& objpath, const std::string& DateTime, double lat,
                        double lon, double Altitude, double LatRate, double LonRate, double AltRate,
                        std::string& serr);
    bool SetPositionFacilityTarget(const std::string& objpath, double lat, double lon, double alt,
                                   std::string& serr);
    bool SetAttitude(const std::string& objpath, const std::string& AttitudeFilePath,
                     std::string& serr);
    bool SetState(const std::string& objpath, const std::string& EphemerisFilePath,
                  std::string& serr);
    bool SetStateGreatArc(const std::string& objpath, const std::string& gaFile, std::string& serr);
    bool TLEFileLoad(const std::string& TLEFilePath, bool PropOn, double TimeStep,
                     const std::string& StartTime, const std::string& StopTime, bool CNStateOn,
                     bool MergeOn, std::string& serr, const std::string& SSCNo = {});

    // A failure is first shown in a message box titled "Telvane", then written into serr.
    bool SensorPoint(const std::string& objpath, double Az, double El, std::string& serr);
    // Only Conical sensors can be defined; E is accepted and not sent.
    bool SensorDefine(const std::string& objpath, SensorType SenType, std::string& serr, double A,
                      double B = 0, double c = 0, double d = 0, double E = 0);
    // ConstraintOn is accepted and not sent.
    bool SetConstraint(const std::string& objpath, const std::string& ConstraintName,
                       bool ConstraintOn, double min, double Max, std::string& serr);
    // Sets the range maximum only; silent, the result is always empty.
    automation::Variant SetPlugInConstraint(const std::string& objpath,
                                            const std::string& ConstraintName, bool ConstraintOn,
                                            double min, double Max);
    bool Chains(const std::string& ChainName, const std::string& TrunObjPath, bool AddTo,
                bool Compute, std::string& serr);
    // Adds under the ScenarioName property's scenario; removes through "*".
    bool Constellations(const std::string& ConnName, const std::string& TrunObjPath, bool AddTo,
                        std::string& serr);

    static void AddMembers(automation::MemberTable<Connect>& table);
};

}  // namespace telvane
