#pragma once
// The Earth model of the engine: the WGS-84 ellipsoid, the Earth's gravitational parameter
// and its rotation rate. Lengths in km. (SGP4 keeps its own WGS-72 constants: sgp4.cpp.)

namespace orvex {

// WGS-84 defining parameters (NIMA TR8350.2): semi-major axis and flattening.
constexpr double kWgs84EquatorialRadiusKm = 6378.137;
constexpr double kWgs84Flattening = 1 / 298.257223563;
// The polar semi-axis derived from them, b = a (1 - f) = 6356.752314245179 km.
constexpr double kWgs84PolarRadiusKm = kWgs84EquatorialRadiusKm * (1 - kWgs84Flattening);
// The first eccentricity squared, e^2 = f (2 - f).
constexpr double kWgs84EccentricitySquared = kWgs84Flattening * (2 - kWgs84Flattening);

// The Earth's gravitational parameter GM with its atmosphere (WGS-84, EGM96), km^3/s^2.
constexpr double kEarthMu = 398600.4418;

// The Earth's rotation rate, rad/s: the rate of the Earth rotation angle (IERS Conventions
// 2010, 2 pi x 1.00273781191135448 rev per UT1 day); WGS-84 rounds it to 7.292115e-5.
constexpr double kEarthRotationRate = 7.292115146706979e-5;

}  // namespace orvex
