// The offscreen 3-D view: where the camera puts things, the Earth's disc and texture, and
// its pictures on disk.
#include <cairo.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/angles.h"
#include "base/files.h"
#include "earth/earth.h"
#include "view3d/gl_context.h"
#include "view3d/image.h"
#include "view3d/renderer.h"
#include "view3d/snapshot.h"

namespace orvex::view3d {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

class View3d : public ::testing::Test {
  protected:
    void SetUp() override {
        try {
            context_.emplace(kWidth, kHeight);
        } catch (const InputError& e) {
            GTEST_SKIP() << e.what();
        }
        folder_ = fs::temp_directory_path() /
                  ("orvex-view3d-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override {
        if (!folder_.empty()) fs::remove_all(folder_);
    }

    // The camera on +x at `distance` km looking at the centre, z up.
    static Scene Facing(double distance) {
        Scene scene;
        scene.camera.position_km = {distance, 0, 0};
        scene.flat = true;
        return scene;
    }

    std::optional<GlContext> context_;
    fs::path folder_;
};

Rgb8 At(const Image& image, int x, int y) {
    const auto* p = image.rgba.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
    return {p[0], p[1], p[2]};
}

// The centre of the pixels of one colour, and how many there are.
struct Blob {
    double x = 0, y = 0;
    int count = 0;
};
Blob Find(const Image& image, Rgb8 colour) {
    Blob blob;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (At(image, x, y) == colour) {
                blob.x += x + 0.5;
                blob.y += y + 0.5;
                ++blob.count;
            }
        }
    }
    if (blob.count > 0) {
        blob.x /= blob.count;
        blob.y /= blob.count;
    }
    return blob;
}

TEST_F(View3d, PointsLandWhereThePerspectiveProjectionPutsThem) {
    Renderer renderer(*context_);
    Scene scene = Facing(42000);
    scene.earth = false;
    const Rgb8 red{255, 0, 0};
    const Rgb8 green{0, 255, 0};
    scene.points = {{{0, 3000, 2000}, red, 5}, {{-5000, -6000, -1500}, green, 5}};
    const Image image = renderer.Render(scene);
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    // Camera on +x looking at -x with z up: screen right is +y, screen up is +z.
    const double focal = (kHeight / 2.0) / std::tan(Radians(scene.camera.vertical_fov_deg) / 2);
    for (const auto& point : scene.points) {
        const double depth = 42000 - point.position_km.x;
        const double x = kWidth / 2.0 + focal * point.position_km.y / depth;
        const double y = kHeight / 2.0 - focal * point.position_km.z / depth;
        const Blob blob = Find(image, point.colour);
        EXPECT_EQ(blob.count, 25);
        EXPECT_NEAR(blob.x, x, 1.0);
        EXPECT_NEAR(blob.y, y, 1.0);
        const auto projected = ProjectToPixel(scene, kWidth, kHeight, point.position_km);
        ASSERT_TRUE(projected);
        EXPECT_NEAR(projected->first, x, 1e-6);
        EXPECT_NEAR(projected->second, y, 1e-6);
    }
    EXPECT_FALSE(ProjectToPixel(scene, kWidth, kHeight, {50000, 0, 0}));  // behind the camera
}

TEST_F(View3d, TheEarthFillsTheDiscItsRadiusSubtends) {
    Renderer renderer(*context_);
    const double distance = 20000;
    Scene scene = Facing(distance);
    scene.earth_colour = {10, 200, 30};
    scene.background = {5, 5, 60};
    const Image image = renderer.Render(scene);
    const double focal = (kHeight / 2.0) / std::tan(Radians(scene.camera.vertical_fov_deg) / 2);
    const double radius = focal * std::tan(std::asin(kWgs84EquatorialRadiusKm / distance));
    int inside = 0, outside = 0, wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double r = std::hypot(x + 0.5 - kWidth / 2.0, y + 0.5 - kHeight / 2.0);
            const Rgb8 c = At(image, x, y);
            if (r < radius - 1.5) {
                ++inside;
                if (!(c == scene.earth_colour)) ++wrong;
            } else if (r > radius + 1.5) {
                ++outside;
                if (!(c == scene.background)) ++wrong;
            }
        }
    }
    EXPECT_GT(inside, 25000);
    EXPECT_GT(outside, 40000);
    EXPECT_EQ(wrong, 0);
}

