// The model file reader over any bytes, written as a .glb and as a .gltf in a folder of their
// own: only InputError may escape, and a mesh read is one the renderer can draw as it is.
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/types.h"
#include "fuzz_input.h"
#include "view3d/models.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        std::string name = "/tmp/orvex_model_fuzz_XXXXXX";
        if (!::mkdtemp(name.data())) std::abort();
        return name;
    }();
    return folder;
}

bool Finite(const orvex::view3d::Vec3f& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void Read(std::string_view bytes, const std::string& name) {
    const std::string path = Folder() + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
    orvex::view3d::Mesh mesh;
    try {
        mesh = orvex::view3d::ReadModelFile(path);
    } catch (const orvex::InputError&) {
        return;
    }
    const std::size_t n = mesh.positions.size();
    if (mesh.indices.empty() || mesh.indices.size() % 3 != 0 ||
        mesh.indices.size() / 3 > orvex::view3d::kMaxModelTriangles)
        std::abort();
    if (mesh.normals.size() != n || mesh.colours.size() != n) std::abort();
    for (const std::uint32_t i : mesh.indices)
        if (i >= n) std::abort();
    for (const auto& p : mesh.positions)
        if (!Finite(p)) std::abort();
    for (const auto& v : mesh.normals)
        if (!Finite(v) || std::fabs(std::hypot(v.x, v.y, v.z) - 1) > 1e-3) std::abort();
    const auto [lo, hi] = orvex::view3d::Bounds(mesh);
    if (lo == hi) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = fuzz::AsText(data, size);
    Read(bytes, "model.glb");
    Read(bytes, "model.gltf");
    return 0;
}
