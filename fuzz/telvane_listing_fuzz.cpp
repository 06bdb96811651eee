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

const ClassLookup kLookups[] = {
    {&telvane::Connect::GetObjectPathShip, "/Ship/"},
    {&telvane::Connect::GetObjectPathAircraft, "/Aircraft/"},
    {&telvane::Connect::GetObjectPathSatellite, "/Satellite/"},
    {&telvane::Connect::GetObjectPathMissile, "/Missile/"},
    {&telvane::Connect::GetObjectPathLaunchVehicle, "/LaunchVehicle/"},
    {&telvane::Connect::GetObjectPathTarget, "/Target/"},
};
constexpr unsigned kLookupCount = sizeof kLookups / sizeof kLookups[0];

bool ContainsFolded(const std::string& text, std::string_view word) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::search(text.begin(), text.end(), word.begin(), word.end(),
                       [&](char a, char b) { return fold(a) == fold(b); }) != text.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::TelvaneInput in = fuzz::SplitTelvaneInput(data, size);
    telvane::Connect& connect = fuzz::Telvane().Answering(in.reply);
    std::string serr;
    const unsigned op = in.operation % (kLookupCount + 3);
    if (op < kLookupCount) {
        const ClassLookup& c = kLookups[op];
        const std::string path =
            fuzz::Caught([&] { return (connect.*c.lookup)(in.subject, serr); });
        if (!path.empty() && (!ContainsFolded(path, c.marker) || !serr.empty())) std::abort();
    } else if (op == kLookupCount) {
        // The parent is the subject's text before its first blank, the sensor the rest.
        const std::size_t blank = in.subject.find(' ');
        const std::string parent = in.subject.substr(0, blank);
        const std::string sensor = blank == std::string::npos ? "" : in.subject.substr(blank + 1);
        const std::string path =
            fuzz::Caught([&] { return connect.GetObjectPathSensor(parent, sensor, serr); });
        if (!path.empty() && !ContainsFolded(path, "/Sensor/")) std::abort();
    } else if (op == kLookupCount + 1) {
        auto names = std::make_shared<automation::Collection>();
        fuzz::Caught([&] { return connect.AllInstanceNames(serr, names); });
        fuzz::ReadAll(names);
    } else {
        try {
            connect.SensorQuery(in.subject);  // raises its failures by design
        } catch (const automation::Error&) {
        }
    }
    return 0;
}
