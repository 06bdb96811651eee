/*
 * Converts position and velocity states between the TEME, ITRF and GCRF frames at a UTC instant,
 * and reads the Earth orientation tables that refine those conversions. Table text goes line by
 * line through one reader into rows of strictly increasing date, an order the later interpolation
 * relies on. A conversion first turns its instant into TT, UT1, pole coordinates and a rotation
 * rate, then has ERFA build the matrices and applies them in sequence. The Earth's rotation enters
 * or leaves the velocity between the spin and the polar motion, where the rotation axis is z.
 */
#include "earth/frames.h"

#include <erfa.h>
#include <erfam.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/angles.h"
#include "base/files.h"
#include "time/time_text.h"

namespace orvex {
namespace {

constexpr double kArcsecondsToRadians = kPi / (180.0 * 3600.0);
// UtcSeconds count from this date, so t = 0 falls at noon: t = 43200 gives MJD 51544.5 + 0.5 =
// 51545.0.
constexpr double kMjdOfJ2000 = 51544.5;

// Bounds on an Earth orientation file: the full finals2000A history is about 3.5 MB and
// 20,000 rows.
constexpr std::uintmax_t kMaxEopFileBytes = 64u << 20;
constexpr size_t kMaxEopLineLength = 1024;
constexpr size_t kMaxEopRows = 400000;

// The lower bound is inclusive and the upper one exclusive. The finiteness test is needed for NaN,
// which compares false with both bounds and would otherwise pass.
void CheckInstant(UtcSeconds t) {
    if (!std::isfinite(t) || t < kEarliestDateText || t >= kEndOfDateTexts) {
        throw InputError("instant outside the years 1900..2200");
    }
}

// ---- Earth orientation files ----

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// Accepts a field only when the whole of it is one finite number, so "1.5x" and a blank field both
// give nullopt. The leading plus is removed because from_chars does not take one, and the
// finiteness test is there because from_chars does read "inf" and "nan".
std::optional<double> ReadNumber(std::string_view s) {
    s = Trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    double value = 0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
    if (result.ec != std::errc() || result.ptr != s.data() + s.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

bool AllDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The tokens are views into the line and live only as long as its text does. Splitting stops after
// 64 tokens; C04Row reads none beyond index 12.
std::vector<std::string_view> Tokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    size_t at = 0;
    while (at < line.size() && tokens.size() < 64) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        const size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
        if (at > start) tokens.push_back(line.substr(start, at - start));
    }
    return tokens;
}

// Collects the rows of one table. Line must be called in file order, because the first recognised
// data line fixes the form for the whole file and the dates are checked against the previous row;
// Finish comes last.
class EopReader {
  public:
    explicit EopReader(const std::string& name) : name_(name) {}

    void Line(std::string_view line, size_t number) {
        number_ = number;
        if (line.size() > kMaxEopLineLength) Fail("line longer than 1024 characters");
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view trimmed = Trim(line);
        if (trimmed.empty() || trimmed.front() == '#') return;
        const std::vector<std::string_view> tokens = Tokens(trimmed);
        // A four-digit year as first token means C04. Otherwise a point at index 12, which is
        // column 13 and so inside the MJD field of columns 8-15, means finals2000A; the length of
        // 68 makes sure that this line reaches the end of the UT1-UTC field.
        if (form_ == Form::Unknown) {
            if (tokens[0].size() == 4 && AllDigits(tokens[0])) {
                form_ = Form::C04;
            } else if (line.size() >= 68 && line[12] == '.') {
                form_ = Form::Finals;
            } else {
                return;  // the text header of a C04 file
            }
        }
        // The finals form gets the untrimmed line, since removing leading blanks would shift its
        // fixed columns; C04 values are found by their order alone.
        if (form_ == Form::Finals) {
            FinalsRow(line);
        } else {
            C04Row(tokens);
        }
    }

    std::vector<EarthOrientationRow> Finish() {
        // A text in which no data line was recognised, or whose rows all lacked values, ends here
        // as an error. The rows are moved out, so the reader is spent after this call.
        if (rows_.empty()) throw InputError(name_ + ": no Earth orientation rows");
        return std::move(rows_);
    }

  private:
    enum class Form { Unknown, Finals, C04 };

    [[noreturn]] void Fail(const std::string& why) const {
        throw InputError(name_ + ":" + std::to_string(number_) + ": " + why);
    }

