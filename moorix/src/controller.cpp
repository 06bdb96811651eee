// Configuration, evaluation schedule, rule-file loading and the end of a run.
#include <exception>

#include "automation/services.h"
#include "ftrun32.h"
#include "line_builder.h"
#include "moorix/moorix.h"

namespace moorix {
namespace {

constexpr const char* kNotLoaded = "Fuzzy System not loaded";

automation::Error ObjectNotSet() {
    return automation::Error(automation::ErrorCode::ObjectNotSet);
}

}  // namespace

// StepTexts is only declared in the header, so the constructor and destructor are defined here:
// unique_ptr needs the full type to create and delete it.
Moorix::Moorix() : texts_(std::make_unique<StepTexts>()) {}
// Writers still holding a file close it when released; the rule base stays with the runtime.
Moorix::~Moorix() = default;

// The writer is in place before the flag is set, so ArticulationOn implies a non-null
// articulation_, which CloseFuzzy relies on. If ToBool throws, the new writer stays and the flag
// keeps its earlier value. The trace and record properties work the same way.
void Moorix::SetArticulationFile(const automation::Variant& MakeFile) {
    articulation_ = std::make_shared<ArticulateFile>();
    state_.ArticulationOn = MakeFile.ToBool();
}

void Moorix::SetArticulationFilePath(const std::string& AFilePath) {
    if (!articulation_) throw ObjectNotSet();
    articulation_->SetArticulationFilePath(AFilePath);
    WriteOpeningArticulation();
}

void Moorix::SetTraceFile(const automation::Variant& MakeFile) {
    trace_ = std::make_shared<TraceFile>();
    state_.TraceOn = MakeFile.ToBool();
}

// The path has to come before the first line: a path set while a file is open waits for the next
// creation. The 13 columns are the time, then four for each axis.
void Moorix::SetTraceFilePath(const std::string& TFilePath) {
    if (!trace_) throw ObjectNotSet();
    trace_->SetTraceFilePath(TFilePath);
    trace_->WriteLine("Fuzzy Docking");
    trace_->WriteLine("T,X,XDot,Xeng,XThrust,Y,YDot,YEng,YThrust,Z,ZDot,ZEng,Zthrust");
}

void Moorix::SetFTFile(const automation::Variant& MakeFile) {
    record_ = std::make_shared<TraceFile>();
    state_.RecordOn = MakeFile.ToBool();
}

void Moorix::SetFTFilePath(const std::string& AFilePath) {
    if (!record_) throw ObjectNotSet();
    record_->SetTraceFilePath(AFilePath);
    record_->WriteLine("Rec File");
    record_->WriteLine("Alignment,AlignAxisRate,X_Distance,XDot,YZ_Alignment");
}

// Any number is stored; SetEpochSecond tests only for 2. EvaluateNow stays true until
// SetEpochSecond works it out afresh.
void Moorix::SetEngineType(int32_t Etype) {
    state_.EngineKind = Etype;
    state_.EvaluateNow = true;
}

void Moorix::SetPulseEngineNewtons(double n) {
    state_.PulseUnits = automation::ToInt16(0.1 * n);
}

void Moorix::SetFuzzyEvalFreq(int16_t f) {
    // StepCount is left alone, so a shortened cycle ends at the next step: with the count at 8 and
    // f lowered to 3, 8 < 4 fails and the count returns to 0.
    state_.EvalFreq = f;
}

void Moorix::SetEpochSecond(double s) {
    state_.CurrentEpoch = s;
    // The cached text belongs to the previous epoch, so it is marked stale before EpochText is
    // asked for the new one.
    epoch_text_valid_ = false;
    // The epoch's text starts the step's articulation lines and its trace line: made here, its
    // making overlaps the engines' rounding instead of holding up the first line.
    if (state_.ArticulationOn || state_.TraceOn) EpochText();
    // Decided from the count before it advances, so a first step at 0 evaluates. With EvalFreq 10
    // the count runs from 0 to 11, and steps 1, 13 and 25 evaluate. Other engine kinds evaluate at
    // every step, though the count still advances.
    state_.EvaluateNow = !(state_.EngineKind == 2 && state_.StepCount != 0);
    // With pulse engines the fuzzy systems are consulted once every EvalFreq + 2 steps.
    if (state_.StepCount < int32_t{state_.EvalFreq} + 1) {
        ++state_.StepCount;
    } else {
        state_.StepCount = 0;
    }
}

std::string Moorix::GetCurDir() const {
    return automation::CurrentDirectory();
}

void Moorix::TraceWriteline(const automation::Variant& s) {
    if (!trace_) throw ObjectNotSet();
    trace_->Writeline(s);
}

bool Moorix::LoadFuzzySystem(const std::string& s, std::string& serr) {
    try {
        // A local copy is passed, so a throw from ftrOpen leaves FuzzyHandle and FuzzyLoaded as
        // they were; a return of 0 still stores the handle and clears FuzzyLoaded.
        int32_t handle = state_.FuzzyHandle;
        const int32_t loaded = ftrun32::ftrOpen(0, s, handle);
        state_.FuzzyHandle = handle;
        state_.FuzzyLoaded = loaded != 0;
        if (state_.FuzzyLoaded) return true;
    } catch (...) {
        // A missing runtime is a failed load like any other.
    }
    serr = kNotLoaded;
    return false;
}

// A path that cannot be converted to text counts as a failed load, with the same message. On
// success serr is not assigned.
bool Moorix::LoadFuzzySystem(automation::Variant& s, automation::Variant& serr) {
    std::string path;
    try {
        path = s.ToText();
    } catch (...) {
        serr = automation::Variant(kNotLoaded);
        return false;
    }
    std::string text;
    if (LoadFuzzySystem(path, text)) return true;
    serr = automation::Variant(std::move(text));
    return false;
}

void Moorix::CloseFuzzy() {
    ftrun32::ftrClose(state_.FuzzyHandle);
    // Every file is closed whichever fails; the first failure is raised.
    std::exception_ptr failure;
    // Runs one step and keeps its exception only if none is held yet, so a later failure neither
    // replaces the first nor stops the remaining steps.
    auto attempt = [&failure](auto&& step) {
        try {
            step();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    };
    if (state_.ArticulationOn) {
        // The closing lines must precede CloseFile, since a line written after it would create the
        // file anew. They are separate attempts so that CloseFile runs even when the closing lines
        // fail.
        attempt([this] { WriteClosingArticulation(); });
        attempt([this] { articulation_->CloseFile(); });
    }
    if (state_.TraceOn) attempt([this] { trace_->CloseFile(); });
    if (state_.RecordOn) attempt([this] { record_->CloseFile(); });
    if (failure) std::rethrow_exception(failure);
}

namespace {

using automation::Variant;

const automation::ClassRegistration kMoorixClass(kMoorixClassName,
                                                 [] { return std::make_shared<Moorix>(); });

}  // namespace

const automation::MemberTableBase* Moorix::Members() const {
    using M = Moorix;
    // Built on the first call and shared by all controllers. The casts pick one signature of each
    // overloaded member; the engines are bound in their Variant& forms, so the index and serr can
    // be written back to the caller.
    static const auto table =
        automation::MemberTable<M>()
            .Put("ArticulationFile", &M::SetArticulationFile)
            .Put("ArticulationFilePath", &M::SetArticulationFilePath)
            .Put("TraceFile", &M::SetTraceFile)
            .Put("TraceFilePath", &M::SetTraceFilePath)
            .Put("FTFile", &M::SetFTFile)
            .Put("FTFilePath", &M::SetFTFilePath)
            .Put("EngineType", static_cast<void (M::*)(int32_t)>(&M::SetEngineType))
            .Put("PulseEngineNewtons", &M::SetPulseEngineNewtons)
            .Put("FuzzyEvalFreq", &M::SetFuzzyEvalFreq)
            .Put("Plus_X_eng_index", &M::SetPlus_X_eng_index)
            .Put("Neg_X_eng_index", &M::SetNeg_X_eng_index)
            .Put("Plus_Y_eng_index", &M::SetPlus_Y_eng_index)
            .Put("Neg_Y_eng_index", &M::SetNeg_Y_eng_index)
            .Put("Plus_Z_eng_index", &M::SetPlus_Z_eng_index)
            .Put("Neg_Z_eng_index", &M::SetNeg_Z_eng_index)
            .Put("EpochSecond", &M::SetEpochSecond)
            .Get("GetCurDir", &M::GetCurDir)
            .Method("TraceWriteline", &M::TraceWriteline, 1)
            .Method("LoadFuzzySystem",
                    static_cast<bool (M::*)(Variant&, Variant&)>(&M::LoadFuzzySystem), 2)
            .Method("CloseFuzzy", &M::CloseFuzzy)
            .Method("FuzzyZEngine",
                    static_cast<double (M::*)(Variant&, Variant&, Variant&, Variant&, Variant&)>(
                        &M::FuzzyZEngine),
                    5)
            .Method("FuzzyYEngine",
                    static_cast<double (M::*)(Variant&, Variant&, Variant&, Variant&, Variant&)>(
                        &M::FuzzyYEngine),
                    5)
            .Method("FuzzyXEngine",
                    static_cast<double (M::*)(Variant&, Variant&, Variant&, Variant&)>(
                        &M::FuzzyXEngine),
                    4);
    return &table;
}

}  // namespace moorix
