/*
 * Tests the built-in meshes, the glTF model reader and the library that chooses a mesh for a scene
 * object. Asset holds a small square as raw arrays plus JSON; a test edits these first and then
 * calls Gltf or Glb, which turn the current state into the bytes of a text or binary file. The
 * ModelFile fixture writes such bytes to a temporary folder and reads them back through
 * ReadModelFile, or through Refusal where an error is expected. ModelLibraryTest builds on that
 * fixture to follow one path through loading, failure and reloading.
 */
#include "view3d/models.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "base/types.h"

using namespace orvex;
using namespace orvex::view3d;
namespace fs = std::filesystem;

namespace {

// The signed volume of a closed mesh: positive when its triangles wind outward.
double Volume(const Mesh& m) {
    // Sums the signed volumes of the tetrahedra that join the origin to the triangles, a · (b × c)
    // / 6. For (1,0,0), (0,1,0), (0,0,1) this gives 1/6; swapping two corners gives -1/6. The
    // position of the origin cancels out only when the mesh is closed.
    double v = 0;
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
        const Vec3f a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]],
                    c = m.positions[m.indices[t + 2]];
        v += (a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) +
              a.z * (b.x * c.y - b.y * c.x)) /
             6;
    }
    return v;
}

// The ASSERT macros return from this helper alone, so a test that calls it carries on after a
// failure here. The index check matters most, since callers then use the indices to look up
// positions without checking them again.
void ExpectWellFormed(const Mesh& m) {
    ASSERT_FALSE(m.indices.empty());
    EXPECT_EQ(m.indices.size() % 3, 0u);
    ASSERT_EQ(m.normals.size(), m.positions.size());
    ASSERT_EQ(m.colours.size(), m.positions.size());
    for (const std::uint32_t i : m.indices) ASSERT_LT(i, m.positions.size());
    // A zero-length or NaN normal fails here as well as one that was not normalised.
    for (const Vec3f& n : m.normals) ASSERT_NEAR(std::hypot(n.x, n.y, n.z), 1, 1e-5);
}

// The model's extent along each axis.
Vec3f Extent(const Mesh& m) {
    const auto [lo, hi] = Bounds(m);
    return {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
}

// Goes through the classes by name, so a class added to the enum is not covered until it is added
// to this list.
TEST(BuiltInModel, EveryClassHasAClosedOutwardMeshOfAboutOneUnit) {
    for (const ObjectClass cls :
         {ObjectClass::Aircraft, ObjectClass::AreaTarget, ObjectClass::Chain,
          ObjectClass::Constellation, ObjectClass::Facility, ObjectClass::GroundVehicle,
          ObjectClass::LaunchVehicle, ObjectClass::Missile, ObjectClass::Satellite,
          ObjectClass::Sensor, ObjectClass::Ship, ObjectClass::Target}) {
        SCOPED_TRACE(std::string(ClassWord(cls)));
        const auto model = BuiltInModel(cls);
        ASSERT_TRUE(model);
        // Compares the returned handles, not the mesh contents: a second call must give the same
        // object.
        EXPECT_EQ(model, BuiltInModel(cls));  // made once
        const Mesh& m = *model;
        ExpectWellFormed(m);
        EXPECT_LT(m.indices.size() / 3, 3000u);
        const Vec3f e = Extent(m);
        EXPECT_NEAR(std::max({e.x, e.y, e.z}), 1, 1e-5);
        // A positive total can still hide a few inverted faces, because larger correct ones
        // outweigh them; the loop below therefore checks the triangles one at a time.
        EXPECT_GT(Volume(m), 0);
        // Each face's stored normal agrees with the way it winds.
        for (std::size_t t = 0; t < m.indices.size(); t += 3) {
            const Vec3f a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]],
                        c = m.positions[m.indices[t + 2]], n = m.normals[m.indices[t]];
            // u and v are two edges from corner a, and u × v points to the side from which a, b, c
            // run anticlockwise. Its dot product with the stored normal must be positive, and a
            // triangle of zero area fails too, since its cross product is zero.
            const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
            const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
            ASSERT_GT(
                (uy * vz - uz * vy) * n.x + (uz * vx - ux * vz) * n.y + (ux * vy - uy * vx) * n.z,
                0)
                << "triangle " << t / 3;
        }
    }
}