    // Columns first..last (1-based, inclusive) of a fixed-column line; blank when short.
    static std::string_view Columns(std::string_view line, size_t first, size_t last) {
        if (line.size() < first) return {};
        // A line that ends inside the field yields the part it has: columns 80-86 of an
        // 83-character line give substr(79, 4).
        return line.substr(first - 1, std::min(last, line.size()) - (first - 1));
    }

    // A blank field is an error here too, so optional columns have to be tested for blanks before
    // this is called.
    double Field(std::string_view line, size_t first, size_t last, const char* what) const {
        const auto value = ReadNumber(Columns(line, first, last));
        if (!value) {
            Fail(std::string("bad ") + what + " in columns " + std::to_string(first) + "-" +
                 std::to_string(last));
        }
        return *value;
    }

    // finals2000A: MJD 8-15, Bulletin A x 19-27 and y 38-46 (arcsec), UT1-UTC 59-68 (s),
    // LOD 80-86 (ms, not always given).
    void FinalsRow(std::string_view line) {
        if (line.size() < 15) Fail("not a finals2000A row (too short)");
        EarthOrientationRow row;
        // Read before the test for blanks, so a malformed MJD is reported even in a row that would
        // be skipped.
        row.mjd_utc = Field(line, 8, 15, "MJD");
        if (Trim(Columns(line, 19, 27)).empty() || Trim(Columns(line, 38, 46)).empty() ||
            Trim(Columns(line, 59, 68)).empty()) {
            return;  // a date the file has no values for yet
        }
        row.xp_arcsec = Field(line, 19, 27, "PM-x");
        row.yp_arcsec = Field(line, 38, 46, "PM-y");
        row.ut1_minus_utc_s = Field(line, 59, 68, "UT1-UTC");
        // A blank LOD leaves lod_s at 0, which makes InstantsAt use the nominal rotation rate. A
        // given value goes from milliseconds to seconds: 1.5 becomes 0.0015.
        if (!Trim(Columns(line, 80, 86)).empty()) {
            row.lod_s = Field(line, 80, 86, "LOD") * 1e-3;
        }
        Add(row);
    }

    // EOP 14 C04: year month day MJD x y UT1-UTC LOD ...;
    // EOP 20 C04: year month day hour MJD x y UT1-UTC dX dY xrt yrt LOD ...
    void C04Row(const std::vector<std::string_view>& tokens) {
        if (tokens[0].size() != 4 || !AllDigits(tokens[0])) Fail("not a C04 row");
        if (tokens.size() < 8) Fail("not a C04 row (too few values)");
        const auto fourth = ReadNumber(tokens[3]);
        if (!fourth) Fail("bad MJD or hour in value 4");
        // An MJD is far above 24, so a smaller fourth value is an hour. "2020 1 1 0 58849.00 ..."
        // thus has its MJD at index 4 and LOD at index 12, which is why 13 tokens are required;
        // "2020 1 1 58849 ..." has them at 3 and 7. With an hour but too few tokens, the hour is
        // taken as the MJD and Add rejects it as out of range.
        const bool has_hour = *fourth < 24 && tokens.size() >= 13;
        const size_t mjd_at = has_hour ? 4 : 3;
        const size_t lod_at = has_hour ? 12 : 7;
        const auto value = [&](size_t i, const char* what) {
            const auto v = ReadNumber(tokens[i]);
            if (!v) Fail(std::string("bad ") + what + " in value " + std::to_string(i + 1));
            return *v;
        };
        EarthOrientationRow row;
        row.mjd_utc = value(mjd_at, "MJD");
        row.xp_arcsec = value(mjd_at + 1, "x");
        row.yp_arcsec = value(mjd_at + 2, "y");
        row.ut1_minus_utc_s = value(mjd_at + 3, "UT1-UTC");
        row.lod_s = value(lod_at, "LOD");
        Add(row);
    }

