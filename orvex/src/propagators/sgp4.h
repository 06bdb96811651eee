#pragma once
// SGP4/SDP4: the analytic propagator of two-line element sets (Hoots & Roehrich, Spacetrack
// Report #3, with the 2006 corrections of Vallado, Crawford, Hujsak and Kelso). Near-Earth
// sets (period < 225 min) use SGP4; deep-space sets add the lunar-solar periodics and secular
// terms and the 12 h / 24 h resonance integration (SDP4). States come out in TEME, km, km/s.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "base/types.h"

namespace orvex {

// One two-line element set, as read from its lines.
struct ElementSet {
    std::string name;  // see tle.h for how sets are named
    int catalog_number = 0;
    char classification = 'U';
    std::string international_designator;
    int epoch_year = 0;           // four digits (two-digit years 57..99 are 19xx, 00..56 are 20xx)
    double epoch_day = 0;         // day of the year and its fraction, 1.0 = 1 January 00:00
    UtcSeconds epoch = 0;         // the same instant
    double mean_motion_dot = 0;   // first derivative of the mean motion / 2, rev/day^2
    double mean_motion_ddot = 0;  // second derivative / 6, rev/day^3
    double bstar = 0;             // drag term, 1/earth radii
    double inclination_deg = 0, raan_deg = 0, eccentricity = 0, arg_perigee_deg = 0,
           mean_anomaly_deg = 0;
    double mean_motion_rev_per_day = 0;
    int element_number = 0;
    int revolution_number = 0;
    std::string line1, line2;  // the two lines as read, without line ends
};

// The Earth constants the model runs with; WGS-72 is the one element sets are fitted with.
enum class GravityModel { Wgs72Old, Wgs72, Wgs84 };
// Improved: the corrected sidereal time and angle handling; Afspc: as the operational code.
enum class OperationMode { Improved, Afspc };

// The failures the model defines, with their customary codes.
enum class Sgp4ErrorCode {
    None = 0,
    MeanEccentricity = 1,       // mean eccentricity not in [-0.001, 1)
    MeanMotion = 2,             // mean motion not positive
    PerturbedEccentricity = 3,  // perturbed eccentricity not in [0, 1]
    SemiLatusRectum = 4,        // semi-latus rectum negative
    SubOrbital = 5,             // kept for the code table; the corrected model never returns it
    Decayed = 6,                // orbit radius below one Earth radius
};
const char* Sgp4ErrorText(int code);

class Sgp4Error : public std::runtime_error {
  public:
    Sgp4Error(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }

  private:
    int code_;
};

class Sgp4 {
  public:
    // Initialises the model; throws Sgp4Error when the set cannot be propagated even at its
    // epoch (the state at the epoch is computed as part of the initialisation).
    explicit Sgp4(const ElementSet& elements, GravityModel gravity = GravityModel::Wgs72,
                  OperationMode mode = OperationMode::Improved);

    // TEME state at minutes from the epoch; throws Sgp4Error (or InputError for a time that
    // is not finite or beyond a century from the epoch).
    State Propagate(double minutes_since_epoch) const;
    State At(UtcSeconds t) const { return Propagate((t - epoch_) / 60.0); }
    // The same without throwing: returns the error code (0 when out holds the state, -1 for
    // a time not finite or beyond kMaxMinutes); out is zero on failure.
    int TryPropagate(double minutes_since_epoch, State& out) const noexcept;

    UtcSeconds Epoch() const { return epoch_; }
    int CatalogNumber() const { return catalog_number_; }
    bool DeepSpace() const { return deep_space_; }

    // The farthest a propagation may reach from the epoch, minutes (a century).
    static constexpr double kMaxMinutes = 100 * 365.25 * 1440.0;
    // Resonance integration steps kept apart: a call far from the epoch takes at most this
    // many steps once the steps before its time have been taken by some call.
    static constexpr std::int64_t kCheckpointSteps = 128;
    // The resonance integration steps this model has taken, over all calls and threads.
    std::uint64_t ResonanceSteps() const { return memo_.Steps(); }

