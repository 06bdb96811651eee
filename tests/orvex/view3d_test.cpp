// The offscreen 3-D view: where the camera puts things, the Earth's disc and texture, lines,
// meshes, labels and texts, and its pictures on disk.
#include <cairo.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "base/angles.h"
#include "base/files.h"
#include "earth/earth.h"
#include "view3d/gl_context.h"
#include "view3d/image.h"
#include "view3d/mesh_cache.h"
#include "view3d/renderer.h"
#include "view3d/snapshot.h"

namespace orvex::view3d {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Pixel = std::pair<double, double>;

// The expected positions are worked out from this size; the view's centre is at (160, 120) in
// pixels.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Gives each test an offscreen OpenGL context and a folder of its own. Renderers are locals of the
// test bodies, so they are destroyed before the context they draw with.
class View3d : public ::testing::Test {
  protected:
    void SetUp() override {
        try {
            // Built here and not with the fixture, so that a machine without OpenGL skips the test
            // with the reason.
            context_.emplace(kWidth, kHeight);
        } catch (const InputError& e) {
            GTEST_SKIP() << e.what();
        }
        // Process id and test name keep tests that run at the same time out of each other's
        // folders.
        folder_ = fs::temp_directory_path() /
                  ("orvex-view3d-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // TearDown also runs after a skip in SetUp, when no folder has been chosen yet.
        if (!folder_.empty()) fs::remove_all(folder_);
    }

    // The camera on +x at `distance` km looking at the centre, z up.
    static Scene Facing(double distance) {
        // Flat drawing leaves colours as given, which lets the tests look for exact pixel values;
        // tests of lighting switch it off again.
        Scene scene;
        scene.camera.position_km = {distance, 0, 0};
        scene.flat = true;
        return scene;
    }

    std::optional<GlContext> context_;
    fs::path folder_;
};

// Rows run from the top, four bytes a pixel, and alpha is left out. There is no bounds check, so x
// and y must lie in the picture.
Rgb8 At(const Image& image, int x, int y) {
    const auto* p = image.rgba.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
    return {p[0], p[1], p[2]};
}

// The centre of the pixels of one colour, and how many there are.
struct Blob {
    // Coordinates are in pixels measured from the picture's edge, so the middle of the first pixel
    // is 0.5. A count of 0 leaves the centre at (0, 0).
    double x = 0, y = 0;
    int count = 0;
};
Blob Find(const Image& image, Rgb8 colour) {
    Blob blob;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Only exact matches count; a pixel blended with its neighbour's colour is not part of
            // the blob. A block over columns 100 to 104 has its centre at 102.5.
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

// Compares three answers: the pinhole formula written out here, the pixels really drawn, and
// ProjectToPixel. Many later tests take ProjectToPixel as their reference, so this is where it is
// checked independently.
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
    // At a 45 degree field the focal length is about 289.7 pixels. The red point, 42000 km deep,
    // then falls at x = 160 + 289.7 * 3000 / 42000, about 180.7, and y about 106.2. The green one
    // lies 5000 km deeper, so a projection that ignored depth would miss it.
    for (const auto& point : scene.points) {
        const double depth = 42000 - point.position_km.x;
        const double x = kWidth / 2.0 + focal * point.position_km.y / depth;
        const double y = kHeight / 2.0 - focal * point.position_km.z / depth;
        const Blob blob = Find(image, point.colour);
        // A point of size 5 is a full square of 5 x 5 pixels.
        EXPECT_EQ(blob.count, 25);
        EXPECT_NEAR(blob.x, x, 1.0);
        EXPECT_NEAR(blob.y, y, 1.0);
        // The drawn blob is held to a pixel, but the computed place must agree almost exactly.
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
    // The silhouette of a sphere is where sight lines touch it, at the angle asin(R / distance)
    // from the axis, and not at atan(R / distance). With a 45 degree field this gives a radius of
    // about 97.5 pixels.
    const double radius = focal * std::tan(std::asin(kWgs84EquatorialRadiusKm / distance));
    int inside = 0, outside = 0, wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double r = std::hypot(x + 0.5 - kWidth / 2.0, y + 0.5 - kHeight / 2.0);
            const Rgb8 c = At(image, x, y);
            // Pixels within 1.5 of the edge are not judged, since either colour may be right
            // there.
            if (r < radius - 1.5) {
                ++inside;
                if (!(c == scene.earth_colour)) ++wrong;
            } else if (r > radius + 1.5) {
                ++outside;
                if (!(c == scene.background)) ++wrong;
            }
        }
    }
    // These floors make sure that both regions were really examined; with an empty region, zero
    // wrong pixels would prove nothing.
    EXPECT_GT(inside, 25000);
    EXPECT_GT(outside, 40000);
    EXPECT_EQ(wrong, 0);
}

TEST_F(View3d, TheEarthHidesWhatIsBehindIt) {
    Renderer renderer(*context_);
    Scene scene = Facing(30000);
    const Rgb8 behind{255, 0, 255};
    const Rgb8 before{255, 255, 0};
    // Both points lie on the view axis and project to the same pixel, so only their depth against
    // the Earth decides which one is seen.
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
    // The count equals the projected length, so a line with no width given is one pixel thick. At
    // a 45 degree field that is about 2 * 55 pixels.
    EXPECT_NEAR(line.count, 2 * half, 3);
    EXPECT_NEAR(line.x, kWidth / 2.0, 1.0);
    EXPECT_NEAR(line.y, kHeight / 2.0, 1.0);
}

// The mean colour of the 5 x 5 pixels at the centre.
struct Mean {
    double r = 0, g = 0, b = 0;
};
// Averaging a small patch evens out the texture's grain. The picture must be at least five pixels
// each way.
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
    // A rotation other than zero shows the direction of turning. Turned the wrong way, the ground
    // under the camera would be off by twice this angle, about 229 degrees, which moves the Sahara
    // view to the Pacific at 118 degrees west.
    const double rotation = 2.0;
    // Looks straight down at a place of the Earth, turned by `rotation` about Z.
    auto look_at = [&](double lat_deg, double lon_deg) {
        Scene scene;
        scene.earth_rotation_rad = rotation;
        const double lat = Radians(lat_deg);
        // The camera is placed in axes that do not turn with the Earth, so the rotation is added
        // to the place's longitude.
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
    // Desert is bright and redder than blue; open ocean is dark and the reverse.
    for (const Mean& desert : {sahara, australia}) {
        EXPECT_GT(desert.r, desert.b + 30);
        EXPECT_GT(desert.r + desert.g + desert.b, 250);
    }
    EXPECT_GT(pacific.b, pacific.r + 20);
    EXPECT_LT(pacific.r + pacific.g + pacific.b, 250);
}

TEST_F(View3d, AMissingTextureLeavesThePlainColour) {
    // A missing file and one that is no picture are treated alike: the renderer is still made,
    // without a texture, and nothing is thrown.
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
    // The capital letters check that the extension is matched without regard to case.
    const std::string png = (folder_ / "view.PNG").string();
    const std::string jpeg = (folder_ / "view.jpg").string();
    renderer.Snapshot(scene, png);
    renderer.Snapshot(scene, jpeg);

    // Owned by a unique_ptr, so the surface is also released when an ASSERT leaves the test.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create_from_png(png.c_str()), cairo_surface_destroy);
    ASSERT_EQ(cairo_surface_status(surface.get()), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(surface.get()), kWidth);
    EXPECT_EQ(cairo_image_surface_get_height(surface.get()), kHeight);
    // Cairo asks for a flush before its pixels are read directly.
    cairo_surface_flush(surface.get());
    const auto* corner =
        reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface.get()));
    // Cairo keeps a pixel as a native 32-bit word with red, green and blue in its low 24 bits; the
    // mask drops the top byte. The background 200, 20, 20 is c8, 14, 14 in hexadecimal.
    EXPECT_EQ(*corner & 0xffffffu, 0xc81414u);

    // JPEG is lossy, so its pixels are compared with a margin and not exactly as for the PNG. The
    // corner is well outside the Earth's disc and shows the background.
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
    // The extension is refused before anything is created on disk.
    EXPECT_FALSE(fs::exists(bmp));
    // A file merely called "png" has no extension.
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
    // Camera and target in one place leave no direction to look in.
    looks_at_itself.camera.target_km = looks_at_itself.camera.position_km;
    EXPECT_THROW(renderer.Draw(looks_at_itself), InputError);
    Scene up_along_view = scene;
    // The view runs along x here, so this up vector is parallel to it and gives no sideways axis.
    up_along_view.camera.up = {1, 0, 0};
    EXPECT_THROW(renderer.Draw(up_along_view), InputError);
    Scene wide = scene;
    // Half of 180 degrees is 90, where the tangent in the projection has no finite value.
    wide.camera.vertical_fov_deg = 180;
    EXPECT_THROW(renderer.Draw(wide), InputError);
    Scene nan_point = scene;
    nan_point.points = {{{std::nan(""), 0, 0}, {1, 2, 3}, 4}};
    EXPECT_THROW(renderer.Draw(nan_point), InputError);
    // A side of zero and one just past the largest allowed are both refused.
    EXPECT_THROW(GlContext(0, 10), InputError);
    EXPECT_THROW(GlContext(10, kMaxSurfaceSide + 1), InputError);
}

