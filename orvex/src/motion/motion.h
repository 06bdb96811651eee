#pragma once
// Builds an object's motion from the inputs its commands gave, and evaluates positions.
#include <memory>

#include "earth/frames.h"
#include "model/scenario.h"

namespace orvex {

// The motion of the inputs, or null when there are none; InputError when they cannot make
// one (a route with an impossible leg, an element set the model refuses, a file that does
// not read). `scenario` gives the epoch that routes start from.
std::shared_ptr<const Motion> BuildMotion(const MotionSpec& inputs, const Scenario& scenario);
std::shared_ptr<const AttitudeEphemeris> BuildAttitude(const AttitudeSpec& inputs);

// The state of an object (a sensor: its parent's) at a time; InputError for an object
// without a motion or a time its motion cannot answer.
FramedState StateOf(const Scenario& scenario, const SceneObject& object, UtcSeconds t);
// Its Earth-fixed state, without the inertial frame where it is not needed.
State ItrfStateOf(const Scenario& scenario, const SceneObject& object, UtcSeconds t);
// Its position record: geodetic, rates, ITRF and GCRF.
PositionRecord PositionOf(const Scenario& scenario, const SceneObject& object, UtcSeconds t);

}  // namespace orvex
