/*
 * Converts Earth-fixed positions to geodetic or geocentric coordinates and back, and Earth-fixed
 * velocities to rates of the geodetic coordinates. The ellipsoidal conversions go through
 * GeographicLib, which works in metres, so lengths are scaled on the way in and out; the rest is
 * direct trigonometry. The rates combine the position's geodetic coordinates with the local axes
 * and the radii of curvature there.
 */
#include "earth/geodetic.h"

#include <GeographicLib/Geocentric.hpp>
#include <cmath>

#include "base/angles.h"
#include "earth/earth.h"

namespace orvex {
namespace {

constexpr double kMetresPerKm = 1e3;
constexpr double kKmPerMetre = 1e-3;

// Built on the first call and shared afterwards; the language makes this initialisation happen
// once even with several threads.
const GeographicLib::Geocentric& Ellipsoid() {
    static const GeographicLib::Geocentric ellipsoid(kWgs84EquatorialRadiusKm * kMetresPerKm,
                                                     kWgs84Flattening);
    return ellipsoid;
}

}  // namespace

Geodetic ItrfToGeodetic(Vec3 r_km) {
    Geodetic g;
    Ellipsoid().Reverse(r_km.x * kMetresPerKm, r_km.y * kMetresPerKm, r_km.z * kMetresPerKm,
                        g.lat_deg, g.lon_deg, g.alt_km);
    // Until this line alt_km holds metres, as Reverse wrote it.
    g.alt_km *= kKmPerMetre;
    return g;
}

Vec3 GeodeticToItrf(const Geodetic& g) {
    double x = 0, y = 0, z = 0;
    Ellipsoid().Forward(g.lat_deg, g.lon_deg, g.alt_km * kMetresPerKm, x, y, z);
    return Vec3{x, y, z} * kKmPerMetre;
}

Geocentric ItrfToGeocentric(Vec3 r_km) {
    // Using atan2 with the horizontal distance keeps the latitude defined on the polar axis, where
    // z / horizontal would divide by zero.
    const double horizontal = std::hypot(r_km.x, r_km.y);
    return {Degrees(std::atan2(r_km.z, horizontal)), Degrees(std::atan2(r_km.y, r_km.x)),
            Norm(r_km)};
}

Vec3 GeocentricToItrf(double lat_deg, double lon_deg, double radius_km) {
    const double lat = Radians(lat_deg);
    const double lon = Radians(lon_deg);
    return {radius_km * std::cos(lat) * std::cos(lon), radius_km * std::cos(lat) * std::sin(lon),
            radius_km * std::sin(lat)};
}

// At latitude 0, longitude 0 this gives east (0, 1, 0), north (0, 0, 1) and up (1, 0, 0). Up is
// the ellipsoid's normal only if the latitude is geodetic.
LocalAxes LocalAxesAt(double lat_deg, double lon_deg) {
    const double lat = Radians(lat_deg), lon = Radians(lon_deg);
    const double sin_lat = std::sin(lat), cos_lat = std::cos(lat);
    const double sin_lon = std::sin(lon), cos_lon = std::cos(lon);
    return {{-sin_lon, cos_lon, 0},
            {-sin_lat * cos_lon, -sin_lat * sin_lon, cos_lat},
            {cos_lat * cos_lon, cos_lat * sin_lon, sin_lat}};
}

// On the equator the radii are about 6335.4 km and 6378.1 km; at the poles w = 1 - e^2 and both
// are about 6399.6 km.
RadiiOfCurvature RadiiAt(double lat_deg) {
    const double sin_lat = std::sin(Radians(lat_deg));
    const double w = 1 - kWgs84EccentricitySquared * sin_lat * sin_lat;
    return {kWgs84EquatorialRadiusKm * (1 - kWgs84EccentricitySquared) / (w * std::sqrt(w)),
            kWgs84EquatorialRadiusKm / std::sqrt(w)};
}

GeodeticRates ItrfRates(const State& itrf) {
    const Geodetic g = ItrfToGeodetic(itrf.position);
    const LocalAxes axes = LocalAxesAt(g.lat_deg, g.lon_deg);
    const RadiiOfCurvature radii = RadiiAt(g.lat_deg);
    GeodeticRates rates;
    rates.lat_deg_s = Degrees(Dot(itrf.velocity, axes.north) / (radii.meridian_km + g.alt_km));
    // At latitude 90 the rounded cosine is about 6e-17, not zero, so this comes to some 4e-13 km.
    // The 1e-9 km threshold below catches that and keeps the longitude rate from blowing up.
    const double parallel = (radii.prime_vertical_km + g.alt_km) * std::cos(Radians(g.lat_deg));
    rates.lon_deg_s =
        std::fabs(parallel) > 1e-9 ? Degrees(Dot(itrf.velocity, axes.east) / parallel) : 0;
    rates.alt_km_s = Dot(itrf.velocity, axes.up);
    return rates;
}

}  // namespace orvex