// The pixels of one colour inside a box, and in all.
struct BoxCount {
    int inside = 0, total = 0;
};
// Callers compare inside with total: when they are equal, no pixel of the colour lies outside the
// box, and a floor on total shows that something was drawn.
BoxCount CountIn(const Image& image, Rgb8 colour, double x0, double y0, double x1, double y1) {
    BoxCount n;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (!(At(image, x, y) == colour)) continue;
            ++n.total;
            if (x + 0.5 >= x0 && x + 0.5 <= x1 && y + 0.5 >= y0 && y + 0.5 <= y1) ++n.inside;
        }
    }
    return n;
}

// An axis-aligned box of 12 triangles appended to `mesh`.
void AddBox(Mesh& mesh, Vec3f lo, Vec3f hi) {
    // Indices are offset by the vertices already present, so several boxes can share one mesh.
    const auto base = static_cast<std::uint32_t>(mesh.positions.size());
    for (int i = 0; i < 8; ++i) {
        // Bit 0 of the corner number chooses x, bit 1 y and bit 2 z, so corner 5 is high x, low y,
        // high z.
        mesh.positions.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
    }
    // Two triangles a face, corners numbered by their bits x, y, z.
    const std::uint32_t faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                       {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    for (const auto& f : faces) {
        // Corners a, b, c, d become the triangles abc and acd, 36 indices a box. The faces do not
        // all wind the same way: the one at low x winds inward, the one at high x outward, so
        // culling by winding would drop some of them.
        for (const std::uint32_t i : {f[0], f[1], f[2], f[0], f[2], f[3]}) {
            mesh.indices.push_back(base + i);
        }
    }
}

// A unit cube about the origin with an arm along model +X out to x = 5.
std::shared_ptr<const Mesh> ArmedBox() {
    auto mesh = std::make_shared<Mesh>();
    AddBox(*mesh, {-1, -1, -1}, {1, 1, 1});
    // The arm on one side only makes the direction of the x axis visible in a picture. The two
    // boxes give 16 vertices and 72 indices.
    AddBox(*mesh, {1, -0.3f, -0.3f}, {5, 0.3f, 0.3f});
    return mesh;
}

// A square in the model's x-y plane, facing model +Z.
std::shared_ptr<const Mesh> Square() {
    auto mesh = std::make_shared<Mesh>();
    mesh->positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    // Both triangles run counterclockwise seen from +Z.
    mesh->indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

// The colour's pixels in column x (vertical = false) or row y: how many, and their centre.
Blob Across(const Image& image, Rgb8 colour, bool along_row, int at) {
    // The centre goes into x whichever way the picture is scanned, so for a column it is a
    // vertical position; y stays 0.
    Blob blob;
    const int n = along_row ? image.width : image.height;
    for (int i = 0; i < n; ++i) {
        if (At(image, along_row ? i : at, along_row ? at : i) == colour) {
            blob.x += i + 0.5;
            ++blob.count;
        }
    }
    if (blob.count > 0) blob.x /= blob.count;
    return blob;
}

// Drawn widths are held between 1 and 16 pixels: 40 comes out as 16 and 0.2 as 1.
TEST_F(View3d, WideLinesCoverTheirWidthCentredWhereTheyProject) {
    Renderer renderer(*context_);
    struct Case {
        float width_px;
        bool vertical;
        double expected_px;
    };
    for (const Case c : {Case{1, false, 1}, Case{3, false, 3}, Case{8, true, 8},
                         Case{16, false, 16}, Case{40, true, 16}, Case{0.2f, true, 1}}) {
        SCOPED_TRACE(testing::Message() << c.width_px << (c.vertical ? " vertical" : ""));
        Scene scene = Facing(42000);
        scene.earth = false;
        const Rgb8 cyan{0, 255, 255};
        // Moves the line off the view's centre, about 9 pixels up or 12 to the right at a 45
        // degree field, so that its place is tested too.
        const Vec3 off = c.vertical ? Vec3{0, 1700, 0} : Vec3{0, 0, 1300};
        const Vec3 along = c.vertical ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
        scene.lines = {{{off - 9000 * along, off, off + 9000 * along}, cyan, c.width_px}};
        const Image image = renderer.Render(scene);
        const auto centre = ProjectToPixel(scene, kWidth, kHeight, off);
        ASSERT_TRUE(centre);
        // Counted across the line, a little away from its middle vertex.
        const Blob across = c.vertical ? Across(image, cyan, true, kHeight / 2 + 20)
                                       : Across(image, cyan, false, kWidth / 2 + 30);
        EXPECT_NEAR(across.count, c.expected_px, 1.0);
        EXPECT_NEAR(across.x, c.vertical ? centre->first : centre->second, 0.75);
    }
}

// The given axes need be neither of unit length nor at right angles. The z axis keeps its
// direction and x is taken perpendicular to it: {0, -2, 0.6} with z along {0, 0, 3} becomes {0,
// -1, 0}.
TEST_F(View3d, AMeshLandsWhereItsCornersProjectWithItsArmAlongItsXAxis) {
    Renderer renderer(*context_);
    struct Case {
        Vec3 x_axis, z_axis;  // as given
        Vec3 x, y, z;         // as they must be taken
    };
    const Case cases[] = {
        {{0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, -1 * 0 + 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}},
        {{0, -2, 0.6}, {0, 0, 3}, {0, -1, 0}, {0, 0, 0}, {0, 0, 1}},
        {{0, 1, -1}, {1, 0, 0}, {0, std::sqrt(0.5), -std::sqrt(0.5)}, {0, 0, 0}, {1, 0, 0}},
    };
    const auto mesh = ArmedBox();
    const Rgb8 orange{255, 128, 0};
    for (Case c : cases) {
        // The y values in the table are only placeholders. The third axis follows as z cross x,
        // which keeps the frame right-handed.
        c.y = Cross(c.z, c.x);
        SCOPED_TRACE(testing::Message() << "x " << c.x.x << " " << c.x.y << " " << c.x.z);
        Scene scene = Facing(42000);
        scene.earth = false;
        const Vec3 place{0, 600, -400};
        const double scale = 1500;
        scene.meshes = {{mesh, place, c.x_axis, c.z_axis, scale, orange}};
        const Image image = renderer.Render(scene);
        // Repeats the model's placement by hand: scaled, turned into the expected axes, then moved
        // to its place. Every use lies in front of the camera, so the projection has a value to
        // dereference.
        auto where = [&](Vec3f m) {
            return *ProjectToPixel(scene, kWidth, kHeight,
                                   place + scale * (m.x * c.x + m.y * c.y + m.z * c.z));
        };
        // Starts inside out, so the first corner sets all four sides.
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (const Vec3f& m : mesh->positions) {
            const Pixel p = where(m);
            x0 = std::min(x0, p.first);
            x1 = std::max(x1, p.first);
            y0 = std::min(y0, p.second);
            y1 = std::max(y1, p.second);
        }
        const BoxCount n = CountIn(image, orange, x0 - 1, y0 - 1, x1 + 1, y1 + 1);
        EXPECT_GT(n.total, 300);
        // The projected corners bound the whole mesh, so with a pixel's margin no orange may lie
        // outside.
        EXPECT_EQ(n.inside, n.total);
        // The arm's tip is drawn; where it would point the other way there is nothing.
        const Pixel tip = where({4.6f, 0, 0});
        const Pixel other = where({-4.6f, 0, 0});
        EXPECT_EQ(At(image, static_cast<int>(tip.first), static_cast<int>(tip.second)), orange);
        EXPECT_EQ(At(image, static_cast<int>(other.first), static_cast<int>(other.second)),
                  scene.background);
    }
}

TEST_F(View3d, AnOpaqueMeshHidesWhatIsBehindIt) {
    Renderer renderer(*context_);
    Scene scene = Facing(42000);
    scene.earth = false;
    const Rgb8 behind{255, 0, 255};
    const Rgb8 beside{255, 255, 0};
    const Rgb8 grey{200, 200, 200};
    // Both points are farther away than the mesh. The first projects inside the cube's outline,
    // which reaches 1500 km from its centre, and the second well outside it.
    scene.points = {{{-4000, 300, 200}, behind, 5}, {{-4000, 4000, 0}, beside, 5}};
    scene.meshes = {{ArmedBox(), {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 1500, grey}};
    const Image image = renderer.Render(scene);
    EXPECT_EQ(Find(image, behind).count, 0);
    EXPECT_EQ(Find(image, beside).count, 25);
    EXPECT_GT(Find(image, grey).count, 300);
}

TEST_F(View3d, TranslucentMeshesBlendOverWhatIsBehindThem) {
    Renderer renderer(*context_);
    Scene scene = Facing(42000);
    // The squares face the camera head-on, so even with lighting on their colours come out in full
    // and the blends can be worked out by hand.
    scene.flat = false;
    scene.earth = false;
    scene.background = {0, 0, 100};
    const Rgb8 green{0, 200, 0};
    scene.points = {{{-3000, 0, 0}, green, 9}};
    // Listed first, drawn last: a red veil facing the camera, over an opaque green square
    // and over a blue veil farther away.
    scene.meshes = {{Square(), {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, 3000, {200, 0, 0}, 0.5f},
                    {Square(), {-2000, 1500, 1500}, {0, 1, 0}, {1, 0, 0}, 500, green},
                    {Square(), {-1000, -1500, 1500}, {0, 1, 0}, {1, 0, 0}, 500, {0, 0, 200}, 0.5f}};
    const Image image = renderer.Render(scene);
    struct Probe {
        Vec3 at_km;
        Mean expected;
    };
    // At opacity 0.5 each layer is half its own colour and half what is under it. Blue 200 over
    // space at 100 gives 150; red over that gives 100, 0, 75. Drawn in the other order the result
    // would be 50, 0, 125, so the last probe shows that veils are drawn from far to near.
    for (const Probe& probe :
         {Probe{{0, -1500, -1500}, {100, 0, 50}},  // veil over space
          Probe{{-3000, 0, 0}, {100, 100, 0}},     // over the point
          Probe{{-2000, 1500, 1500}, {100, 100, 0}}, Probe{{-1000, -1500, 1500}, {100, 0, 75}}}) {
        const Pixel p = *ProjectToPixel(scene, kWidth, kHeight, probe.at_km);
        const Rgb8 c = At(image, static_cast<int>(p.first), static_cast<int>(p.second));
        SCOPED_TRACE(testing::Message() << int{c.r} << " " << int{c.g} << " " << int{c.b});
        EXPECT_NEAR(c.r, probe.expected.r, 4);
        EXPECT_NEAR(c.g, probe.expected.g, 4);
        EXPECT_NEAR(c.b, probe.expected.b, 4);
    }
}

// A label is hidden as a whole when its anchor is behind the Earth, inside it or behind the
// camera, which is at 30000 km here.
TEST_F(View3d, LabelsLandBesideTheirAnchorUnlessHidden) {
    Renderer renderer(*context_);
    const Rgb8 yellow{255, 255, 0};
    struct Case {
        Vec3 anchor_km;
        bool shown;
    };
    for (const Case c : {Case{{7000, 3000, 2000}, true}, Case{{0, -9000, -4000}, true},
                         Case{{-9000, 0, 0}, false},  // behind the Earth
                         Case{{-7000, 0, 6000}, false}, Case{{40000, 0, 0}, false},
                         // On the ground at 60 degrees north, inside the equatorial sphere.
                         Case{{3181, 0, 5510}, true}, Case{{0, 0, 0}, false}}) {
        SCOPED_TRACE(testing::Message() << c.anchor_km.x << " " << c.anchor_km.y);
        Scene scene = Facing(30000);
        // Size 14, moved 6 pixels right and 5 up from the anchor, since pixel rows count
        // downwards.
        scene.labels = {{"Hgx", c.anchor_km, yellow, 14, 6, -5}};
        const Image image = renderer.Render(scene);
        if (!c.shown) {
            EXPECT_EQ(Find(image, yellow).count, 0);
            continue;
        }
        const Pixel p = *ProjectToPixel(scene, kWidth, kHeight, c.anchor_km);
        const double x = p.first + 6, y = p.second - 5;
        // The text starts at the offset place and runs to the right. The room below is for the
        // tail of the "g".
        const BoxCount n = CountIn(image, yellow, x - 1, y - 15, x + 40, y + 5);
        EXPECT_GT(n.total, 20);
        // The point at 60 degrees north is 6362 km from the centre and the sphere's radius is
        // 6378, so hiding everything below the sphere would lose labels on the ground.
        EXPECT_EQ(n.inside, n.total);
    }
}

TEST_F(View3d, TextsLandAtTheirPixelPlaces) {
    Renderer renderer(*context_);
    const Rgb8 green{0, 255, 0};
    struct Case {
        const char* text;
        double x, y, size;
    };
    // The second text begins with a character of two bytes in UTF-8, and the third sits close to
    // the top left corner.
    for (const Case c :
         {Case{"Orbit", 40, 100, 20}, Case{"\xce\x94v 3", 200, 220, 30}, Case{"AB", 10, 15, 12}}) {
        SCOPED_TRACE(c.text);
        Scene scene = Facing(20000);
        scene.texts = {{c.text, c.x, c.y, green, c.size}};
        const Image image = renderer.Render(scene);
        // The given y is the baseline: letters rise at most one text size above it, and these
        // texts have nothing below it.
        const BoxCount n = CountIn(image, green, c.x - 1, c.y - c.size, c.x + 3 * c.size, c.y + 1);
        EXPECT_GT(n.total, 3 * c.size);
        EXPECT_EQ(n.inside, n.total);
    }
}

// The mean brightness of a disc of the picture.
double DiscBrightness(const Image& image, double cx, double cy, double radius) {
    // Adds the three channels, so values run from 0 to 765. A disc that covers no pixel centre
    // gives 0.
    double sum = 0;
    int n = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) > radius) continue;
            const Rgb8 c = At(image, x, y);
            sum += c.r + c.g + c.b;
            ++n;
        }
    }
    return n > 0 ? sum / n : 0;
}

