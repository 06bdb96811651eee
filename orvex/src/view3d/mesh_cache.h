#pragma once
// The GPU buffers of the meshes the 3-D view draws, uploaded once per Mesh object and freed
// when the object is gone, so a model costs nothing to draw again in the next frame.
#include <memory>
#include <unordered_map>

#include "view3d/mesh.h"

namespace orvex::view3d {

struct GpuMesh {
    unsigned vao = 0;
    unsigned vbo = 0;
    unsigned ibo = 0;
    int index_count = 0;
    bool has_normals = false;
    bool has_colours = false;
    // The largest distance of a position from the model's origin.
    double radius = 0;
};

class MeshCache {
  public:
    MeshCache() = default;
    MeshCache(const MeshCache&) = delete;
    MeshCache& operator=(const MeshCache&) = delete;

    // The buffers of `mesh`, uploaded on first use with the current context. Throws
    // InputError for a null mesh, an index out of range, a count of indices not a multiple of
    // three, normals or colours not one per position, or a position not finite.
    const GpuMesh& Get(const std::shared_ptr<const Mesh>& mesh);
    // Frees the buffers of meshes no longer alive; needs the context current.
    void Sweep();
    // Frees everything; needs the context current.
    void Clear();
    std::size_t Size() const noexcept { return entries_.size(); }

  private:
    struct Entry {
        std::weak_ptr<const Mesh> owner;
        GpuMesh gpu;
    };
    std::unordered_map<const Mesh*, Entry> entries_;
};

}  // namespace orvex::view3d