    // Both forms end here, so their rows meet the same limits. NaN cannot arrive, as ReadNumber
    // refuses it; it would slip through these comparisons.
    void Add(const EarthOrientationRow& row) {
        if (row.mjd_utc < 15000 || row.mjd_utc > 110000) Fail("MJD out of range");
        // UTC is kept within 0.9 s of UT1 by leap seconds, so 1.5 s leaves a margin while still
        // catching a misread column.
        if (std::fabs(row.ut1_minus_utc_s) > 1.5) Fail("UT1-UTC out of range");
        if (std::fabs(row.xp_arcsec) > 2 || std::fabs(row.yp_arcsec) > 2) {
            Fail("pole coordinates out of range");
        }
        if (std::fabs(row.lod_s) > 0.01) Fail("length of day out of range");
        // Equal dates are refused as well: At searches the rows by bisection and divides by the
        // difference between neighbouring dates.
        if (!rows_.empty() && row.mjd_utc <= rows_.back().mjd_utc) Fail("dates not increasing");
        if (rows_.size() == kMaxEopRows) Fail("more than 400000 rows");
        rows_.push_back(row);
    }

    std::string name_;
    size_t number_ = 0;
    Form form_ = Form::Unknown;
    std::vector<EarthOrientationRow> rows_;
};

// ---- Rotations ----

struct Instants {
    double tt1 = 0, tt2 = 0;    // TT, two-part Julian date
    double ut11 = 0, ut12 = 0;  // UT1
    EarthOrientationValues eop;
    double rotation_rate = kEarthRotationRate;
};

// Gathers what a conversion needs to know about its instant. With a null table the orientation
// values stay zero, which means UT1 = UTC, no polar motion and the nominal rotation rate. Throws
// InputError when the instant is out of range or has no TAI.
Instants InstantsAt(UtcSeconds t, const EarthOrientation* eop) {
    CheckInstant(t);
    Instants at;
    if (eop != nullptr) at.eop = eop->At(t);
    double tai1 = 0, tai2 = 0;
    if (!TaiFromUtc(t, tai1, tai2)) throw InputError("no TAI for the instant " + FormatUtcgText(t));
    eraTaitt(tai1, tai2, &at.tt1, &at.tt2);
    // UT1 runs with the UTC calendar's seconds plus UT1-UTC.
    UtcToJulian(t + at.eop.ut1_minus_utc_s, at.ut11, at.ut12);
    // A longer day means a slower turn: an excess of 0.002 s lowers the rate by about 2.3 parts in
    // 10^8.
    at.rotation_rate = kEarthRotationRate * (1.0 - at.eop.lod_s / kSecondsPerDay);
    return at;
}

// A rotation matrix as ERFA fills it.
struct Matrix {
    double m[3][3] = {};
};

Vec3 Apply(const Matrix& r, Vec3 v) {
    const auto& m = r.m;
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
            m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}
// The transpose of a rotation matrix is its inverse, so this undoes Apply with the same matrix.
Vec3 ApplyTransposed(const Matrix& r, Vec3 v) {
    const auto& m = r.m;
    return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z,
            m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
            m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z};
}

// GCRS -> CIRS (celestial to intermediate) and TIRS -> ITRS (polar motion) at an instant.
struct CelestialMatrices {
    Matrix c2i;
    Matrix polar;
    double era = 0;
};

// Precession and nutation follow TT, while the Earth rotation angle follows UT1; swapping the two
// scales would turn the Earth by the wrong angle. The angle is kept apart from the matrices so
// that callers can handle the rotation's velocity term between them.
void CelestialAt(const Instants& at, CelestialMatrices& m) {
    double x = 0, y = 0, s = 0;
    eraXys06a(at.tt1, at.tt2, &x, &y, &s);
    eraC2ixys(x, y, s, m.c2i.m);
    m.era = eraEra00(at.ut11, at.ut12);
    eraPom00(at.eop.xp_rad, at.eop.yp_rad, eraSp00(at.tt1, at.tt2), m.polar.m);
}

// A rotation about z by angle (the frame turned by +angle).
Matrix RotationZ(double angle) {
    Matrix r;
    // eraRz turns the matrix it is given, so that matrix must start as the identity; the zeros of
    // a new Matrix would stay zeros.
    eraIr(r.m);
    eraRz(angle, r.m);
    return r;
}

}  // namespace

// ---- EarthOrientation ----

EarthOrientation EarthOrientation::Parse(std::string_view text, const std::string& name) {
    EopReader reader(name);
    size_t number = 0;
    size_t start = 0;
    // For "a\nb" the passes take 0..1 and 2..3, then start is 4 and the loop ends, so a last line
    // without a newline is still read. Blank lines are counted too, which keeps the numbers in
    // error messages equal to those in the file.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        reader.Line(text.substr(start, end - start), ++number);
        start = end + 1;
    }
    return EarthOrientation(reader.Finish());
}

