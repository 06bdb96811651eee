// The lines the controller writes: opening and closing articulation lines, the two
// articulation lines of each engine call, the trace file's step line and the record line.
#include "line_builder.h"
#include "moorix/moorix.h"

namespace moorix {
namespace {

constexpr std::string_view kEngineNames[] = {"X_neg", "X_pos", "Y_neg", "Y_pos", "Z_neg", "Z_pos"};

// Engine of each LastSize slot, as an index of kEngineNames.
constexpr int kSlotEngine[6] = {1, 0, 3, 2, 5, 4};

}  // namespace

std::string_view Moorix::EpochText() {
    const char decimal = DecimalSeparator();
    if (!epoch_text_valid_ || epoch_text_value_ != state_.CurrentEpoch ||
        epoch_text_decimal_ != decimal) {
        epoch_text_value_ = state_.CurrentEpoch;
        epoch_text_decimal_ = decimal;
        LineBuilder text(epoch_text_, '\t');
        text.Field("ARTICULATION").Field(state_.CurrentEpoch).Field("0\t0\t0\t0\t0\t0");
        epoch_text_size_ = text.View().size();
        epoch_text_valid_ = true;
    }
    // The epoch alone: after "ARTICULATION" and its tab, before the six zeros and their tabs.
    return std::string_view(epoch_text_ + 13, epoch_text_size_ - 13 - 12);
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
        int first_slot;
        int second_slot;
        bool first_fires;  // which line ends at the new value; the other ends at 0
    };
    Pair pair;
    switch (index) {
        case kNoEngine:
        case kXNeg:
            pair = {kSizeXNeg, kSizeXPos, true};
            break;
        case kXPos:
            pair = {kSizeXNeg, kSizeXPos, false};
            break;
        case kZPos:
            pair = {kSizeZPos, kSizeZNeg, true};
            break;
        case kZNeg:
            pair = {kSizeZNeg, kSizeZPos, true};
            break;
        case kYPos:
            pair = {kSizeYPos, kSizeYNeg, true};
            break;
        case kYNeg:
            pair = {kSizeYNeg, kSizeYPos, true};
            break;
        default:
            return;
    }
    const double size = value > 0.01 ? 0.5 : 0;
    EpochText();
    // Every line starts with "ARTICULATION", the epoch and six zeros: made once a step.
    const std::string_view start(epoch_text_, epoch_text_size_);
    auto write = [&](int slot, double end) {
        WriteFields(
            *articulation_, start.size() + 12 + 2 * (LineBuilder::kNumberRoom + 1), '\t',
            [&](LineBuilder& line) {
                line.Field(start)
                    .Field(kEngineNames[kSlotEngine[slot]])
                    .Field("Size")
                    .Field(state_.LastSize[slot])
                    .Field(end);
            },
            numbers_.get());
    };
    write(pair.first_slot, pair.first_fires ? size : 0);
    write(pair.second_slot, pair.first_fires ? 0 : size);
    // Only the engine that received the new value keeps it; its partner's slot stays.
    state_.LastSize[pair.first_fires ? pair.first_slot : pair.second_slot] = size;
}

void Moorix::WriteStepLine() {
    const ControllerState& s = state_;
    WriteFields(
        *trace_, 13 * (LineBuilder::kNumberRoom + 1), ',',
        [&](LineBuilder& line) {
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
        },
        numbers_.get());
}

void Moorix::WriteRecordLine(double A, double R, double X) {
    WriteFields(
        *record_, 5 * (LineBuilder::kNumberRoom + 1), ',',
        [&](LineBuilder& line) {
            line.Field(A).Field(R).Field(X).Field(state_.XRate).Field(state_.YZAlignment);
        },
        numbers_.get());
}

}  // namespace moorix
