// SGP4/SDP4 after Spacetrack Report #3 and its 2006 revision. The variable names follow the
// published equations (no, ecco, inclo, cc1, d2201, ...) so the code reads against them.
#include "propagators/sgp4.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "base/angles.h"

namespace orvex {

namespace {

// Turns a mean element set into position and velocity at an offset in minutes from its epoch,
// along a near-Earth path or, for periods of 225 minutes and more, a deep-space one. Constructing
// a model computes the time-independent coefficients once and then tries them at the epoch. A
// propagation reads those coefficients and applies secular rates, lunar-solar terms, Kepler's
// equation and short-period corrections in that order, since each stage works on the elements left
// by the one before. For resonant orbits the integrator's progress is kept between calls, in a
// mutex-guarded memo inside the model or in a step owned by the caller. The batch routine takes
// the second way, so its threads share read-only models and write separate rows.
constexpr double kTwoPi = 2.0 * kPi;
// Exponent of Kepler's third law in these units: semi-major axis in Earth radii = (xke / n)^(2/3),
// with n in rad/min.
constexpr double kX2o3 = 2.0 / 3.0;
// Minutes per day over radians per revolution: rev/day <-> rad/min.
constexpr double kXpdotp = 1440.0 / kTwoPi;

// The gravity constants SGP4 is defined with, used by SGP4 only: WGS-72 (the element sets'
// own model, also in its older form) or the model's WGS-84 set; the engine's Earth is
// earth/earth.h.
struct GravityConstants {
    // mu is in km^3/s^2 and xke is the square root of mu in Earth radii and minutes. The
    // initialisers in ConstantsOf are positional, so the order of these members matters.
    double mu, radius_km, xke, j2, j3, j4;
};

GravityConstants ConstantsOf(GravityModel model) {
    switch (model) {
        case GravityModel::Wgs72Old:
            // This set takes xke as a ten-digit literal. Deriving it from mu and the radius, as
            // the other two sets do, would change the trailing digits and so the results.
            return {398600.79964, 6378.135,       0.0743669161,
                    0.001082616,  -0.00000253881, -0.00000165597};
        case GravityModel::Wgs84: {
            const double mu = 398600.5, re = 6378.137;
            return {mu,
                    re,
                    60.0 / std::sqrt(re * re * re / mu),
                    0.00108262998905,
                    -0.00000253215306,
                    -0.00000161098761};
        }
        // Shares its body with default, so a value outside the enumeration also gets WGS-72.
        case GravityModel::Wgs72:
        default: {
            const double mu = 398600.8, re = 6378.135;
            return {mu,
                    re,
                    60.0 / std::sqrt(re * re * re / mu),
                    0.001082616,
                    -0.00000253881,
                    -0.00000165597};
        }
    }
}

// Greenwich sidereal angle (radians) of a UT1 Julian date.
double SiderealAngle(double jd) {
    const double tut1 = (jd - 2451545.0) / 36525.0;  // Julian centuries from J2000
    double temp = -6.2e-6 * tut1 * tut1 * tut1 + 0.093104 * tut1 * tut1 +
                  (876600.0 * 3600 + 8640184.812866) * tut1 + 67310.54841;  // seconds
    // A sidereal day of 86400 seconds is 360 degrees, so 240 seconds make one degree: 86400 / 240
    // = 360. The conversion to radians is applied first, which gives the same quotient.
    temp = std::fmod(Radians(temp) / 240.0, kTwoPi);
    // fmod keeps the sign of its argument, so dates well before 2000 arrive here negative and are
    // moved into [0, 2 pi).
    if (temp < 0.0) temp += kTwoPi;
    return temp;
}

// The same as the operational code computes it, from days since 1970.
double SiderealAngleAfspc(double days1950) {
    // 7305 days separate 1950 January 0 and 1970 January 0: 20 years of 365 days plus 5 leap days.
    const double ts70 = days1950 - 7305.0;
    // The small offset lets an epoch rounded to just under midnight count as the new day. For ts70
    // = 99.999999995 the day is 100 and tfrac about -5e-9, which the formula below takes without a
    // jump.
    const double ds70 = std::floor(ts70 + 1.0e-8);
    const double tfrac = ts70 - ds70;
    const double c1 = 1.72027916940703639e-2;
    const double thgr70 = 1.7321343856509374;
    const double fk5r = 5.07551419432269442e-15;
    // A fraction of a day turns the Earth by c1 plus a full revolution. For whole days the full
    // revolutions drop out, so they are multiplied by c1 alone.
    const double c1p2p = c1 + kTwoPi;
    double gsto = std::fmod(thgr70 + c1 * ds70 + c1p2p * tfrac + ts70 * ts70 * fk5r, kTwoPi);
    if (gsto < 0.0) gsto += kTwoPi;
    return gsto;
}

// The intermediate values of the lunar-solar terms shared by their initialisation steps.
struct DeepSpaceCommon {
    double snodm, cnodm, sinim, cosim, sinomm, cosomm, day, emsq, gam, rtemsq;
    // The unprefixed s and z values belong to the body being worked on and end up lunar. The ss
    // and sz values are the copies saved from the solar pass.
    double s1, s2, s3, s4, s5, s6, s7, ss1, ss2, ss3, ss4, ss5, ss6, ss7;
    double sz1, sz2, sz3, sz11, sz12, sz13, sz21, sz22, sz23, sz31, sz32, sz33;
    double z1, z2, z3, z11, z12, z13, z21, z22, z23, z31, z32, z33;
    double nm, em;
};

}  // namespace

// Returns string literals, so the caller owns nothing and the pointer stays valid. The time-range
// code -1 has no case here; Propagate reports it with its own message.
const char* Sgp4ErrorText(int code) {
    switch (code) {
        case 0:
            return "no error";
        case 1:
            return "mean eccentricity is out of range (not in [-0.001, 1))";
        case 2:
            return "mean motion is not positive";
        case 3:
            return "perturbed eccentricity is out of range (not in [0, 1])";
        case 4:
            return "semi-latus rectum is negative";
        case 5:
            return "epoch elements are sub-orbital";
        case 6:
            return "satellite has decayed (orbit radius below one Earth radius)";
        default:
            return "unknown propagation error";
    }
}

// Either gives a model that propagates at its own epoch or throws Sgp4Error. The constants and the
// catalogue number are set before Initialise because it reads both, the number for its error
// messages.
Sgp4::Sgp4(const ElementSet& elements, GravityModel gravity, OperationMode mode) : mode_(mode) {
    const GravityConstants g = ConstantsOf(gravity);
    k_ = {g.radius_km, g.xke, g.j2, g.j3 / g.j2, g.j4};
    epoch_ = elements.epoch;
    catalog_number_ = elements.catalog_number;
    Initialise(elements);
    // A trial run at t = 0 goes through the whole chain, so elements that pass the range checks
    // but put the satellite below one Earth radius are refused here with code 6.
    State at_epoch;
    const int code = TryPropagate(0.0, at_epoch);
    if (code != 0) {
        throw Sgp4Error(code, "satellite " + std::to_string(catalog_number_) +
                                  " cannot be propagated at its epoch: " + Sgp4ErrorText(code));
    }
}

// Checks the elements, then derives the coefficients in dependency order: mean motion and axis,
// drag, secular rates, deep-space terms, higher drag terms. Angles are stored in radians and
// lengths are in Earth radii unless a line converts them.
void Sgp4::Initialise(const ElementSet& el) {
    // Converts rev/day to rad/min; 15.5 rev/day becomes about 0.0676.
    const double no_kozai = el.mean_motion_rev_per_day / kXpdotp;
    ecco_ = el.eccentricity;
    inclo_ = Radians(el.inclination_deg);
    nodeo_ = Radians(el.raan_deg);
    argpo_ = Radians(el.arg_perigee_deg);
    mo_ = Radians(el.mean_anomaly_deg);
    bstar_ = el.bstar;
    const auto fail = [&](int code) {
        throw Sgp4Error(code, "satellite " + std::to_string(catalog_number_) +
                                  " cannot be initialised: " + Sgp4ErrorText(code));
    };
    // Written as a negated comparison so that NaN is rejected too. It must come before the
    // division by no_kozai below.
    if (!(no_kozai > 0.0) || !std::isfinite(no_kozai)) fail(2);
    // An eccentricity of 1 would make omeosq zero, and d1 and pinvsq divide by it.
    if (!(ecco_ >= 0.0 && ecco_ < 1.0)) fail(1);
    if (!std::isfinite(inclo_) || !std::isfinite(nodeo_) || !std::isfinite(argpo_) ||
        !std::isfinite(mo_) || !std::isfinite(bstar_)) {
        fail(1);
    }

    // Epoch as days from 1950 January 0.0 (1949-12-31 00:00). The published model carries
    // the epoch as one Julian date in a double, whose rounding (about 40 microseconds) is part
    // of its reference results; the same rounding is kept here.
    constexpr double kJd1950 = 2433281.5;
    // The extra day taken off makes this the day before January 1, because epoch_day counts
    // January 1 00:00 as 1.0. For 1950 the bracket is 0, so jan0 equals kJd1950 and that instant
    // gives epoch1950 = 1.
    const double jan0 = kJd1950 + static_cast<double>(DaysFromCivil(el.epoch_year, 1, 1) -
                                                      DaysFromCivil(1949, 12, 31) - 1);
    const double epoch_jd = jan0 + el.epoch_day;
    const double epoch1950 = epoch_jd - kJd1950;

    const double re = k_.radius_km, xke = k_.xke, j2 = k_.j2, j3oj2 = k_.j3oj2, j4 = k_.j4;
    // Heights of 78 km and 120 km, turned into Earth radii, shape the default density function. ss
    // is measured from the Earth's centre, hence the added 1.
    const double ss = 78.0 / re + 1.0;
    const double qzms2t = std::pow((120.0 - 78.0) / re, 4);

    // Recover the Brouwer mean motion from the Kozai one of the set.
    const double eccsq = ecco_ * ecco_;
    const double omeosq = 1.0 - eccsq;
    const double rteosq = std::sqrt(omeosq);
    const double cosio = std::cos(inclo_);
    const double cosio2 = cosio * cosio;
    // First estimate of the semi-major axis, from the uncorrected mean motion. The J2 correction
    // is evaluated on it, gives the better axis adel, and is then evaluated once more on that.
    const double ak = std::pow(xke / no_kozai, kX2o3);
    const double d1 = 0.75 * j2 * (3.0 * cosio2 - 1.0) / (rteosq * omeosq);
    double del = d1 / (ak * ak);
    const double adel = ak * (1.0 - del * del - del * (1.0 / 3.0 + 134.0 * del * del / 81.0));
    del = d1 / (adel * adel);
    no_ = no_kozai / (1.0 + del);
    // del takes the sign of 3 cos^2 i - 1 and grows as the eccentricity nears 1. At -1 or below it
    // would leave an infinite or negative mean motion.
    if (!(no_ > 0.0) || !std::isfinite(no_)) fail(2);

    const double ao = std::pow(xke / no_, kX2o3);
    // Kept so that TryPropagate can skip a power function whenever the mean motion is still the
    // epoch one.
    ao_ = ao;
    const double sinio = std::sin(inclo_);
    sinio_ = sinio;
    cosio_ = cosio;
    const double po = ao * omeosq;
    const double con42 = 1.0 - 5.0 * cosio2;
    // Works out to 3 cos^2 i - 1, the form in which TryPropagate recomputes it for a perturbed
    // inclination.
    con41_ = -con42 - cosio2 - cosio2;
    const double posq = po * po;
    const double rp = ao * (1.0 - ecco_);
    // The two modes use different sidereal-time formulas. Only the deep-space resonance code reads
    // the angle, to place the orbit relative to the rotating Earth.
    gsto_ = mode_ == OperationMode::Afspc ? SiderealAngleAfspc(epoch1950) : SiderealAngle(epoch_jd);

    // A perigee below 220 km selects the short drag model: the d2 to d4 and t3 to t5 coefficients
    // are then neither computed here nor applied in TryPropagate.
    simple_ = rp < 220.0 / re + 1.0;
    // The density function's reference height, lowered for perigees below 156 km.
    double sfour = ss;
    double qzms24 = qzms2t;
    const double perige = (rp - 1.0) * re;
    if (perige < 156.0) {
        // Still a height in km here. A perigee of 140 km gives 62, one below 98 km gives the floor
        // of 20, and the value runs continuously through both limits (98 - 78 = 20, 156 - 78 =
        // 78).
        sfour = perige < 98.0 ? 20.0 : perige - 78.0;
        qzms24 = std::pow((120.0 - sfour) / re, 4);
        // Converts to Earth radii from the centre, as tsi needs it. It has to follow the line
        // above, which uses kilometres.
        sfour = sfour / re + 1.0;
    }
    const double pinvsq = 1.0 / posq;
    const double tsi = 1.0 / (ao - sfour);
    eta_ = ao * ecco_ * tsi;
    const double etasq = eta_ * eta_;
    const double eeta = ecco_ * eta_;
    // eta_ exceeds 1 when the perigee lies below the reference height sfour. Without the absolute
    // value the power of 3.5 would then be taken of a negative number and yield NaN.
    const double psisq = std::fabs(1.0 - etasq);
    const double coef = qzms24 * std::pow(tsi, 4);
    const double coef1 = coef / std::pow(psisq, 3.5);
    const double cc2 = coef1 * no_ *
                       (ao * (1.0 + 1.5 * etasq + eeta * (4.0 + etasq)) +
                        0.375 * j2 * tsi / psisq * con41_ * (8.0 + 3.0 * etasq * (8.0 + etasq)));
    // Drag enters through bstar_, so a set with zero bstar gets zero cc1_ and with it zero d2_ to
    // d4_ and t2cof_ to t5cof_.
    cc1_ = bstar_ * cc2;
    double cc3 = 0.0;
    // Divides by the eccentricity, so the term is dropped for nearly circular orbits. xmcof_ below
    // uses the same limit for the same reason.
    if (ecco_ > 1.0e-4) cc3 = -2.0 * coef * tsi * j3oj2 * no_ * sinio / ecco_;
    x1mth2_ = 1.0 - cosio2;
    cc4_ = 2.0 * no_ * coef1 * ao * omeosq *
           (eta_ * (2.0 + 0.5 * etasq) + ecco_ * (0.5 + 2.0 * etasq) -
            j2 * tsi / (ao * psisq) *
                (-3.0 * con41_ * (1.0 - 2.0 * eeta + etasq * (1.5 - 0.5 * eeta)) +
                 0.75 * x1mth2_ * (2.0 * etasq - eeta * (1.0 + etasq)) * std::cos(2.0 * argpo_)));
    cc5_ = 2.0 * coef1 * ao * omeosq * (1.0 + 2.75 * (etasq + eeta) + eeta * etasq);
    const double cosio4 = cosio2 * cosio2;
    // temp1 carries the first-order J2 effect, temp2 the J2 squared effect and temp3 the J4
    // effect. The three secular rates below are built from them, in rad/min.
    const double temp1 = 1.5 * j2 * pinvsq * no_;
    const double temp2 = 0.5 * temp1 * j2 * pinvsq;
    const double temp3 = -0.46875 * j4 * pinvsq * pinvsq * no_;
    mdot_ = no_ + 0.5 * temp1 * rteosq * con41_ +
            0.0625 * temp2 * rteosq * (13.0 - 78.0 * cosio2 + 137.0 * cosio4);
    argpdot_ = -0.5 * temp1 * con42 + 0.0625 * temp2 * (7.0 - 114.0 * cosio2 + 395.0 * cosio4) +
               temp3 * (3.0 - 36.0 * cosio2 + 49.0 * cosio4);
    // Kept apart from the full node rate because nodecf_, the drag effect on the node, uses this
    // first-order part alone.
    const double xhdot1 = -temp1 * cosio;
    nodedot_ =
        xhdot1 + (0.5 * temp2 * (4.0 - 19.0 * cosio2) + 2.0 * temp3 * (3.0 - 7.0 * cosio2)) * cosio;
    omgcof_ = bstar_ * cc3 * std::cos(argpo_);
    xmcof_ = 0.0;
    if (ecco_ > 1.0e-4) xmcof_ = -kX2o3 * coef * bstar_ / eeta;
    nodecf_ = 3.5 * omeosq * xhdot1 * cc1_;
    t2cof_ = 1.5 * cc1_;
    // Guard the division for an inclination of 180 degrees.
    const double one_plus_cos = std::fabs(cosio + 1.0) > 1.5e-12 ? 1.0 + cosio : 1.5e-12;
    xlcof_ = -0.25 * j3oj2 * sinio * (3.0 + 5.0 * cosio) / one_plus_cos;
    aycof_ = -0.5 * j3oj2 * sinio;
    const double delmotemp = 1.0 + eta_ * std::cos(mo_);
    // The epoch value of a cubic that TryPropagate evaluates at t. Subtracting it there makes the
    // drag correction vanish at t = 0; sinmao_ does the same for the cc5_ term.
    delmo_ = delmotemp * delmotemp * delmotemp;
    sinmao_ = std::sin(mo_);
    x7thm1_ = 7.0 * cosio2 - 1.0;

    // Periods of 225 minutes and more are deep space.
    deep_space_ = kTwoPi / no_ >= 225.0;
    if (deep_space_) {
        // Deep-space orbits always use the short drag model, so this must be set before the test
        // below. InitDeepSpace reads gsto_, mdot_, argpdot_ and nodedot_, which is why it is
        // called this late.
        simple_ = true;
        InitDeepSpace(epoch1950, eccsq);
    }
    if (!simple_) {
        // Coefficients of the drag series in time. d2_ to d4_ multiply t^2 to t^4 in the
        // semi-major axis factor, and t3cof_ to t5cof_ multiply t^3 to t^5 in the mean longitude.
        const double cc1sq = cc1_ * cc1_;
        d2_ = 4.0 * ao * tsi * cc1sq;
        const double temp = d2_ * tsi * cc1_ / 3.0;
        d3_ = (17.0 * ao + sfour) * temp;
        d4_ = 0.5 * temp * ao * tsi * (221.0 * ao + 31.0 * sfour) * cc1_;
        t3cof_ = d2_ + 2.0 * cc1sq;
        t4cof_ = 0.25 * (3.0 * d3_ + cc1_ * (12.0 * d2_ + 10.0 * cc1sq));
        t5cof_ = 0.2 * (3.0 * d4_ + 12.0 * cc1_ * d3_ + 6.0 * d2_ * d2_ +
                        15.0 * cc1sq * (2.0 * d2_ + cc1sq));
    }
}

// Fills three groups of members: amplitudes for DeepSpacePeriodics, lunar-solar rates for
// DeepSpaceSecular, and, for resonant orbits only, the terms of its integrator. Without resonance
// it returns early, and DeepSpaceSecular returns before reading that last group.
void Sgp4::InitDeepSpace(double epoch1950, double eccsq) {
    // Lunar and solar terms at the epoch (the published "dscom" step).
    constexpr double zes = 0.01675, zel = 0.05490, c1ss = 2.9864797e-6, c1l = 4.7968065e-7;
    // Sines and cosines of the solar orbit's angles, fixed here, whereas the Moon's are worked out
    // from the epoch day below.
    constexpr double zsinis = 0.39785416, zcosis = 0.91744867, zcosgs = 0.1945905,
                     zsings = -0.98088458;
    DeepSpaceCommon c{};
    c.nm = no_;
    c.em = ecco_;
    c.snodm = std::sin(nodeo_);
    c.cnodm = std::cos(nodeo_);
    c.sinomm = std::sin(argpo_);
    c.cosomm = std::cos(argpo_);
    c.sinim = std::sin(inclo_);
    c.cosim = std::cos(inclo_);
    c.emsq = c.em * c.em;
    const double betasq = 1.0 - c.emsq;
    c.rtemsq = std::sqrt(betasq);

    c.day = epoch1950 + 18261.5;  // days from 2000 January 1.5 shifted as the theory has it
    // The Moon's node moves back along the ecliptic with time. The lines below turn it into the
    // lunar orbit's inclination and node relative to the equator.
    const double xnodce = std::fmod(4.5236020 - 9.2422029e-4 * c.day, kTwoPi);
    const double stem = std::sin(xnodce);
    const double ctem = std::cos(xnodce);
    // Stays between about 0.878 and 0.949, an inclination of roughly 18.3 to 28.6 degrees, so
    // zsinil is at least 0.31 and can be divided by.
    const double zcosil = 0.91375164 - 0.03568096 * ctem;
    const double zsinil = std::sqrt(1.0 - zcosil * zcosil);
    const double zsinhl = 0.089683511 * stem / zsinil;
    const double zcoshl = std::sqrt(1.0 - zsinhl * zsinhl);
    c.gam = 5.8351514 + 0.0019443680 * c.day;
    double zx = 0.39785416 * stem / zsinil;
    const double zy = zcoshl * ctem + 0.91744867 * zsinhl * stem;
    zx = std::atan2(zx, zy);
    zx = c.gam + zx - xnodce;
    const double zcosgl = std::cos(zx);
    const double zsingl = std::sin(zx);

    // The working angles start with the Sun's values. Its node on the equator is zero, so the node
    // difference in zcosh and zsinh is just the satellite's own node.
    double zcosg = zcosgs, zsing = zsings, zcosi = zcosis, zsini = zsinis;
    double zcosh = c.cnodm, zsinh = c.snodm;
    double cc = c1ss;
    const double xnoi = 1.0 / c.nm;
    // First the Sun, then the Moon.
    for (int body = 0; body < 2; ++body) {
        // The a terms combine the body's orbit angles with the node difference and, from a2 on
        // where c.sinim and c.cosim appear, the satellite's inclination. The x terms below add the
        // argument of perigee.
        const double a1 = zcosg * zcosh + zsing * zcosi * zsinh;
        const double a3 = -zsing * zcosh + zcosg * zcosi * zsinh;
        const double a7 = -zcosg * zsinh + zsing * zcosi * zcosh;
        const double a8 = zsing * zsini;
        const double a9 = zsing * zsinh + zcosg * zcosi * zcosh;
        const double a10 = zcosg * zsini;
        const double a2 = c.cosim * a7 + c.sinim * a8;
        const double a4 = c.cosim * a9 + c.sinim * a10;
        const double a5 = -c.sinim * a7 + c.cosim * a8;
        const double a6 = -c.sinim * a9 + c.cosim * a10;

        const double x1 = a1 * c.cosomm + a2 * c.sinomm;
        const double x2 = a3 * c.cosomm + a4 * c.sinomm;
        const double x3 = -a1 * c.sinomm + a2 * c.cosomm;
        const double x4 = -a3 * c.sinomm + a4 * c.cosomm;
        const double x5 = a5 * c.sinomm;
        const double x6 = a6 * c.sinomm;
        const double x7 = a5 * c.cosomm;
        const double x8 = a6 * c.cosomm;

        // The third group comes first because z1 to z3 use it, both here and again where they are
        // doubled below.
        c.z31 = 12.0 * x1 * x1 - 3.0 * x3 * x3;
        c.z32 = 24.0 * x1 * x2 - 6.0 * x3 * x4;
        c.z33 = 12.0 * x2 * x2 - 3.0 * x4 * x4;
        c.z1 = 3.0 * (a1 * a1 + a2 * a2) + c.z31 * c.emsq;
        c.z2 = 6.0 * (a1 * a3 + a2 * a4) + c.z32 * c.emsq;
        c.z3 = 3.0 * (a3 * a3 + a4 * a4) + c.z33 * c.emsq;
        c.z11 = -6.0 * a1 * a5 + c.emsq * (-24.0 * x1 * x7 - 6.0 * x3 * x5);
        c.z12 = -6.0 * (a1 * a6 + a3 * a5) +
                c.emsq * (-24.0 * (x2 * x7 + x1 * x8) - 6.0 * (x3 * x6 + x4 * x5));
        c.z13 = -6.0 * a3 * a6 + c.emsq * (-24.0 * x2 * x8 - 6.0 * x4 * x6);
        c.z21 = 6.0 * a2 * a5 + c.emsq * (24.0 * x1 * x5 - 6.0 * x3 * x7);
        c.z22 = 6.0 * (a4 * a5 + a2 * a6) +
                c.emsq * (24.0 * (x2 * x5 + x1 * x6) - 6.0 * (x4 * x7 + x3 * x8));
        c.z23 = 6.0 * a4 * a6 + c.emsq * (24.0 * x2 * x6 - 6.0 * x4 * x8);
        c.z1 = c.z1 + c.z1 + betasq * c.z31;
        c.z2 = c.z2 + c.z2 + betasq * c.z32;
        c.z3 = c.z3 + c.z3 + betasq * c.z33;
        // Order matters: s2 and s4 derive from s3, and s1 from s4.
        c.s3 = cc * xnoi;
        c.s2 = -0.5 * c.s3 / c.rtemsq;
        c.s4 = c.s3 * c.rtemsq;
        c.s1 = -15.0 * c.em * c.s4;
        c.s5 = x1 * x3 + x2 * x4;
        c.s6 = x2 * x3 + x1 * x4;
        c.s7 = x2 * x4 - x1 * x3;

        // After the solar pass, saves its results before the second pass overwrites them, then
        // switches the working angles and the strength factor to the Moon.
        if (body == 0) {
            c.ss1 = c.s1;
            c.ss2 = c.s2;
            c.ss3 = c.s3;
            c.ss4 = c.s4;
            c.ss5 = c.s5;
            c.ss6 = c.s6;
            c.ss7 = c.s7;
            c.sz1 = c.z1;
            c.sz2 = c.z2;
            c.sz3 = c.z3;
            c.sz11 = c.z11;
            c.sz12 = c.z12;
            c.sz13 = c.z13;
            c.sz21 = c.z21;
            c.sz22 = c.z22;
            c.sz23 = c.z23;
            c.sz31 = c.z31;
            c.sz32 = c.z32;
            c.sz33 = c.z33;
            zcosg = zcosgl;
            zsing = zsingl;
            zcosi = zcosil;
            zsini = zsinil;
            // Cosine and, below, sine of the satellite's node minus the Moon's node, by the
            // angle-difference identities.
            zcosh = zcoshl * c.cnodm + zsinhl * c.snodm;
            zsinh = c.snodm * zcoshl - c.cnodm * zsinhl;
            cc = c1l;
        }
    }
    // Starting angles of the Moon and the Sun at the epoch. DeepSpacePeriodics advances them with
    // the constant rates znl and zns.
    zmol_ = std::fmod(4.7199672 + 0.22997150 * c.day - c.gam, kTwoPi);
    zmos_ = std::fmod(6.2565837 + 0.017201977 * c.day, kTwoPi);

    // Solar amplitudes, built from the ss and sz copies. Suffixes 2 and 3 go with the two
    // double-angle factors f2 and f3, and suffix 4 with the sine of the body's true anomaly.
    se2_ = 2.0 * c.ss1 * c.ss6;
    se3_ = 2.0 * c.ss1 * c.ss7;
    si2_ = 2.0 * c.ss2 * c.sz12;
    si3_ = 2.0 * c.ss2 * (c.sz13 - c.sz11);
    sl2_ = -2.0 * c.ss3 * c.sz2;
    sl3_ = -2.0 * c.ss3 * (c.sz3 - c.sz1);
    sl4_ = -2.0 * c.ss3 * (-21.0 - 9.0 * c.emsq) * zes;
    sgh2_ = 2.0 * c.ss4 * c.sz32;
    sgh3_ = 2.0 * c.ss4 * (c.sz33 - c.sz31);
    sgh4_ = -18.0 * c.ss4 * zes;
    sh2_ = -2.0 * c.ss2 * c.sz22;
    sh3_ = -2.0 * c.ss2 * (c.sz23 - c.sz21);
    // The lunar counterparts, from the s and z values left by the second pass.
    ee2_ = 2.0 * c.s1 * c.s6;
    e3_ = 2.0 * c.s1 * c.s7;
    xi2_ = 2.0 * c.s2 * c.z12;
    xi3_ = 2.0 * c.s2 * (c.z13 - c.z11);
    xl2_ = -2.0 * c.s3 * c.z2;
    xl3_ = -2.0 * c.s3 * (c.z3 - c.z1);
    xl4_ = -2.0 * c.s3 * (-21.0 - 9.0 * c.emsq) * zel;
    xgh2_ = 2.0 * c.s4 * c.z32;
    xgh3_ = 2.0 * c.s4 * (c.z33 - c.z31);
    xgh4_ = -18.0 * c.s4 * zel;
    xh2_ = -2.0 * c.s2 * c.z22;
    xh3_ = -2.0 * c.s2 * (c.z23 - c.z21);

    // Secular rates and the resonance terms (the published "dsinit" step).
    constexpr double q22 = 1.7891679e-6, q31 = 2.1460748e-6, q33 = 2.2123015e-7;
    constexpr double root22 = 1.7891679e-6, root44 = 7.3636953e-9, root54 = 2.1765803e-9;
    constexpr double rptim = 4.37526908801129966e-3;  // Earth rotation, rad/min
    constexpr double root32 = 3.7393792e-7, root52 = 1.1428639e-7;
    constexpr double znl = 1.5835218e-4, zns = 1.19459e-5;
    const double inclm = inclo_;
    const double em = c.em;
    const double nm = c.nm;

    // Class 1 covers periods of about 1200 to 1800 minutes, which includes geostationary orbits at
    // about 1436. Class 2 covers about 680 to 761 minutes, but only from eccentricity 0.5: a
    // 718-minute orbit with e = 0.7 qualifies, one with e = 0.01 stays 0.
    irez_ = 0;
    if (nm < 0.0052359877 && nm > 0.0034906585) irez_ = 1;
    if (nm >= 8.26e-3 && nm <= 9.24e-3 && em >= 0.5) irez_ = 2;

    const double ses = c.ss1 * zns * c.ss5;
    const double sis = c.ss2 * zns * (c.sz11 + c.sz13);
    const double sls = -zns * c.ss3 * (c.sz1 + c.sz3 - 14.0 - 6.0 * c.emsq);
    const double sghs = c.ss4 * zns * (c.sz31 + c.sz33 - 6.0);
    double shs = -zns * c.ss2 * (c.sz21 + c.sz23);
    // Near-equatorial orbits take no node rate from these terms.
    const bool near_equatorial = inclm < 5.2359877e-2 || inclm > kPi - 5.2359877e-2;
    // The limit is 3 degrees from inclination 0 or 180. The term is zeroed before the division by
    // the sine of the inclination, which would magnify it there.
    if (near_equatorial) shs = 0.0;
    // With an inclination of exactly 0 this would be 0 / 0, and the NaN would spread through sgs
    // into the perigee rate.
    if (c.sinim != 0.0) shs = shs / c.sinim;
    const double sgs = sghs - c.cosim * shs;

    dedt_ = ses + c.s1 * znl * c.s5;
    didt_ = sis + c.s2 * znl * (c.z11 + c.z13);
    dmdt_ = sls - znl * c.s3 * (c.z1 + c.z3 - 14.0 - 6.0 * c.emsq);
    const double sghl = c.s4 * znl * (c.z31 + c.z33 - 6.0);
    double shll = -znl * c.s2 * (c.z21 + c.z23);
    if (near_equatorial) shll = 0.0;
    domdt_ = sgs + sghl;
    dnodt_ = shs;
    if (c.sinim != 0.0) {
        domdt_ = domdt_ - c.cosim / c.sinim * shll;
        dnodt_ = dnodt_ + shll / c.sinim;
    }

    const double theta = std::fmod(gsto_, kTwoPi);
    if (irez_ == 0) return;
    // Inverse of the semi-major axis in Earth radii.
    const double aonv = std::pow(nm / k_.xke, kX2o3);
    const double sinim = c.sinim, cosim = c.cosim;
    if (irez_ == 2) {
        // Half-day resonance: the eccentricity functions of the epoch eccentricity.
        const double cosisq = cosim * cosim;
        const double e = ecco_;
        const double esq = eccsq;
        const double eoc = e * esq;
        const double g201 = -0.306 - (e - 0.64) * 0.440;
        double g211, g310, g322, g410, g422, g520, g533, g521, g532;
        // Polynomial fits in separate ranges of eccentricity, with breaks at 0.65, 0.7 and 0.715
        // that do not apply to all functions. For e = 0.68, g211 to g422 come from the upper set,
        // g520 from the quadratic, and g533, g521 and g532 from their lower set.
        if (e <= 0.65) {
            g211 = 3.616 - 13.2470 * e + 16.2900 * esq;
            g310 = -19.302 + 117.3900 * e - 228.4190 * esq + 156.5910 * eoc;
            g322 = -18.9068 + 109.7927 * e - 214.6334 * esq + 146.5816 * eoc;
            g410 = -41.122 + 242.6940 * e - 471.0940 * esq + 313.9530 * eoc;
            g422 = -146.407 + 841.8800 * e - 1629.014 * esq + 1083.4350 * eoc;
            g520 = -532.114 + 3017.977 * e - 5740.032 * esq + 3708.2760 * eoc;
        } else {
            g211 = -72.099 + 331.819 * e - 508.738 * esq + 266.724 * eoc;
            g310 = -346.844 + 1582.851 * e - 2415.925 * esq + 1246.113 * eoc;
            g322 = -342.585 + 1554.908 * e - 2366.899 * esq + 1215.972 * eoc;
            g410 = -1052.797 + 4758.686 * e - 7193.992 * esq + 3651.957 * eoc;
            g422 = -3581.690 + 16178.110 * e - 24462.770 * esq + 12422.520 * eoc;
            if (e > 0.715) {
                g520 = -5149.66 + 29936.92 * e - 54087.36 * esq + 31324.56 * eoc;
            } else {
                g520 = 1464.74 - 4664.75 * e + 3763.64 * esq;
            }
        }
        if (e < 0.7) {
            g533 = -919.22770 + 4988.6100 * e - 9064.7700 * esq + 5542.21 * eoc;
            g521 = -822.71072 + 4568.6173 * e - 8491.4146 * esq + 5337.524 * eoc;
            g532 = -853.66600 + 4690.2500 * e - 8624.7700 * esq + 5341.4 * eoc;
        } else {
            g533 = -37995.780 + 161616.52 * e - 229838.20 * esq + 109377.94 * eoc;
            g521 = -51752.104 + 218913.95 * e - 309468.16 * esq + 146349.42 * eoc;
            g532 = -40023.880 + 170470.89 * e - 242699.48 * esq + 115605.82 * eoc;
        }
        const double sini2 = sinim * sinim;
        const double f220 = 0.75 * (1.0 + 2.0 * cosim + cosisq);
        const double f221 = 1.5 * sini2;
        const double f321 = 1.875 * sinim * (1.0 - 2.0 * cosim - 3.0 * cosisq);
        const double f322 = -1.875 * sinim * (1.0 + 2.0 * cosim - 3.0 * cosisq);
        const double f441 = 35.0 * sini2 * f220;
        const double f442 = 39.3750 * sini2 * sini2;
        const double f522 = 9.84375 * sinim *
                            (sini2 * (1.0 - 2.0 * cosim - 5.0 * cosisq) +
                             0.33333333 * (-2.0 + 4.0 * cosim + 6.0 * cosisq));
        const double f523 = sinim * (4.92187512 * sini2 * (-2.0 - 4.0 * cosim + 10.0 * cosisq) +
                                     6.56250012 * (1.0 + 2.0 * cosim - 3.0 * cosisq));
        const double f542 =
            29.53125 * sinim * (2.0 - 8.0 * cosim + cosisq * (-12.0 + 8.0 * cosim + 10.0 * cosisq));
        const double f543 =
            29.53125 * sinim * (-2.0 - 8.0 * cosim + cosisq * (12.0 + 8.0 * cosim - 10.0 * cosisq));
        const double xno2 = nm * nm;
        const double ainv2 = aonv * aonv;
        // temp1 gains one more factor aonv before each following group, from the second power here
        // to the fifth for the d52 and d54 terms. These lines therefore cannot be reordered.
        double temp1 = 3.0 * xno2 * ainv2;
        double temp = temp1 * root22;
        d2201_ = temp * f220 * g201;
        d2211_ = temp * f221 * g211;
        temp1 = temp1 * aonv;
        temp = temp1 * root32;
        d3210_ = temp * f321 * g310;
        d3222_ = temp * f322 * g322;
        temp1 = temp1 * aonv;
        temp = 2.0 * temp1 * root44;
        d4410_ = temp * f441 * g410;
        d4422_ = temp * f442 * g422;
        temp1 = temp1 * aonv;
        temp = temp1 * root52;
        d5220_ = temp * f522 * g520;
        d5232_ = temp * f523 * g532;
        temp = 2.0 * temp1 * root54;
        d5421_ = temp * f542 * g521;
        d5433_ = temp * f543 * g533;
        // The resonance angle at the epoch: mean anomaly plus twice the node measured from the
        // rotating Earth. The perigee is left out because the integrator adds it term by term.
        // DeepSpaceSecular inverts this same combination to get the mean anomaly back.
        xlamo_ = std::fmod(mo_ + nodeo_ + nodeo_ - theta - theta, kTwoPi);
        // The angle's steady rate without no_. The integrator adds its own varying mean motion in
        // that place.
        xfact_ = mdot_ + dmdt_ + 2.0 * (nodedot_ + dnodt_ - rptim) - no_;
    } else {
        // One-day resonance.
        const double g200 = 1.0 + c.emsq * (-2.5 + 0.8125 * c.emsq);
        const double g310 = 1.0 + 2.0 * c.emsq;
        const double g300 = 1.0 + c.emsq * (-6.0 + 6.60937 * c.emsq);
        const double f220 = 0.75 * (1.0 + cosim) * (1.0 + cosim);
        const double f311 = 0.9375 * sinim * sinim * (1.0 + 3.0 * cosim) - 0.75 * (1.0 + cosim);
        double f330 = 1.0 + cosim;
        f330 = 1.875 * f330 * f330 * f330;
        // Holds the factor common to all three terms for now. del2_ and del3_ must be formed from
        // it before del1_ is overwritten with its final value.
        del1_ = 3.0 * nm * nm * aonv * aonv;
        del2_ = 2.0 * del1_ * f220 * g200 * q22;
        del3_ = 3.0 * del1_ * f330 * g300 * q33 * aonv;
        del1_ = del1_ * f311 * g310 * q31 * aonv;
        // With one-day resonance the angle is the full mean longitude relative to the rotating
        // Earth, perigee included, so its inverse in DeepSpaceSecular differs from the half-day
        // case.
        xlamo_ = std::fmod(mo_ + nodeo_ + argpo_ - theta, kTwoPi);
        xfact_ = mdot_ + (argpdot_ + nodedot_) - rptim + dmdt_ + domdt_ + dnodt_ - no_;
    }
}

// Adds the lunar-solar drifts to the caller's elements in place. For resonant orbits it also
// replaces nm and mm with the integrated values. A null step means the model's shared memo is
// used; otherwise the caller's step is read and updated.
void Sgp4::DeepSpaceSecular(double t, double& em, double& argpm, double& inclm, double& mm,
                            double& nodem, double& nm, ResonanceStep* step) const noexcept {
    // Lunar-solar secular rates and the resonance integration (the published "dspace" step).
    constexpr double fasx2 = 0.13130908, fasx4 = 2.8843198, fasx6 = 0.37448087;
    constexpr double g22 = 5.7686396, g32 = 0.95240898, g44 = 1.8014998, g52 = 1.0508330,
                     g54 = 4.4108898;
    constexpr double rptim = 4.37526908801129966e-3;
    constexpr double stepp = 720.0, stepn = -720.0, step2 = 259200.0;

    const double theta = std::fmod(gsto_ + t * rptim, kTwoPi);
    em += dedt_ * t;
    inclm += didt_ * t;
    argpm += domdt_ * t;
    nodem += dnodt_ * t;
    mm += dmdt_ * t;
    if (irez_ == 0) return;

    // Fixed 720-minute steps from the epoch, resumed from a state of those steps kept between
    // the epoch and t (the run's last one, or the model's memo): the same steps, so the same
    // result.
    ResonanceStep from{0.0, xlamo_, no_};
    // A kept step serves only if it lies on the same side of the epoch as t and not beyond it. One
    // at 1440 minutes serves t = 2000, but for t = 1000 the run starts again from the epoch.
    if (step != nullptr) {
        if (step->atime != 0.0 && t * step->atime > 0.0 && std::fabs(t) >= std::fabs(step->atime))
            from = *step;
    } else {
        // The result can be ignored: when nothing suitable is stored, from keeps the epoch state
        // set above.
        memo_.Nearest(t, from);
    }
    double atime = from.atime, xli = from.xli, xni = from.xni;
    std::uint64_t steps = 0;
    const double delt = t > 0.0 ? stepp : stepn;
    double ft = 0.0, xndt = 0.0, xldot = 0.0, xnddt = 0.0;
    // The derivatives are evaluated before the exit test because the final partial step needs them
    // too. For t = 2000 from the epoch, full steps reach 720 and 1440, then the loop ends with ft
    // = 560.
    for (;;) {
        if (irez_ != 2) {
            xndt = del1_ * std::sin(xli - fasx2) + del2_ * std::sin(2.0 * (xli - fasx4)) +
                   del3_ * std::sin(3.0 * (xli - fasx6));
            xldot = xni + xfact_;
            xnddt = del1_ * std::cos(xli - fasx2) + 2.0 * del2_ * std::cos(2.0 * (xli - fasx4)) +
                    3.0 * del3_ * std::cos(3.0 * (xli - fasx6));
            // Chain rule: the sums above are derivatives by the angle, and multiplying by the
            // angle's rate makes them derivatives by time.
            xnddt *= xldot;
        } else {
            // The perigee is taken at the integrator's own time, not at t, so the result of a step
            // does not depend on which t was asked for.
            const double xomi = argpo_ + argpdot_ * atime;
            const double x2omi = xomi + xomi;
            const double x2li = xli + xli;
            xndt = d2201_ * std::sin(x2omi + xli - g22) + d2211_ * std::sin(xli - g22) +
                   d3210_ * std::sin(xomi + xli - g32) + d3222_ * std::sin(-xomi + xli - g32) +
                   d4410_ * std::sin(x2omi + x2li - g44) + d4422_ * std::sin(x2li - g44) +
                   d5220_ * std::sin(xomi + xli - g52) + d5232_ * std::sin(-xomi + xli - g52) +
                   d5421_ * std::sin(xomi + x2li - g54) + d5433_ * std::sin(-xomi + x2li - g54);
            xldot = xni + xfact_;
            xnddt = d2201_ * std::cos(x2omi + xli - g22) + d2211_ * std::cos(xli - g22) +
                    d3210_ * std::cos(xomi + xli - g32) + d3222_ * std::cos(-xomi + xli - g32) +
                    d5220_ * std::cos(xomi + xli - g52) + d5232_ * std::cos(-xomi + xli - g52) +
                    2.0 * (d4410_ * std::cos(x2omi + x2li - g44) + d4422_ * std::cos(x2li - g44) +
                           d5421_ * std::cos(xomi + x2li - g54) +
                           d5433_ * std::cos(-xomi + x2li - g54));
            xnddt *= xldot;
        }
        if (std::fabs(t - atime) < stepp) {
            ft = t - atime;
            break;
        }
        // Second-order Taylor step. step2 is 720^2 / 2 = 259200 and holds for both directions,
        // since the sign of delt drops out when squared.
        xli += xldot * delt + xndt * step2;
        xni += xndt * delt + xnddt * step2;
        atime += delt;
        ++steps;
        if (step == nullptr) memo_.Checkpoint({atime, xli, xni});
    }
    // Stores the last full step, not the state at t, so that later runs stay on the same
    // 720-minute grid and reproduce the same numbers.
    if (step != nullptr) {
        *step = {atime, xli, xni};
        memo_.Count(steps);
    } else {
        memo_.Finish({atime, xli, xni}, steps);
    }
    // Covers the remaining ft minutes with the same expansion. This result is not fed back into
    // the integrator.
    nm = xni + xndt * ft + xnddt * ft * ft * 0.5;
    const double xl = xli + xldot * ft + xndt * ft * ft * 0.5;
    if (irez_ != 1) {
        // Solves the angle for the mean anomaly, with the node already advanced to t and the
        // sidereal angle of t.
        mm = xl - 2.0 * nodem + 2.0 * theta;
    } else {
        mm = xl - nodem - argpm + theta;
    }
}

// Adds the periodic lunar-solar changes to the elements in place. It is computed afresh from t and
// keeps no state. A small inclination may come out negative, which TryPropagate then folds back.
void Sgp4::DeepSpacePeriodics(double t, double& ep, double& inclp, double& nodep, double& argpp,
                              double& mp) const noexcept {
    // Lunar-solar periodics (the published "dpper" step).
    constexpr double zns = 1.19459e-5, zes = 0.01675, znl = 1.5835218e-4, zel = 0.05490;
    double zm = zmos_ + zns * t;
    // True anomaly from the mean one, to first order in the eccentricity.
    double zf = zm + 2.0 * zes * std::sin(zm);
    double sinzf = std::sin(zf);
    // f2 equals -cos(2 zf) / 4 and f3 equals -sin(2 zf) / 4, so these terms repeat twice per orbit
    // of the body.
    double f2 = 0.5 * sinzf * sinzf - 0.25;
    double f3 = -0.5 * sinzf * std::cos(zf);
    const double ses = se2_ * f2 + se3_ * f3;
    const double sis = si2_ * f2 + si3_ * f3;
    const double sls = sl2_ * f2 + sl3_ * f3 + sl4_ * sinzf;
    const double sghs = sgh2_ * f2 + sgh3_ * f3 + sgh4_ * sinzf;
    const double shs = sh2_ * f2 + sh3_ * f3;
    // The same variables are reused for the Moon, so the solar sums above have to be complete by
    // now.
    zm = zmol_ + znl * t;
    zf = zm + 2.0 * zel * std::sin(zm);
    sinzf = std::sin(zf);
    f2 = 0.5 * sinzf * sinzf - 0.25;
    f3 = -0.5 * sinzf * std::cos(zf);
    const double sel = ee2_ * f2 + e3_ * f3;
    const double sil = xi2_ * f2 + xi3_ * f3;
    const double sll = xl2_ * f2 + xl3_ * f3 + xl4_ * sinzf;
    const double sghl = xgh2_ * f2 + xgh3_ * f3 + xgh4_ * sinzf;
    const double shll = xh2_ * f2 + xh3_ * f3;
    const double pe = ses + sel;
    const double pinc = sis + sil;
    const double pl = sls + sll;
    double pgh = sghs + sghl;
    double ph = shs + shll;

    inclp += pinc;
    ep += pe;
    const double sinip = std::sin(inclp);
    const double cosip = std::cos(inclp);
    // Above 0.2 rad the periodics apply directly; below, with Lyddane's modification that
    // avoids the singularity of the node at zero inclination.
    if (inclp >= 0.2) {
        // The next line needs ph already divided by the sine, so these two stay in this order.
        ph /= sinip;
        pgh -= cosip * ph;
        argpp += pgh;
        nodep += ph;
        mp += pl;
    } else {
        const double sinop = std::sin(nodep);
        const double cosop = std::cos(nodep);
        // Sine of the inclination times sine and cosine of the node. Both stay well defined as the
        // inclination goes to zero, where the node itself does not, so the changes are applied to
        // them and atan2 recovers the node.
        double alfdp = sinip * sinop;
        double betdp = sinip * cosop;
        const double dalf = ph * cosop + pinc * cosip * sinop;
        const double dbet = -ph * sinop + pinc * cosip * cosop;
        alfdp += dalf;
        betdp += dbet;
        nodep = std::fmod(nodep, kTwoPi);
        // The node enters xls below multiplied by the cosine of the inclination, so an extra turn
        // changes the result. The two modes therefore give different answers for negative nodes.
        if (nodep < 0.0 && mode_ == OperationMode::Afspc) nodep += kTwoPi;
        double xls = mp + argpp + cosip * nodep;
        const double dls = pl + pgh - pinc * nodep * sinip;
        xls += dls;
        const double xnoh = nodep;
        nodep = std::atan2(alfdp, betdp);
        if (nodep < 0.0 && mode_ == OperationMode::Afspc) nodep += kTwoPi;
        // atan2 may return the node a full turn away from the earlier value. With xnoh = 3.20 and
        // nodep = -3.08, adding 2 pi gives 3.20 again.
        if (std::fabs(xnoh - nodep) > kPi) {
            nodep += nodep < xnoh ? kTwoPi : -kTwoPi;
        }
        mp += pl;
        // The perigee takes whatever is left of the corrected longitude xls, so mp and nodep must
        // already have their final values.
        argpp = xls - mp - cosip * nodep;
    }
}

Sgp4::ResonanceMemo::ResonanceMemo(const ResonanceMemo& other) {
    *this = other;
}

Sgp4::ResonanceMemo& Sgp4::ResonanceMemo::operator=(const ResonanceMemo& other) {
    // Locking the same mutex twice below would be undefined behaviour, so self-assignment leaves
    // first.
    if (this == &other) return *this;
    // Takes both mutexes without risk of deadlock when two threads assign in opposite directions.
    const std::scoped_lock lock(mutex_, other.mutex_);
    ahead_ = other.ahead_;
    behind_ = other.behind_;
    last_ = other.last_;
    // Relaxed order is enough, as the counter does not guard any other data.
    steps_.store(other.steps_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
}

// Finds the stored state farthest from the epoch that does not pass t, on t's side of it. from is
// written only when the result is true; DeepSpaceSecular relies on that.
bool Sgp4::ResonanceMemo::Nearest(double t, ResonanceStep& from) const noexcept {
    const std::lock_guard lock(mutex_);
    const std::vector<ResonanceStep>& side = t > 0.0 ? ahead_ : behind_;
    // Steps are 720 minutes; the one at or before t, then its checkpoint.
    const double span = 720.0 * static_cast<double>(kCheckpointSteps);
    // Index k - 1 holds the state k spans from the epoch. A t of 3.5 spans gives k = 3, hence
    // side[2], or the last one stored if there are fewer.
    const auto k = std::min(static_cast<size_t>(std::fabs(t) / span), side.size());
    bool found = false;
    if (k > 0) {
        from = side[k - 1];
        found = true;
    }
    // The end of the latest run is preferred when it lies on the same side, not beyond t, and
    // farther out than the checkpoint.
    if (last_.atime != 0.0 && t * last_.atime > 0.0 && std::fabs(t) >= std::fabs(last_.atime) &&
        std::fabs(last_.atime) > (found ? std::fabs(from.atime) : 0.0)) {
        from = last_;
        found = true;
    }
    return found;
}

void Sgp4::ResonanceMemo::Checkpoint(const ResonanceStep& at) noexcept {
    // atime is a sum of whole 720-minute steps, so the quotient is the exact step number.
    const auto n = static_cast<std::int64_t>(std::fabs(at.atime) / 720.0);
    if (n % kCheckpointSteps != 0) return;
    const std::lock_guard lock(mutex_);
    std::vector<ResonanceStep>& side = at.atime > 0.0 ? ahead_ : behind_;
    // Only the next checkpoint in sequence is appended, which keeps the list free of gaps and
    // duplicates as Nearest's indexing needs. A second thread arriving with the same step finds
    // the list already longer and leaves.
    if (static_cast<size_t>(n / kCheckpointSteps) != side.size() + 1) return;
    try {
        side.push_back(at);
    } catch (...) {  // only a shortcut: without it the steps are taken again
    }
}

void Sgp4::ResonanceMemo::Finish(const ResonanceStep& last, std::uint64_t steps) noexcept {
    Count(steps);
    // A run without steps ended where it began, so there is nothing new to keep, and a last_
    // farther out is not replaced by the epoch.
    if (steps == 0) return;
    const std::lock_guard lock(mutex_);
    last_ = last;
}

// Passes no step, so resonant orbits resume from the memo and repeated calls on one model share
// its progress.
int Sgp4::TryPropagate(double t, State& out) const noexcept {
    return TryPropagate(t, out, nullptr);
}

// Returns 0 on success, -1 for a time out of range, or a code that Sgp4ErrorText explains. On any
// nonzero code out is left as a default State.
int Sgp4::TryPropagate(double t, State& out, ResonanceStep* step) const noexcept {
    out = State{};
    // Negated so that NaN is refused as well as times too far from the epoch.
    if (!(std::fabs(t) <= kMaxMinutes)) return -1;
    const double re = k_.radius_km, xke = k_.xke, j2 = k_.j2, j3oj2 = k_.j3oj2;
    // Turns speeds from the model's units into km/s; with WGS-72 it is about 7.905.
    const double vkmpersec = re * xke / 60.0;

    // Secular gravity and atmospheric drag.
    const double xmdf = mo_ + mdot_ * t;
    const double argpdf = argpo_ + argpdot_ * t;
    const double nodedf = nodeo_ + nodedot_ * t;
    double argpm = argpdf;
    double mm = xmdf;
    const double t2 = t * t;
    double nodem = nodedf + nodecf_ * t2;
    double tempa = 1.0 - cc1_ * t;
    double tempe = bstar_ * cc4_ * t;
    double templ = t2cof_ * t2;
    if (!simple_) {
        const double delomg = omgcof_ * t;
        const double delmtemp = 1.0 + eta_ * std::cos(xmdf);
        const double delm = xmcof_ * (delmtemp * delmtemp * delmtemp - delmo_);
        const double temp = delomg + delm;
        // What is added to the mean anomaly is taken from the perigee, so their sum is unchanged
        // by this correction.
        mm = xmdf + temp;
        argpm = argpdf - temp;
        const double t3 = t2 * t;
        const double t4 = t3 * t;
        tempa = tempa - d2_ * t2 - d3_ * t3 - d4_ * t4;
        tempe = tempe + bstar_ * cc5_ * (std::sin(mm) - sinmao_);
        templ = templ + t3cof_ * t3 + t4 * (t4cof_ + t * t5cof_);
    }
    double nm = no_;
    double em = ecco_;
    double inclm = inclo_;
    if (deep_space_) DeepSpaceSecular(t, em, argpm, inclm, mm, nodem, nm, step);

    // The comparisons are written so that a NaN fails them as well.
    if (!(nm > 0.0)) return 2;
    // Without resonance the mean motion is the epoch one, whose semi-major axis is known.
    const double am = (irez_ == 0 ? ao_ : std::pow(xke / nm, kX2o3)) * tempa * tempa;
    // The mean motion is recomputed from the axis after drag, replacing the value used to find
    // that axis.
    nm = xke / (am * std::sqrt(am));
    em -= tempe;
    // Drag can push the eccentricity slightly below zero. Down to -0.001 this is accepted and
    // raised to 1e-6 on the next line; beyond that it is an error.
    if (!(em < 1.0 && em >= -0.001)) return 1;
    if (em < 1.0e-6) em = 1.0e-6;
    mm += no_ * templ;
    // The sum is taken before the angles are reduced, and the mean anomaly is then recovered from
    // the reduced ones, so all four describe the same position modulo a full turn.
    double xlm = mm + argpm + nodem;
    nodem = std::fmod(nodem, kTwoPi);
    argpm = std::fmod(argpm, kTwoPi);
    xlm = std::fmod(xlm, kTwoPi);
    mm = std::fmod(xlm - argpm - nodem, kTwoPi);

    // Lunar-solar periodics.
    double ep = em, xincp = inclm, argpp = argpm, nodep = nodem, mp = mm;
    double sinip = sinio_, cosip = cosio_;  // near Earth the inclination stays the epoch one
    double aycof = aycof_, xlcof = xlcof_, con41 = con41_, x1mth2 = x1mth2_, x7thm1 = x7thm1_;
    if (deep_space_) {
        DeepSpacePeriodics(t, ep, xincp, nodep, argpp, mp);
        // A negative inclination is the same orbit with a positive one, the node half a turn
        // further and the perigee half a turn back.
        if (xincp < 0.0) {
            xincp = -xincp;
            nodep += kPi;
            argpp -= kPi;
        }
        if (!(ep >= 0.0 && ep <= 1.0)) return 3;
        // The periodics changed the inclination, so the factors that Initialise derived from the
        // epoch inclination are recomputed. Near-Earth orbits keep the stored ones.
        sinip = std::sin(xincp);
        cosip = std::cos(xincp);
        aycof = -0.5 * j3oj2 * sinip;
        const double one_plus_cos = std::fabs(cosip + 1.0) > 1.5e-12 ? 1.0 + cosip : 1.5e-12;
        xlcof = -0.25 * j3oj2 * sinip * (3.0 + 5.0 * cosip) / one_plus_cos;
        const double cosisq = cosip * cosip;
        con41 = 3.0 * cosisq - 1.0;
        x1mth2 = 1.0 - cosisq;
        x7thm1 = 7.0 * cosisq - 1.0;
    }

    // Long-period periodics.
    const double axnl = ep * std::cos(argpp);
    // An eccentricity of exactly 1 passes the check above and makes this infinite. The semi-latus
    // rectum check below then returns 4.
    double temp = 1.0 / (am * (1.0 - ep * ep));
    const double aynl = ep * std::sin(argpp) + temp * aycof;
    const double xl = mp + argpp + nodep + temp * xlcof * axnl;

    // Kepler's equation in the equinoctial-like variables, at most ten Newton steps.
    const double u = std::fmod(xl - nodep, kTwoPi);
    // tem5 starts large only to get the loop going. It then holds the latest correction, and the
    // loop ends once that is under 1e-12.
    double eo1 = u, tem5 = 9999.9, sineo1 = 0.0, coseo1 = 0.0;
    for (int ktr = 1; std::fabs(tem5) >= 1.0e-12 && ktr <= 10; ++ktr) {
        sineo1 = std::sin(eo1);
        coseo1 = std::cos(eo1);
        tem5 = 1.0 - coseo1 * axnl - sineo1 * aynl;
        tem5 = (u - aynl * coseo1 + axnl * sineo1 - eo1) / tem5;
        // Limits a Newton step to 0.95 rad, since at high eccentricity the divisor can be small
        // and a full step would overshoot.
        if (std::fabs(tem5) >= 0.95) tem5 = tem5 > 0.0 ? 0.95 : -0.95;
        eo1 += tem5;
    }

    // Short-period periodics.
    const double ecose = axnl * coseo1 + aynl * sineo1;
    const double esine = axnl * sineo1 - aynl * coseo1;
    const double el2 = axnl * axnl + aynl * aynl;
    const double pl = am * (1.0 - el2);
    // Must come before the square roots of pl and of 1 - el2 below.
    if (!(pl >= 0.0)) return 4;
    const double rl = am * (1.0 - ecose);
    const double rdotl = std::sqrt(am) * esine / rl;
    const double rvdotl = std::sqrt(pl) / rl;
    const double betal = std::sqrt(1.0 - el2);
    temp = esine / (1.0 + betal);
    const double sinu = am / rl * (sineo1 - aynl - axnl * temp);
    const double cosu = am / rl * (coseo1 - axnl + aynl * temp);
    double su = std::atan2(sinu, cosu);
    const double sin2u = (cosu + cosu) * sinu;
    const double cos2u = 1.0 - 2.0 * sinu * sinu;
    temp = 1.0 / pl;
    const double temp1 = 0.5 * j2 * temp;
    const double temp2 = temp1 * temp;

    // From here on the J2 short-period corrections are applied: radius, argument of latitude,
    // node, inclination, then the two velocity components. Lengths are still in Earth radii.
    const double mrt = rl * (1.0 - 1.5 * temp2 * betal * con41) + 0.5 * temp1 * x1mth2 * cos2u;
    su -= 0.25 * temp2 * x7thm1 * sin2u;
    const double xnode = nodep + 1.5 * temp2 * cosip * sin2u;
    const double xinc = xincp + 1.5 * temp2 * cosip * sinip * cos2u;
    const double mvt = rdotl - nm * temp1 * x1mth2 * sin2u / xke;
    const double rvdot = rvdotl + nm * temp1 * (x1mth2 * cos2u + 1.5 * con41) / xke;

    // Orientation vectors, then position and velocity.
    const double sinsu = std::sin(su), cossu = std::cos(su);
    const double snod = std::sin(xnode), cnod = std::cos(xnode);
    const double sini = std::sin(xinc), cosi = std::cos(xinc);
    const double xmx = -snod * cosi;
    const double xmy = cnod * cosi;
    // uv is the unit vector towards the satellite and vv the one perpendicular to it in the
    // orbital plane, in the direction of motion. The velocity below is a sum of the two.
    const Vec3 uv{xmx * sinsu + cnod * cossu, xmy * sinsu + snod * cossu, sini * sinsu};
    const Vec3 vv{xmx * cossu - cnod * sinsu, xmy * cossu - snod * sinsu, sini * cossu};
    // mrt is in Earth radii, so below 1 the satellite is closer to the centre than the equatorial
    // radius. NaN is caught here as well.
    if (!(mrt >= 1.0)) return 6;
    out.position = (mrt * re) * uv;
    out.velocity = vkmpersec * (mvt * uv + rvdot * vv);
    // A NaN or infinity in any component carries through the sum, so one test covers all six.
    if (!std::isfinite(out.position.x + out.position.y + out.position.z + out.velocity.x +
                       out.velocity.y + out.velocity.z)) {
        out = State{};
        return 1;
    }
    return 0;
}

// The throwing form of TryPropagate: bad times become InputError, since the caller's argument is
// at fault, and model errors become Sgp4Error with the satellite and the time.
State Sgp4::Propagate(double minutes_since_epoch) const {
    State out;
    const int code = TryPropagate(minutes_since_epoch, out);
    if (code == -1) {
        throw InputError("propagation time " + std::to_string(minutes_since_epoch) +
                         " min from the epoch is not finite or beyond a century");
    }
    if (code != 0) {
        throw Sgp4Error(code, "satellite " + std::to_string(catalog_number_) + " at " +
                                  std::to_string(minutes_since_epoch) +
                                  " min from its epoch: " + Sgp4ErrorText(code));
    }
    return out;
}

// Results are stored satellite by satellite: satellite s at time i goes to s * times.size() + i,
// so with 4 times satellite 2 at time 1 is entry 9. Propagation failures do not throw but leave
// their code in the matching entry of errors. Passing 0 for threads uses the hardware's count.
void PropagateBatch(std::span<const Sgp4> sats, std::span<const UtcSeconds> times,
                    std::span<State> out, std::span<int> errors, unsigned threads) {
    const size_t n_times = times.size();
    const size_t total = sats.size() * n_times;
    // Checked before anything is written, because the workers below use raw pointers without
    // bounds checks.
    if (out.size() < total || errors.size() < total) {
        throw InputError("batch propagation needs " + std::to_string(total) +
                         " result entries, got " + std::to_string(out.size()) + " states and " +
                         std::to_string(errors.size()) + " error codes");
    }
    if (total == 0) return;
    const auto run = [&](size_t first_sat, size_t end_sat) {
        for (size_t s = first_sat; s < end_sat; ++s) {
            const Sgp4& sat = sats[s];
            const UtcSeconds epoch = sat.Epoch();
            State* row = out.data() + s * n_times;
            int* codes = errors.data() + s * n_times;
            // One step per satellite, since it is valid only for that model's elements. Times
            // moving away from the epoch continue from the previous one; other orders give the
            // same results but restart from the epoch more often. It also keeps this run from
            // resuming out of the shared memo.
            Sgp4::ResonanceStep step;
            for (size_t i = 0; i < n_times; ++i) {
                codes[i] = sat.TryPropagate((times[i] - epoch) / 60.0, row[i], &step);
            }
        }
    };
    // hardware_concurrency may return 0 when the count is unknown, hence the minimum of 1. The
    // next line avoids starting more threads than there are satellites.
    unsigned n = threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
    n = static_cast<unsigned>(std::min<size_t>(n, sats.size()));
    if (n <= 1) {
        run(0, sats.size());
        return;
    }
    // Sets handed out in small chunks, so deep-space sets (slower) spread over the threads.
    std::atomic<size_t> next{0};
    // Aims at about eight chunks per thread, between 1 and 64 satellites each. With 8 threads,
    // 1000 satellites give chunks of 15 and 10000 give the cap of 64.
    const size_t chunk = std::max<size_t>(1, std::min<size_t>(64, sats.size() / (8 * n)));
    std::vector<std::thread> pool;
    pool.reserve(n);
    for (unsigned k = 0; k < n; ++k) {
        pool.emplace_back([&] {
            for (;;) {
                // Each call claims a distinct range, so no two threads write the same rows and the
                // results need no lock. The counter may run past the end, which the test below
                // handles.
                const size_t first = next.fetch_add(chunk);
                if (first >= sats.size()) break;
                run(first, std::min(sats.size(), first + chunk));
            }
        });
    }
    // The threads hold references to next, chunk and run, so they must finish before this function
    // returns.
    for (auto& th : pool) th.join();
}

}  // namespace orvex
