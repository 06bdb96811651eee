#pragma once
// The scenario at one time as a scene of the 3-D view: what the 2-D map shows (from the same
// graphics settings) and what only the 3-D view has (models, orbits, drop lines, vectors,
// data texts, sensor cones), seen from the view the scenario keeps.
//
// The scene's frame is the Earth-fixed frame turned about Z by the Earth's rotation angle
// (GMST 1982, with UT1-UTC from the scenario's Earth orientation) at each instant, so the Earth
// turns under orbits drawn as in an inertial frame.
//
// What a frame holds (the constants are at the top of scene_builder.cpp):
// - Each shown object that answers at t: a point, its name, its model scaled so its longest
//   side is 400 km (satellites, missiles, launch vehicles: +X along the velocity in the
//   scene's frame, +Z radially out), 150 km (aircraft, ships, ground vehicles: +X along the
//   ground velocity, north when standing, +Z geodetic up) or 100 km (the rest: +X north, +Z
//   up), times its ScaleModel. Sensors have no point or model of their own.
// - Satellites with an elliptic orbit: one period centred on t in 360 steps, each point at its
//   own instant's turn; other satellites, missiles and launch vehicles their path over the
//   2-D track's times, and aircraft, ships and ground vehicles their route (Route switch),
//   fixed to the Earth at t's turn. The ground track (GroundTrack switch) is the same samples'
//   sub-points 5 km above the ellipsoid. Lines in the object's colour and line width (pixels);
//   access-interval styles are the 2-D map's only.
// - Drop lines at the multiples of the interval from the scenario's start that the path spans,
//   at most 500 (a longer path takes a multiple of the interval), each down to the point of
//   the ellipsoid below, in that point's own turn.
// - Access lines as on the 2-D map; vectors as arrows (their access from the kept access when
//   it was computed over t, else computed over t +- 1 s) with a label at the tip; data texts
//   (a report named with "AER": azimuth, elevation, range; else access: in access or not, the
//   current or next interval, the time to its next edge; searched over t - 1 h .. t + 6 h when
//   no kept access covers t), lines 18 px apart, the block's left (right: estimated width) and
//   bottom (top) edge at the stored offsets; annotations at their pixels (y from the top, or
//   the bottom when so set); sensor cones at alpha 0.25 from the parent to the footprint.
// - The camera, 45 degrees high: a FromTo view when it names an object that answers, else
//   Top (the default) or North, looking at the centre from 2.5 times the largest of the
//   Earth's radius and the shown objects' distances. Zoom sets the distance to the target in
//   every view. Riding with an object: 4 model sizes behind it, 30 degrees above its -X axis.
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
