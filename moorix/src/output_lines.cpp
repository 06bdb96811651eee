// The lines the controller writes: opening and closing articulation lines, the two
// articulation lines of each engine call, the trace file's step line and the record line.
#include <bit>
#include <cstring>

#include "line_builder.h"
#include "moorix/moorix.h"

namespace moorix {
namespace {

constexpr std::string_view kEngineNames[] = {"X_neg", "X_pos", "Y_neg", "Y_pos", "Z_neg", "Z_pos"};

// Engine of each LastSize slot, as an index of kEngineNames.
constexpr int kSlotEngine[6] = {1, 0, 3, 2, 5, 4};

// The room of the start of an engine articulation line ("ARTICULATION", the epoch and six
// zeros), copied as one block.
constexpr std::size_t kStartRoom = 64;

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
    // Every line starts with "ARTICULATION", the epoch and six zeros, made once a step; the
    // rest of the line is kept for each engine and made again when its sizes change.
    const std::string_view start(epoch_text_, epoch_text_size_);
    const char decimal = epoch_text_decimal_;
    auto write = [&](int slot, double end) {
        StepTexts::ArticulationEnd& tail = texts_->articulation_ends[slot];
        const std::string_view name = kEngineNames[kSlotEngine[slot]];
        const double last = state_.LastSize[slot];
        const auto last_bits = std::bit_cast<uint64_t>(last);
        const auto end_bits = std::bit_cast<uint64_t>(end);
        if (tail.decimal != decimal || tail.last_bits != last_bits || tail.end_bits != end_bits) {
            char text[12 + 2 * (LineBuilder::kNumberRoom + 1)];
            LineBuilder line(text, '\t');
            line.Field("").Field(name).Field("Size").Field(last).Field(end);
            tail.decimal = 0;
            if (line.View().size() <= sizeof tail.text) {
                tail.size = line.View().size();
                std::memcpy(tail.text, text, tail.size);
                tail.last_bits = last_bits;
                tail.end_bits = end_bits;
                tail.decimal = decimal;
            }
        }
        if (tail.decimal == 0 || start.size() > kStartRoom) {  // too long for the blocks below
            WriteFields(*articulation_, start.size() + 12 + 2 * (LineBuilder::kNumberRoom + 1),
                        '\t', [&](LineBuilder& line) {
                            line.Field(start).Field(name).Field("Size").Field(last).Field(end);
                        });
            return;
        }
        // Both parts copied as blocks of a fixed size, within the room asked for and the
        // arrays read.
        static_assert(sizeof epoch_text_ >= kStartRoom);
        char* out = articulation_->BeginLine(kStartRoom + sizeof tail.text);
        std::memcpy(out, epoch_text_, kStartRoom);
        std::memcpy(out + start.size(), tail.text, sizeof tail.text);
        articulation_->EndLine(out + start.size() + tail.size);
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
            line.PaddedField(EpochText())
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
        &texts_->numbers);
}

void Moorix::WriteRecordLine(double A, double R, double X) {
    WriteFields(
        *record_, 5 * (LineBuilder::kNumberRoom + 1), ',',
        [&](LineBuilder& line) {
            line.Field(A).Field(R).Field(X).Field(state_.XRate).Field(state_.YZAlignment);
        },
        &texts_->numbers);
}

}  // namespace moorix