// Pins down which way the built-in meshes face, which whoever places and turns them has to rely
// on: forward is +X, the sides lie along Y and up is +Z.
TEST(BuiltInModel, AxesFollowTheModelConventions) {
    const auto [alo, ahi] = Bounds(*BuiltInModel(ObjectClass::Aircraft));
    const Vec3f aircraft = Extent(*BuiltInModel(ObjectClass::Aircraft));
    // The nose is the aircraft's one point at its largest X, on the fuselage's axis.
    int at_nose = 0;
    for (const Vec3f& p : BuiltInModel(ObjectClass::Aircraft)->positions) {
        // Takes vertices within 1e-4 of the largest X as the tip, so rounding cannot hide one. A
        // tip stored several times, once per adjoining face, is fine, which is why the count below
        // is only required to be at least one.
        if (p.x > ahi.x - 1e-4f) {
            ++at_nose;
            EXPECT_NEAR(p.y, 0, 1e-4);
        }
    }
    EXPECT_GE(at_nose, 1);
    EXPECT_GT(aircraft.y, 2 * aircraft.z);  // wings along Y
    // The part above z = 0 must be more than twice as tall as the part below it.
    EXPECT_GT(ahi.z, -alo.z * 2);           // the fin up +Z

    const Vec3f satellite = Extent(*BuiltInModel(ObjectClass::Satellite));
    EXPECT_NEAR(satellite.y, 1, 1e-5);  // the solar wings along Y
    EXPECT_LT(satellite.x, 0.3);
    const auto [slo, shi] = Bounds(*BuiltInModel(ObjectClass::Satellite));
    EXPECT_GT(shi.z, -slo.z);  // the dish on +Z

    for (const ObjectClass cls : {ObjectClass::Missile, ObjectClass::LaunchVehicle}) {
        const Vec3f e = Extent(*BuiltInModel(cls));
        EXPECT_NEAR(e.x, 1, 1e-5);  // slim along X
        EXPECT_LT(e.y, 0.4);
    }

    const auto [hlo, hhi] = Bounds(*BuiltInModel(ObjectClass::Ship));
    for (const Vec3f& p : BuiltInModel(ObjectClass::Ship)->positions) {
        // The vertices at the largest X must all lie on the centre line; a blunt bow would have
        // some at the sides.
        if (p.x > hhi.x - 1e-4f) {
            EXPECT_NEAR(p.y, 0, 1e-4);  // the bow is pointed
        }
    }
    EXPECT_GT(hhi.z, -hlo.z);  // the superstructure up +Z
    EXPECT_NEAR(Extent(*BuiltInModel(ObjectClass::Ship)).x, 1, 1e-5);

    // The vehicle's cab is its highest part, at +X.
    const Mesh& vehicle = *BuiltInModel(ObjectClass::GroundVehicle);
    const auto [vlo, vhi] = Bounds(vehicle);
    for (const Vec3f& p : vehicle.positions) {
        // A top vertex anywhere behind x = 0.2 would mean that something other than the cab is the
        // highest part.
        if (p.z > vhi.z - 1e-4f) {
            EXPECT_GT(p.x, 0.2);
        }
    }

    for (const ObjectClass cls : {ObjectClass::Facility, ObjectClass::Target, ObjectClass::Sensor,
                                  ObjectClass::AreaTarget}) {
        const auto [lo, hi] = Bounds(*BuiltInModel(cls));
        EXPECT_NEAR(lo.z, 0, 1e-6);  // stands on z = 0
        EXPECT_NEAR(hi.z, 1, 1e-5);  // up +Z
        // Equal and opposite limits keep the model centred on its X origin, so it stands over its
        // place rather than beside it.
        EXPECT_NEAR(lo.x, -hi.x, 1e-5);
    }
}

