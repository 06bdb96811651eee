#pragma once
// The scenario at one time as a scene of the 3-D view: what the 2-D map shows (from the same
// graphics settings) and what only the 3-D view has (models, orbits, drop lines, vectors,
// data texts, sensor cones), seen from the view the scenario keeps.
//
// The scene's frame is the Earth-fixed frame turned about Z by the Earth's rotation angle
// (GMST) at each instant, so the Earth turns under orbits drawn as in an inertial frame.
#include "model/scenario.h"
#include "view3d/models.h"
#include "view3d/scene.h"

namespace orvex::view3d {

// The size of the picture the scene is drawn on, for texts placed from its edges.
struct PictureSize {
    int width = 1280, height = 720;
};

// Throws InputError only for a time no object can be asked about (not finite); an object
// whose motion cannot answer at t is left out of that frame.
Scene BuildScene(const Scenario& scenario, UtcSeconds t, ModelLibrary& models,
                 PictureSize size = {});

}  // namespace orvex::view3d
