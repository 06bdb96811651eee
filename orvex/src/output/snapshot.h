#pragma once
// The scenario as a picture (a MapScene for RenderMap) and as GIS data (for the shapefile
// writers), drawn from its objects, their graphics settings and its kept accesses.
//
// Ground tracks and routes are sampled over the scenario period every 60 s, at most 5,000
// samples an object (a longer period samples more sparsely), clipped to an ephemeris's own
// span; a time an object's motion cannot answer breaks its track there.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/scenario.h"
#include "output/gis_export.h"
#include "output/picture.h"

namespace orvex {

inline constexpr double kTrackStepS = 60;
inline constexpr std::size_t kMaxTrackSamples = 5000;

// The colour number an object is drawn in: its own, or its class's default (satellites
// yellow, aircraft light blue, ships pale blue, ground vehicles nacho, missiles and launch
// vehicles pink, facilities green, targets and area targets light yellow, sensors light
// purple, others white).
int DefaultColor(ObjectClass cls);
int ColorOf(const SceneObject& object);

// Whether the object is drawn: its Show and Basic Show are on (a sensor's parent's too).
bool IsShown(const Scenario& scenario, const SceneObject& object);

// Satellites, missiles and launch vehicles draw ground tracks; aircraft, ships and ground
// vehicles routes.
bool DrawsGroundTrack(ObjectClass cls);
bool DrawsRoute(ObjectClass cls);
// The sample times of an object's ground track or route, as described above.
std::vector<UtcSeconds> TrackTimes(const Scenario& scenario, const SceneObject& mover);

// The kept access between two objects (keys), either way round; null when there is none.
const AccessRecord* KeptAccess(const Scenario& scenario, std::string_view a, std::string_view b);
// Whether one of the access's intervals holds t.
bool Holds(const AccessRecord& access, UtcSeconds t);
// Whether an annotation shows at t: it has no intervals, or one holds t.
bool AnnotationShown(const AnnotationGraphics& annotation, UtcSeconds t);

// The line of a kept access at t as SceneAt draws it (see there): its two ends, colour number
// and line width; nullopt when no line is drawn.
struct AccessLine {
    std::shared_ptr<const SceneObject> from, to;
    int color = 7;
    double line_width = 1;
};
std::optional<AccessLine> AccessLineAt(const Scenario& scenario, const AccessRecord& access,
                                       UtcSeconds t);

// The picture at time t: satellites', missiles' and launch vehicles' ground tracks (when
// their GroundTrack switch is on) and aircraft, ship and ground vehicle routes (Route
// switch) in their colours and widths; under SetAttrType AccessIntervals, the parts of the
// track during and outside the access intervals of the objects named by AccessIntervals
// ObjectPath in those styles (a part whose show is off is left out). Markers with labels
// at every object's position at t (facilities, targets and vehicles alike; sensors ride
// on their parents and have none). A line for each kept access whose line graphics are on
// while one of its intervals holds t, in the access-interval style of the pair (the
// from-object's, else the to-object's; DuringAccess show off hides it) or the from-object's
// colour. Annotations without intervals or with one that holds t. Hidden objects are left
// out with their access lines.
MapScene SceneAt(const Scenario& scenario, UtcSeconds t);

// GIS data. `subject` null: the whole scenario; otherwise that object and the objects
// attached to it. Names are object keys ("Facility/Base/Sensor/Dish"). Each throws
// InputError when there is nothing to write, saying why.
// The places at time t of the objects that have one.
std::vector<GisPoint> PointShapes(const Scenario& scenario, const SceneObject* subject,
                                  UtcSeconds t);
// Ground tracks and routes of the objects that move (a sensor: its parent's).
std::vector<GisTrack> TrackShapes(const Scenario& scenario, const SceneObject* subject);
// One segment per interval of each kept access with an end among them, between the two
// ends' places at the middle of the interval.
std::vector<GisSegment> AccessShapes(const Scenario& scenario, const SceneObject* subject);
// A sensor's footprint at time t: the edge of its cone (Define … Conical; the default 45
// degree cone when none is defined) traced every 5 degrees of clock angle where it meets the
// WGS-84 ellipsoid; a ray that misses the Earth (and every ray of a sensor on the ground)
// ends at the sensor's Range maximum, or 1,000 km when it has none. Boresight and clock
// angle in the parent's frame as access computation takes them (Point … AzEl, default
// azimuth 0, elevation 90): geodetic north, east, up for ground objects and vehicles;
// forward, right, up (radial) for satellites, missiles and launch vehicles, so elevation
// -90 looks straight down; the body axes of a parent with an attitude. Clock angle 0 lies
// where elevation increases, 90 where azimuth does. A partial clock range closes over the
// inner cone's edge (or the boresight point); an annular cone gives an outer and an inner
// ring (named "<key> inner").
std::vector<GisTrack> FootprintShapes(const Scenario& scenario, const SceneObject& sensor,
                                      UtcSeconds t);

}  // namespace orvex
