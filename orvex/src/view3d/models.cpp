// Stand-in models until the model reader lands: a cube for every class.
#include "view3d/models.h"

#include <filesystem>

#include "base/types.h"

namespace orvex::view3d {

std::shared_ptr<const Mesh> BuiltInModel(ObjectClass) {
    // Built once, on the first call, then shared by later callers.
    static const auto cube = [] {
        auto mesh = std::make_shared<Mesh>();
        for (int i = 0; i < 8; ++i) {
            // The bits of i choose the corner: 1 for x, 2 for y, 4 for z, so i = 5 is (0.5, -0.5,
            // 0.5).
            mesh->positions.push_back(
                {i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
        }
        mesh->indices = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                         2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
        return std::shared_ptr<const Mesh>(std::move(mesh));
    }();
    return cube;
}

Mesh ReadModelFile(const std::string& file) {
    std::error_code error;
    // This overload reports failure through error instead of throwing, and its return value is
    // then not 0, hence the second test.
    if (std::filesystem::file_size(file, error) == 0 || error) {
        throw InputError(file + ": cannot be read");
    }
    return *BuiltInModel(ObjectClass::Satellite);
}

std::pair<Vec3f, Vec3f> Bounds(const Mesh& mesh) {
    if (mesh.positions.empty()) return {};
    // Starting from a real position, not from zeros, keeps the origin out: x values of 2 and 5
    // give 2 to 5.
    Vec3f low = mesh.positions.front(), high = low;
    for (const Vec3f& p : mesh.positions) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    return {low, high};
}

std::shared_ptr<const Mesh> ModelLibrary::Load(const std::string& file) {
    // Read before the lock is taken, so a slow file does not hold up Find.
    auto mesh = std::make_shared<const Mesh>(ReadModelFile(file));
    const std::lock_guard lock(mutex_);
    models_[file] = mesh;
    failed_.erase(file);
    return mesh;
}

// The caller shares ownership, so its mesh survives a later Load that replaces the entry.
std::shared_ptr<const Mesh> ModelLibrary::Find(const std::string& file) const {
    const std::lock_guard lock(mutex_);
    const auto it = models_.find(file);
    return it == models_.end() ? nullptr : it->second;
}

std::shared_ptr<const Mesh> ModelLibrary::For(const SceneObject& object) {
    return BuiltInModel(object.cls);
}

}  // namespace orvex::view3d
