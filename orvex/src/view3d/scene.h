#pragma once
// What one frame of the 3-D view shows, as plain data: the camera, the Earth, points, lines,
// meshes and texts, all in km in one Earth-centred frame (the scene builder's: the Earth-fixed
// frame turned about Z by the Earth's rotation angle, so that orbits look inertial).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/types.h"
#include "view3d/mesh.h"

namespace orvex::view3d {

struct ScenePoint {
    Vec3 position_km;
    Rgb8 colour;
    float size_px = 6;
};

// A polyline, width in pixels (1 to 16).
struct SceneLine {
    std::vector<Vec3> points_km;
    Rgb8 colour;
    float width_px = 1;
};

// A mesh placed in the scene: model coordinates m become position_km + scale_km * (m.x * x_axis
// + m.y * y_axis + m.z * z_axis), with y_axis = z_axis x x_axis; the axes are unit and
// orthogonal. colour stands for a mesh without colours of its own, and for every triangle in
// flat mode. alpha below 1 draws it translucent, after everything opaque.
struct SceneMesh {
    std::shared_ptr<const Mesh> mesh;
    Vec3 position_km;
    Vec3 x_axis{1, 0, 0}, z_axis{0, 0, 1};
    double scale_km = 1;
    Rgb8 colour{200, 200, 200};
    float alpha = 1;
};

// Text at a pixel place of the picture: x from the left edge, y from the top edge to the
// text's baseline.
struct SceneText {
    std::string text;
    double x_px = 0, y_px = 0;
    Rgb8 colour{255, 255, 255};
    double size_px = 14;
};

// Text beside a point of the scene (an object's name, a vector's magnitude): drawn offset
// right and up from where the point projects, left out when the point is behind the camera
// or hidden by the Earth.
struct SceneLabel {
    std::string text;
    Vec3 anchor_km;
    Rgb8 colour{255, 255, 255};
    double size_px = 12;
    double dx_px = 8, dy_px = -8;
};

struct SceneCamera {
    Vec3 position_km{42000, 0, 0};
    Vec3 target_km;
    Vec3 up{0, 0, 1};
    double vertical_fov_deg = 45;
};

struct Scene {
    SceneCamera camera;
    std::vector<ScenePoint> points;
    std::vector<SceneLine> lines;
    std::vector<SceneMesh> meshes;
    std::vector<SceneLabel> labels;
    std::vector<SceneText> texts;
    bool earth = true;
    // The Earth-fixed frame's turn about Z from the scene's frame, rad.
    double earth_rotation_rad = 0;
    // Unit vector towards the Sun in the scene's frame: the Earth is lit from there, its
    // night side drawn from the night picture. None: lit from the camera.
    std::optional<Vec3> sun_direction;
    // The Earth's colour without its texture and in flat mode.
    Rgb8 earth_colour{40, 80, 160};
    Rgb8 background{0, 0, 0};
    // For tests: no texture, no lighting, no blending, each item in its exact colour; texts
    // and labels are still drawn.
    bool flat = false;
};

}  // namespace orvex::view3d
