// One frame of a Scene3D control: the camera request from its properties and interaction
// state, the evaluation of the compiled scene, and the brightening of what the designer selected
// and of highlighted, selected and hovered devices.
#include <algorithm>
#include <unordered_set>

#include "vesk-ui/props.h"
#include "vesk-ui/scene3d.h"
#include "vesk-ui/scene3d_v2.h"
#include "vesk3d/scene/eval.h"

namespace vesk_ui {

namespace {

// The names the designer selected strictly below the control.
std::unordered_set<std::string> design_selected_below(const FormState& form, const ControlNode& control) {
  // A control that cannot be found gives an empty set, so build_scene3d_frame then brightens
  // nothing for the designer.
  std::unordered_set<std::string> names;
  const auto own = find_control_path(form, control.name);
  if (!own) return names;
  for (const std::string& name : form.design_selection) {
    const auto p = find_control_path(form, name);
    // A path counts when it is longer than the control's own and starts with all of it. For a
    // control at A, B the path A, B, C passes, while A, B itself and A, D, C do not.
    if (p && p->size() > own->size() && std::equal(own->begin(), own->end(), p->begin())) names.insert(name);
  }
  return names;
}

}  // namespace

// Shared by live frames and shots, so both start from the same camera. A field that neither the
// properties nor the interaction state supplies stays unset in the result.
vesk3d::CameraOverride scene3d_camera_override(const FormState& form, const Catalog& catalog,
                                               const ControlNode& control, const vesk3d::CompiledScene& scene) {
  vesk3d::CameraOverride ov;
  // Without content, yaw and pitch are filled even when the control does not set them, through the
  // catalog lookup. With content, only values the control itself carries override the scene's
  // camera.
  const bool no_content = !scene3d_has_content(control);
  if (no_content || prop_own(control, "yaw")) ov.yaw = prop_number(control, catalog, "yaw");
  if (no_content || prop_own(control, "pitch")) ov.pitch = prop_number(control, catalog, "pitch");
  const Scene3DRuntime* runtime = nullptr;
  if (auto it = form.scene3d.controls.find(control.name); it != form.scene3d.controls.end()) runtime = &it->second;
  // A camera held in the runtime state replaces the distance and target properties as a pair. Its
  // target is used as it stands, while the property's target is first turned by the scene's up
  // matrix.
  if (runtime && runtime->camera) {
    ov.distance = runtime->camera->distance;
    ov.target = runtime->camera->target;
  } else {
    if (const Json* d = prop_own(control, "distance"); d && d->is_number()) ov.distance = d->get<float>();
    if (const Json* t = prop_own(control, "target"))
      if (auto p = scene_target_text_point(*t)) ov.target = vesk3d::mat4_transform_point(scene.up_matrix, *p);
  }
  // Text other than these two names leaves the projection unset.
  if (const Json* p = prop_own(control, "projection"); p && p->is_string()) {
    if (*p == "orthographic") ov.projection = 1;
    else if (*p == "perspective") ov.projection = 0;
  }
  return ov;
}

Scene3DFrame build_scene3d_frame(const FormState& form, const Catalog& catalog, const ControlNode& control,
                                 float width, float height) {
  Scene3DFrame out;
  // The scene is built before the v2 check, so the result carries it in both modes.
  out.scene = build_scene3d(form, catalog, control);
  // A control in v2 mode draws its own world.
  if (auto v2 = form.scene3d.v2.find(control.name); v2 != form.scene3d.v2.end()) {
    out.frame = v2_frame(*v2->second, width, height);
    return out;
  }
  const vesk3d::CompiledScene& scene = *out.scene;
  vesk3d::JointMotion motion;
  const Scene3DRuntime* runtime = nullptr;
  if (auto it = form.scene3d.controls.find(control.name); it != form.scene3d.controls.end()) {
    runtime = &it->second;
    if (runtime->motion) motion = *runtime->motion;
  }
  // The motion has to be read from the runtime first, because the variables are built for its
  // time.
  const vesk3d::ExprVars vars = build_scene_vars(form, scene.devices, motion.time);
  const vesk3d::CameraOverride ov = scene3d_camera_override(form, catalog, control, scene);
  // Both sides are held at 1 or more, so a collapsed control still yields a finite aspect: 800 by
  // 0 gives 800.
  const float aspect = std::max(width, 1.0f) / std::max(height, 1.0f);
  out.frame = vesk3d::evaluate_scene_frame(scene, vars, motion, aspect, ov);

  if (form.design_mode) {
    // Each draw item climbs from its node to the root and stops at the first selected path. The
    // break keeps an item under two selected nodes from being brightened twice.
    const auto selected = design_selected_below(form, control);
    if (!selected.empty())
      for (vesk3d::DrawItem& item : out.frame.draws)
        for (std::optional<size_t> n = item.object_index; n && *n < scene.nodes.size(); n = scene.nodes[*n].parent)
          if (selected.contains(scene.nodes[*n].path)) {
            item.emissive += 0.35f;
            break;
          }
  }

  // The empty string stands in for "no device", so the two pointers below can be dereferenced
  // without a null check.
  static const std::string kNone;
  const std::vector<std::string>* highlighted =
      runtime && runtime->highlighted && !runtime->highlighted->empty() ? &*runtime->highlighted : nullptr;
  const std::string* selected_device = &kNone;
  if (auto it = form.scene_selection.find(control.name); it != form.scene_selection.end()) selected_device = &it->second;
  const std::string* hovered_device = &kNone;
  if (auto it = form.part_hover.find(control.name); it != form.part_hover.end()) hovered_device = &it->second.first;
  if (highlighted || !selected_device->empty() || !hovered_device->empty())
    for (vesk3d::DrawItem& item : out.frame.draws) {
      // A device gets only its strongest state: highlighted, then selected, then hovered. This
      // adds to the design-mode glow, so a highlighted device the designer also selected gains
      // 0.35 + 0.45 = 0.80.
      const vesk3d::NodeDevice d = vesk3d::device_of_node(scene, item.object_index);
      if (!d.device) continue;
      const std::string& name = d.device->path;
      if (highlighted && std::find(highlighted->begin(), highlighted->end(), name) != highlighted->end())
        item.emissive += 0.45f;
      else if (name == *selected_device)
        item.emissive += 0.30f;
      else if (name == *hovered_device)
        item.emissive += 0.16f;
    }
  return out;
}

void scene3d_store_frame_labels(const FormState& form, const std::string& control, const vesk3d::RenderFrame& frame) {
  // Creates the runtime entry if the control has none yet.
  Scene3DRuntime& runtime = form.scene3d.controls[control];
  runtime.eye = frame.camera.eye;
  // The labels are kept with the matrix of the frame they came from, since draw_scene3d_control
  // projects them later. A matrix from another frame would shift them off the picture.
  runtime.labels = SceneLabelData{frame.labels, vesk3d::mat4_mul(frame.camera.proj, frame.camera.view)};
}

}  // namespace vesk_ui
