#pragma once
// The docking controller. One object serves one docking run of one chaser: configure it,
// load the fuzzy rule file, then once per control step set EpochSecond and call the Z, Y and
// X engines in that order; CloseFuzzy ends the run.
//
//   auto m = std::make_shared<moorix::Moorix>();   // or CreateObject("MoorixLib.Moorix")
//   m->SetTraceFile(true);
//   m->SetTraceFilePath("run.csv");
//   m->SetEngineType(moorix::EngType::Pulse);
//   m->SetPulseEngineNewtons(20);
//   m->SetFuzzyEvalFreq(10);
//   std::string serr;
//   m->LoadFuzzySystem("docking.fcl", serr);
//   for (each step) {
//       m->SetEpochSecond(t);
//       double z = m->FuzzyZEngine(x, zd, zv, zi, serr);
//       double y = m->FuzzyYEngine(x, yd, yv, yi, serr);
//       double f = m->FuzzyXEngine(xv, x, xi, serr);
//   }
//   m->CloseFuzzy();
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "automation/automation.h"
#include "moorix/articulate_file.h"
#include "moorix/class_names.h"
#include "moorix/export.h"
#include "moorix/trace_file.h"

namespace moorix {

enum class EngType : int32_t { Thrust = 1, Pulse = 2 };

struct StepTexts;

// Engine index codes: the only direction an engine reports.
inline constexpr int16_t kNoEngine = 0;  // none chosen yet; written as X_neg
inline constexpr int16_t kXNeg = 1;
inline constexpr int16_t kXPos = 2;
inline constexpr int16_t kZPos = 3;
inline constexpr int16_t kZNeg = 4;
inline constexpr int16_t kYPos = 5;
inline constexpr int16_t kYNeg = 6;

// Slots of the pulse periods and of the last Size written for each engine.
enum PeriodSlot : int { kPeriodZ = 0, kPeriodY = 1, kPeriodX = 2 };
enum SizeSlot : int { kSizeXPos = 0, kSizeXNeg, kSizeYPos, kSizeYNeg, kSizeZPos, kSizeZNeg };

// Everything a controller carries from one call to the next; all zero, false or empty at
// creation. Readable from C++ for diagnostics; only the members below change it.
struct ControllerState {
    bool FuzzyLoaded = false;
    int32_t FuzzyHandle = 0;
    double CurrentEpoch = 0;
    bool ArticulationOn = false, TraceOn = false, RecordOn = false;
    int32_t EngineKind = 0;
    int16_t PulseUnits = 0;
    int16_t EvalFreq = 0;
    // Position in the evaluation cycle; counts up to EvalFreq + 1, so it is kept wider than
    // EvalFreq for a cycle of 32767.
    int32_t StepCount = 0;
    bool EvaluateNow = false;
    std::array<int16_t, 6> EngineIndexSettings{};  // +X, -X, +Y, -Y, +Z, -Z; stored only
    double XDistance = 0, XRate = 0, XResult = 0;
    int16_t XIndex = 0;
    double YDistance = 0, YVelocity = 0, YResult = 0;
    int16_t YIndex = 0;
    double ZDistance = 0, ZVelocity = 0, ZResult = 0;
    int16_t ZIndex = 0;
    double YZAlignment = 0;
    std::array<double, 3> PulsePeriod{};  // PeriodSlot
    std::array<double, 6> LastSize{};     // SizeSlot
};

class MOORIX_API Moorix : public automation::Object {
  public:
    Moorix();
    ~Moorix() override;

    // Output files. Each flag property replaces its writer (the old one closes its file) and
    // then sets whether the engines write to it; the writer is replaced before MakeFile is
    // converted. Each path property gives the path to its writer and writes the file's
    // opening lines at once, whatever the flag says ("Object variable or With block variable
    // not set" before the writer exists).
    void SetArticulationFile(const automation::Variant& MakeFile);
    void SetArticulationFilePath(const std::string& AFilePath);
    void SetTraceFile(const automation::Variant& MakeFile);
    void SetTraceFilePath(const std::string& TFilePath);
    void SetFTFile(const automation::Variant& MakeFile);
    void SetFTFilePath(const std::string& AFilePath);

    // Engines and schedule. EngineType 2 selects pulse engines, any other value thrust.
    void SetEngineType(int32_t Etype);
    void SetEngineType(EngType Etype) { SetEngineType(static_cast<int32_t>(Etype)); }
    void SetPulseEngineNewtons(double n);  // one pulse = 0.1 n, as a 16-bit integer
    void SetFuzzyEvalFreq(int16_t f);
    // Stored only; the engines report fixed index codes.
    void SetPlus_X_eng_index(int16_t i) { state_.EngineIndexSettings[0] = i; }
    void SetNeg_X_eng_index(int16_t i) { state_.EngineIndexSettings[1] = i; }
    void SetPlus_Y_eng_index(int16_t i) { state_.EngineIndexSettings[2] = i; }
    void SetNeg_Y_eng_index(int16_t i) { state_.EngineIndexSettings[3] = i; }
    void SetPlus_Z_eng_index(int16_t i) { state_.EngineIndexSettings[4] = i; }
    void SetNeg_Z_eng_index(int16_t i) { state_.EngineIndexSettings[5] = i; }