TEST_F(View3d, TheEarthHidesWhatIsBehindIt) {
    Renderer renderer(*context_);
    Scene scene = Facing(30000);
    const Rgb8 behind{255, 0, 255};
    const Rgb8 before{255, 255, 0};
    scene.points = {{{-9000, 0, 0}, behind, 5}, {{9000, 0, 0}, before, 5}};
    const Image image = renderer.Render(scene);
    EXPECT_EQ(Find(image, behind).count, 0);
    const Blob seen = Find(image, before);
    EXPECT_EQ(seen.count, 25);
    EXPECT_NEAR(seen.x, kWidth / 2.0, 1.0);
    EXPECT_NEAR(seen.y, kHeight / 2.0, 1.0);
}

TEST_F(View3d, LineStripsAreDrawnInTheirColour) {
    Renderer renderer(*context_);
    Scene scene = Facing(42000);
    scene.earth = false;
    const Rgb8 cyan{0, 255, 255};
    // A horizontal line across the middle of the view, from screen left to right.
    scene.lines = {{{{0, -8000, 0}, {0, 0, 0}, {0, 8000, 0}}, cyan}};
    const Image image = renderer.Render(scene);
    const Blob line = Find(image, cyan);
    const double focal = (kHeight / 2.0) / std::tan(Radians(scene.camera.vertical_fov_deg) / 2);
    const double half = focal * 8000 / 42000;
    EXPECT_NEAR(line.count, 2 * half, 3);
    EXPECT_NEAR(line.x, kWidth / 2.0, 1.0);
    EXPECT_NEAR(line.y, kHeight / 2.0, 1.0);
}

// The mean colour of the 5 x 5 pixels at the centre.
struct Mean {
    double r = 0, g = 0, b = 0;
};
Mean CentreColour(const Image& image) {
    Mean m;
    for (int y = image.height / 2 - 2; y <= image.height / 2 + 2; ++y) {
        for (int x = image.width / 2 - 2; x <= image.width / 2 + 2; ++x) {
            const Rgb8 c = At(image, x, y);
            m.r += c.r / 25.0;
            m.g += c.g / 25.0;
            m.b += c.b / 25.0;
        }
    }
    return m;
}

TEST_F(View3d, TheTextureShowsDesertsAndOceanWhereTheyAre) {
    if (!fs::exists(kEarthTexturePath)) GTEST_SKIP() << kEarthTexturePath << " is not installed";
    Renderer renderer(*context_);
    ASSERT_TRUE(renderer.HasTexture());
    const double rotation = 2.0;
    // Looks straight down at a place of the Earth, turned by `rotation` about Z.
    auto look_at = [&](double lat_deg, double lon_deg) {
        Scene scene;
        scene.earth_rotation_rad = rotation;
        const double lat = Radians(lat_deg);
        const double lon = Radians(lon_deg) + rotation;
        const double d = 3 * kWgs84EquatorialRadiusKm;
        scene.camera.position_km = {d * std::cos(lat) * std::cos(lon),
                                    d * std::cos(lat) * std::sin(lon), d * std::sin(lat)};
        scene.camera.vertical_fov_deg = 10;
        return CentreColour(renderer.Render(scene));
    };
    // Chosen so that a texture flipped north-south or east-west, or turned the wrong way,
    // puts ocean under the camera.
    const Mean sahara = look_at(24, 13);
    const Mean australia = look_at(-25, 130);
    const Mean pacific = look_at(-5, -150);
    for (const Mean& desert : {sahara, australia}) {
        EXPECT_GT(desert.r, desert.b + 30);
        EXPECT_GT(desert.r + desert.g + desert.b, 250);
    }
    EXPECT_GT(pacific.b, pacific.r + 20);
    EXPECT_LT(pacific.r + pacific.g + pacific.b, 250);
}

