#pragma once
// The 3-D view of one engine: its window and the models its objects are drawn with, and the
// frames of a scenario at a time, at the frame size the scenario keeps.
#include "model/scenario.h"
#include "view3d/models.h"
#include "view3d/scene_builder.h"
#include "view3d/window.h"

namespace orvex::view3d {

class Viewer {
  public:
    ModelLibrary& Models() { return models_; }
    Window& TheWindow() { return window_; }

    static PictureSize FrameSize(const Scenario& scenario) {
        return {scenario.graphics.frame_width, scenario.graphics.frame_height};
    }
    Scene SceneAt(const Scenario& scenario, UtcSeconds t) {
        return BuildScene(scenario, t, models_, FrameSize(scenario));
    }
    // The frame at t into the open recording; nothing while not recording.
    void RecordAt(const Scenario& scenario, UtcSeconds t) {
        if (window_.Recording()) window_.RecordFrame(SceneAt(scenario, t));
    }
    // The frame at t onto the shown window, without waiting; nothing while it is not shown.
    void PresentAt(const Scenario& scenario, UtcSeconds t) {
        if (window_.Shown()) window_.Present(SceneAt(scenario, t), FrameSize(scenario));
    }

  private:
    ModelLibrary models_;
    Window window_;  // made after the models, stopped before them
};

}  // namespace orvex::view3d
