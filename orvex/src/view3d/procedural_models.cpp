// The built-in models: boxes, prisms, cylinders and cones with flat faces, each face wound
// counter-clockwise seen from outside, then scaled to 1 unit along the longest side. The parts
// are placed around the origin: a body's centre at it, a marker's base on z = 0.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "view3d/models.h"

namespace orvex::view3d {
namespace {

constexpr Rgb8 kGold{212, 175, 55};
constexpr Rgb8 kGrey{150, 150, 155};
constexpr Rgb8 kLightGrey{215, 215, 220};
constexpr Rgb8 kDarkGrey{70, 70, 75};
constexpr Rgb8 kPanelBlue{25, 45, 120};
constexpr Rgb8 kWhite{240, 240, 240};
constexpr Rgb8 kRed{200, 40, 30};
constexpr Rgb8 kOlive{95, 110, 60};
constexpr Rgb8 kOrange{235, 140, 30};
constexpr int kRoundSegments = 16;

class Builder {
  public:
    // A flat convex face, its corners counter-clockwise seen from outside.
    void Face(const std::vector<Vec3f>& corners, Rgb8 colour) {
        Vec3f n{};  // Newell's normal: robust for any planar polygon
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const Vec3f a = corners[i], b = corners[(i + 1) % corners.size()];
            n.x += (a.y - b.y) * (a.z + b.z);
            n.y += (a.z - b.z) * (a.x + b.x);
            n.z += (a.x - b.x) * (a.y + b.y);
        }
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        n = {n.x / length, n.y / length, n.z / length};
        const auto first = static_cast<std::uint32_t>(mesh_.positions.size());
        for (const Vec3f& c : corners) {
            mesh_.positions.push_back(c);
            mesh_.normals.push_back(n);
            mesh_.colours.push_back(colour);
        }
        for (std::uint32_t i = 1; i + 1 < corners.size(); ++i) {
            mesh_.indices.insert(mesh_.indices.end(), {first, first + i, first + i + 1});
        }
    }

    // A convex polygon in x, y (counter-clockwise seen from +Z) extruded from z0 to z1.
    void Prism(const std::vector<std::array<float, 2>>& outline, float z0, float z1, Rgb8 colour) {
        std::vector<Vec3f> top, bottom;
        for (const auto& p : outline) top.push_back({p[0], p[1], z1});
        for (auto p = outline.rbegin(); p != outline.rend(); ++p)
            bottom.push_back({(*p)[0], (*p)[1], z0});
        Face(top, colour);
        Face(bottom, colour);
        for (std::size_t i = 0; i < outline.size(); ++i) {
            const auto& a = outline[i];
            const auto& b = outline[(i + 1) % outline.size()];
            Face({{a[0], a[1], z0}, {b[0], b[1], z0}, {b[0], b[1], z1}, {a[0], a[1], z1}}, colour);
        }
    }

    void Box(Vec3f lo, Vec3f hi, Rgb8 colour) {
        Prism({{lo.x, lo.y}, {hi.x, lo.y}, {hi.x, hi.y}, {lo.x, hi.y}}, lo.z, hi.z, colour);
    }

    // A cylinder along axis (0 x, 1 y, 2 z) from a0 to a1 around the point centre.
    void Cylinder(int axis, float a0, float a1, Vec3f centre, float radius, Rgb8 colour) {
        const auto ring0 = Ring(axis, a0, a1, a0, centre, radius);
        const auto ring1 = Ring(axis, a0, a1, a1, centre, radius);
        Face(ring1, colour);
        Face({ring0.rbegin(), ring0.rend()}, colour);
        for (std::size_t i = 0; i < ring0.size(); ++i) {
            const std::size_t j = (i + 1) % ring0.size();
            Face({ring0[i], ring0[j], ring1[j], ring1[i]}, colour);
        }
    }

    // A cone along axis with its base at a0 and its apex at a1; four segments make a pyramid.
    void Cone(int axis, float a0, float a1, Vec3f centre, float radius, Rgb8 colour,
              int segments = kRoundSegments) {
        const auto base = Ring(axis, a0, a1, a0, centre, radius, segments);
        Vec3f apex = centre;
        Component(apex, axis) = a1;
        Face({base.rbegin(), base.rend()}, colour);
        for (std::size_t i = 0; i < base.size(); ++i) {
            Face({base[i], base[(i + 1) % base.size()], apex}, colour);
        }
    }

    // Scaled to 1 unit along the longest side; the parts are placed around the origin.
    Mesh Finish() {
        const auto [lo, hi] = Bounds(mesh_);
        const float longest = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
        for (Vec3f& p : mesh_.positions) p = {p.x / longest, p.y / longest, p.z / longest};
        return std::move(mesh_);
    }