    // Starts a control step at time s and advances the evaluation schedule.
    void SetEpochSecond(double s);
    std::string GetCurDir() const;  // the process's current working directory
    // Writes s as one line of the trace file, whatever the trace flag says.
    void TraceWriteline(const automation::Variant& s);

    // Loads the rule file through the fuzzy runtime; false with serr "Fuzzy System not
    // loaded" when it was not loaded (a missing runtime included). Catches every failure.
    bool LoadFuzzySystem(automation::Variant& s, automation::Variant& serr);
    bool LoadFuzzySystem(const std::string& s, std::string& serr);
    // Releases the rule base, writes the articulation closing lines and closes the files;
    // every file is closed, then the first failure is raised.
    void CloseFuzzy();

    // The axis engines. The numbers come back rounded to four significant digits (three
    // when the leading digits are above the square root of ten) as doubles; i receives the
    // engine index code; serr gains "Error - " in front for each caught failure. The Variant
    // forms convert inside: a conversion failure in the Z and Y engines reaches the caller,
    // in the X engine it is caught.
    double FuzzyZEngine(automation::Variant& X_Distance, automation::Variant& Z_Distance,
                        automation::Variant& Z_Velocity, automation::Variant& i,
                        automation::Variant& serr);
    double FuzzyZEngine(double& X_Distance, double& Z_Distance, double& Z_Velocity, int16_t& i,
                        std::string& serr);
    double FuzzyYEngine(automation::Variant& X_Distance, automation::Variant& Y_Distance,
                        automation::Variant& Y_Velocity, automation::Variant& i,
                        automation::Variant& serr);
    double FuzzyYEngine(double& X_Distance, double& Y_Distance, double& Y_Velocity, int16_t& i,
                        std::string& serr);
    double FuzzyXEngine(automation::Variant& X_Axis_V, automation::Variant& X_Distance,
                        automation::Variant& EngineIndex, automation::Variant& serr);
    double FuzzyXEngine(double& X_Axis_V, double& X_Distance, int16_t& EngineIndex,
                        std::string& serr);

    const ControllerState& State() const { return state_; }
    const std::shared_ptr<ArticulateFile>& ArticulationWriter() const { return articulation_; }
    const std::shared_ptr<TraceFile>& TraceWriter() const { return trace_; }
    const std::shared_ptr<TraceFile>& RecordWriter() const { return record_; }

    std::string_view ClassName() const override { return "Moorix"; }
    const automation::MemberTableBase* Members() const override;

  private:
    enum class Axis { Y, Z };
    template <class Num, class Index, class Text>
    double AlignmentEngine(Axis axis, Num& X_Distance, Num& D, Num& V, Index& i, Text& serr);
    template <class Num, class Index, class Text>
    double ApproachEngine(Num& X_Axis_V, Num& X_Distance, Index& EngineIndex, Text& serr);
    template <class Text>
    double EvaluateAlignmentAxis(double X_Distance, double D, double V, Axis axis, Text& serr);
    template <class Text>
    double RunAlignmentSystem(Axis axis, double X, double A, double R, Text& serr);
    double RunApproachSystem(double R, double X);
    int16_t PulseCommand(double period) const;

    // Output lines. Those of every step are called only within the library, not through
    // its symbol table.
    void WriteOpeningArticulation();
    void WriteClosingArticulation();
    [[gnu::visibility("hidden")]] void WriteEngineArticulation(int16_t index, double value);
    [[gnu::visibility("hidden")]] void WriteStepLine();
    [[gnu::visibility("hidden")]] void WriteRecordLine(Axis axis, double A, double R, double X);
    [[gnu::visibility("hidden")]] std::string_view EpochText();

    ControllerState state_;
    std::shared_ptr<ArticulateFile> articulation_;
    std::shared_ptr<TraceFile> trace_;
    std::shared_ptr<TraceFile> record_;
    // "ARTICULATION", CurrentEpoch and six zeros joined by tabs, the start of each engine
    // articulation line; made once a step and again when the decimal separator changes.
    double epoch_text_value_ = 0;
    bool epoch_text_valid_ = false;
    char epoch_text_decimal_ = '.';
    char epoch_text_[80] = {};
    std::size_t epoch_text_size_ = 0;
    std::unique_ptr<StepTexts> texts_;  // what the step lines keep between lines
};

}  // namespace moorix
