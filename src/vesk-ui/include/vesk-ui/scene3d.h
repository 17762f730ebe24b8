// Scene3D controls: the compiled scene of a control, kept per control and recompiled only when
// its definition really changed; the expression variables of its devices; the camera request and
// the brightening of one frame; the drawing of the rendered picture with its labels and callout
// cards (or the wire-cube placeholder); and the small projection and annotation helpers that
// screenshots share. Everything runs on the form's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-ui/draw.h"
#include "vesk-ui/form.h"
#include "vesk3d/expr/expr.h"
#include "vesk3d/scene/compile.h"
#include "vesk3d/scene/eval.h"
#include "vesk3d/scene/model.h"
#include "vesk3d/world/frame.h"

namespace vesk_ui {

class Catalog;

// ---- build and cache ---------------------------------------------------------------------------

// A child node, or a blueprint picture that is shown (`blueprint_visible` not false).
bool scene3d_has_content(const ControlNode& control);

// The built-in scene of a control without content: one unit cube in the control's colour.
vesk3d::SceneDefNode scene3d_default_definition(const ControlNode& control, const Catalog& catalog);
// The definition a control compiles from (its nodes, or the default scene), camera properties
// removed from the root.
vesk3d::SceneDefNode scene3d_definition(const ControlNode& control, const Catalog& catalog);
// The definition with every Part and Device3D node reduced to its structural properties.
vesk3d::SceneDefNode scene3d_definition_key(vesk3d::SceneDefNode definition);
// The cached source against the live control (camera and live device properties skipped).
bool scene3d_source_matches(const vesk3d::SceneDefNode& source, const ControlNode& control);
// Two definitions alike in every kind, name, property, child and line.
bool scene_definitions_equal(const vesk3d::SceneDefNode& a, const vesk3d::SceneDefNode& b);
// A text holding a JSON list of exactly three numbers finite as 32-bit floats.
std::optional<vesk3d::Vec3> scene_target_text_point(const Json& value);

// The compiled scene of the Scene3D control `control` (a node of `form`): the cached one while
// the definition is unchanged, else a fresh compile. Never fails; problems are in the scene.
SharedCompiledScene build_scene3d(const FormState& form, const Catalog& catalog, const ControlNode& control);

// The project files a form's scenes may read: inline Base64 sources, else files below the form's
// folder (never outside it).
std::unique_ptr<vesk3d::SceneFileSource> form_scene_file_source(const FormState& form);

// The variables of the devices at scene time `time`: each device's values under its scope, then
// the live values of the control standing for the device, then "time".
vesk3d::ExprVars build_scene_vars(const FormState& form, const std::vector<vesk3d::SceneDevice>& devices,
                                  float time);
// A property or point value as a parameter of the declared type; none when it does not convert.
std::optional<vesk3d::ExprValue> param_value_from_json(const Json& value, vesk3d::ParamType type);
// Numbers, booleans and texts as themselves; a colour as "#RRGGBBAA".
Json expr_value_to_json(const vesk3d::ExprValue& value);

// A scenario step that falls due: the property write it stands for.
struct DueScenarioStep {
  std::string device, property;
  Json value;
};
// The steps with after < time ≤ until, in list order.
std::vector<DueScenarioStep> scenario_steps_due(std::span<const vesk3d::ScenarioStep> steps, float after,
                                                float until);

// ---- frame and camera --------------------------------------------------------------------------

struct Scene3DFrame {
  SharedCompiledScene scene;
  vesk3d::RenderFrame frame;
};
// The frame of a control for a viewport of that size: the camera request from the control's
// properties and interaction state, then the designer selection (+0.35) and the highlighted,
// selected and hovered devices (+0.45, +0.30, +0.16) raising the items' emissive strength.
Scene3DFrame build_scene3d_frame(const FormState& form, const Catalog& catalog, const ControlNode& control,
                                 float width, float height);
// The camera request of that frame (exposed for tests and tools).
vesk3d::CameraOverride scene3d_camera_override(const FormState& form, const Catalog& catalog,
                                               const ControlNode& control, const vesk3d::CompiledScene& scene);
// What the viewport step keeps of a built frame for the drawing: eye and label data.
void scene3d_store_frame_labels(const FormState& form, const std::string& control, const vesk3d::RenderFrame& frame);

// ---- drawing -----------------------------------------------------------------------------------

// The control's rendered picture with its labels over it (callout boxes stored), or the
// placeholder: background, wire cube at the control's yaw and pitch, caption "三维视图".
void draw_scene3d_control(DrawContext& ctx, const ControlNode& control, const vesk_render::Rect& rect);
// Plain labels at their anchors and callout cards placed around theirs, inside `rect`
// (left, top, right, bottom); the boxes of the named cards drawn. The placement budget
// (80 000 evaluations or 1 500 µs) reads `clock` (empty: the steady clock).
struct SceneLabelStats {
  uint64_t evaluations = 0;
  bool budget_spent = false;
};
std::vector<CalloutBox> draw_scene_labels(DrawContext& ctx, std::span<const vesk3d::FrameLabel> labels,
                                          const vesk3d::Mat4& view_projection, std::optional<vesk3d::Vec3> eye,
                                          const vesk_render::Rect& rect, const MicrosClock& clock,
                                          SceneLabelStats* stats = nullptr);

// ---- annotation helpers (screenshots) ----------------------------------------------------------

struct ViewPoint {
  float x = 0, y = 0;
};
// A world point in a width × height viewport (top-left origin); none behind the camera.
std::optional<ViewPoint> project_point_to_view(const vesk3d::Mat4& view_projection, float width, float height,
                                               const vesk3d::Vec3& point);
// The line between the projections of a and b, when both project.
void stroke_projected_segment(DrawContext& ctx, const vesk3d::Mat4& view_projection, float width, float height,
                              const vesk3d::Vec3& a, const vesk3d::Vec3& b, const vesk_render::CanvasPaint& paint);
// In scene space, with a non-empty box, and neither a group, plane, floor, tube, pipe nor light.
bool node_is_solid_in_scene(std::span<const vesk3d::SceneNode> nodes, std::span<const vesk3d::Aabb> boxes,
                            size_t index);
bool node_is_part_or_tagged(const vesk3d::CompiledScene& scene, size_t index);
// RGBA in 0..1 as an ARGB word (clamped, rounded).
ArgbColor color_to_argb(const vesk3d::Vec4& rgba);
// The text at size 12 in the colour over a dark box (x − 3, y − 1, width + 6, height + 2).
void draw_tag_text(DrawContext& ctx, std::string_view text, float x, float y, ArgbColor color);

}  // namespace vesk_ui
