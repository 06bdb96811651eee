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
        static_assert(sizeof epoch_text_ >= kStartRoom &&
                      kStartRoom >= 13 + KeptNumber::kRoom + 12);
        std::memcpy(epoch_text_, "ARTICULATION\t", 13);
        char* end = texts_->epoch.Write(state_.CurrentEpoch, epoch_text_ + 13, decimal);
        std::memcpy(end, "\t0\t0\t0\t0\t0\t0", 12);
        epoch_text_size_ = static_cast<std::size_t>(end + 12 - epoch_text_);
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
    // rest of the line is made once for each engine and pair of sizes.
    const std::size_t start_size = epoch_text_size_;
    const char decimal = epoch_text_decimal_;
    using Ends = StepTexts::ArticulationEnds;
    // The end of the slot's line for its last size and the new one, when both are sizes a
    // line has; null otherwise.
    auto end_of = [&](int slot, double end) -> const Ends::End* {
        Ends& ends = texts_->articulation_ends[slot];
        if (ends.decimal != decimal) [[unlikely]] {
            for (int last_half = 0; last_half < 2; ++last_half) {
                for (int end_half = 0; end_half < 2; ++end_half) {
                    char text[12 + 2 * (LineBuilder::kNumberRoom + 1)];
                    LineBuilder line(text, '\t');
                    line.Field("")
                        .Field(kEngineNames[kSlotEngine[slot]])
                        .Field("Size")
                        .Field(last_half ? 0.5 : 0.0)
                        .Field(end_half ? 0.5 : 0.0);
                    Ends::End& e = ends.ends[last_half][end_half];
                    e.size = line.View().size();  // at most 19 bytes
                    std::memcpy(e.text, text, e.size);
                }
            }
            ends.decimal = decimal;
        }
        constexpr auto kHalf = std::bit_cast<uint64_t>(0.5);
        const auto last_bits = std::bit_cast<uint64_t>(state_.LastSize[slot]);
        const auto end_bits = std::bit_cast<uint64_t>(end);
        if ((last_bits != 0 && last_bits != kHalf) || (end_bits != 0 && end_bits != kHalf))
            [[unlikely]] {
            return nullptr;
        }
        return &ends.ends[last_bits == kHalf][end_bits == kHalf];
    };
    const double first_end = pair.first_fires ? size : 0;
    const double second_end = pair.first_fires ? 0 : size;
    const Ends::End* first = end_of(pair.first_slot, first_end);
    const Ends::End* second = end_of(pair.second_slot, second_end);
    if (first && second) [[likely]] {
        // Both lines in one room; each part copied as a block of a fixed size, within the
        // room asked for and the arrays read.
        constexpr std::size_t kLineRoom = kStartRoom + Ends::kRoom;
        char* out = articulation_->BeginLine(2 * kLineRoom + 2);
        auto put = [&](char* at, const Ends::End& tail) {
            std::memcpy(at, epoch_text_, kStartRoom);
            std::memcpy(at + start_size, tail.text, sizeof tail.text);
            return at + start_size + tail.size;
        };
        char* end = put(out, *first);
        end[0] = '\r';
        end[1] = '\n';
        articulation_->EndLine(put(end + 2, *second));
    } else {  // sizes the ends are not made for
        const std::string_view start(epoch_text_, start_size);
        auto write = [&](int slot, double end) {
            const double last = state_.LastSize[slot];
            WriteFields(*articulation_, start.size() + 12 + 2 * (LineBuilder::kNumberRoom + 1),
                        '\t', [&](LineBuilder& line) {
                            line.Field(start)
                                .Field(kEngineNames[kSlotEngine[slot]])
                                .Field("Size")
                                .Field(last)
                                .Field(end);
                        });
        };
        write(pair.first_slot, first_end);
        write(pair.second_slot, second_end);
    }
    // Only the engine that received the new value keeps it; its partner's slot stays.
    state_.LastSize[pair.first_fires ? pair.first_slot : pair.second_slot] = size;
}

void Moorix::WriteStepLine() {
    const ControllerState& s = state_;
    StepTexts& t = *texts_;
    const char decimal = DecimalSeparator();
    const std::string_view epoch = EpochText();
    // Thirteen fields, each followed by a comma; the last comma's place ends the line.
    constexpr std::size_t kEpochBlock = 48;  // beyond the longest epoch text, KeptNumber::kRoom
    static_assert(kEpochBlock >= KeptNumber::kRoom && sizeof epoch_text_ >= 13 + kEpochBlock);
    char* out = trace_->BeginLine(kEpochBlock + 1 + 12 * (KeptNumber::kRoom + 1));
    std::memcpy(out, epoch.data(), kEpochBlock);  // read within epoch_text_
    out += epoch.size();
    auto number = [&](KeptNumber& kept, double value) {
        out = kept.Write(value, out, decimal);
        *out++ = ',';
    };
    auto integer = [&](int16_t value) {
        out = WriteInteger(value, out);
        *out++ = ',';
    };
    *out++ = ',';
    number(t.x_distance, s.XDistance);
    number(t.x_rate, s.XRate);
    integer(s.XIndex);
    number(t.x_result, s.XIndex == kNoEngine || s.XIndex == kXNeg ? -s.XResult : s.XResult);
    number(t.y_distance, s.YDistance);
    number(t.y_rate, s.YVelocity);
    integer(s.YIndex);
    number(t.y_result, s.YIndex == kYPos ? s.YResult : -s.YResult);
    number(t.z_distance, s.ZDistance);
    number(t.z_rate, s.ZVelocity);
    integer(s.ZIndex);
    number(t.z_result, s.ZIndex == kZPos ? s.ZResult : -s.ZResult);
    trace_->EndLine(out - 1);
}

void Moorix::WriteRecordLine(Axis axis, double A, double R, double X) {
    StepTexts& t = *texts_;
    const bool z = axis == Axis::Z;
    const char decimal = DecimalSeparator();
    char* out = record_->BeginLine(5 * (KeptNumber::kRoom + 1));
    auto number = [&](KeptNumber& kept, double value) {
        out = kept.Write(value, out, decimal);
        *out++ = ',';
    };
    number(z ? t.z_distance : t.y_distance, A);
    number(z ? t.z_rate : t.y_rate, R);
    number(t.x_distance, X);
    number(t.x_rate, state_.XRate);
    number(t.yz_alignment, state_.YZAlignment);
    record_->EndLine(out - 1);
}

}  // namespace moorix
