#pragma once
// Positions on and above the WGS-84 ellipsoid (earth.h): geodetic and geocentric
// coordinates of Earth-fixed (ITRF) positions and back, the local north-east-up axes and the
// radii of curvature. Positions in km, angles in degrees.
#include "base/types.h"

namespace orvex {

struct Geodetic {
    double lat_deg = 0, lon_deg = 0, alt_km = 0;
};
// WGS-84 geodetic coordinates of an ITRF position (longitude in -180..180) and back.
Geodetic ItrfToGeodetic(Vec3 r_km);
Vec3 GeodeticToItrf(const Geodetic& g);

// Geocentric (spherical) latitude, longitude and distance from the Earth's centre.
struct Geocentric {
    double lat_deg = 0, lon_deg = 0, radius_km = 0;
};
Geocentric ItrfToGeocentric(Vec3 r_km);
Vec3 GeocentricToItrf(double lat_deg, double lon_deg, double radius_km);

// The local horizon axes at a geodetic latitude and longitude, as ITRF unit vectors.
struct LocalAxes {
    Vec3 east, north, up;
};
LocalAxes LocalAxesAt(double lat_deg, double lon_deg);

// The ellipsoid's radii of curvature at a geodetic latitude, km: in the meridian (M) and in
// the prime vertical (N).
struct RadiiOfCurvature {
    double meridian_km = 0, prime_vertical_km = 0;
};
RadiiOfCurvature RadiiAt(double lat_deg);

// Rates of the geodetic coordinates of an ITRF state: the local north and east components of
// the Earth-fixed velocity over the meridian radius (M + h) and the parallel radius
// (N + h) cos(lat), and the upward component. On the polar axis the longitude rate is 0.
struct GeodeticRates {
    double lat_deg_s = 0, lon_deg_s = 0, alt_km_s = 0;
};
GeodeticRates ItrfRates(const State& itrf);

}  // namespace orvex
