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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::TelvaneInput in = fuzz::SplitTelvaneInput(data, size);
    telvane::Connect& connect = fuzz::Telvane().Answering(in.reply);

    std::string serr;
    for (const Listing listing : kListings) {
        serr.clear();
        fuzz::ReadAll(fuzz::Caught([&] { return (connect.*listing)(serr); }));
    }
    serr.clear();
    fuzz::ReadAll(fuzz::Caught([&] { return connect.GetChildSensors(in.subject, serr); }));
    // Every class, also those with no command word of their own.
    for (int32_t type = 0; type <= 18; ++type) {
        const auto object_type = static_cast<telvane::ObjectType>(type);
        serr.clear();
        fuzz::ReadAll(fuzz::Caught([&] { return connect.ShowNames(object_type, serr); }));
        serr.clear();
        const automation::Variant table =
            fuzz::Caught([&] { return connect.ShowNamesAndPath(object_type, serr); });
        if (table.Type() == automation::VarType::TextTable) {
            const automation::TextTable& t = table.ToTextTable();
            for (std::size_t i = 0; i < t.Extent(0); ++i)
                for (std::size_t j = 0; j < t.Extent(1); ++j) t.At(i, j).size();
        } else if (!table.IsEmpty()) {
            std::abort();
        }
    }
    return 0;
}
