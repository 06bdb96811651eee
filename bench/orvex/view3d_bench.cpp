// The cost of one 1280x720 frame of the 3-D view with its readback: a busy scene (orbits,
// ground tracks, models, a translucent cone, labels, texts, the Sun's light) against the Earth
// alone in the same light, the least a frame of the view draws. llvmpipe renders on several
// threads: the figures are wall-clock time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "base/angles.h"
#include "base/types.h"
#include "earth/earth.h"
#include "view3d/gl_context.h"
#include "view3d/renderer.h"

namespace {

using namespace orvex;
using namespace orvex::view3d;

// The GL context is created at this size, so it fixes the pixels of each frame drawn and read
// back.
constexpr int kWidth = 1280, kHeight = 720;

// A sphere of rings x segments quads, two triangles each; normals only when asked.
std::shared_ptr<const Mesh> Ball(int rings, int segments, bool normals) {
    // Vertices form a grid of (rings + 1) x (segments + 1), from the pole at +Z down to the one at
    // -Z. The last column repeats longitude 0 at 2 pi, so a quad at the seam needs no wrapping of
    // its indices.
    auto mesh = std::make_shared<Mesh>();
    for (int i = 0; i <= rings; ++i) {
        const double lat = kPi / 2 - kPi * i / rings;
        for (int j = 0; j <= segments; ++j) {
            const double lon = 2 * kPi * j / segments;
            const Vec3f p{static_cast<float>(std::cos(lat) * std::cos(lon)),
                          static_cast<float>(std::cos(lat) * std::sin(lon)),
                          static_cast<float>(std::sin(lat))};
            mesh->positions.push_back(p);
            // On a unit sphere about the origin a vertex position is also its outward unit normal.
            if (normals) mesh->normals.push_back(p);
        }
    }
    const auto row = static_cast<std::uint32_t>(segments + 1);
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(rings); ++i) {
        for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(segments); ++j) {
            // b lies directly below a on the next ring. With 32 segments a row has 33 vertices, so
            // quad (1, 0) joins 33, 34, 66 and 67. Both triangles run counterclockwise seen from
            // outside; swapping two indices would turn a face inward.
            const std::uint32_t a = i * row + j, b = a + row;
            mesh->indices.insert(mesh->indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    }
    return mesh;
}

// A cone with its tip at the origin opening along +Z to a unit radius at z = 1.
std::shared_ptr<const Mesh> Cone(int segments) {
    auto mesh = std::make_shared<Mesh>();
    mesh->positions.push_back({0, 0, 0});
    // Index 0 is the tip, so the rim takes 1 to segments + 1. The last rim vertex repeats the
    // first, which gives j + 1 a valid index in the closing triangle. The base stays open.
    for (int j = 0; j <= segments; ++j) {
        const double a = 2 * kPi * j / segments;
        mesh->positions.push_back(
            {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), 1});
    }
    for (std::uint32_t j = 1; j <= static_cast<std::uint32_t>(segments); ++j) {
        mesh->indices.insert(mesh->indices.end(), {0, j, j + 1});
    }
    return mesh;
}

// Turns a circle in the XY plane about the X axis by the inclination, in radians; angle 0 gives
// (radius, 0, 0) whatever the inclination.
Vec3 OnCircle(double radius, double inclination, double angle) {
    return {radius * std::cos(angle), radius * std::sin(angle) * std::cos(inclination),
            radius * std::sin(angle) * std::sin(inclination)};
}

Scene EarthAlone() {
    Scene scene;
    scene.camera.position_km = {30000, 18000, 12000};
    // Already of unit length, as 0.36 + 0.64 = 1.
    scene.sun_direction = Vec3{0.6, 0.8, 0};
    return scene;
}

Scene Busy(const std::shared_ptr<const Mesh>& lit, const std::shared_ptr<const Mesh>& faceted,
           const std::shared_ptr<const Mesh>& cone) {
    Scene scene = EarthAlone();
    const double radii[] = {7000, 12000, 26560, 42164};
    for (int k = 0; k < 4; ++k) {
        SceneLine orbit{{}, {255, 200, 0}, 2};
        for (int i = 0; i < 200; ++i) {
            // Dividing by 199 puts the last of the 200 points back at a full turn, so the orbit
            // closes.
            orbit.points_km.push_back(OnCircle(radii[k], 0.3 * k, 2 * kPi * i / 199));
        }
        scene.lines.push_back(std::move(orbit));
    }
    for (int k = 0; k < 6; ++k) {
        SceneLine track{{}, {0, 255, 128}, 1.5f + k};
        for (int i = 0; i < 200; ++i) {
            // A circle 5 km outside the equatorial radius, the largest of the ellipsoid, clears
            // the surface everywhere. The 199 steps of 0.03 cover 5.97 radians, so the track stays
            // open.
            track.points_km.push_back(
                OnCircle(kWgs84EquatorialRadiusKm + 5, 0.2 + 0.25 * k, 0.03 * i + k));
        }
        scene.lines.push_back(std::move(track));
    }
    for (int k = 0; k < 10; ++k) {
        // The same radius and inclination as orbit k % 4 set each model on a drawn orbit: k = 5
        // gives 12000 km at 0.3 radians.
        const Vec3 place = OnCircle(radii[k % 4], 0.3 * (k % 4), 0.6 * k);
        scene.meshes.push_back(
            {k % 2 ? lit : faceted, place, {1, 0, 0}, {0, 0, 1}, 300, {180, 180, 200}});
        scene.labels.push_back({"Sat-" + std::to_string(k), place});
        scene.labels.push_back({std::to_string(k * 100) + " km", place + Vec3{0, 0, 800}});
        scene.points.push_back({place + Vec3{500, 0, 0}, {255, 0, 0}, 6});
    }
    const Vec3 apex = OnCircle(radii[0], 0, 0.3);
    // The tip sits on the innermost orbit, and -1 * apex points from there to the Earth's centre.
    scene.meshes.push_back({cone, apex, {0, 1, 0}, -1 * apex, 1200, {255, 255, 0}, 0.3f});
    scene.texts = {{"2027-01-04 12:00:00 UTC", 20, 40, {255, 255, 255}, 18},
                   {"x1", 20, 70, {255, 255, 255}, 14},
                   {"Orbit view", 1100, 700, {200, 200, 255}, 16}};
    return scene;
}

void Frames(benchmark::State& state, bool busy) {
    // The optional lets the constructor run inside the try while the context outlives it. Declared
    // before the renderer, it is also destroyed after it.
    std::optional<GlContext> context;
    try {
        context.emplace(kWidth, kHeight);
    } catch (const InputError& e) {
        state.SkipWithError(e.what());
        return;
    }
    Renderer renderer(*context);
    // About 2,000 triangles each.
    const auto lit = Ball(32, 32, true);
    const auto faceted = Ball(32, 32, false);
    // Scene and meshes are built before the loop, so the timing covers only rendering and the
    // returned image.
    const Scene scene = busy ? Busy(lit, faceted, Cone(64)) : EarthAlone();
    for (auto _ : state) {
        const Image image = renderer.Render(scene);
        benchmark::DoNotOptimize(image.rgba.data());
    }
}

void BM_View3dFrame1280x720_Baseline(benchmark::State& state) {
    Frames(state, false);
}
BENCHMARK(BM_View3dFrame1280x720_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_View3dFrame1280x720_BusyScene(benchmark::State& state) {
    Frames(state, true);
}
BENCHMARK(BM_View3dFrame1280x720_BusyScene)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
