#pragma once
// Shared types of the simulation engine: vectors and states, instants, errors.
//
// Units inside the engine: km, km/s, radians unless a name says degrees. Instants are UTC
// seconds since 2000-01-01 12:00:00 UTC counting every day as 86,400 s (leap seconds are
// not counted, as UTC calendar arithmetic does); ERFA turns them into TAI/TT where a frame
// needs it.
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace orvex {

struct Vec3 {
    double x = 0, y = 0, z = 0;
    friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec3 operator*(double k, Vec3 a) { return {k * a.x, k * a.y, k * a.z}; }
    friend Vec3 operator*(Vec3 a, double k) { return k * a; }
    friend Vec3 operator/(Vec3 a, double k) { return {a.x / k, a.y / k, a.z / k}; }
    Vec3& operator+=(Vec3 b) { return *this = *this + b; }
    Vec3& operator-=(Vec3 b) { return *this = *this - b; }
    friend bool operator==(const Vec3&, const Vec3&) = default;
};
inline double Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Norm(Vec3 a) {
    return std::sqrt(Dot(a, a));
}

// Position (km) and velocity (km/s) in one frame.
struct State {
    Vec3 position;
    Vec3 velocity;
};

// The frames a motion may answer in; the engine converts to the others.
enum class Frame { Itrf, Gcrf, Teme };

struct FramedState {
    State state;
    Frame frame = Frame::Itrf;
};

// UTC seconds since 2000-01-01 12:00:00 UTC, days of 86,400 s.
using UtcSeconds = double;
constexpr double kJ2000Jd = 2451545.0;
constexpr double kSecondsPerDay = 86400.0;

// Days from 1970-01-01 of a proleptic Gregorian date (month 1..12), and back.
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
struct CivilDate {
    int64_t year;
    unsigned month, day;
};
constexpr CivilDate CivilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}
constexpr int64_t kDaysTo2000 = DaysFromCivil(2000, 1, 1);

// The instant of a UTC calendar date and time of day.
constexpr UtcSeconds UtcFromCalendar(int64_t year, unsigned month, unsigned day, int hour = 0,
                                     int minute = 0, double second = 0) {
    return static_cast<double>(DaysFromCivil(year, month, day) - kDaysTo2000) * kSecondsPerDay -
           43200.0 + hour * 3600.0 + minute * 60.0 + second;
}
// UTC as a two-part quasi Julian date for ERFA (jd1 + jd2).
inline void UtcToJulian(UtcSeconds t, double& jd1, double& jd2) {
    const double days = std::floor(t / kSecondsPerDay);
    jd1 = kJ2000Jd + days;
    jd2 = (t - days * kSecondsPerDay) / kSecondsPerDay;
}

// Bad input: a command, an argument, a file. The text says what was wrong (and where, for
// files: "<file>:<line>: ..."); the command layer puts the command word in front.
class InputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace orvex