TEST(Bounds, OfAnEmptyMeshAndOfPoints) {
    // With no positions there is nothing to take a minimum of, and the result must be a
    // value-initialised pair rather than leftover starting limits.
    EXPECT_EQ(Bounds(Mesh{}), (std::pair<Vec3f, Vec3f>{}));
    Mesh m;
    // No indices are set, so the bounds must come from the positions alone. The limits are taken
    // per axis and mix points: the lower corner (-1, -2, 0) is none of the three.
    m.positions = {{1, -2, 3}, {-1, 5, 0}, {0, 0, 7}};
    EXPECT_EQ(Bounds(m), (std::pair<Vec3f, Vec3f>{{-1, -2, 0}, {1, 5, 7}}));
}

// A square of two triangles in a buffer: positions (48 bytes), then six 16-bit indices.
struct Asset {
    // Four corners of three floats, 4 × 3 × 4 = 48 bytes, anticlockwise seen from +Z, so the face
    // normal is (0, 0, 1).
    std::vector<float> positions{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    // Six values of 2 bytes make 12, which brings the buffer to the 60 bytes declared in the JSON.
    // Changing either array's length means changing the JSON as well.
    std::vector<std::uint16_t> indices{0, 1, 2, 0, 2, 3};
    std::vector<float> normals;  // after the indices, when the JSON asks for them
    // Two nodes with the square: the root moved and scaled, its child moved up from it.
    std::string json =
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
        R"("nodes":[{"mesh":0,"translation":[10,0,0],"scale":[2,2,2],"children":[1]},)"
        R"({"mesh":0,"translation":[0,0,1]}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1,"material":0}]}],)"
        R"("materials":[{"pbrMetallicRoughness":{"baseColorFactor":[1,0.5,0,1]}}],)"
        R"("buffers":[{"byteLength":60,"uri":"URI"}],)"
        R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},)"
        R"({"buffer":0,"byteOffset":48,"byteLength":12}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3"},)"
        R"({"bufferView":1,"componentType":5123,"count":6,"type":"SCALAR"}]})";

    // Changes the first occurrence only, so the text to find must be long enough to pick out the
    // right place. Text that is not found fails the test; otherwise an edit that no longer matches
    // would leave a valid file and test nothing.
    void Replace(const std::string& from, const std::string& to) {
        const std::size_t at = json.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        json.replace(at, from.size(), to);
    }

    // Lays the arrays end to end in the order that the buffer views' byte offsets expect. The
    // bytes are copied as they stand in memory, while glTF is little-endian, so the machine has to
    // be little-endian too.
    std::string Bin() const {
        std::string bin;
        const auto append = [&bin](const auto& values) {
            const auto* bytes = reinterpret_cast<const char*>(values.data());
            bin.append(bytes, bytes + values.size() * sizeof(values[0]));
        };
        append(positions);
        append(indices);
        // An empty vector adds no bytes; sizeof does not evaluate values[0], so there is no access
        // to a missing element.
        append(normals);
        return bin;
    }

    // Makes a self-contained text file by putting the buffer into the JSON as a base64 data URI.
    std::string Gltf() const {
        static const char* digits =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const std::string bin = Bin();
        std::string b64;
        for (std::size_t i = 0; i < bin.size(); i += 3) {
            // Packs up to three bytes into 24 bits, which are then read as four groups of 6 bits
            // from the top. Going through unsigned char keeps bytes above 127 from being
            // sign-extended over their neighbours.
            std::uint32_t v = static_cast<unsigned char>(bin[i]) << 16;
            if (i + 1 < bin.size()) v |= static_cast<unsigned char>(bin[i + 1]) << 8;
            if (i + 2 < bin.size()) v |= static_cast<unsigned char>(bin[i + 2]);
            // The test on i + k sets the padding. With one byte left, i is size - 1, so k = 0 and
            // 1 give digits and the last two places '='; with two left only the last is '='. The
            // plain 60-byte buffer divides by 3 and needs none.
            for (std::size_t k = 0; k < 4; ++k)
                b64 += i + k <= bin.size() ? digits[(v >> (18 - 6 * k)) & 63] : '=';
        }
        std::string text = json;
        // The search is case-sensitive and so passes over the key "uri". When a test has already
        // put another address in place of URI, nothing is found and that address stays.
        if (const std::size_t at = text.find("URI"); at != std::string::npos)
            text.replace(at, 3, "data:application/octet-stream;base64," + b64);
        return text;
    }

    // Builds the binary form: a 12-byte header, then the JSON chunk and the buffer chunk, each led
    // by its length and its type.
    std::string Glb() const {
        std::string text = json;
        // In a binary file the first buffer has no uri, which is how a reader knows that its bytes
        // are in the binary chunk.
        const std::string uri = R"(,"uri":"URI")";
        if (const std::size_t at = text.find(uri); at != std::string::npos)
            text.erase(at, uri.size());
        while (text.size() % 4) text += ' ';
        // Chunks must end on a 4-byte boundary. The JSON is padded with spaces, which a parser
        // skips, and the buffer with zero bytes; both must happen before the lengths are written
        // below.
        std::string bin = Bin();
        while (bin.size() % 4) bin += '\0';
        std::string glb = "glTF";
        const auto word = [&](std::uint32_t v) { glb.append(reinterpret_cast<char*>(&v), 4); };
        word(2);
        // The total counts the 12-byte header and the two 8-byte chunk headers as well as the
        // padded contents.
        word(static_cast<std::uint32_t>(12 + 8 + text.size() + 8 + bin.size()));
        word(static_cast<std::uint32_t>(text.size()));
        word(0x4E4F534A);
        glb += text;
        word(static_cast<std::uint32_t>(bin.size()));
        word(0x004E4942);
        return glb + bin;
    }
};

