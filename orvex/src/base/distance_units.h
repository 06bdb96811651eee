#pragma once
// The units a distance may be shown in (a vector's magnitude): their names as commands write
// them, and kilometres per unit.
#include <array>
#include <cstddef>
#include <string_view>

namespace orvex {

inline constexpr std::array<std::string_view, 11> kDistanceUnitNames = {
    "km", "m", "cm", "mm", "ft", "kft", "mi", "nm", "nmi", "yd", "AU"};
// Kilometres per unit, in the order of the names.
inline constexpr std::array<double, 11> kKmPerDistanceUnit = {
    1, 1e-3, 1e-5, 1e-6, 0.3048e-3, 0.3048, 1.609344, 1.852, 1.852, 0.9144e-3, 149597870.7};

// The place of a unit's name among them; the count of names for an unknown one.
constexpr std::size_t DistanceUnitIndex(std::string_view name) {
    std::size_t i = 0;
    while (i < kDistanceUnitNames.size() && kDistanceUnitNames[i] != name) ++i;
    return i;
}

}  // namespace orvex
