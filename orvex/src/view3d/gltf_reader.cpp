// glTF 2.0 files read into one mesh. tinygltf parses the file; every index, offset and number
// it hands over is checked here before a byte of a buffer is read. The Debian library is built
// with its defaults (file system callbacks and image decoding compiled in), so the header is
// included with no configuration macros; the callbacks are replaced below.
#include <sys/stat.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "base/types.h"
#include "view3d/models.h"

namespace orvex::view3d {
namespace {

// Every vertex of every instance of a mesh is copied, so vertices are bounded too.
constexpr std::size_t kMaxModelVertices = 3 * kMaxModelTriangles;
// Bounds the recursion of Walk. Roots are at depth 0 and depth 256 is still accepted.
constexpr std::size_t kMaxNodeDepth = 256;
// For primitives that name no material.
constexpr Rgb8 kDefaultColour{200, 200, 200};

using Matrix = std::array<double, 16>;  // column-major, as glTF writes them
constexpr Matrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Row r of column c is stored at c * 4 + r. The product applies b to a point first and then a, so
// a parent's transform goes on the left.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) m[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
    return m;
}

// What the file system callbacks may reach: files below the model's own folder, within what
// is left of the byte budget. The first refusal is kept to explain a failed load.
struct Folder {
    std::string base;  // as tinygltf joins it to a relative name
    // Bytes that external files may still use. It starts as what the model file left of
    // kMaxModelFileBytes, and each file read makes it smaller.
    std::size_t budget = 0;
    std::string refusal;

    void Refuse(std::string why) {
        if (refusal.empty()) refusal = std::move(why);
    }
};

// The name below the folder of a path tinygltf joined, or a refusal.
bool Inside(Folder& folder, const std::string& path, std::string& relative) {
    // A base of "models" becomes "models/", while "/" already ends in a slash and stays as it is.
    // The base is never empty, so back() is valid.
    const std::string prefix = folder.base.back() == '/' ? folder.base : folder.base + "/";
    if (path.compare(0, prefix.size(), prefix) != 0) return false;  // tinygltf's "." retry
    relative = path.substr(prefix.size());
    // Returns false so that a check can record its reason and leave in one statement.
    const auto refuse = [&](std::string_view why) {
        folder.Refuse("the external file \"" + relative + "\" " + std::string(why));
        return false;
    };
    if (relative.empty() || relative.front() == '/') return refuse("is not a relative path");
    // Only the first component is searched for a colon, where a URI scheme would stand:
    // "file:x.bin" is refused and "parts/a:b.bin" passes.
    const std::size_t first = relative.find('/');
    if (relative.substr(0, first).find(':') != std::string::npos)
        return refuse("is not a file name (only data: URIs are read)");
    // Compares whole components, so "a/../b.bin" is refused but "..b.bin" is an ordinary name. For
    // the last component find gives npos, min turns that into the length, and the next start lies
    // past the end and stops the loop.
    for (std::size_t at = 0; at <= relative.size();) {
        const std::size_t end = std::min(relative.find('/', at), relative.size());
        if (relative.compare(at, end - at, "..") == 0)
            return refuse("is outside the model's folder");
        at = end + 1;
    }
    // A link inside the folder may still point out of it.
    std::error_code error;
    // canonical resolves every link and fails for a path that does not exist, so this also serves
    // as the test for existence.
    const auto real = std::filesystem::canonical(path, error);
    if (error) return refuse("is missing");
    const auto real_base = std::filesystem::canonical(folder.base, error);
    if (error) return refuse("is missing");
    // Paths are compared by component and not by character: with the base /m/cat, the file
    // /m/cat2/x.bin differs at the second name and is refused. Reaching the end of real_base means
    // that the whole base leads the file's path.
    const auto [end, _] =
        std::mismatch(real_base.begin(), real_base.end(), real.begin(), real.end());
    if (end != real_base.end()) return refuse("is outside the model's folder");
    return true;
}

// Needs no test of its own, since Inside returns true only for a path that canonical could
// resolve. The user pointer is the Folder registered in ReadModelFile.
bool FileExists(const std::string& path, void* user) {
    std::string relative;
    return Inside(*static_cast<Folder*>(user), path, relative);
}

// With the path handed back unchanged, characters such as ~ or $ in a name stand for themselves.
std::string ExpandFilePath(const std::string& path, void*) {
    return path;
}  // no expansion

bool ReadFile(std::vector<unsigned char>* out, std::string* err, const std::string& path,
              void* user) {
    Folder& folder = *static_cast<Folder*>(user);
    std::string relative;
    // Checked again here because this is the callback that opens the file, whatever was asked of
    // FileExists before.
    if (!Inside(folder, path, relative)) return false;
    try {
        // What is left of the budget is the limit for this file, and the subtraction relies on no
        // more than that coming back. With 100 bytes left, a file of 60 leaves 40 for the next.
        const std::string bytes = ReadWholeFile(path, folder.budget);
        folder.budget -= bytes.size();
        out->assign(bytes.begin(), bytes.end());
        return true;
    } catch (const InputError& e) {
        // Kept in the folder as well as in err, because ReadModelFile prefers the refusal to
        // tinygltf's own message when a file could not be found or read.
        folder.Refuse(e.what());
        if (err) *err = e.what();
        return false;
    }
}

// Fills the write slot of the callback table and refuses every request.
bool WriteFile(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err = "models are never written";
    return false;
}

// Images are not drawn: they are neither decoded nor kept.
bool IgnoreImage(tinygltf::Image*, const int, std::string*, std::string*, int, int,
                 const unsigned char*, int, void*) {
    // True tells tinygltf that the image was dealt with, so parsing goes on; false would fail the
    // whole model.
    return true;
}

// Shortens a parser's report of several lines for use in one message: "bad\r\nmore" gives "bad".
// Text without a newline is kept whole, since find then returns npos.
std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line.empty() ? "no reason given" : line;
}