// Gives each test a folder of its own with a model folder inside it. Files placed beside that
// inner folder are outside the model's folder but are still removed at the end.
class ModelFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's files.
        dir_ = fs::temp_directory_path() /
               ("orvex_models_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that was killed before TearDown may have left under the same name.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "model");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Replaces a file that already exists, which the library tests use to change a model under an
    // unchanged path. A subfolder in the name must have been created beforehand.
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string path = (dir_ / "model" / name).string();
        // The stream is a temporary and closes at the end of this statement, so the bytes are on
        // file before a caller reads the path.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The text of the refusal of the file.
    static std::string Refusal(const std::string& path) {
        // Only InputError counts as a refusal; an exception of another type escapes and fails the
        // test.
        try {
            ReadModelFile(path);
        } catch (const InputError& e) {
            return e.what();
        }
        // Stands for a file that was accepted. It does not begin with a path, so the checks on the
        // refusal text fail and show it.
        return "(read)";
    }

    fs::path dir_;
};

TEST_F(ModelFile, TextAndBinaryFilesReadWithTheirNodeTransformsAndColours) {
    const Asset asset;
    // The third name has an extension that says nothing of the format, so the reader has to tell
    // from the bytes that the file is binary glTF.
    for (const std::string& path :
         {Write("square.gltf", asset.Gltf()), Write("square.glb", asset.Glb()),
          Write("square_named_wrongly.bin", asset.Glb())}) {
        SCOPED_TRACE(path);
        const Mesh m = ReadModelFile(path);
        ExpectWellFormed(m);
        // Both nodes use the one mesh, and its four vertices are written out once for each node.
        ASSERT_EQ(m.positions.size(), 8u);
        ASSERT_EQ(m.indices.size(), 12u);  // two squares of two triangles
        // The root: scaled by 2, moved by 10 along X; its child 1 up before that scaling.
        EXPECT_EQ(m.positions[2], (Vec3f{12, 2, 0}));
        // Vertex 4 is the child's first corner: (0,0,0) moved up to (0,0,1), then doubled and
        // shifted by the root to (10,0,2). Applying the root first would give z = 1.
        EXPECT_EQ(m.positions[4], (Vec3f{10, 0, 2}));
        EXPECT_EQ(m.positions[6], (Vec3f{12, 2, 2}));
        // The factor is scaled straight to bytes: 0.5 × 255 = 127.5, rounded up to 128.
        for (const Rgb8& c : m.colours) EXPECT_EQ(c, (Rgb8{255, 128, 0}));
        // The file has no normals here, so these come from the winding of the triangles.
        for (const Vec3f& n : m.normals) EXPECT_EQ(n, (Vec3f{0, 0, 1}));
        // The child's indices are raised by 4, the number of vertices the root put in before it.
        EXPECT_EQ(std::vector<std::uint32_t>(m.indices.begin() + 6, m.indices.end()),
                  (std::vector<std::uint32_t>{4, 5, 6, 4, 6, 7}));
    }
}