  private:
    friend void PropagateBatch(std::span<const Sgp4>, std::span<const UtcSeconds>, std::span<State>,
                               std::span<int>, unsigned);
    // Where the resonance integration last stopped: a run of times for one set continues from
    // there instead of from the epoch. The steps are the same either way, so are the results.
    struct ResonanceStep {
        double atime = 0, xli = 0, xni = 0;
    };
    int TryPropagate(double minutes_since_epoch, State& out, ResonanceStep* step) const noexcept;
    // States of the resonance integration kept between calls, for every thread that uses the
    // model: every kCheckpointSteps-th step on either side of the epoch, and the last state
    // reached. A call resumes from the nearest one between the epoch and its time.
    class ResonanceMemo {
      public:
        ResonanceMemo() = default;
        ResonanceMemo(const ResonanceMemo& other);
        ResonanceMemo& operator=(const ResonanceMemo& other);
        // The kept state nearest to t between the epoch and t; false when there is none.
        bool Nearest(double t, ResonanceStep& from) const noexcept;
        // Keeps `at` when it is the next checkpoint of its side.
        void Checkpoint(const ResonanceStep& at) noexcept;
        void Finish(const ResonanceStep& last, std::uint64_t steps) noexcept;
        void Count(std::uint64_t steps) noexcept {
            steps_.fetch_add(steps, std::memory_order_relaxed);
        }
        std::uint64_t Steps() const noexcept { return steps_.load(std::memory_order_relaxed); }

      private:
        mutable std::mutex mutex_;
        std::vector<ResonanceStep> ahead_, behind_;  // [k]: step (k + 1) * kCheckpointSteps
        ResonanceStep last_;
        std::atomic<std::uint64_t> steps_{0};
    };
    struct Constants {
        double radius_km, xke, j2, j3oj2, j4;
    };
    void Initialise(const ElementSet& elements);
    void InitDeepSpace(double epoch1950, double eccsq);
    void DeepSpaceSecular(double t, double& em, double& argpm, double& inclm, double& mm,
                          double& nodem, double& nm, ResonanceStep* step) const noexcept;
    void DeepSpacePeriodics(double t, double& ep, double& inclp, double& nodep, double& argpp,
                            double& mp) const noexcept;

    Constants k_{};
    OperationMode mode_ = OperationMode::Improved;
    UtcSeconds epoch_ = 0;
    int catalog_number_ = 0;
    bool deep_space_ = false;
    bool simple_ = false;  // perigee below 220 km (or deep space): the short drag series

    // Mean elements at the epoch (radians, radians/minute).
    double ecco_ = 0, inclo_ = 0, nodeo_ = 0, argpo_ = 0, mo_ = 0, no_ = 0, bstar_ = 0;
    double ao_ = 0;  // semi-major axis of no_, earth radii
    double sinio_ = 0, cosio_ = 0;
    // Near-Earth coefficients.
    double aycof_ = 0, con41_ = 0, cc1_ = 0, cc4_ = 0, cc5_ = 0, d2_ = 0, d3_ = 0, d4_ = 0,
           delmo_ = 0, eta_ = 0, argpdot_ = 0, omgcof_ = 0, sinmao_ = 0, t2cof_ = 0, t3cof_ = 0,
           t4cof_ = 0, t5cof_ = 0, x1mth2_ = 0, x7thm1_ = 0, mdot_ = 0, nodedot_ = 0, xlcof_ = 0,
           xmcof_ = 0, nodecf_ = 0, gsto_ = 0;
    // Deep-space lunar-solar coefficients.
    double e3_ = 0, ee2_ = 0, se2_ = 0, se3_ = 0, sgh2_ = 0, sgh3_ = 0, sgh4_ = 0, sh2_ = 0,
           sh3_ = 0, si2_ = 0, si3_ = 0, sl2_ = 0, sl3_ = 0, sl4_ = 0, xgh2_ = 0, xgh3_ = 0,
           xgh4_ = 0, xh2_ = 0, xh3_ = 0, xi2_ = 0, xi3_ = 0, xl2_ = 0, xl3_ = 0, xl4_ = 0,
           zmol_ = 0, zmos_ = 0;
    double dedt_ = 0, didt_ = 0, dmdt_ = 0, dnodt_ = 0, domdt_ = 0;
    // Resonance: 0 none, 1 one-day (geosynchronous), 2 half-day (Molniya-like).
    int irez_ = 0;
    double d2201_ = 0, d2211_ = 0, d3210_ = 0, d3222_ = 0, d4410_ = 0, d4422_ = 0, d5220_ = 0,
           d5232_ = 0, d5421_ = 0, d5433_ = 0, del1_ = 0, del2_ = 0, del3_ = 0, xfact_ = 0,
           xlamo_ = 0;
    mutable ResonanceMemo memo_;
};

// Propagates every set to every time (UTC instants), on `threads` threads (0: every core).
// out and errors are row-major [set][time] and must hold sats.size() * times.size() entries;
// an entry whose propagation fails gets its error code (as TryPropagate) and a zero state.
void PropagateBatch(std::span<const Sgp4> sats, std::span<const UtcSeconds> times,
                    std::span<State> out, std::span<int> errors, unsigned threads = 0);

}  // namespace orvex
