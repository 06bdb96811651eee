#pragma once
// Ballistic missiles: a two-body Keplerian arc (point-mass Earth) from a launch point to an
// impact point.
//
// The arc is flown in the inertial frame that coincides with ITRF at launch; the Earth turns
// under it at kEarthRotation about ITRF z, so the impact point is where it is on the turned
// Earth at impact. In flight the ITRF state is R(t)·r and R(t)·(v − ω×r), R(t) the rotation
// of the Earth since launch, taken back. Before launch the missile stands at the launch
// point, after impact at the impact point (at rest in ITRF). The arc is propagated exactly
// (universal variables), never integrated.
//
// Choosing the arc:
// - Impact point given (geodetic or geocentric), with
//   - TimeOfFlight: the single-revolution arc the short way (transfer angle < 180°) that
//     takes that time (the Lambert problem);
//   - DeltaV: the launch speed in the inertial frame; of the arcs that take that speed, the
//     one with the shorter time of flight;
//   - ApogeeAlt: the highest point's altitude above a sphere of the WGS-84 equatorial radius
//     (6378.137 km), reached during the flight; of several such arcs, the shorter in time.
// - LaunchAzEl: the launch direction, azimuth from north clockwise and elevation above the
//   local (geodetic) horizontal of the launch point, of the inertial launch velocity (the
//   frame's axes are ITRF's at launch; the Earth-relative velocity is this less ω×r). The
//   impact is where the arc first comes back down to the launch point's geodetic altitude.
//   With DeltaV the launch speed is given; with TimeOfFlight or ApogeeAlt it is the speed
//   along that direction that gives that time of flight or apogee.
// An arc that passes its perigee during the flight (it would dip below both its ends: through
// the Earth for points on the ground) is not flown. Every impossible request is an
// InputError saying what cannot be met.
#include "base/types.h"
#include "earth/earth.h"
#include "earth/geodetic.h"

namespace orvex {

// ApogeeAlt is counted above this radius.
constexpr double kApogeeReferenceKm = kWgs84EquatorialRadiusKm;

// The command's words: LnLatGEOD / LnLatGEOC.
enum class MissileLaunchForm { Geodetic, Geocentric };
// TOF / DeltaV (also DelataV) / ApogeeAlt.
enum class MissileTrajectoryParam { TimeOfFlight, DeltaV, ApogeeAlt };
// ImLatGEOD / ImLatGEOC / LaunchAzEl.
enum class MissileImpactForm { Geodetic, Geocentric, LaunchAzEl };

struct MissileSpec {
    UtcSeconds launch_time = 0;
    double step_s = 60;  // the engine's sampling step for reports
    MissileLaunchForm launch_form = MissileLaunchForm::Geodetic;
    // Latitude (geodetic or geocentric), longitude, degrees; altitude (km) for Geodetic,
    // radius from the Earth's centre (km) for Geocentric.
    double launch_lat_deg = 0, launch_lon_deg = 0, launch_alt_or_radius_km = 0;
    MissileTrajectoryParam param = MissileTrajectoryParam::TimeOfFlight;
    double param_value = 0;  // s, km/s or km
    MissileImpactForm impact_form = MissileImpactForm::Geodetic;
    // Geodetic/Geocentric: latitude, longitude (deg), altitude or radius (km).
    // LaunchAzEl: azimuth, elevation (deg), unused.
    double impact1 = 0, impact2 = 0, impact3 = 0;
};

class BallisticMissile {
  public:
    // Solves the arc; InputError when the request is impossible or a value is out of range.
    explicit BallisticMissile(const MissileSpec& inputs);

    State ItrfAt(UtcSeconds t) const;

    UtcSeconds LaunchTime() const { return spec_.launch_time; }
    UtcSeconds ImpactTime() const { return spec_.launch_time + flight_s_; }
    double TimeOfFlight() const { return flight_s_; }
    double StepSeconds() const { return spec_.step_s; }
    const MissileSpec& Inputs() const { return spec_; }

    Geodetic LaunchGeodetic() const { return launch_geodetic_; }
    Geodetic ImpactGeodetic() const { return impact_geodetic_; }
    Vec3 LaunchItrf() const { return launch_itrf_; }
    Vec3 ImpactItrf() const { return impact_itrf_; }
    // The launch velocity in the inertial frame (= ITRF axes at launch), km/s.
    Vec3 InertialLaunchVelocity() const { return launch_velocity_; }
    // The greatest geocentric radius of the flight, km.
    double ApogeeRadius() const { return apogee_radius_; }

  private:
    MissileSpec spec_;
    Vec3 launch_itrf_, impact_itrf_, launch_velocity_;
    Geodetic launch_geodetic_, impact_geodetic_;
    double flight_s_ = 0;
    double apogee_radius_ = 0;
};

}  // namespace orvex
