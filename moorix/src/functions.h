#pragma once
// Rounding procedures of the controller's inputs.
#include <cstdint>

#include "moorix/export.h"

namespace moorix::functions {

// Decimal logarithm as ln x / ln 10.
MOORIX_API double Log10(double x);
// Rounds a to b decimals, halves upwards (towards plus infinity): the largest integer not
// above a * 10^b + 0.5, taken to 15 significant digits, divided by 10^b; 0 on an overflow.
MOORIX_API double RoundDecimals(double a, double b);
// Rounds v to n significant digits counted from k = round(Log10(|v|) + 1), halves to even:
// four digits keep four when the leading digits are below the square root of ten, else three.
MOORIX_API double RoundSignificant(double v, int16_t n);

}  // namespace moorix::functions