TEST_F(View3d, AMissingTextureLeavesThePlainColour) {
    Renderer renderer(*context_, (folder_ / "none.jpg").string());
    EXPECT_FALSE(renderer.HasTexture());
    WriteWholeFile((folder_ / "bad.jpg").string(), "not a picture");
    Renderer unreadable(*context_, (folder_ / "bad.jpg").string());
    EXPECT_FALSE(unreadable.HasTexture());
    Scene scene = Facing(20000);
    scene.flat = false;
    const Mean centre = CentreColour(unreadable.Render(scene));
    // Lit head-on, the plain colour is full at the centre.
    EXPECT_NEAR(centre.r, scene.earth_colour.r, 2);
    EXPECT_NEAR(centre.g, scene.earth_colour.g, 2);
    EXPECT_NEAR(centre.b, scene.earth_colour.b, 2);
}

TEST_F(View3d, SnapshotsAreWrittenWholeAsPngAndJpeg) {
    Renderer renderer(*context_);
    Scene scene = Facing(20000);
    scene.background = {200, 20, 20};
    const std::string png = (folder_ / "view.PNG").string();
    const std::string jpeg = (folder_ / "view.jpg").string();
    renderer.Snapshot(scene, png);
    renderer.Snapshot(scene, jpeg);

    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create_from_png(png.c_str()), cairo_surface_destroy);
    ASSERT_EQ(cairo_surface_status(surface.get()), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(surface.get()), kWidth);
    EXPECT_EQ(cairo_image_surface_get_height(surface.get()), kHeight);
    cairo_surface_flush(surface.get());
    const auto* corner =
        reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface.get()));
    EXPECT_EQ(*corner & 0xffffffu, 0xc81414u);

    const Image read = DecodeJpeg(ReadWholeFile(jpeg, 1 << 24));
    EXPECT_EQ(read.width, kWidth);
    EXPECT_EQ(read.height, kHeight);
    const Rgb8 c = At(read, 0, 0);
    EXPECT_NEAR(c.r, 200, 8);
    EXPECT_NEAR(c.g, 20, 8);
    EXPECT_NEAR(c.b, 20, 8);
    const Rgb8 centre = At(read, kWidth / 2, kHeight / 2);
    EXPECT_NEAR(centre.g, scene.earth_colour.g, 8);
}

TEST_F(View3d, BadSnapshotsAndCamerasAreRefusedWithDescriptions) {
    Renderer renderer(*context_);
    Scene scene = Facing(20000);
    const std::string bmp = (folder_ / "view.bmp").string();
    try {
        renderer.Snapshot(scene, bmp);
        ADD_FAILURE() << "a .bmp snapshot was written";
    } catch (const InputError& e) {
        EXPECT_THAT(e.what(), HasSubstr("view.bmp"));
        EXPECT_THAT(e.what(), HasSubstr(".png, .jpg or .jpeg"));
    }
    EXPECT_FALSE(fs::exists(bmp));
    EXPECT_THROW(SnapshotFormatOf((folder_ / "png").string()), InputError);

    const std::string missing = (folder_ / "no-such-folder" / "view.png").string();
    try {
        renderer.Snapshot(scene, missing);
        ADD_FAILURE() << "a snapshot was written into a missing folder";
    } catch (const InputError& e) {
        EXPECT_THAT(e.what(), HasSubstr(missing));
        EXPECT_THAT(e.what(), HasSubstr("cannot be written"));
    }

    Scene looks_at_itself = scene;
    looks_at_itself.camera.target_km = looks_at_itself.camera.position_km;
    EXPECT_THROW(renderer.Draw(looks_at_itself), InputError);
    Scene up_along_view = scene;
    up_along_view.camera.up = {1, 0, 0};
    EXPECT_THROW(renderer.Draw(up_along_view), InputError);
    Scene wide = scene;
    wide.camera.vertical_fov_deg = 180;
    EXPECT_THROW(renderer.Draw(wide), InputError);
    Scene nan_point = scene;
    nan_point.points = {{{std::nan(""), 0, 0}, {1, 2, 3}, 4}};
    EXPECT_THROW(renderer.Draw(nan_point), InputError);
    EXPECT_THROW(GlContext(0, 10), InputError);
    EXPECT_THROW(GlContext(10, 4097), InputError);
}

}  // namespace
}  // namespace orvex::view3d