// An accessor's elements, checked to lie inside their buffer.
struct Elements {
    // Stays null when the accessor has no elements; AddPrimitive also takes null normals to mean
    // that none were given.
    const unsigned char* first = nullptr;
    // stride is the distance in bytes from the start of one element to the start of the next.
    std::size_t stride = 0, count = 0;
};

// Builds one mesh from a parsed model. Read picks the root nodes, Walk goes down the tree
// multiplying transforms, AddPrimitive appends transformed vertices and triangles to mesh_, and
// FillNormals completes the normals at the end. An instance serves for one Read, because the mesh
// is moved out and the visited marks stay set. It keeps references to the file name and the model,
// so both must outlive it.
class Reader {
  public:
    Reader(const std::string& file, const tinygltf::Model& model) : file_(file), model_(model) {}

    Mesh Read() {
        if (model_.scenes.empty()) {
            // Without scenes, every node that is no other node's child is a root.
            std::vector<bool> child(model_.nodes.size());
            // Child indices out of range are passed over here and refused by Walk once it reaches
            // their parent.
            for (const auto& node : model_.nodes)
                for (const int c : node.children)
                    if (c >= 0 && static_cast<std::size_t>(c) < child.size()) child[c] = true;
            // Nodes that form a closed loop are all children, so none of them becomes a root.
            for (std::size_t n = 0; n < model_.nodes.size(); ++n)
                if (!child[n]) Walk(static_cast<int>(n), kIdentity, 0);
        } else {
            // A negative default scene means the file names none, and the first scene is used.
            const int scene = model_.defaultScene < 0 ? 0 : model_.defaultScene;
            if (static_cast<std::size_t>(scene) >= model_.scenes.size())
                Fail("the default scene " + std::to_string(scene) + " does not exist");
            for (const int n : model_.scenes[scene].nodes) Walk(n, kIdentity, 0);
        }
        // Points and lines add nothing, so a model made of them alone ends here.
        if (mesh_.indices.empty()) Fail("the model has no triangles");
        FillNormals();
        const auto [lo, hi] = Bounds(mesh_);
        // Equal corners mean that all vertices share one point. A flat model still passes, as its
        // corners differ along some axis.
        if (lo == hi) Fail("the model's extent is zero");
        // A member is not moved by a plain return, which would copy the whole mesh.
        return std::move(mesh_);
    }

  private:
    [[noreturn]] void Fail(const std::string& why) const { throw InputError(file_ + ": " + why); }

