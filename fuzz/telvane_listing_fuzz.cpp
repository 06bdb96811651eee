// The instance listing and the object-path lookups over any reply: nothing escapes an
// operation, and a path that is found belongs to the class asked for.
#include <algorithm>
#include <string_view>

#include "telvane_fuzz.h"

namespace {

using Lookup = std::string (telvane::Connect::*)(const std::string&, std::string&);

struct ClassLookup {
    Lookup lookup;
    const char* marker;  // what every path found of this class contains, in any letter case
};

bool ContainsFolded(const std::string& text, std::string_view word) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::search(text.begin(), text.end(), word.begin(), word.end(), [&](char a, char b) {
               return fold(a) == fold(b);
           }) != text.end();
}

const ClassLookup kLookups[] = {
    {&telvane::Connect::GetObjectPathShip, "/Ship/"},
    {&telvane::Connect::GetObjectPathAircraft, "/Aircraft/"},
    {&telvane::Connect::GetObjectPathSatellite, "/Satellite/"},
    {&telvane::Connect::GetObjectPathMissile, "/Missile/"},
    {&telvane::Connect::GetObjectPathLaunchVehicle, "/LaunchVehicle/"},
    {&telvane::Connect::GetObjectPathTarget, "/Target/"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::TelvaneInput in = fuzz::SplitTelvaneInput(data, size);
    telvane::Connect& connect = fuzz::Telvane().Answering(in.reply);

    std::string serr;
    auto names = std::make_shared<automation::Collection>();
    const std::string listing = fuzz::Caught([&] { return connect.AllInstanceNames(serr, names); });
    fuzz::ReadAll(names);
    for (const ClassLookup& c : kLookups) {
        serr.clear();
        const std::string path =
            fuzz::Caught([&] { return (connect.*c.lookup)(in.subject, serr); });
        if (!path.empty() && (!ContainsFolded(path, c.marker) || !serr.empty()))
            std::abort();
    }
    serr.clear();
    const std::string sensor =
        fuzz::Caught([&] { return connect.GetObjectPathSensor(in.subject, in.subject, serr); });
    if (!sensor.empty() && !ContainsFolded(sensor, "/Sensor/")) std::abort();
    try {
        connect.SensorQuery(in.subject);  // raises its failures by design
    } catch (const automation::Error&) {
    }
    return 0;
}
