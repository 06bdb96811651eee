// The great-arc reader over any text, then a route built from what it reads: only InputError
// may escape, and the route's times and states are finite and ordered.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "propagators/routes.h"

namespace {

bool Finite(orvex::Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void CheckState(const orvex::Route& route, orvex::UtcSeconds t) {
    const orvex::State s = route.ItrfAt(t);
    if (!Finite(s.position) || !Finite(s.velocity)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<orvex::RouteWaypoint> points;
    try {
        points = orvex::ReadGreatArcText(fuzz::AsText(data, size), "fuzz.ga");
    } catch (const orvex::InputError&) {
        return 0;
    }
    if (points.empty()) std::abort();
    const orvex::UtcSeconds start = 7.6e8;
    try {
        const orvex::Route route(points, start);
        const std::vector<orvex::UtcSeconds>& arrivals = route.ArrivalTimes();
        if (arrivals.size() != points.size() || arrivals.front() != start) std::abort();
        for (size_t i = 1; i < arrivals.size(); ++i)
            if (!(arrivals[i] >= arrivals[i - 1]) || !std::isfinite(arrivals[i])) std::abort();
        CheckState(route, start - 1);
        CheckState(route, route.Stop() + 1);
        // The first few legs, at their ends and in their middle.
        for (size_t i = 0; i < arrivals.size() && i < 8; ++i) {
            CheckState(route, arrivals[i]);
            if (i + 1 < arrivals.size()) CheckState(route, 0.5 * (arrivals[i] + arrivals[i + 1]));
        }
    } catch (const orvex::InputError&) {
        // A leg the reader let through but cannot be timed is still a described refusal.
    }
    return 0;
}
