// What a form keeps for each of its Scene3D controls, by control name: the compiled scene with
// the normalised definition it came from, the joint motion, the interaction state the frame
// reads (camera override, highlighted devices) and what the last frame and drawing left behind
// (eye, label data, callout boxes). Hovered and selected devices live in the form's pointer
// state (`part_hover`, `scene_selection`).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vesk3d/motion/joints.h"
#include "vesk3d/scene/def.h"
#include "vesk3d/world/frame.h"

namespace vesk3d {
struct CompiledScene;
}

namespace vesk_ui {

struct V2State;

using SharedCompiledScene = std::shared_ptr<const vesk3d::CompiledScene>;

struct Scene3DCacheEntry {
  // The definition that was compiled: camera properties removed, Part and Device3D nodes
  // reduced to their structural properties.
  vesk3d::SceneDefNode source;
  uint64_t generation = 0;  // the form's scene generation at the compile
  SharedCompiledScene scene;
};

// Where the interaction code keeps the camera once it has moved it.
struct SceneCameraOverride {
  vesk3d::Vec3 target{0, 0, 0};
  float distance = 0;
};

// The frame's labels with the matrix that projects their anchors (projection × view).
struct SceneLabelData {
  std::vector<vesk3d::FrameLabel> labels;
  vesk3d::Mat4 view_projection = vesk3d::kIdentity;
};

// A drawn callout card whose label has a name, in canvas pixels.
struct CalloutBox {
  std::string name;
  float x = 0, y = 0, w = 0, h = 0;
  vesk3d::Vec3 anchor{0, 0, 0};
};

// A "fly_to" flight of the camera, played by the tick; angles in degrees.
struct SceneCameraFlight {
  std::string projection;  // taken when the flight ends
  vesk3d::Vec3 from_target{0, 0, 0};
  float from_yaw = 0, from_pitch = 0, from_distance = 0;
  vesk3d::Vec3 to_target{0, 0, 0};
  float to_yaw = 0, to_pitch = 0, to_distance = 0;
  float elapsed = 0, duration = 0;
};

struct Scene3DRuntime {
  std::optional<vesk3d::JointMotion> motion;
  // The camera focus ("focus" of a script or the assistant, or the interaction's orbit): used in
  // place of the control's target and distance while present.
  std::optional<SceneCameraOverride> camera;
  std::optional<SceneCameraFlight> flight;
  std::optional<std::vector<std::string>> highlighted;  // device names
  std::optional<std::pair<std::string, float>> scenario;  // running scenario, seconds in
  std::optional<SceneLabelData> labels;
  std::optional<vesk3d::Vec3> eye;
  std::vector<CalloutBox> callouts;
};

// Microseconds of a monotonic clock; the callout placement budget reads it.
using MicrosClock = std::function<uint64_t()>;

struct Scene3DStates {
  std::unordered_map<std::string, Scene3DCacheEntry> cache;
  std::unordered_map<std::string, Scene3DRuntime> controls;
  // The controls in v2 mode, drawn from their own world instead of the compiled scene.
  std::unordered_map<std::string, std::shared_ptr<V2State>> v2;
  uint64_t compiles = 0;  // calls of compile_scene, for tools
  // The scene warnings the window has printed for the form ("name: text"), each said once.
  std::unordered_set<std::string> printed_warnings;
  // A host that shows the form without animating it sets this; no 3D view asks for frames then.
  bool skip_animation = false;
  // Empty: the steady clock. Tools and tests set one that never advances, so that callout
  // placements do not depend on the machine's speed.
  MicrosClock clock;
};

}  // namespace vesk_ui
