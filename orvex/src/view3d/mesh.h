#pragma once
// Triangle meshes of the 3-D view: models of objects (built in or read from glTF files) and
// shapes the scene builds (sensor cones, arrow heads).
#include <cstdint>
#include <vector>

namespace orvex::view3d {

struct Rgb8 {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

struct Vec3f {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const Vec3f&, const Vec3f&) = default;
};

// Indexed triangles. normals and colours are empty or one per position; without normals the
// renderer uses each triangle's own, without colours the mesh's place in the scene gives one.
struct Mesh {
    std::vector<Vec3f> positions;
    std::vector<Vec3f> normals;
    std::vector<Rgb8> colours;
    std::vector<std::uint32_t> indices;  // three a triangle, each < positions.size()
};

}  // namespace orvex::view3d