    template <class T>
    const T& At(const std::vector<T>& items, int index, const char* what) const {
        // The sign is tested before the cast, which would turn -1 into a huge number. As tinygltf
        // uses -1 for an index that is not set, a required reference left out is refused here too.
        if (index < 0 || static_cast<std::size_t>(index) >= items.size())
            Fail(std::string(what) + " " + std::to_string(index) + " does not exist");
        return items[static_cast<std::size_t>(index)];
    }

    // Goes depth first, handing each child the product of all transforms above it. The index is
    // validated by At before it is used on visited_.
    void Walk(int index, const Matrix& parent, std::size_t depth) {
        const tinygltf::Node& node = At(model_.nodes, index, "node");
        if (depth > kMaxNodeDepth) Fail("the node tree is deeper than 256");
        // Sized once and shared by all roots, so a node reached from two parents, from two roots
        // or through a cycle is refused. This keeps the walk finite.
        if (visited_.empty()) visited_.resize(model_.nodes.size());
        if (visited_[index]) Fail("node " + std::to_string(index) + " is reached twice");
        visited_[index] = true;
        const Matrix transform = Multiply(parent, Local(node));
        // -1 stands for a node without a mesh; any other bad index is refused by At.
        if (node.mesh != -1) {
            for (const auto& primitive : At(model_.meshes, node.mesh, "mesh").primitives)
                AddPrimitive(primitive, transform);
        }
        for (const int child : node.children) Walk(child, transform, depth + 1);
    }

    // Combines what the node gives into translation * matrix * rotation * scale, with identity for
    // whatever is absent. A point is therefore scaled first and moved last: with scale 2 and
    // translation 5 along x, x = 1 becomes 7 and not 12.
    Matrix Local(const tinygltf::Node& node) const {
        // Returns false for a property that the node does not have, which tinygltf leaves as an
        // empty vector. A wrong length or a number that is not finite ends the load.
        const auto finite = [&](const std::vector<double>& values, std::size_t size,
                                const char* what) {
            if (!values.empty() && values.size() != size)
                Fail(std::string("a node's ") + what + " does not have " + std::to_string(size) +
                     " numbers");
            for (const double v : values)
                if (!std::isfinite(v)) Fail(std::string("a node's ") + what + " is not finite");
            return !values.empty();
        };
        Matrix m = kIdentity;
        if (finite(node.matrix, 16, "matrix"))
            std::copy(node.matrix.begin(), node.matrix.end(), m.begin());
        if (finite(node.rotation, 4, "rotation")) {
            const double x = node.rotation[0], y = node.rotation[1], z = node.rotation[2],
                         w = node.rotation[3];
            const double n = x * x + y * y + z * z + w * w;
            // Written as a negation so that NaN is refused along with zero, before the division.
            if (!(n > 0)) Fail("a node's rotation is not a rotation");
            // Dividing by the squared length lets a quaternion that is not normalised still give a
            // pure rotation. For (0, 0, 2, 2), n is 8 and s is 0.25, so the first column comes out
            // as (0, 1, 0): a quarter turn about z.
            const double s = 2 / n;
            const Matrix r{1 - s * (y * y + z * z),
                           s * (x * y + w * z),
                           s * (x * z - w * y),
                           0,
                           s * (x * y - w * z),
                           1 - s * (x * x + z * z),
                           s * (y * z + w * x),
                           0,
                           s * (x * z + w * y),
                           s * (y * z - w * x),
                           1 - s * (x * x + y * y),
                           0,
                           0,
                           0,
                           0,
                           1};
            m = Multiply(m, r);
        }
        if (finite(node.scale, 3, "scale")) {
            const Matrix s{
                node.scale[0], 0, 0, 0, 0, node.scale[1], 0, 0, 0, 0, node.scale[2], 0, 0, 0, 0, 1};
            m = Multiply(m, s);
        }
        if (finite(node.translation, 3, "translation")) {
            Matrix t = kIdentity;
            // Elements 12 to 14 are the top of the fourth column, where a column-major matrix
            // keeps its translation.
            std::copy(node.translation.begin(), node.translation.end(), t.begin() + 12);
            m = Multiply(t, m);
        }
        return m;
    }