TEST_F(View3d, TheSunLightsItsSideOfTheEarthAndLeavesTheOtherDark) {
    if (!fs::exists(kEarthTexturePath)) GTEST_SKIP() << kEarthTexturePath << " is not installed";
    Renderer renderer(*context_);
    // With the night picture's path leading nowhere, this renderer shows the dark side without
    // city lights.
    Renderer no_night(*context_, kEarthTexturePath, (folder_ / "none.jpg").string());
    EXPECT_FALSE(no_night.HasNightTexture());
    const double distance = 20000;
    const double focal = (kHeight / 2.0) / std::tan(Radians(45.0) / 2);
    const double radius = focal * std::tan(std::asin(kWgs84EquatorialRadiusKm / distance));
    // Each half of the disc seen with the Sun on its side and on the other.
    for (Renderer* r : {&renderer, &no_night}) {
        for (const double side : {1.0, -1.0}) {
            double brightness[2] = {};
            // Index 1 is the half with the Sun on its side and index 0 the same half with the Sun
            // opposite. Measuring both halves catches a Sun direction taken in mirror image.
            for (const int sun_here : {0, 1}) {
                Scene scene = Facing(distance);
                scene.flat = false;
                scene.sun_direction = Vec3{0, sun_here ? side : -side, 0};  // +y: screen right
                const Image image = r->Render(scene);
                brightness[sun_here] =
                    DiscBrightness(image, kWidth / 2.0 + side * radius / 2, kHeight / 2.0, 12);
                // The corner is space, which the Sun must not light.
                EXPECT_EQ(At(image, 2, 2), scene.background);
            }
            SCOPED_TRACE(testing::Message()
                         << side << ": " << brightness[1] << " lit, " << brightness[0] << " unlit");
            EXPECT_GT(brightness[1], 15);
            EXPECT_GT(brightness[1], 4 * brightness[0]);
            if (r == &no_night) {
                // Only checked without the night picture, because city lights may brighten the
                // dark half.
                EXPECT_LT(brightness[0], 8);
            }
        }
    }
    // Western Europe at night shows its city lights, where the night picture is.
    if (!fs::exists(kNightTexturePath)) return;
    ASSERT_TRUE(renderer.HasNightTexture());
    Scene europe;
    // This direction is about 50 degrees north and 8.5 degrees east. The Sun along -x is below the
    // horizon there, so any extra light must come from the night picture.
    europe.camera.position_km = {2 * kWgs84EquatorialRadiusKm, 0.3 * kWgs84EquatorialRadiusKm,
                                 2.4 * kWgs84EquatorialRadiusKm};
    europe.camera.vertical_fov_deg = 12;
    europe.sun_direction = Vec3{-1, 0, 0};
    const Image lights = renderer.Render(europe);
    const Image dark = no_night.Render(europe);
    const double centre[] = {kWidth / 2.0, kHeight / 2.0, 40};
    EXPECT_GT(DiscBrightness(lights, centre[0], centre[1], centre[2]),
              DiscBrightness(dark, centre[0], centre[1], centre[2]) + 20);
}