// A scale with an odd number of negative factors turns triangles inside out, so the reader has to
// swap two corners to keep the front faces in front.
TEST_F(ModelFile, MirroringKeepsTheWindingOutwardAndMaterialsDefaultToGrey) {
    Asset asset;
    asset.Replace(R"("scale":[2,2,2])", R"("scale":[1,1,-1])");
    asset.Replace(R"(,"material":0)", "");
    const Mesh m = ReadModelFile(Write("mirrored.gltf", asset.Gltf()));
    ASSERT_EQ(m.indices.size(), 12u);
    // Triangles 0 1 2 and 0 2 3 come back with their second and third corners exchanged.
    EXPECT_EQ(std::vector<std::uint32_t>(m.indices.begin(), m.indices.begin() + 6),
              (std::vector<std::uint32_t>{0, 2, 1, 0, 3, 2}));
    EXPECT_EQ(m.colours[0], (Rgb8{200, 200, 200}));
    EXPECT_EQ(m.normals[0], (Vec3f{0, 0, -1}));  // the faces now look down
}

// Under an uneven scale normals do not transform like positions: they must be divided by the
// factors, not multiplied. The normal (0.6, 0, 0.8) under scale (2, 1, -1) becomes (0.3, 0, -0.8)
// before it is normalised; multiplying would give (1.2, 0, -0.8).
TEST_F(ModelFile, NormalsTurnWithTheInverseTranspose) {
    Asset asset;
    asset.normals = {0.6f, 0, 0.8f, 0.6f, 0, 0.8f, 0.6f, 0, 0.8f, 0.6f, 0, 0.8f};
    asset.Replace(R"("scale":[2,2,2])", R"("scale":[2,1,-1])");
    // The buffer grows by four normals of 12 bytes: 60 + 48 = 108. The new view therefore starts
    // at byte 60, and accessor 2 reads it.
    asset.Replace(R"("byteLength":60)", R"("byteLength":108)");
    asset.Replace(R"("POSITION":0)", R"("POSITION":0,"NORMAL":2)");
    asset.Replace(R"("byteLength":12})",
                  R"("byteLength":12},{"buffer":0,"byteOffset":60,"byteLength":48})");
    asset.Replace(
        R"("type":"SCALAR"})",
        R"("type":"SCALAR"},{"bufferView":2,"componentType":5126,"count":4,"type":"VEC3"})");
    const Mesh m = ReadModelFile(Write("normals.glb", asset.Glb()));
    ASSERT_EQ(m.normals.size(), 8u);
    const float length = std::hypot(0.3f, 0.8f);
    // The child adds only a translation, which leaves normals alone, so all eight share one
    // direction.
    for (const Vec3f& n : m.normals) {
        EXPECT_NEAR(n.x, 0.3f / length, 1e-6);
        EXPECT_NEAR(n.y, 0, 1e-6);
        EXPECT_NEAR(n.z, -0.8f / length, 1e-6);
    }
}

