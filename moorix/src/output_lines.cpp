// The lines the controller writes: opening and closing articulation lines, the two
// articulation lines of each engine call, the trace file's step line and the record line.
#include "line_builder.h"
#include "moorix/moorix.h"

namespace moorix {
namespace {

constexpr std::string_view kEngineNames[] = {"X_neg", "X_pos", "Y_neg", "Y_pos", "Z_neg", "Z_pos"};

// The Size values the engine lines carry are 0 and 0.5.
std::string_view SizeText(double value, char (&text)[40]) {
    if (value == 0) return "0";
    if (value == 0.5) return "0.5";
    return std::string_view(text, automation::NumberTextTo(value, text));
}

}  // namespace

std::string_view Moorix::EpochText() {
    if (!epoch_text_valid_ || epoch_text_value_ != state_.CurrentEpoch) {
        epoch_text_value_ = state_.CurrentEpoch;
        epoch_text_size_ = state_.CurrentEpoch == 0
                               ? (epoch_text_[0] = '0', 1)
                               : automation::NumberTextTo(state_.CurrentEpoch, epoch_text_);
        epoch_text_valid_ = true;
    }
    return std::string_view(epoch_text_, epoch_text_size_);
}

void Moorix::WriteOpeningArticulation() {
    articulation_->MakeArticulation(0, 9999, "Strobe", 0, 0, 0, 40, 0, "Size", 0, 1);
    for (std::string_view name : kEngineNames) {
        articulation_->MakeArticulation(0, 0, name, 0, 0, 0, 0, 0, "Size", 0, 0);
    }
}

void Moorix::WriteClosingArticulation() {
    for (std::string_view name : kEngineNames) {
        articulation_->MakeArticulation(state_.CurrentEpoch, 0, name, 0, 0, 0, 0, 0, "Size", 0, 0);
    }
}

void Moorix::WriteEngineArticulation(int16_t index, double value) {
    struct Pair {
        std::string_view first;
        int first_slot;
        std::string_view second;
        int second_slot;
        bool first_fires;  // which line ends at the new value; the other ends at 0
    };
    Pair pair;
    switch (index) {
        case kNoEngine:
        case kXNeg:
            pair = {"X_neg", kSizeXNeg, "X_pos", kSizeXPos, true};
            break;
        case kXPos:
            pair = {"X_neg", kSizeXNeg, "X_pos", kSizeXPos, false};
            break;
        case kZPos:
            pair = {"Z_pos", kSizeZPos, "Z_neg", kSizeZNeg, true};
            break;
        case kZNeg:
            pair = {"Z_neg", kSizeZNeg, "Z_pos", kSizeZPos, true};
            break;
        case kYPos:
            pair = {"Y_pos", kSizeYPos, "Y_neg", kSizeYNeg, true};
            break;
        case kYNeg:
            pair = {"Y_neg", kSizeYNeg, "Y_pos", kSizeYPos, true};
            break;
        default:
            return;
    }
    const double size = value > 0.01 ? 0.5 : 0;
    const std::string_view epoch = EpochText();
    auto write = [&](std::string_view name, double start, double end) {
        char start_text[40], end_text[40];
        LineBuilder line('\t');
        line.Field("ARTICULATION")
            .Field(epoch)
            .Field("0\t0\t0\t0\t0\t0")  // duration and the five timing values
            .Field(name)
            .Field("Size")
            .Field(SizeText(start, start_text))
            .Field(SizeText(end, end_text));
        articulation_->WriteLine(line.View());
    };
    auto& last = state_.LastSize;
    write(pair.first, last[pair.first_slot], pair.first_fires ? size : 0);
    write(pair.second, last[pair.second_slot], pair.first_fires ? 0 : size);
    // Only the engine that received the new value keeps it; its partner's slot stays.
    last[pair.first_fires ? pair.first_slot : pair.second_slot] = size;
}

void Moorix::WriteStepLine() {
    const ControllerState& s = state_;
    LineBuilder line(',');
    line.Field(EpochText())
        .Field(s.XDistance)
        .Field(s.XRate)
        .Field(s.XIndex)
        .Field(s.XIndex == kNoEngine || s.XIndex == kXNeg ? -s.XResult : s.XResult)
        .Field(s.YDistance)
        .Field(s.YVelocity)
        .Field(s.YIndex)
        .Field(s.YIndex == kYPos ? s.YResult : -s.YResult)
        .Field(s.ZDistance)
        .Field(s.ZVelocity)
        .Field(s.ZIndex)
        .Field(s.ZIndex == kZPos ? s.ZResult : -s.ZResult);
    trace_->WriteLine(line.View());
}

void Moorix::WriteRecordLine(double A, double R, double X) {
    LineBuilder line(',');
    line.Field(A).Field(R).Field(X).Field(state_.XRate).Field(state_.YZAlignment);
    record_->WriteLine(line.View());
}

}  // namespace moorix