EarthOrientation EarthOrientation::Load(const std::string& path) {
    return Parse(ReadWholeFile(path, kMaxEopFileBytes), path);
}

EarthOrientation EarthOrientation::FromRows(std::vector<EarthOrientationRow> rows) {
    if (rows.empty()) throw InputError("Earth orientation table without rows");
    for (size_t i = 1; i < rows.size(); ++i) {
        // Written as a negated "greater than" so that a NaN date next to another row is rejected
        // as well. The value ranges that Add enforces are not checked here.
        if (!(rows[i].mjd_utc > rows[i - 1].mjd_utc)) {
            throw InputError("Earth orientation rows not in increasing date order");
        }
    }
    return EarthOrientation(std::move(rows));
}

EarthOrientationValues EarthOrientation::At(UtcSeconds t) const {
    const double mjd = kMjdOfJ2000 + t / kSecondsPerDay;
    const auto after =
        std::upper_bound(rows_.begin(), rows_.end(), mjd,
                         [](double m, const EarthOrientationRow& row) { return m < row.mjd_utc; });
    const auto values_of = [](const EarthOrientationRow& row) {
        return EarthOrientationValues{row.ut1_minus_utc_s, row.xp_arcsec * kArcsecondsToRadians,
                                      row.yp_arcsec * kArcsecondsToRadians, row.lod_s};
    };
    // Outside the table the nearest row holds. An instant exactly on the last date also takes the
    // second branch, so below there is a row on each side and f lies in 0..1, with 1 excluded.
    if (after == rows_.begin()) return values_of(rows_.front());
    if (after == rows_.end()) return values_of(rows_.back());
    const EarthOrientationRow& a = *std::prev(after);
    const EarthOrientationRow& b = *after;
    const double f = (mjd - a.mjd_utc) / (b.mjd_utc - a.mjd_utc);
    const auto mix = [f](double x, double y) { return x + (y - x) * f; };
    // A leap second between the rows makes UT1-UTC jump by a whole second; it belongs to the
    // next row's day, not to the interpolation.
    double ut1_b = b.ut1_minus_utc_s;
    // With -0.2 s before a leap second and 0.8 s after it, ut1_b becomes -0.2 and the midpoint is
    // -0.2, not 0.3. From the next row's date on, that row is the left one and its 0.8 applies
    // unshifted.
    if (ut1_b - a.ut1_minus_utc_s > 0.5) ut1_b -= 1.0;
    if (ut1_b - a.ut1_minus_utc_s < -0.5) ut1_b += 1.0;
    return {mix(a.ut1_minus_utc_s, ut1_b), mix(a.xp_arcsec, b.xp_arcsec) * kArcsecondsToRadians,
            mix(a.yp_arcsec, b.yp_arcsec) * kArcsecondsToRadians, mix(a.lod_s, b.lod_s)};
}

// ---- Frames ----

double Gmst1982(UtcSeconds t, double ut1_minus_utc_s) {
    double ut11 = 0, ut12 = 0;
    UtcToJulian(t + ut1_minus_utc_s, ut11, ut12);
    return eraGmst82(ut11, ut12);
}

// Both branches follow the same steps: a table whose values are all zero gives what the null
// pointer gives. The short branch needs no TAI, so only the range check can refuse its instant.
State TemeToItrf(const State& teme, UtcSeconds t, const EarthOrientation* eop) {
    if (!eop) {
        // UT1 = UTC and no polar motion: the turn by GMST alone, without the leap-second
        // lookups that TT needs and this turn does not (they would cost as much as SGP4).
        CheckInstant(t);
        const Matrix spin = RotationZ(Gmst1982(t));
        const Vec3 r = Apply(spin, teme.position);
        // The cross product uses the position already turned into the Earth-fixed axes. At x =
        // 6378.137 km on the equator it is about 0.465 km/s along y, so a point moving east at
        // that inertial speed comes out at rest.
        return {r, Apply(spin, teme.velocity) - Cross(Vec3{0, 0, kEarthRotationRate}, r)};
    }
    const Instants at = InstantsAt(t, eop);
    const Matrix spin = RotationZ(eraGmst82(at.ut11, at.ut12));
    // TEME -> pseudo Earth-fixed, with the Earth's rotation out of the velocity.
    const Vec3 omega{0, 0, at.rotation_rate};
    const Vec3 r_pef = Apply(spin, teme.position);
    const Vec3 v_pef = Apply(spin, teme.velocity) - Cross(omega, r_pef);
    Matrix polar;
    // Polar motion comes after the velocity correction, because omega lies along the z axis only
    // before the pole is shifted.
    eraPom00(at.eop.xp_rad, at.eop.yp_rad, 0.0, polar.m);
    return {Apply(polar, r_pef), Apply(polar, v_pef)};
}