TEST(ModelFileSeeds, RotationsMatricesAndFansRead) {
    // The fuzz seeds: a root turned 90 degrees about Z, a mirroring child matrix, and a
    // second primitive that is a fan over the same four vertices.
    for (const char* name : {"square.gltf", "square.glb"}) {
        SCOPED_TRACE(name);
        // Reads from the source tree, which must therefore be present where the test runs.
        const Mesh m =
            ReadModelFile(std::string(ORVEX_SOURCE_DIR) + "/fuzz/corpus/orvex_model_file/" + name);
        ExpectWellFormed(m);
        EXPECT_EQ(m.indices.size(), 24u);  // two nodes, two primitives of two triangles each
        // After the quarter turn the vertex's offset from the root's x = 10 shows up in Y instead
        // of X.
        EXPECT_NEAR(m.positions[1].x, 10, 1e-5);
        EXPECT_NEAR(m.positions[1].y, 2, 1e-5);
        // These six belong to the second primitive. It gets vertices of its own from 4 on, even
        // though the file has both primitives use the same ones, and its fan becomes the triangles
        // 4 5 6 and 4 6 7.
        EXPECT_EQ(std::vector<std::uint32_t>(m.indices.begin() + 6, m.indices.begin() + 12),
                  (std::vector<std::uint32_t>{4, 5, 6, 4, 6, 7}));  // the fan, from its first
    }
}

TEST_F(ModelFile, ExternalBuffersInTheModelsFolderReadAndImagesAreNeverDecoded) {
    Asset asset;
    // The %20 has to be decoded to a space before the file is looked up, as the name written below
    // shows.
    asset.Replace("URI", "parts/square%20data.bin");
    // Images are left out: one that no decoder reads, one outside the folder.
    asset.Replace(R"("materials")", R"("images":[{"uri":"parts/skin.png"},{"uri":"/etc/passwd"}],)"
                                    R"("textures":[{"source":0}],"materials")");
    // Needed before the writes, since opening a file for writing does not create its folder.
    fs::create_directories(dir_ / "model" / "parts");
    Write("parts/square data.bin", asset.Bin());
    Write("parts/skin.png", "not a picture");
    // Writes the JSON as it stands, not through Gltf, because the buffer now lives in its own
    // file.
    EXPECT_EQ(ReadModelFile(Write("external.gltf", asset.json)).indices.size(), 12u);
}

