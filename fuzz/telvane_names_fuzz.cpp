// Class listings and name tables over any reply: nothing escapes an operation, and every
// collection and table it hands back can be read to its end.
#include "telvane_fuzz.h"

namespace {

using Listing = telvane::InventoryOps::CollectionRef (telvane::Connect::*)(std::string&);

const Listing kListings[] = {
    &telvane::Connect::AllShips,          &telvane::Connect::AllMissiles,
    &telvane::Connect::AllLaunchVehicles, &telvane::Connect::AllSensors,
    &telvane::Connect::AllTargetAreas,    &telvane::Connect::AllFacilities,
    &telvane::Connect::AllTargets,
};
constexpr unsigned kListingCount = sizeof kListings / sizeof kListings[0];
constexpr int32_t kTypes = 19;  // every class from 0 to 18, also those without a command word

void ReadTable(const automation::Variant& table) {
    if (table.IsEmpty()) return;
    // Column first: three columns (0 never filled, then name and path), at least two rows.
    const automation::TextTable& t = table.ToTextTable();  // raises for any other kind
    if (t.Extent(0) != 3 || t.Extent(1) < 2) std::abort();
    for (std::size_t row = 0; row < t.Extent(1); ++row) {
        if (!t.At(0, row).empty()) std::abort();
        t.At(1, row).size();
        t.At(2, row).size();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::TelvaneInput in = fuzz::SplitTelvaneInput(data, size);
    telvane::Connect& connect = fuzz::Telvane().Answering(in.reply);
    std::string serr;
    const unsigned op = in.operation % (kListingCount + 1 + 2 * kTypes);
    if (op < kListingCount) {
        fuzz::ReadAll(fuzz::Caught([&] { return (connect.*kListings[op])(serr); }));
    } else if (op == kListingCount) {
        fuzz::ReadAll(fuzz::Caught([&] { return connect.GetChildSensors(in.subject, serr); }));
    } else {
        const unsigned k = op - kListingCount - 1;
        const auto type = static_cast<telvane::ObjectType>(k / 2);
        if (k % 2 == 0) {
            fuzz::ReadAll(fuzz::Caught([&] { return connect.ShowNames(type, serr); }));
        } else {
            ReadTable(fuzz::Caught([&] { return connect.ShowNamesAndPath(type, serr); }));
        }
    }
    return 0;
}
