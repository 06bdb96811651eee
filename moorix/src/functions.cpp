#include "functions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "automation/convert.h"
#include "automation/error.h"

namespace moorix::functions {
namespace {

// The largest magnitude a decimal number holds: 2^96 - 1.
constexpr double kDecimalLimit = 79228162514264337593543950335.0;

// The largest integer not above w once w is taken to 15 significant digits, the precision of
// the runtime's double-to-decimal conversion. Only a w just below an integer can round up
// to it; elsewhere the floor of w itself is the answer.
double FloorOf15Digits(double w) {
    const double magnitude = std::fabs(w);
    if (magnitude < 1e15) {
        const double up = std::ceil(w);
        if (up == w) return w;
        // Half a unit of the 15th digit is at most 5e-15 of the magnitude.
        if (up - w > 1e-14 * magnitude) return std::floor(w);
    }
    char text[40];
    std::snprintf(text, sizeof text, "%.14e", w);
    return std::floor(std::strtod(text, nullptr));
}

}  // namespace

double Log10(double x) {
    return std::log(x) / std::log(10.0);
}

double RoundDecimals(double a, double b) {
    const double p = std::pow(10.0, b);
    const double w = a * p + 0.5;
    if (!std::isfinite(w) || std::fabs(w) >= kDecimalLimit) return 0;  // decimal overflow
    const double result = FloorOf15Digits(w) / p;
    return std::isfinite(result) ? result : 0;  // a division that fails gives 0 as well
}

double RoundSignificant(double v, int16_t n) {
    if (v == 0) return 0;
    const int16_t k = automation::ToInt16(Log10(std::fabs(v)) + 1);
    const int32_t decimals = int32_t{n} - k;
    if (decimals < INT16_MIN || decimals > INT16_MAX) {
        throw automation::Error(automation::ErrorCode::Overflow);
    }
    return RoundDecimals(v, decimals);
}

}  // namespace moorix::functions
