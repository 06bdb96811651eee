#pragma once
// Reference frames of the engine and the conversions between them.
//
// Conventions: the Earth-fixed frame is ITRF, the inertial frame is GCRF, element sets give
// TEME (true equator, mean equinox of their own model). Geodetic coordinates are on the
// WGS-84 ellipsoid. Positions in km, velocities in km/s; angles at this interface in
// degrees, rates in degrees per second.
//
// Earth orientation: without an EarthOrientation table (a null pointer, the default) UT1 is
// taken equal to UTC and there is no polar motion. With one, UT1-UTC, the pole coordinates
// and (when the table has it) the length of day are interpolated linearly by date.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/types.h"
#include "earth/earth.h"
#include "earth/geodetic.h"

namespace orvex {

// One day of an Earth orientation table.
struct EarthOrientationRow {
    double mjd_utc = 0;          // modified Julian date, UTC
    double ut1_minus_utc_s = 0;  // s
    double xp_arcsec = 0;        // pole coordinates, arcseconds
    double yp_arcsec = 0;
    double lod_s = 0;  // excess length of day, s (0 when the table has none)
};

// Earth orientation at one instant.
struct EarthOrientationValues {
    double ut1_minus_utc_s = 0;
    double xp_rad = 0;
    double yp_rad = 0;
    double lod_s = 0;
};

class EarthOrientation {
  public:
    // Reads an IERS table: the finals2000A fixed-column form ("finals.all",
    // "finals2000A.all", the Bulletin A values) or the EOP 14 / EOP 20 C04 form. Rows without
    // values (the far end of a finals file) are skipped. Throws InputError "<file>:<line>:
    // ..." for a bad row, a file that cannot be read or is too large.
    static EarthOrientation Load(const std::string& path);
    // The same from a text already in memory; `name` stands for the file in messages.
    static EarthOrientation Parse(std::string_view text, const std::string& name);
    // From rows in increasing date order (throws InputError otherwise, or when empty).
    static EarthOrientation FromRows(std::vector<EarthOrientationRow> rows);

    // Linear interpolation by date between the rows; before the first row or after the
    // last, that row's values hold. A leap second between two rows is taken out of the
    // UT1-UTC interpolation.
    EarthOrientationValues At(UtcSeconds t) const;

    const std::vector<EarthOrientationRow>& Rows() const { return rows_; }

  private:
    explicit EarthOrientation(std::vector<EarthOrientationRow> rows) : rows_(std::move(rows)) {}
    std::vector<EarthOrientationRow> rows_;
};

// The IAU 1982 Greenwich mean sidereal time (rad, 0..2pi) at a UT1 instant given as UTC
// seconds plus UT1-UTC.
double Gmst1982(UtcSeconds t, double ut1_minus_utc_s = 0);

// TEME of an element set to ITRF: the rotation by GMST 1982 about z, then polar motion (no
// TIO locator, as used with SGP4); the velocity takes the Earth's rotation out.
State TemeToItrf(const State& teme, UtcSeconds t, const EarthOrientation* eop = nullptr);

// ITRF to GCRF and back: IAU 2006/2000A, CIO based (ERFA), UTC -> TAI -> TT through the
// leap-second table; the velocity carries the Earth's rotation (rate scaled by the length
// of day when known). Celestial pole offsets dX, dY are not applied (below 1 mas).
State ItrfToGcrf(const State& itrf, UtcSeconds t, const EarthOrientation* eop = nullptr);
State GcrfToItrf(const State& gcrf, UtcSeconds t, const EarthOrientation* eop = nullptr);
State TemeToGcrf(const State& teme, UtcSeconds t, const EarthOrientation* eop = nullptr);

// What the engine reports for a position: geodetic coordinates and rates, and the state in
// the Earth-fixed and inertial frames.
struct PositionRecord {
    Geodetic lla;
    GeodeticRates rates;
    State itrf;
    State gcrf;
};
PositionRecord MakePositionRecord(const FramedState& s, UtcSeconds t,
                                  const EarthOrientation* eop = nullptr);

// The geometric position of the Sun from the Earth's centre in GCRF (km): ERFA's eraEpv00
// heliocentric Earth, TDB taken as TT. Light time and aberration are not applied, so the
// direction differs from the apparent Sun by up to about 20 arcseconds; the position itself
// is good to a few km over 1900-2100.
Vec3 SunPositionGcrf(UtcSeconds t);

}  // namespace orvex
