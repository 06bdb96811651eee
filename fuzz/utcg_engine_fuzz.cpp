// The engine's date texts: any bytes give an instant or an InputError, never anything else;
// a read UTCG date written back reads to the same hundredth; a converted text reads back in
// its own format.
//
// Input: the first byte picks the input format, the second the output format and the third
// the scenario epoch; the rest is the text. A format byte past the known names makes the
// format name the text before the first NUL instead.
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/types.h"
#include "fuzz_input.h"
#include "time/time_text.h"

namespace {

constexpr std::array<std::string_view, 8> kFormats = {"UTCG",  "iso-ymd", "JDate", "ModJDate",
                                                      "EpSec", "YYDDD",   "TaiG",  "TTG"};

void ParseAndWriteBack(std::string_view text) {
    orvex::UtcSeconds t = 0;
    try {
        t = orvex::ParseUtcgText(text);
    } catch (const orvex::InputError&) {
        return;
    }
    if (!(t >= orvex::kEarliestDateText && t < orvex::kEndOfDateTexts)) std::abort();
    // The last hundredth of 2200 rounds into 2201, which is not read.
    if (t >= orvex::kEndOfDateTexts - 0.005) return;
    const std::string written = orvex::FormatUtcgText(t);
    if (std::fabs(orvex::ParseUtcgText(written) - t) > 0.005 + 1e-6) std::abort();
}

void Convert(std::string_view from, std::string_view to, std::string_view text,
             orvex::UtcSeconds epoch) {
    std::string converted;
    try {
        converted = orvex::ConvertDateText(from, to, text, epoch);
    } catch (const orvex::InputError&) {
        return;
    }
    if (converted.empty() || converted.size() > 64) std::abort();
    try {
        orvex::ConvertDateText(to, "UTCG", converted, epoch);
    } catch (const orvex::InputError&) {
        // Only at the ends of the years read can rounding or a time scale step outside them.
        const std::string iso = orvex::ConvertDateText(from, "ISO-YMD", text, epoch);
        const std::string year = iso.substr(0, 4);
        if (year != "1900" && year != "2200" && year != "2201") std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input = fuzz::AsText(data, size);
    ParseAndWriteBack(input);
    if (input.size() < 3) return 0;
    const auto pick = [](char c) { return static_cast<unsigned char>(c); };
    const unsigned from_byte = pick(input[0]);
    const unsigned to_byte = pick(input[1]);
    const unsigned epoch_byte = pick(input[2]);
    input.remove_prefix(3);
    std::string_view from = kFormats[from_byte % kFormats.size()];
    std::string_view to = kFormats[to_byte % kFormats.size()];
    if (from_byte >= 0xf0 || to_byte >= 0xf0) {
        std::string_view text;
        const std::string_view name = fuzz::HeadBeforeNul(input, text);
        if (from_byte >= 0xf0) from = name;
        if (to_byte >= 0xf0) to = name;
        input = text;
    }
    const std::array<orvex::UtcSeconds, 4> epochs = {
        orvex::UtcFromCalendar(2027, 1, 1), 0.0, orvex::UtcFromCalendar(1957, 10, 4, 19, 28, 34),
        std::nan("")};
    Convert(from, to, input, epochs[epoch_byte % epochs.size()]);
    return 0;
}
