// Stand-in scene until the scene builder lands: the Earth and a point per object.
#include "view3d/scene_builder.h"

#include <cmath>

#include "motion/motion.h"

namespace orvex::view3d {

Scene BuildScene(const Scenario& scenario, UtcSeconds t, ModelLibrary&, PictureSize) {
    if (!std::isfinite(t)) throw InputError("the time of a 3-D frame is not a finite number");
    Scene scene;
    for (const auto& object : scenario.Objects()) {
        try {
            scene.points.push_back({ItrfStateOf(scenario, *object, t).position, {255, 255, 0}});
        } catch (const InputError&) {
            // No position at t: left out of this frame.
        }
    }
    return scene;
}

}  // namespace orvex::view3d