  private:
    static float& Component(Vec3f& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

    // Points around the axis at a, counter-clockwise seen from the direction a0 -> a1.
    static std::vector<Vec3f> Ring(int axis, float a0, float a1, float a, Vec3f centre,
                                   float radius, int segments = kRoundSegments) {
        int u = (axis + 1) % 3, v = (axis + 2) % 3;
        if (a1 < a0) std::swap(u, v);
        std::vector<Vec3f> ring;
        for (int i = 0; i < segments; ++i) {
            // Squares of four segments sit with their sides along the axes.
            const double angle = 2 * std::numbers::pi * (i + (segments == 4 ? 0.5 : 0)) / segments;
            Vec3f p = centre;
            Component(p, axis) = a;
            Component(p, u) += radius * static_cast<float>(std::cos(angle));
            Component(p, v) += radius * static_cast<float>(std::sin(angle));
            ring.push_back(p);
        }
        return ring;
    }

    Mesh mesh_;
};

Mesh MakeSatellite() {
    Builder b;
    b.Box({-0.15f, -0.15f, -0.15f}, {0.15f, 0.15f, 0.15f}, kGold);
    for (const float side : {-1.0f, 1.0f}) {
        const float y0 = side * 0.15f, y1 = side * 0.25f, y2 = side * 1.0f;
        b.Cylinder(1, y0, y1, {}, 0.015f, kGrey);
        b.Box({-0.15f, std::min(y1, y2), -0.008f}, {0.15f, std::max(y1, y2), 0.008f}, kPanelBlue);
    }
    b.Cylinder(2, 0.15f, 0.24f, {}, 0.015f, kGrey);
    b.Cone(2, 0.32f, 0.22f, {}, 0.13f, kLightGrey);  // the dish opens up +Z
    return b.Finish();
}

// A slim body along +X with its nose at +X and four fins at the tail.
Mesh MakeRocket(Rgb8 body, Rgb8 nose) {
    Builder b;
    b.Cylinder(0, -0.5f, 0.3f, {}, 0.05f, body);
    b.Cone(0, 0.3f, 0.5f, {}, 0.05f, nose);
    for (const float side : {-1.0f, 1.0f}) {
        b.Box({-0.5f, side > 0 ? 0.04f : -0.15f, -0.005f},
              {-0.36f, side > 0 ? 0.15f : -0.04f, 0.005f}, body);
        b.Box({-0.5f, -0.005f, side > 0 ? 0.04f : -0.15f},
              {-0.36f, 0.005f, side > 0 ? 0.15f : -0.04f}, body);
    }
    return b.Finish();
}

Mesh MakeAircraft() {
    Builder b;
    b.Cylinder(0, -0.45f, 0.3f, {}, 0.055f, kLightGrey);
    b.Cone(0, 0.3f, 0.5f, {}, 0.055f, kLightGrey);
    b.Prism({{0.1f, 0}, {-0.1f, 0.45f}, {-0.2f, 0.45f}, {-0.2f, -0.45f}, {-0.1f, -0.45f}}, -0.01f,
            0.01f, kGrey);
    b.Box({-0.45f, -0.16f, -0.006f}, {-0.36f, 0.16f, 0.006f}, kGrey);
    b.Prism({{-0.45f, -0.006f}, {-0.33f, -0.006f}, {-0.33f, 0.006f}, {-0.45f, 0.006f}}, 0.03f,
            0.22f, kRed);
    return b.Finish();
}

Mesh MakeShip() {
    Builder b;
    b.Prism({{-0.5f, -0.1f}, {0.3f, -0.1f}, {0.5f, 0}, {0.3f, 0.1f}, {-0.5f, 0.1f}}, -0.08f, 0.04f,
            kDarkGrey);
    b.Box({-0.3f, -0.07f, 0.04f}, {0.02f, 0.07f, 0.16f}, kWhite);
    b.Cylinder(2, 0.16f, 0.3f, {-0.15f, 0, 0}, 0.012f, kGrey);
    return b.Finish();
}

Mesh MakeGroundVehicle() {
    Builder b;
    b.Box({-0.5f, -0.2f, 0.1f}, {0.28f, 0.2f, 0.3f}, kOlive);
    b.Box({0.28f, -0.18f, 0.1f}, {0.5f, 0.18f, 0.38f}, kOlive);
    for (const float x : {-0.3f, 0.3f}) {
        b.Cylinder(1, 0.2f, 0.27f, {x, 0, 0.1f}, 0.1f, kDarkGrey);
        b.Cylinder(1, -0.2f, -0.27f, {x, 0, 0.1f}, 0.1f, kDarkGrey);
    }
    return b.Finish();
}

// A pyramid on a square base, standing on z = 0.
Mesh MakeMarker() {
    Builder b;
    b.Box({-0.3f, -0.3f, 0}, {0.3f, 0.3f, 0.08f}, kGrey);
    b.Cone(2, 0.08f, 1.0f, {}, 0.25f, kOrange, 4);
    return b.Finish();
}

}  // namespace

std::shared_ptr<const Mesh> BuiltInModel(ObjectClass cls) {
    // Function-local statics: made once, on first use, safely under concurrent calls.
    switch (cls) {
        case ObjectClass::Satellite:
        case ObjectClass::Constellation: {
            static const auto satellite = std::make_shared<const Mesh>(MakeSatellite());
            return satellite;
        }
        case ObjectClass::LaunchVehicle: {
            static const auto launcher = std::make_shared<const Mesh>(MakeRocket(kWhite, kGrey));
            return launcher;
        }
        case ObjectClass::Missile: {
            static const auto missile = std::make_shared<const Mesh>(MakeRocket(kGrey, kRed));
            return missile;
        }
        case ObjectClass::Aircraft: {
            static const auto aircraft = std::make_shared<const Mesh>(MakeAircraft());
            return aircraft;
        }
        case ObjectClass::Ship: {
            static const auto ship = std::make_shared<const Mesh>(MakeShip());
            return ship;
        }
        case ObjectClass::GroundVehicle: {
            static const auto vehicle = std::make_shared<const Mesh>(MakeGroundVehicle());
            return vehicle;
        }
        default:
            break;
    }
    static const auto marker = std::make_shared<const Mesh>(MakeMarker());
    return marker;
}

}  // namespace orvex::view3d