    // Resolves accessor, buffer view and buffer, and proves that every element lies inside before
    // giving out a pointer. Callers may then read count elements at steps of stride without
    // further range checks.
    Elements Access(int index, int type, const std::vector<int>& component_types,
                    const char* what) const {
        const tinygltf::Accessor& a = At(model_.accessors, index, "accessor");
        const std::string name = std::string("the ") + what + " accessor " + std::to_string(index);
        if (a.sparse.isSparse) Fail(name + " is sparse, which is not read");
        if (a.type != type) Fail(name + " has the wrong type");
        if (std::find(component_types.begin(), component_types.end(), a.componentType) ==
            component_types.end())
            Fail(name + " has the wrong component type");
        if (a.bufferView < 0) Fail(name + " has no buffer view");
        const tinygltf::BufferView& view = At(model_.bufferViews, a.bufferView, "buffer view");
        const tinygltf::Buffer& buffer = At(model_.buffers, view.buffer, "buffer");
        // Component size times component count, so a VEC3 of floats takes 4 * 3 = 12 bytes. Both
        // lookups get known values because the types were checked above.
        const auto element =
            static_cast<std::size_t>(
                tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType))) *
            static_cast<std::size_t>(
                tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type)));
        // A byte stride of 0 means that the elements are tightly packed.
        const std::size_t stride = view.byteStride == 0 ? element : view.byteStride;
        if (stride < element) Fail(name + " has a byte stride shorter than its element");
        const std::size_t size = buffer.data.size();
        // Compared by subtraction, since offset plus length from a hostile or broken file could
        // wrap round and look small.
        if (view.byteOffset > size || view.byteLength > size - view.byteOffset)
            Fail("buffer view " + std::to_string(a.bufferView) + " lies beyond its buffer");
        Elements e;
        e.stride = stride;
        e.count = a.count;
        // Returns before the range test, where count - 1 would wrap for 0.
        if (a.count == 0) return e;
        const std::size_t room = view.byteLength;
        // Each test keeps the next subtraction from wrapping. The last element needs only its own
        // bytes and not a full stride: with 40 bytes, element 12 and stride 16, (40 - 12) / 16 is
        // 1, so two elements fit and a third, ending at byte 44, is refused.
        if (a.byteOffset > room || element > room - a.byteOffset ||
            (a.count - 1) > (room - a.byteOffset - element) / stride)
            Fail(name + " lies beyond its buffer");
        e.first = buffer.data.data() + view.byteOffset + a.byteOffset;
        return e;
    }

    // The vertex indices of a primitive's triangles.
    std::vector<std::uint32_t> Triangles(const tinygltf::Primitive& primitive,
                                         std::size_t vertices) const {
        std::vector<std::uint32_t> order;
        // Without an index accessor the vertices are used in the order they are stored.
        if (primitive.indices < 0) {
            order.resize(vertices);
            for (std::size_t i = 0; i < vertices; ++i) order[i] = static_cast<std::uint32_t>(i);
        } else {
            const Elements e = Access(
                primitive.indices, TINYGLTF_TYPE_SCALAR,
                {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                 TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT},
                "index");
            const int type =
                model_.accessors[static_cast<std::size_t>(primitive.indices)].componentType;
            // A coarse limit set before memory is taken. A strip or fan of n indices makes n - 2
            // triangles and a list makes n / 3, so this turns away no primitive that is within the
            // limit; AddPrimitive applies the exact one.
            if (e.count > 3 * (kMaxModelTriangles + 2)) Fail(TooManyTriangles());
            order.resize(e.count);
            for (std::size_t i = 0; i < e.count; ++i) {
                const unsigned char* p = e.first + i * e.stride;
                std::uint32_t v = 0;
                if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) {
                    v = *p;
                } else if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
                    std::uint16_t s;
                    // Copied and not read through a cast pointer, because an offset from the file
                    // need not be aligned for the type.
                    std::memcpy(&s, p, sizeof s);
                    v = s;
                } else {
                    std::memcpy(&v, p, sizeof v);
                }
                // FillNormals later looks up positions by these indices without a check, so none
                // may pass that is out of range.
                if (v >= vertices)
                    Fail("an index is beyond the " + std::to_string(vertices) +
                         " vertices of its mesh");
                order[i] = v;
            }
        }
        std::vector<std::uint32_t> triangles;
        const std::size_t n = order.size();
        if (primitive.mode == TINYGLTF_MODE_TRIANGLES) {
            if (n % 3 != 0)
                Fail("a triangle list has " + std::to_string(n) + " vertices, not a multiple of 3");
            triangles = std::move(order);
        } else {
            // Written as i + 2 < n because n - 2 would wrap for fewer than two vertices; those
            // give no triangles.
            for (std::size_t i = 0; i + 2 < n; ++i) {
                // A fan of 0 1 2 3 gives (0,1,2) and (0,2,3). The same strip gives (0,1,2) and
                // (2,1,3): every second triangle of a strip swaps its first two vertices so that
                // all keep the same winding.
                if (primitive.mode == TINYGLTF_MODE_TRIANGLE_FAN)
                    triangles.insert(triangles.end(), {order[0], order[i + 1], order[i + 2]});
                else if (i % 2 == 0)
                    triangles.insert(triangles.end(), {order[i], order[i + 1], order[i + 2]});
                else
                    triangles.insert(triangles.end(), {order[i + 1], order[i], order[i + 2]});
            }
        }
        return triangles;
    }

    std::string TooManyTriangles() const {
        return "the model has more than " + std::to_string(kMaxModelTriangles) + " triangles";
    }

    Rgb8 Colour(int material) const {
        if (material < 0) return kDefaultColour;
        const std::vector<double>& f =
            At(model_.materials, material, "material").pbrMetallicRoughness.baseColorFactor;
        // The factor must have four numbers, but only the first three are used; alpha is left out.
        if (f.size() != 4) Fail("a base colour factor does not have 4 numbers");
        std::array<std::uint8_t, 3> c{};
        for (std::size_t i = 0; i < 3; ++i) {
            if (!std::isfinite(f[i])) Fail("a base colour factor is not finite");
            // Clamped before scaling so that the result fits a byte: 0.5 becomes 127.5 and rounds
            // to 128, while 1.7 counts as 1 and gives 255.
            c[i] = static_cast<std::uint8_t>(std::lround(std::clamp(f[i], 0.0, 1.0) * 255));
        }
        return {c[0], c[1], c[2]};
    }

    // Appends one primitive under the node's transform m. The counts are checked before anything
    // is added, and a mesh used by several nodes passes through here once for each.
    void AddPrimitive(const tinygltf::Primitive& primitive, const Matrix& m) {
        switch (primitive.mode) {
            case TINYGLTF_MODE_TRIANGLES:
            case TINYGLTF_MODE_TRIANGLE_STRIP:
            case TINYGLTF_MODE_TRIANGLE_FAN:
                break;
            case TINYGLTF_MODE_POINTS:
            case TINYGLTF_MODE_LINE:
            case TINYGLTF_MODE_LINE_LOOP:
            case TINYGLTF_MODE_LINE_STRIP:
                // Points and lines have no faces to draw, so they are skipped without an error.
                return;
            default:
                Fail("primitive mode " + std::to_string(primitive.mode) + " is not known");
        }
        const auto position = primitive.attributes.find("POSITION");
        if (position == primitive.attributes.end()) Fail("a primitive has no positions");
        const Elements points = Access(position->second, TINYGLTF_TYPE_VEC3,
                                       {TINYGLTF_COMPONENT_TYPE_FLOAT}, "position");
        // The stored vertices never exceed the limit, because every addition passes this test, so
        // the subtraction cannot wrap. The triangle test that follows works the same way.
        if (points.count > kMaxModelVertices - mesh_.positions.size())
            Fail("the model has more than " + std::to_string(kMaxModelVertices) + " vertices");
        std::vector<std::uint32_t> triangles = Triangles(primitive, points.count);
        if (triangles.size() / 3 > kMaxModelTriangles - mesh_.indices.size() / 3)
            Fail(TooManyTriangles());
        Elements normals;
        if (const auto n = primitive.attributes.find("NORMAL"); n != primitive.attributes.end()) {
            normals =
                Access(n->second, TINYGLTF_TYPE_VEC3, {TINYGLTF_COMPONENT_TYPE_FLOAT}, "normal");
            // The vertex loop uses one index for positions and normals, so the counts must agree.
            if (normals.count != points.count)
                Fail("a primitive has " + std::to_string(normals.count) + " normals for " +
                     std::to_string(points.count) + " positions");
        }
        const Rgb8 colour = Colour(primitive.material);

        // Normals turn with the inverse transpose; a mirroring transform turns the winding.
        const double a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6],
                     k = m[10];
        // Cofactors of the upper left 3 x 3 part, row by row. They need no division and so exist
        // even for a transform that flattens the model. For a scale of (2, 1, 1) they are 1, 2, 2
        // on the diagonal, and the normal of a slope (1, 1, 0) turns to (1, 2, 0), which stays
        // perpendicular to the stretched surface.
        const std::array<double, 9> cofactor{e * k - f * h, f * g - d * k, d * h - e * g,
                                             c * h - b * k, a * k - c * g, b * g - a * h,
                                             b * f - c * e, c * d - a * f, a * e - b * d};
        const double determinant = a * cofactor[0] + b * cofactor[1] + c * cofactor[2];

        // Indices in a primitive count from its own first vertex; this offset, taken before any
        // vertex is added, moves them to their place in the shared mesh.
        const auto first = static_cast<std::uint32_t>(mesh_.positions.size());
        for (std::size_t i = 0; i < points.count; ++i) {
            float p[3];
            std::memcpy(p, points.first + i * points.stride, sizeof p);
            const Vec3f q{static_cast<float>(m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12]),
                          static_cast<float>(m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13]),
                          static_cast<float>(m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14])};
            // Both points are tested, as a finite coordinate can still overflow a float once it is
            // transformed.
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]) ||
                !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z))
                Fail("a vertex coordinate is not finite");
            mesh_.positions.push_back(q);
            // Positions, colours and normals grow together, one entry each per vertex, so that one
            // index serves all three.
            mesh_.colours.push_back(colour);
            Vec3f normal{};  // zero: worked out from the triangles
            if (normals.first) {
                float n[3];
                std::memcpy(n, normals.first + i * normals.stride, sizeof n);
                if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2]))
                    Fail("a normal is not finite");
                const double x = cofactor[0] * n[0] + cofactor[1] * n[1] + cofactor[2] * n[2];
                const double y = cofactor[3] * n[0] + cofactor[4] * n[1] + cofactor[5] * n[2];
                const double z = cofactor[6] * n[0] + cofactor[7] * n[1] + cofactor[8] * n[2];
                // The cofactor matrix is the inverse transpose times the determinant.
                const double length = std::sqrt(x * x + y * y + z * z) * (determinant < 0 ? -1 : 1);
                // False for zero, subnormal, infinite and NaN lengths, which leaves the normal
                // zero for FillNormals. A negative length passes and flips the sign back:
                // mirroring x gives cofactors 1, -1, -1 and determinant -1, so the normal (1, 0,
                // 0) becomes (-1, 0, 0).
                if (std::isnormal(length))
                    normal = {static_cast<float>(x / length), static_cast<float>(y / length),
                              static_cast<float>(z / length)};
            }
            mesh_.normals.push_back(normal);
        }
        for (std::size_t t = 0; t < triangles.size(); t += 3) {
            // A mirror reverses the order of the corners as seen from outside; swapping two of
            // them restores it, so that FillNormals gets outward normals here too.
            if (determinant < 0) std::swap(triangles[t + 1], triangles[t + 2]);
            for (std::size_t j = 0; j < 3; ++j) mesh_.indices.push_back(first + triangles[t + j]);
        }
    }

    // Normals the file did not give (or that vanished) from the triangles around each vertex.
    void FillNormals() {
        // Runs over the finished mesh. Only triangles that share an index add to the same sum, so
        // vertices stored twice at one place keep separate normals and a hard edge.
        std::vector<std::array<double, 3>> sum(mesh_.positions.size());
        for (std::size_t t = 0; t < mesh_.indices.size(); t += 3) {
            const Vec3f& p = mesh_.positions[mesh_.indices[t]];
            const Vec3f& q = mesh_.positions[mesh_.indices[t + 1]];
            const Vec3f& r = mesh_.positions[mesh_.indices[t + 2]];
            const double ux = q.x - p.x, uy = q.y - p.y, uz = q.z - p.z;
            const double vx = r.x - p.x, vy = r.y - p.y, vz = r.z - p.z;
            // The cross product of two edges, left at its own length, which is twice the
            // triangle's area, so large triangles count for more. Corners (0,0,0), (1,0,0) and
            // (0,1,0) give (0, 0, 1).
            const std::array<double, 3> n{uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
            for (std::size_t j = 0; j < 3; ++j)
                for (std::size_t c = 0; c < 3; ++c) sum[mesh_.indices[t + j]][c] += n[c];
        }
        for (std::size_t i = 0; i < mesh_.normals.size(); ++i) {
            Vec3f& n = mesh_.normals[i];
            // Zero is the mark AddPrimitive leaves; normals taken from the file have unit length
            // and are kept.
            if (!(n == Vec3f{})) continue;
            const auto& s = sum[i];
            const double length = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
            // The sum vanishes for a vertex that no triangle uses, or one whose triangles have no
            // area or cancel out. It then gets a fixed unit normal in place of a division by zero.
            n = std::isnormal(length)
                    ? Vec3f{static_cast<float>(s[0] / length), static_cast<float>(s[1] / length),
                            static_cast<float>(s[2] / length)}
                    : Vec3f{0, 0, 1};
        }
    }

    const std::string& file_;
    const tinygltf::Model& model_;
    std::vector<bool> visited_;
    Mesh mesh_;
};

