#include "view3d/models.h"

#include <algorithm>

#include "base/types.h"

namespace orvex::view3d {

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
    // Read outside the lock: a large file must not stall the frames drawing meanwhile.
    std::shared_ptr<const Mesh> mesh;
    try {
        mesh = std::make_shared<const Mesh>(ReadModelFile(file));
    } catch (const InputError& e) {
        const std::lock_guard lock(mutex_);
        failed_[file] = e.what();
        throw;
    }
    const std::lock_guard lock(mutex_);
    models_[file] = mesh;
    failed_.erase(file);
    return mesh;
}

std::shared_ptr<const Mesh> ModelLibrary::Find(const std::string& file) const {
    const std::lock_guard lock(mutex_);
    const auto found = models_.find(file);
    return found == models_.end() ? nullptr : found->second;
}

std::shared_ptr<const Mesh> ModelLibrary::For(const SceneObject& object) {
    const std::string& file = object.graphics.model_file;
    if (!object.graphics.model_on || file.empty()) return BuiltInModel(object.cls);
    {
        const std::lock_guard lock(mutex_);
        if (const auto found = models_.find(file); found != models_.end()) return found->second;
        // A file that could not be read is tried again only through Load, not every frame.
        if (failed_.count(file)) return BuiltInModel(object.cls);
    }
    try {
        auto mesh = std::make_shared<const Mesh>(ReadModelFile(file));
        const std::lock_guard lock(mutex_);
        return models_.emplace(file, std::move(mesh)).first->second;  // the first read wins
    } catch (const InputError& e) {
        const std::lock_guard lock(mutex_);
        failed_.emplace(file, e.what());
        return BuiltInModel(object.cls);
    }
}

}  // namespace orvex::view3d
