// Report lines over any reply: nothing escapes an operation, and the XML report made of them
// is a well-formed document.
#include "telvane_fuzz.h"
#include "xmldom/xmldom.h"

// Runs one report call per input against the supplied reply, with a fixed object path and dates.
// Collections are read through and strings dropped; only the XML result is checked, by parsing it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::TelvaneInput in = fuzz::SplitTelvaneInput(data, size);
    telvane::Connect& connect = fuzz::Telvane().Answering(in.reply);
    const std::string path = "*/Satellite/S1";
    const automation::Date from = automation::MakeDate(1999, 7, 1);
    const automation::Date to = automation::MakeDate(1999, 7, 2, 12, 30, 15);
    // Taken from a different part of the operation than the case, so both settings reach a case:
    // operation 0 gives case 0 with true, operation 10 gives case 0 with false.
    const bool header = (in.operation / 8) % 2 == 0;
    std::string serr;
    switch (in.operation % 5) {
        case 0:
            fuzz::ReadAll(fuzz::Caught(
                [&] { return connect.GetReport(path, in.subject, header, serr, from, to); }));
            break;
        case 1:
            fuzz::Caught([&] { return connect.GetReportString(path, in.subject, header, serr); });
            break;
        case 2:
            fuzz::Caught([&] {
                return connect.GetReportString(path, in.subject, header, serr, from, to, path);
            });
            break;
        case 3:
            fuzz::ReadAll(fuzz::Caught(
                [&] { return connect.GetMoCapReport(path, in.subject, header, serr); }));
            break;
        default: {
            const std::string xml =
                fuzz::Caught([&] { return connect.GetReportXML(path, "R", serr); });
            xmldom::Document document;
            // The parse is required only when serr stayed empty; a call that reported an error may
            // return any text.
            if (serr.empty() && !document.LoadText(xml).ok) std::abort();
            break;
        }
    }
    return 0;
}
