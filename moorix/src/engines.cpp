// The axis engines: input rounding, the fuzzy evaluations, the choice of the firing engine
// and the thrust or pulse command of each axis.
#include <cmath>
#include <cstdlib>

#include "ftrun32.h"
#include "functions.h"
#include "moorix/moorix.h"

namespace moorix {
namespace {

using automation::Variant;

// Inputs are replaced by their rounded values, as doubles.
double RoundInPlace(Variant& v) {
    // 123.456 has k = 3, keeps one decimal and becomes 123.5; 5.6789 has k = 2, keeps two and
    // becomes 5.68. The caller's variable changes too and holds a double afterwards, whatever type
    // it had.
    const double rounded = functions::RoundSignificant(v.ToDouble(), 4);
    v = Variant(rounded);
    return rounded;
}
double RoundInPlace(double& v) {
    v = functions::RoundSignificant(v, 4);
    return v;
}

void SetIndex(Variant& target, int16_t index) {
    target = Variant(index);
}
void SetIndex(int16_t& target, int16_t index) {
    target = index;
}
int16_t ReadIndex(const Variant& v) {
    return v.ToInt16();
}
int16_t ReadIndex(int16_t v) {
    return v;
}

// The prefix goes before what serr already holds, so a caller that reuses the variable without
// clearing it collects one prefix for each failure.
void AddErrorPrefix(std::string& serr) {
    serr.insert(0, "Error - ");
}
void AddErrorPrefix(Variant& serr) {
    std::string held;
    try {
        held = serr.ToText();
    } catch (...) {
        // A value without text (a null) adds nothing after the prefix.
    }
    serr = Variant("Error - " + held);
}

// The axis's velocity magnitude, positive while the distance shrinks. Zero counts as a
// non-negative distance.
double ClosingRate(double d, double v) {
    // A distance of -5 with velocity 2 is closing and gives 2; a distance of 5 with velocity 2 is
    // opening and gives -2.
    const bool closing = (d < 0 && v >= 0) || (d >= 0 && v < 0);
    return closing ? std::fabs(v) : -std::fabs(v);
}

// Value indexes in the loaded rule base. The alignment and approach systems share one handle and
// the X distance input, so each sets its own inputs before reading its output.
constexpr int32_t kInputAxisRate = 0;
constexpr int32_t kInputAlignment = 1;
constexpr int32_t kInputXDistance = 2;
constexpr int32_t kInputXRate = 3;
constexpr int32_t kInputYZAlignment = 4;
constexpr int32_t kOutputAlignment = 6;
constexpr int32_t kOutputApproach = 7;

// value starts at 0, which is the result if the runtime stores nothing.
double ReadOutput(int32_t handle, int32_t index) {
    double value = 0;
    int32_t flag = 0;
    ftrun32::ftrGetShellValue(handle, index, value, flag);
    return value;
}

}  // namespace

// Failures end here as a prefix on serr and do not reach the caller as exceptions. One before the
// output is read gives 0; one while writing the record line keeps the output already read.
template <class Text>
double Moorix::RunAlignmentSystem(Axis axis, double X, double A, double R, Text& serr) {
    double value = 0;
    try {
        const int32_t h = state_.FuzzyHandle;
        if (state_.FuzzyLoaded) {
            ftrun32::ftrSetShellValue(h, kInputAxisRate, R);
            ftrun32::ftrSetShellValue(h, kInputAlignment, A);
            ftrun32::ftrSetShellValue(h, kInputXDistance, X);
        }
        value = ReadOutput(h, kOutputAlignment);
        if (state_.RecordOn) WriteRecordLine(axis, A, R, X);
    } catch (...) {
        AddErrorPrefix(serr);
    }
    return value;
}

// Splits the signed output into an engine index, kept in the state, and a magnitude, which is
// returned. Equal signs select the positive engine: D = 3 with r = 2 gives positive, D = 3 with r
// = -2 negative. Zero counts as non-negative on both sides, so D = -3 with r = 0 gives negative.
template <class Text>
double Moorix::EvaluateAlignmentAxis(double X_Distance, double D, double V, Axis axis, Text& serr) {
    const double R = ClosingRate(D, V);
    const double r = RunAlignmentSystem(axis, std::fabs(X_Distance), std::fabs(D), R, serr);
    const bool positive = (r < 0) == (D < 0);
    if (axis == Axis::Z) {
        state_.ZIndex = positive ? kZPos : kZNeg;
    } else {
        state_.YIndex = positive ? kYPos : kYNeg;
    }
    return std::fabs(r);
}

double Moorix::RunApproachSystem(double R, double X) {
    if (!state_.FuzzyLoaded) return 0;
    const int32_t h = state_.FuzzyHandle;
    ftrun32::ftrSetShellValue(h, kInputXDistance, X);
    ftrun32::ftrSetShellValue(h, kInputXRate, R);
    // Uses the distances that the Y and Z engines stored last, so those must run before the X
    // engine for the step's own values. Distances 3 and 4 give 5.
    state_.YZAlignment =
        std::sqrt(state_.ZDistance * state_.ZDistance + state_.YDistance * state_.YDistance);
    ftrun32::ftrSetShellValue(h, kInputYZAlignment, state_.YZAlignment);
    return ReadOutput(h, kOutputApproach);
}

// Turns a period in steps into this step's pulse. With EvalFreq 4 and period 2 the unevaluated
// steps have the counts 2, 3, 4, 5 and 0, and pulses fire at 2, 4 and 0. A count of 0 fires for
// every positive period.
int16_t Moorix::PulseCommand(double period) const {
    if (state_.EvaluateNow) return 0;  // no pulse fires in an evaluated step
    // Written as a negation so that a NaN period also gives no pulse.
    if (!(period > 0)) return 0;
    const int16_t pulse = state_.PulseUnits > 0 ? state_.PulseUnits : 1;
    // Rounded in a wide integer, halves to even; a period that rounds to 0 fires in every
    // unevaluated step, one beyond any step count fires only at the cycle's start.
    if (period >= 1e18) return state_.StepCount == 0 ? pulse : 0;
    // The check above keeps the value within the range of long long. A period of 2.5 becomes 2.
    long long p = std::llrint(period);
    // A period such as 0.4 rounds to 0, and the remainder below would then divide by zero.
    if (p == 0) p = 1;
    return state_.StepCount % p == 0 ? pulse : 0;
}

// One step of the Y or Z axis: round the inputs, evaluate if the step calls for it, store the axis
// state, then report index and result.
template <class Num, class Index, class Text>
double Moorix::AlignmentEngine(Axis axis, Num& X_Distance, Num& D, Num& V, Index& i, Text& serr) {
    // Conversion errors leave this method as exceptions, before any axis state has changed; serr
    // receives just the failures of the evaluation. ApproachEngine differs and catches both.
    const double x = RoundInPlace(X_Distance);
    const double d = RoundInPlace(D);
    const double v = RoundInPlace(V);
    const bool z = axis == Axis::Z;
    double& period = state_.PulsePeriod[z ? kPeriodZ : kPeriodY];
    double result = 0;
    if (state_.EvaluateNow) {
        const double r = EvaluateAlignmentAxis(x, d, v, axis, serr);
        result = r;
        // A stronger output shortens the period: EvalFreq 10 with r = 4 gives 2.5 steps, with r =
        // 10 one step.
        if (r > 0) period = state_.EvalFreq / r;  // a zero output keeps the last period
    }
    (z ? state_.ZDistance : state_.YDistance) = d;
    (z ? state_.ZVelocity : state_.YVelocity) = v;
    // In a step without evaluation this is still the engine chosen by the last one, which is the
    // engine a pulse belongs to.
    const int16_t index = z ? state_.ZIndex : state_.YIndex;
    SetIndex(i, index);
    // Replaces the thrust with pulse units. In an evaluated step this is 0, so there the output
    // acts through the period alone.
    if (state_.EngineKind == 2) result = PulseCommand(period);
    (z ? state_.ZResult : state_.YResult) = result;
    if (state_.ArticulationOn) WriteEngineArticulation(index, result);
    return result;
}

// The X axis, meant to run after Y and Z in a step: it reads their distances and writes the trace
// line for all three axes. An exception is turned into a prefix on serr, and the result computed
// up to then is returned.
template <class Num, class Index, class Text>
double Moorix::ApproachEngine(Num& X_Axis_V, Num& X_Distance, Index& EngineIndex, Text& serr) {
    double result = 0;
    try {
        const double v = RoundInPlace(X_Axis_V);
        const double d = RoundInPlace(X_Distance);
        state_.XDistance = std::fabs(d);
        // Holds the signed velocity in a step without evaluation; an evaluation replaces it with
        // the closing rate.
        state_.XRate = v;
        if (state_.EvaluateNow) {
            const double R = ClosingRate(d, v);
            double r = RunApproachSystem(R, std::fabs(d));
            state_.XRate = R;
            // Here an output of the distance's sign selects the negative engine.
            const int16_t index = (r < 0) == (d < 0) ? kXNeg : kXPos;
            SetIndex(EngineIndex, index);
            state_.XIndex = index;
            r = std::fabs(r);
            result = r;
            // Unlike Y and Z, a zero output clears the period, so X fires no pulse until a later
            // evaluation gives a positive one.
            state_.PulsePeriod[kPeriodX] = r > 0 ? state_.EvalFreq / r : 0;
        }
        if (state_.EngineKind == 2) {
            result = PulseCommand(state_.PulsePeriod[kPeriodX]);
            // EngineIndex was not set above in a step without evaluation, so the kept index is
            // handed out.
            SetIndex(EngineIndex, state_.XIndex);
        }
        state_.XResult = result;
        if (state_.TraceOn) WriteStepLine();
        if (state_.ArticulationOn) WriteEngineArticulation(ReadIndex(EngineIndex), result);
    } catch (...) {
        AddErrorPrefix(serr);
    }
    return result;
}

// The Variant overloads serve the member table and the typed ones C++ callers. Both run the same
// templates, so a change to the calculation belongs there.
double Moorix::FuzzyZEngine(Variant& X_Distance, Variant& Z_Distance, Variant& Z_Velocity,
                            Variant& i, Variant& serr) {
    return AlignmentEngine(Axis::Z, X_Distance, Z_Distance, Z_Velocity, i, serr);
}
double Moorix::FuzzyZEngine(double& X_Distance, double& Z_Distance, double& Z_Velocity, int16_t& i,
                            std::string& serr) {
    return AlignmentEngine(Axis::Z, X_Distance, Z_Distance, Z_Velocity, i, serr);
}
double Moorix::FuzzyYEngine(Variant& X_Distance, Variant& Y_Distance, Variant& Y_Velocity,
                            Variant& i, Variant& serr) {
    return AlignmentEngine(Axis::Y, X_Distance, Y_Distance, Y_Velocity, i, serr);
}
double Moorix::FuzzyYEngine(double& X_Distance, double& Y_Distance, double& Y_Velocity, int16_t& i,
                            std::string& serr) {
    return AlignmentEngine(Axis::Y, X_Distance, Y_Distance, Y_Velocity, i, serr);
}
double Moorix::FuzzyXEngine(Variant& X_Axis_V, Variant& X_Distance, Variant& EngineIndex,
                            Variant& serr) {
    return ApproachEngine(X_Axis_V, X_Distance, EngineIndex, serr);
}
double Moorix::FuzzyXEngine(double& X_Axis_V, double& X_Distance, int16_t& EngineIndex,
                            std::string& serr) {
    return ApproachEngine(X_Axis_V, X_Distance, EngineIndex, serr);
}

}  // namespace moorix