// Runs each damaged file through the reader and checks that the message starts with the path and
// contains the reason. Most cases change one thing in a file that otherwise reads.
TEST_F(ModelFile, BadFilesAreRefusedWithTheFileAndTheReason) {
    const fs::path model = dir_ / "model";
    struct Case {
        std::string name;                          // the file's name, in the model's folder
        std::function<std::string(Asset&)> bytes;  // null: written by the case itself
        std::string reason;
    };
    const auto edit = [](std::string from, std::string to, bool binary) {
        // Captures by copy, because from, to and binary are gone by the time a case calls the
        // function.
        return [=](Asset& a) {
            a.Replace(from, to);
            return binary ? a.Glb() : a.Gltf();
        };
    };
    // The numbers sit just past a limit where they can: five positions need 60 bytes of a 48-byte
    // view, a view at 50 of length 12 ends at 62 in a 60-byte buffer, and a stride of 4 is less
    // than the 12 bytes of a position.
    const std::vector<Case> cases = {
        {"missing.glb", nullptr, "cannot open the file: no such file"},
        {"folder.glb", nullptr, "cannot open the file: not a file"},
        {"empty.glb", [](Asset&) { return std::string(); }, "the file is empty"},
        {"text.gltf", [](Asset&) { return std::string("solid cube\n"); }, "not a glTF file"},
        {"header.glb", [](Asset&) { return std::string("PK\3\4 zip"); }, "not a binary glTF file"},
        {"truncated.glb", [](Asset& a) { return a.Glb().substr(0, 40); }, "not valid glTF"},
        {"json.gltf", [](Asset& a) { return a.Gltf().substr(0, 100); }, "not valid glTF"},
        {"beyond.glb", edit(R"("count":4)", R"("count":5)", true),
         "the position accessor 0 lies beyond its buffer"},
        {"view.gltf",
         edit(R"("byteOffset":48,"byteLength":12)", R"("byteOffset":50,"byteLength":12)", false),
         "buffer view 1 lies beyond its buffer"},
        {"stride.gltf", edit(R"("byteLength":48})", R"("byteLength":48,"byteStride":4})", false),
         "byte stride shorter than its element"},
        {"index.glb",
         [](Asset& a) {
             // The mesh has vertices 0 to 3. The model as a whole has eight, so checking against
             // the total would let 7 through.
             a.indices[4] = 7;
             return a.Glb();
         },
         "an index is beyond the 4 vertices of its mesh"},
        {"nan.gltf",
         [](Asset& a) {
             // Element 4 is the Y of the second vertex.
             a.positions[4] = std::numeric_limits<float>::quiet_NaN();
             return a.Gltf();
         },
         "a vertex coordinate is not finite"},
        {"overflow.gltf", edit(R"("scale":[2,2,2])", R"("scale":[1e300,1,1])", false),
         "a vertex coordinate is not finite"},
        {"flat.glb",
         [](Asset& a) {
             // Puts all four corners on one point.
             a.positions.assign(12, 0.5f);
             // The child has to go as well: it is moved up from the root, and the distance between
             // the two would give the model an extent.
             a.Replace(R"(,"children":[1])", "");
             return a.Glb();
         },
         "the model's extent is zero"},
        {"sparse.gltf",
         edit(
             R"("type":"VEC3")",
             R"("type":"VEC3","sparse":{"count":1,"indices":{"bufferView":1,"componentType":5123},"values":{"bufferView":0}})",
             false),
         "the position accessor 0 is sparse"},
        {"lines.gltf", edit(R"("material":0)", R"("material":0,"mode":1)", false),
         "the model has no triangles"},
        {"odd.gltf", edit(R"("count":6)", R"("count":5)", false), "not a multiple of 3"},
        {"node.gltf", edit(R"("children":[1])", R"("children":[2])", false),
         "node 2 does not exist"},
        {"cycle.gltf", edit(R"("children":[1])", R"("children":[0])", false),
         "node 0 is reached twice"},
        {"up.gltf", edit("URI", "../x.bin", false), "\"../x.bin\" is outside the model's folder"},
        {"down_up.gltf", edit("URI", "parts/../../x.bin", false), "is outside the model's folder"},
        {"link.gltf", edit("URI", "link.bin", false), "\"link.bin\" is outside the model's folder"},
        {"root.gltf", edit("URI", "/etc/passwd", false), "\"/etc/passwd\" is not a relative path"},
        {"web.gltf", edit("URI", "https://example.com/x.bin", false), "only data: URIs"},
        {"large.glb", nullptr, "the file is larger than 256 MiB"},
    };
    // What is outside the folder exists, so that only the path refuses it.
    std::ofstream(dir_ / "x.bin", std::ios::binary) << Asset().Bin();
    fs::create_directories(model / "parts");
    // The link's own path is inside the folder and only its target is outside, so the check has to
    // follow links and not just compare names.
    fs::create_symlink(dir_ / "x.bin", model / "link.bin");
    fs::create_directories(model / "folder.glb");
    std::ofstream(model / "large.glb");
    // One byte over the limit. The file holds no glTF at all, so the size has to be checked before
    // the contents to give this reason.
    fs::resize_file(model / "large.glb", kMaxModelFileBytes + 1);  // sparse: nothing written
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Asset asset;
        // A case without a function uses what was prepared above, or, for missing.glb, a path at
        // which nothing exists.
        const std::string path =
            c.bytes ? Write(c.name, c.bytes(asset)) : (model / c.name).string();
        const std::string refusal = Refusal(path);
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for a prefix.
        EXPECT_EQ(refusal.rfind(path + ": ", 0), 0u) << refusal;
        EXPECT_NE(refusal.find(c.reason), std::string::npos) << refusal;
    }
}

