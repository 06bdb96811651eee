#pragma once
// A small random source of our own: the same numbers from every compiler and standard
// library, so that a study's cases are the same wherever they are flown.
#include <cmath>
#include <cstdint>

namespace dock {

// SplitMix64: a 64-bit state stepped by a constant and mixed; good enough for dispersions.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1), 53 bits.
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    // Standard normal by Box-Muller (one of the pair; the other is dropped to keep the
    // stream a plain function of the number of draws).
    double Normal() {
        const double u1 = 1.0 - Uniform();  // (0, 1]: the logarithm stays finite
        const double u2 = Uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * 3.14159265358979323846 * u2);
    }

  private:
    std::uint64_t state_;
};

// The seed of one case of a study: a mix of the study's seed and the case number, so that
// each case draws the same numbers whichever thread or machine flies it.
inline std::uint64_t CaseSeed(std::uint64_t study_seed, std::uint64_t index) {
    Random mix(study_seed ^ (index * 0xd1b54a32d192ed03ULL));
    mix.Next();
    return mix.Next();
}

}  // namespace dock
