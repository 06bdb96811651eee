// Stand-in models until the real ones land: every class is a unit cube.
#include "view3d/models.h"

#include <algorithm>

namespace orvex::view3d {

std::shared_ptr<const Mesh> BuiltInModel(ObjectClass) {
    static const std::shared_ptr<const Mesh> cube = [] {
        auto mesh = std::make_shared<Mesh>();
        for (int i = 0; i < 8; ++i) {
            mesh->positions.push_back(
                {i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
        }
        mesh->indices = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                         2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
        return mesh;
    }();
    return cube;
}

Mesh ReadModelFile(const std::string& file) {
    throw InputError(file + ": model files are not read yet");
}

std::pair<Vec3f, Vec3f> Bounds(const Mesh& mesh) {
    if (mesh.positions.empty()) return {};
    Vec3f lo = mesh.positions.front(), hi = lo;
    for (const Vec3f& p : mesh.positions) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    return {lo, hi};
}

std::shared_ptr<const Mesh> ModelLibrary::Load(const std::string& file) {
    return std::make_shared<const Mesh>(ReadModelFile(file));
}

std::shared_ptr<const Mesh> ModelLibrary::Find(const std::string&) const {
    return nullptr;
}

std::shared_ptr<const Mesh> ModelLibrary::For(const SceneObject& object) {
    return BuiltInModel(object.cls);
}

}  // namespace orvex::view3d