class ModelLibraryTest : public ModelFile {
  protected:
    // Fills in just the fields these tests vary; the rest of the object keeps its defaults.
    SceneObject Object(ObjectClass cls, const std::string& file, bool on = true) {
        SceneObject object;
        object.cls = cls;
        object.graphics.model_on = on;
        object.graphics.model_file = file;
        return object;
    }
};

// Follows one path through three states of its file: good, broken, then good again with other
// contents.
TEST_F(ModelLibraryTest, LoadKeepsTheLastGoodModelOfAFile) {
    ModelLibrary library;
    Asset asset;
    const std::string path = Write("square.glb", asset.Glb());
    // Find looks up what is already loaded and does not read the file, which exists by now.
    EXPECT_EQ(library.Find(path), nullptr);
    const auto first = library.Load(path);
    EXPECT_EQ(first->indices.size(), 12u);
    EXPECT_EQ(library.Find(path), first);

    Write("square.glb", "broken");
    // The failure reaches the caller of Load, yet the entry made earlier must stay, so a bad save
    // does not take the model away.
    EXPECT_THROW(library.Load(path), InputError);
    EXPECT_EQ(library.Find(path), first);
    EXPECT_EQ(library.For(Object(ObjectClass::Ship, path)), first);

    // Without its child the file holds one square, so the 6 indices prove that the new contents
    // were read and not the 12 kept from before.
    asset.Replace(R"("children":[1])", R"("children":[])");
    Write("square.glb", asset.Glb());
    const auto second = library.Load(path);
    EXPECT_EQ(second->indices.size(), 6u);
    EXPECT_EQ(library.For(Object(ObjectClass::Ship, path)), second);
}

// For must give a usable model in every one of these situations and, unlike Load, must not throw
// when the file is bad.
TEST_F(ModelLibraryTest, ForFallsBackToTheBuiltInModel) {
    ModelLibrary library;
    const std::string good = Write("square.gltf", Asset().Gltf());
    const std::string bad = Write("bad.gltf", "{}");
    const auto ship = BuiltInModel(ObjectClass::Ship);
    // The file is good here, but the object's model switch is off, so the built-in mesh wins.
    EXPECT_EQ(library.For(Object(ObjectClass::Ship, good, false)), ship);
    EXPECT_EQ(library.For(Object(ObjectClass::Ship, "", true)), ship);
    EXPECT_EQ(library.For(Object(ObjectClass::Ship, (dir_ / "none.glb").string())), ship);
    EXPECT_EQ(library.For(Object(ObjectClass::Aircraft, bad)), BuiltInModel(ObjectClass::Aircraft));
    // A failed read must not show up as a loaded model.
    EXPECT_EQ(library.Find(bad), nullptr);

    // Read when first asked for; a file that failed is not read again until loaded.
    const auto model = library.For(Object(ObjectClass::Ship, good));
    EXPECT_EQ(model->indices.size(), 12u);
    EXPECT_EQ(library.Find(good), model);
    // The file is now valid, but For still gives the built-in ship because the earlier failure is
    // remembered; this avoids reading a bad file again at each request.
    Write("bad.gltf", Asset().Gltf());
    EXPECT_EQ(library.For(Object(ObjectClass::Ship, bad)), ship);
    // An explicit Load clears the remembered failure, and For picks up the result from then on.
    const auto loaded = library.Load(bad);
    EXPECT_EQ(library.For(Object(ObjectClass::Ship, bad)), loaded);
}

}  // namespace
