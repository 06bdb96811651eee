// Access interval lists over any reply: nothing escapes an operation, and every interval
// read as a date is a date.
#include "telvane_fuzz.h"

// The input's first byte picks one of five access queries, run on the shared Connect once
// Answering has set the remaining lines as the reply to its commands. Caught aborts on an
// exception that leaves the query, and the returned collection is then read item by item.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::TelvaneInput in = fuzz::SplitTelvaneInput(data, size);
    telvane::Connect& connect = fuzz::Telvane().Answering(in.reply);
    const std::string from = "*/Satellite/S1";
    const std::string& to = in.subject;
    const std::string start = "1 Jan 2000 00:00:00.00";
    const std::string stop = "2 Jan 2000 00:00:00.00";
    std::string serr;
    switch (in.operation % 5) {
        case 0:
            fuzz::ReadAll(
                fuzz::Caught([&] { return connect.Access(from, to, true, false, true, serr); }));
            break;
        case 1:
            fuzz::ReadAll(fuzz::Caught([&] { return connect.AccessScenario(from, to, serr); }));
            break;
        case 2:
            fuzz::ReadAll(fuzz::Caught(
                [&] { return connect.AccessTimePeriod(from, to, start, stop, true, serr); }));
            break;
        case 3: {
            const auto dates = fuzz::Caught(
                [&] { return connect.AccessTimePeriod(from, to, start, stop, false, serr); });
            // Positions start at 1. An empty collection passes, as there is nothing to check.
            for (int32_t i = 1; i <= dates->Count(); ++i)
                if (dates->Item(std::size_t(i)).Type() != automation::VarType::Date) std::abort();
            break;
        }
        default:
            // Reached when the remainder is 4. Byte 4 passes true and byte 9 passes false, so both
            // forms are tried.
            fuzz::ReadAll(
                fuzz::Caught([&] { return connect.AllAccesses(in.operation % 2 == 0, serr); }));
            break;
    }
    return 0;
}