TEST_F(View3d, MeshBuffersAreUploadedOnceAndFreedWithTheirMesh) {
    Renderer renderer(*context_);
    MeshCache cache;
    auto mesh = ArmedBox();
    const GpuMesh& first = cache.Get(mesh);
    const unsigned vao = first.vao;
    EXPECT_EQ(first.index_count, 72);
    // The farthest vertex is the arm's corner (5, 0.3, 0.3), so the radius is measured from the
    // model's origin.
    EXPECT_NEAR(first.radius, std::sqrt(25 + 2 * 0.09), 1e-5);
    // Asking again for the same mesh gives the same vertex array and no second entry, so nothing
    // is uploaded twice.
    EXPECT_EQ(cache.Get(mesh).vao, vao);
    EXPECT_EQ(cache.Size(), 1u);
    // This drops the test's only owner. Sweep can then find the mesh gone, which requires that the
    // cache does not keep it alive itself.
    mesh.reset();
    cache.Sweep();
    EXPECT_EQ(cache.Size(), 0u);
    // Clearing an empty cache must do no harm.
    cache.Clear();
}

TEST_F(View3d, BadItemsAreRefusedWithDescriptions) {
    Renderer renderer(*context_);
    const auto box = ArmedBox();
    // Spoils a copy, so the box shared by the other cases and by the final drawing stays whole.
    auto with_mesh = [&](std::function<void(Mesh&)> spoil) {
        auto mesh = std::make_shared<Mesh>(*box);
        spoil(*mesh);
        return std::shared_ptr<const Mesh>(mesh);
    };
    const SceneMesh good{box, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 1500};
    struct Case {
        // A piece of the expected message; it also names the case in a failure.
        const char* what;
        std::function<void(Scene&)> spoil;
    };
    const Case cases[] = {
        {"index 16 of 16",
         [&](Scene& s) {
             s.meshes = {good};
             // The mesh has 16 vertices, numbered 0 to 15, so 16 is the first index past the end.
             s.meshes[0].mesh = with_mesh([](Mesh& m) { m.indices[5] = 16; });
         }},
        {"not three a triangle",
         [&](Scene& s) {
             s.meshes = {good};
             // One index fewer leaves 71, which does not divide into triangles.
             s.meshes[0].mesh = with_mesh([](Mesh& m) { m.indices.pop_back(); });
         }},
        {"colours for",
         [&](Scene& s) {
             s.meshes = {good};
             // One colour for 16 vertices; the counts have to agree when colours are given.
             s.meshes[0].mesh = with_mesh([](Mesh& m) { m.colours = {{1, 2, 3}}; });
         }},
        {"null", [&](Scene& s) { s.meshes = {good}, s.meshes[0].mesh = nullptr; }},
        {"not a finite number",
         [&](Scene& s) {
             s.meshes = {good};
             s.meshes[0].x_axis.y = std::nan("");
         }},
        {"zero axis", [&](Scene& s) { s.meshes = {good}, s.meshes[0].z_axis = {}; }},
        {"along z",
         [&](Scene& s) {
             // Opposite to z is as bad as along it: once the part along z is removed, nothing is
             // left of x.
             s.meshes = {good}, s.meshes[0].x_axis = {0, 0, -2};
         }},
        {"scale", [&](Scene& s) { s.meshes = {good}, s.meshes[0].scale_km = 0; }},
        {"1 to 500",
         [](Scene& s) {
             // Just below the smallest size; the next case is just above the largest.
             s.texts = {{"t", 5, 5, {}, 0.5}};
         }},
        {"1 to 500",
         [](Scene& s) {
             s.texts = {{"t", 5, 5, {}, 501}};
         }},
        {"finite",
         [](Scene& s) {
             s.texts = {{"t", std::nan(""), 5}};
         }},
        {"not UTF-8",
         [](Scene& s) {
             // The byte c3 opens a two-byte character whose second byte is not there.
             s.texts = {{"a\xc3", 5, 5}};
         }},
        {"1 to 500",
         [](Scene& s) {
             s.labels = {{"l", {0, 0, 0}, {}, 1000}};
         }},
        {"finite",
         [](Scene& s) {
             s.labels = {{"l", {0, std::nan(""), 0}}};
         }},
        {"width",
         [](Scene& s) {
             // A width that is merely too large or too small is brought into range when drawn, but
             // NaN has no place in the range and is refused.
             s.lines = {{{{0, 0, 0}, {1, 1, 1}}, {}, std::nanf("")}};
         }},
        {"Sun", [](Scene& s) { s.sun_direction = Vec3{}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene = Facing(20000);
        c.spoil(scene);
        try {
            // Every spoiled scene goes to the same renderer, so a refusal must leave it fit for
            // the next one.
            renderer.Draw(scene);
            ADD_FAILURE() << "drawn";
        } catch (const InputError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.what));
        }
    }
    // The renderer still draws a good scene afterwards.
    Scene scene = Facing(42000);
    scene.earth = false;
    scene.meshes = {good};
    // More than 300 pixels in the mesh's default colour show that the refusals left nothing broken
    // behind.
    EXPECT_GT(Find(renderer.Render(scene), good.colour).count, 300);
}

}  // namespace
}  // namespace orvex::view3d