// The four bytes that open every binary glTF file. substr takes what there is, so a shorter file
// simply does not match.
bool IsBinary(std::string_view bytes) {
    return bytes.substr(0, 4) == "glTF";
}

bool IsText(std::string_view bytes) {
    // A UTF-8 byte order mark may stand before the JSON text, so it is stepped over along with
    // blanks.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && bytes[first] == '{';
}

}  // namespace

// Reads the file, lets tinygltf parse it with file access limited to the model's folder, and has
// Reader build the mesh. Problems with the content come out as InputError with the file name in
// front.
Mesh ReadModelFile(const std::string& file) {
    const std::string bytes = ReadWholeFile(file, kMaxModelFileBytes);
    if (bytes.empty()) throw InputError(file + ": the file is empty");
    // Only chooses the wording of an error. Whether the file is read as binary or as text depends
    // on its first bytes.
    const std::string extension = LowerExtension(file);
    const bool binary = IsBinary(bytes);
    if (!binary && !IsText(bytes)) {
        throw InputError(file + (extension == ".glb" ? ": not a binary glTF file (no glTF header)"
                                                     : ": not a glTF file"));
    }
    const std::size_t slash = file.rfind('/');
    Folder folder;
    // "m/a.gltf" gives "m", "a.gltf" gives "." and "/a.gltf" gives "/". The same string goes to
    // the loader, so the paths it joins begin with the prefix that Inside looks for.
    folder.base = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    folder.budget = kMaxModelFileBytes - bytes.size();

    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(&IgnoreImage, nullptr);
    // The loader keeps a plain pointer to folder, which therefore has to live until loading is
    // done.
    loader.SetFsCallbacks({&FileExists, &ExpandFilePath, &ReadFile, &WriteFile, &folder});
    tinygltf::Model model;
    std::string error, warning;
    bool loaded = false;
    try {
        const auto size = static_cast<unsigned int>(bytes.size());
        loaded = binary
                     ? loader.LoadBinaryFromMemory(
                           &model, &error, &warning,
                           reinterpret_cast<const unsigned char*>(bytes.data()), size, folder.base)
                     : loader.LoadASCIIFromString(&model, &error, &warning, bytes.data(), size,
                                                  folder.base);
    } catch (const std::bad_alloc&) {
        // Passed on unchanged, or the handler below would report a lack of memory as a broken
        // file.
        throw;
    } catch (const std::exception& e) {
        throw InputError(file + ": not a glTF file: " + e.what());
    }
    if (!loaded) {
        // A refused file explains the failure when it was what tinygltf could not find or
        // read (an image refused before is only a texture left out).
        const bool file_failed = error.find("File not found") != std::string::npos ||
                                 error.find("File read error") != std::string::npos;
        throw InputError(file + ": " +
                         (file_failed && !folder.refusal.empty()
                              ? folder.refusal
                              : "not valid glTF: " + FirstLine(error)));
    }
    return Reader(file, model).Read();
}

}  // namespace orvex::view3d
