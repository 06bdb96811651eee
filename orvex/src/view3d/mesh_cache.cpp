/*
 * Keeps one set of OpenGL buffers for a Mesh object, so drawing it again needs no second upload.
 * Get looks the mesh up by address and on a miss runs Validate, then Upload, storing the buffers
 * beside a weak pointer to the mesh. That weak pointer tells a live entry from one whose mesh has
 * died, in Get as well as in Sweep. Buffers are released through Free, which like Upload needs the
 * GL context current.
 */
#include "view3d/mesh_cache.h"

// Must be defined before glcorearb.h, which otherwise leaves out the prototypes of the gl
// functions.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "base/types.h"

namespace orvex::view3d {
namespace {

// Runs before the upload, so a bad mesh throws before a GL object is created for it. An empty mesh
// passes.
void Validate(const Mesh& mesh) {
    if (mesh.indices.size() % 3 != 0) {
        throw InputError("a mesh of the 3-D scene has " + std::to_string(mesh.indices.size()) +
                         " indices, not three a triangle");
    }
    const std::size_t n = mesh.positions.size();
    for (const std::uint32_t i : mesh.indices) {
        // With 3 positions the valid indices are 0 to 2; a larger one would point past the vertex
        // data.
        if (i >= n) {
            throw InputError("a mesh of the 3-D scene has the index " + std::to_string(i) + " of " +
                             std::to_string(n) + " positions");
        }
    }
    if (!mesh.normals.empty() && mesh.normals.size() != n) {
        throw InputError("a mesh of the 3-D scene has " + std::to_string(mesh.normals.size()) +
                         " normals for " + std::to_string(n) + " positions");
    }
    if (!mesh.colours.empty() && mesh.colours.size() != n) {
        throw InputError("a mesh of the 3-D scene has " + std::to_string(mesh.colours.size()) +
                         " colours for " + std::to_string(n) + " positions");
    }
    auto finite = [](Vec3f v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    };
    if (!std::all_of(mesh.positions.begin(), mesh.positions.end(), finite) ||
        !std::all_of(mesh.normals.begin(), mesh.normals.end(), finite)) {
        throw InputError("a mesh of the 3-D scene has a coordinate that is not a finite number");
    }
}

void Free(GpuMesh& gpu) {
    glDeleteBuffers(1, &gpu.ibo);
    glDeleteBuffers(1, &gpu.vbo);
    glDeleteVertexArrays(1, &gpu.vao);
    gpu = {};
}

// Positions, then normals, then colours, in one buffer.
GpuMesh Upload(const Mesh& mesh) {
    GpuMesh gpu;
    gpu.index_count = static_cast<int>(mesh.indices.size());
    gpu.has_normals = !mesh.normals.empty();
    gpu.has_colours = !mesh.colours.empty();
    // The squares are summed in double, as a large float coordinate could overflow when squared. A
    // position (3, 4, 0) gives 5.
    for (const Vec3f& p : mesh.positions) {
        gpu.radius = std::max(
            gpu.radius, std::sqrt(static_cast<double>(p.x) * p.x + static_cast<double>(p.y) * p.y +
                                  static_cast<double>(p.z) * p.z));
    }
    // These byte sizes double as offsets: with 8 positions, normals and colours, the normals start
    // at 96, the colours at 192, and the buffer holds 216 bytes. Without normals the colours start
    // at 96.
    const std::size_t positions = mesh.positions.size() * sizeof(Vec3f);
    const std::size_t normals = mesh.normals.size() * sizeof(Vec3f);
    const std::size_t colours = mesh.colours.size() * sizeof(Rgb8);
    glGenVertexArrays(1, &gpu.vao);
    glBindVertexArray(gpu.vao);
    glGenBuffers(1, &gpu.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(positions + normals + colours), nullptr,
                 GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(positions), mesh.positions.data());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vec3f), nullptr);
    if (gpu.has_normals) {
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(positions),
                        static_cast<GLsizeiptr>(normals), mesh.normals.data());
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vec3f),
                              reinterpret_cast<const void*>(positions));
    }
    if (gpu.has_colours) {
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(positions + normals),
                        static_cast<GLsizeiptr>(colours), mesh.colours.data());
        glEnableVertexAttribArray(2);
        // GL_TRUE scales the bytes to 0..1, so 255 reaches the shader as 1.0.
        glVertexAttribPointer(2, 3, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Rgb8),
                              reinterpret_cast<const void*>(positions + normals));
    }
    glGenBuffers(1, &gpu.ibo);
    // The vertex array records this binding, so it has to be made while gpu.vao is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)),
                 mesh.indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    return gpu;
}

}  // namespace

// The reference stays valid until its entry is erased by Sweep, Clear or a later Get that finds
// the address reused; adding other meshes does not move it.
const GpuMesh& MeshCache::Get(const std::shared_ptr<const Mesh>& mesh) {
    if (!mesh) throw InputError("a mesh of the 3-D scene has no triangles given (null)");
    const auto found = entries_.find(mesh.get());
    if (found != entries_.end()) {
        // The same address may hold a new mesh once the old one is gone.
        if (found->second.owner.lock() == mesh) return found->second.gpu;
        Free(found->second.gpu);
        entries_.erase(found);
    }
    Validate(*mesh);
    return entries_.emplace(mesh.get(), Entry{mesh, Upload(*mesh)}).first->second.gpu;
}

void MeshCache::Sweep() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.owner.expired()) {
            Free(it->second.gpu);
            // erase hands back the next entry, as the old iterator can no longer be advanced.
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void MeshCache::Clear() {
    for (auto& [mesh, entry] : entries_) Free(entry.gpu);
    entries_.clear();
}

}  // namespace orvex::view3d