// Applies precession-nutation, then the spin, then polar motion. Only the spin adds a velocity
// term; the slow change of the other two matrices with time is left out.
State GcrfToItrf(const State& gcrf, UtcSeconds t, const EarthOrientation* eop) {
    const Instants at = InstantsAt(t, eop);
    CelestialMatrices m;
    CelestialAt(at, m);
    const Matrix spin = RotationZ(m.era);
    const Vec3 omega{0, 0, at.rotation_rate};
    const Vec3 r_tirs = Apply(spin, Apply(m.c2i, gcrf.position));
    const Vec3 v_tirs = Apply(spin, Apply(m.c2i, gcrf.velocity)) - Cross(omega, r_tirs);
    return {Apply(m.polar, r_tirs), Apply(m.polar, v_tirs)};
}

// Runs the steps of GcrfToItrf backwards with transposed matrices, adding the rotation term back
// before the spin is undone. With the same t and eop the two return the original state to within
// rounding.
State ItrfToGcrf(const State& itrf, UtcSeconds t, const EarthOrientation* eop) {
    const Instants at = InstantsAt(t, eop);
    CelestialMatrices m;
    CelestialAt(at, m);
    const Matrix spin = RotationZ(m.era);
    const Vec3 omega{0, 0, at.rotation_rate};
    const Vec3 r_tirs = ApplyTransposed(m.polar, itrf.position);
    const Vec3 v_tirs = ApplyTransposed(m.polar, itrf.velocity) + Cross(omega, r_tirs);
    return {ApplyTransposed(m.c2i, ApplyTransposed(spin, r_tirs)),
            ApplyTransposed(m.c2i, ApplyTransposed(spin, v_tirs))};
}

// Both halves must get the same t and eop, so that the rotation term taken out of the velocity by
// the first is put back at the same rate by the second.
State TemeToGcrf(const State& teme, UtcSeconds t, const EarthOrientation* eop) {
    return ItrfToGcrf(TemeToItrf(teme, t, eop), t, eop);
}

// The state in the input frame is stored unchanged and the other is derived from it. Each case
// must fill itrf, since the geodetic coordinates and rates are computed from it afterwards. The
// TEME case reuses its ITRF result instead of calling TemeToGcrf, which would repeat the first
// turn.
PositionRecord MakePositionRecord(const FramedState& s, UtcSeconds t, const EarthOrientation* eop) {
    PositionRecord record;
    switch (s.frame) {
        case Frame::Itrf:
            record.itrf = s.state;
            record.gcrf = ItrfToGcrf(s.state, t, eop);
            break;
        case Frame::Gcrf:
            record.gcrf = s.state;
            record.itrf = GcrfToItrf(s.state, t, eop);
            break;
        case Frame::Teme:
            record.itrf = TemeToItrf(s.state, t, eop);
            record.gcrf = ItrfToGcrf(record.itrf, t, eop);
            break;
    }
    record.lla = ItrfToGeodetic(record.itrf.position);
    record.rates = ItrfRates(record.itrf);
    return record;
}

Vec3 SunPositionGcrf(UtcSeconds t) {
    // No table is needed, since only TT is used and Earth orientation does not affect it.
    const Instants at = InstantsAt(t, nullptr);
    double heliocentric[2][3], barycentric[2][3];
    eraEpv00(at.tt1, at.tt2, heliocentric, barycentric);
    constexpr double kKmPerAu = ERFA_DAU * 1e-3;
    // eraEpv00 gives the Earth as seen from the Sun, in au; the sign change turns this into the
    // Sun as seen from the Earth.
    return Vec3{-heliocentric[0][0], -heliocentric[0][1], -heliocentric[0][2]} * kKmPerAu;
}

}  // namespace orvex
