// Access interval lists over any reply: nothing escapes an operation, and every interval
// read as a date is a date.
#include "telvane_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::TelvaneInput in = fuzz::SplitTelvaneInput(data, size);
    telvane::Connect& connect = fuzz::Telvane().Answering(in.reply);
    const std::string from = "*/Satellite/S1";
    const std::string to = in.subject;
    const std::string start = "1 Jan 2000 00:00:00.00";
    const std::string stop = "2 Jan 2000 00:00:00.00";

    std::string serr;
    fuzz::ReadAll(fuzz::Caught([&] { return connect.Access(from, to, true, false, true, serr); }));
    serr.clear();
    fuzz::ReadAll(fuzz::Caught([&] { return connect.AccessScenario(from, to, serr); }));
    for (const bool as_text : {true, false}) {
        serr.clear();
        const auto intervals = fuzz::Caught(
            [&] { return connect.AccessTimePeriod(from, to, start, stop, as_text, serr); });
        fuzz::ReadAll(intervals);
        if (!as_text) {
            for (int32_t i = 1; i <= intervals->Count(); ++i)
                if (intervals->Item(std::size_t(i)).Type() != automation::VarType::Date)
                    std::abort();
        }
    }
    for (const bool dupes : {true, false}) {
        serr.clear();
        fuzz::ReadAll(fuzz::Caught([&] { return connect.AllAccesses(dupes, serr); }));
    }
    return 0;
}
