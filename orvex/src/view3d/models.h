#pragma once
// Models of the 3-D view: built-in procedural ones for each class of object, and glTF 2.0
// files (.glb, .gltf) read whole into meshes.
//
// Model axes: satellites, missiles and launch vehicles +X along the velocity, +Z radially out;
// aircraft, ships and ground vehicles +X forward, +Z up. A built-in model spans about 1 unit
// along its longest side; a file's model keeps its own units (the scene builder scales every
// model by its extent).
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "model/scenario.h"
#include "view3d/mesh.h"

namespace orvex::view3d {

// Bounds on a model file: its size, its triangles and vertices.
inline constexpr std::size_t kMaxModelFileBytes = std::size_t{256} << 20;
inline constexpr std::size_t kMaxModelTriangles = 2'000'000;

// The built-in model of a class: a satellite bus with two solar wings, an aircraft, a ship, a
// ground vehicle, and a marker for facilities, targets and every other class. Made once.
std::shared_ptr<const Mesh> BuiltInModel(ObjectClass cls);

// Reads a glTF 2.0 file (binary .glb or text .gltf with its buffers) into one mesh: every
// triangle primitive of the default scene's nodes with their transforms applied, base colour
// factors as vertex colours. Throws InputError "<file>: <reason>" for a file that is missing,
// too large, not glTF, or whose model has no triangles, coordinates that are not finite, an
// extent of zero, indices out of range or more than kMaxModelTriangles triangles.
Mesh ReadModelFile(const std::string& file);

// The smallest and largest corner of a mesh's positions (zeros for an empty mesh).
std::pair<Vec3f, Vec3f> Bounds(const Mesh& mesh);

// Models read from files, kept by file name for the scenario's objects.
class ModelLibrary {
  public:
    // Reads the file (again, when it was read before) and keeps it; throws as ReadModelFile,
    // keeping what it had.
    std::shared_ptr<const Mesh> Load(const std::string& file);
    // The model kept for the file; null when it was never read or could not be.
    std::shared_ptr<const Mesh> Find(const std::string& file) const;
    // What an object is drawn with: its file's model when its Model is on and the file was
    // read (read now if it was not, as after loading a scenario), else its class's built-in
    // model.
    std::shared_ptr<const Mesh> For(const SceneObject& object);

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Mesh>> models_;
    std::map<std::string, std::string> failed_;  // file -> why it could not be read
};

}  // namespace orvex::view3d
