// Device and 3D view events: the right and middle buttons on Devices and Scene3D views, the
// keys sent to the control that got the last press, and the view drags that orbit a 3D view's
// camera or paint strokes into an AIObserver's digit pad.
#include <algorithm>
#include <cmath>

#include "../src/view_draw.h"
#include "internal.h"
#include "vesk-ui/observer.h"
#include "vesk-ui/view_frames.h"
#include "vesk-ui/scene3d.h"
#include "vesk-ui/scene3d_v2.h"
#include "vesk-ui/views.h"
#include "vesk3d/world/pick.h"

namespace vesk_ui {

using namespace input_detail;

namespace {

// The remainder by 360 brought into [0, 360).
float wrap_turn(float v) {
  // std::fmod keeps the sign of its first argument, so -10 stays -10 and is lifted to 350, while
  // 370 gives 10.
  const float r = std::fmod(v, 360.0f);
  return r < 0 ? r + 360 : r;
}

Json pick_point(const ScenePick& pick) { return Json::array({pick.point[0], pick.point[1], pick.point[2]}); }

// The pick's events: the device instance's own, then the Scene3D's "part_" event.
void scene_pointer_event(InputOutcome& out, const std::string& scene, const std::string& event,
                         const ScenePick& pick, const std::vector<Json>& extras) {
  // The arguments run in a fixed order: the part, the extras, then the hit point. For node "arm",
  // part "hand" and the left button, arm receives "hand", "left" and the point, and the scene's
  // event starts with "arm/hand" instead.
  auto args = [&](Json first) {
    std::vector<Json> a{std::move(first)};
    a.insert(a.end(), extras.begin(), extras.end());
    a.push_back(pick_point(pick));
    return a;
  };
  // A hit that belongs to no device has an empty node, so only the scene hears of it.
  if (!pick.node.empty()) out.arg_events.push_back({pick.node, event, args(Json(pick.part))});
  out.arg_events.push_back({scene, "part_" + event, args(Json(join_object_part(pick.node, pick.part)))});
}

// A coordinate for a property text: floats carry noise digits once widened, so six decimals.
double text_coordinate(float v) { return std::round(double{v} * 1e6) / 1e6; }

// The camera a compiled Scene3D shows now, for the control's size.
Scene3DFrame current_scene_frame(const FormState& form, const Catalog& catalog, const ControlPath& path,
                                 const ChildRect& r) {
  return build_scene3d_frame(form, catalog, control_at_path(form, path), r.width, r.height);
}

// A control with scene content keeps its own camera until the control writes one; an orbit or
// zoom pins the angles it saw, so the next frame turns from where the picture was.
void pin_scene_angles(ControlNode& node, const vesk3d::CompiledScene& scene) {
  // Writes just the angles the control lacks; those it already has are kept.
  if (!prop_own(node, "yaw")) node.props["yaw"] = number_value(scene.settings.camera_yaw);
  if (!prop_own(node, "pitch")) node.props["pitch"] = number_value(std::clamp(scene.settings.camera_pitch, -90.0f, 90.0f));
}

// The model an AIObserver watches: the one its "target" names (created when missing), else the
// first one the form holds; none without either.
AiModelState* observed_model(FormState& form, const std::string& target) {
  auto& models = form.views.ai_models;
  if (!target.empty()) return &models[target];
  return models.empty() ? nullptr : &models.begin()->second;
}

// False means either that there is no model or that the point lies outside the pad. view_drag_step
// tells the two apart by asking for the model again.
bool paint_pad_at(FormState& form, const Catalog& catalog, const ControlPath& path, float x, float y) {
  const ControlNode& node = control_at_path(form, path);
  AiModelState* model = observed_model(form, prop_text(node, "target"));
  if (!model) return false;
  const ChildRect r = control_rect_at_path(form, catalog, path);
  return digit_pad_paint(views::digit_pad_layout(r.left, r.top, r.width, r.height), model->pad, x, y);
}

// The node of the observed model under a click in the observer's view: in the model graph a
// submodel's header strip (above its members) first, then a box; in the fork tree a revision's
// card. Edges count as inside.
std::optional<std::string> observer_node_at(const FormState& form, const std::string& mode, const std::string& target,
                                            const ChildRect& r, float x, float y) {
  if (mode != "fork_tree" && mode != "mix_graph") return std::nullopt;
  // This lookup works on a const form, so a click cannot create the watched model as painting can.
  const AiModelState* model = observed_ai_model(form, target);
  if (!model) return std::nullopt;
  auto inside = [&](float left, float top, float width, float height) {
    return left <= x && x <= left + width && top <= y && y <= top + height;
  };
  if (mode == "mix_graph") {
    const MixGraphLayout layout = mix_graph_layout(r, *model);
    for (const AiGraphGroup& group : model->groups) {
      // A collapsed group has no header to hit here. One without member boxes is skipped too,
      // since its corner would stay at infinity.
      if (group.collapsed) continue;
      const std::vector<size_t> members = mix_graph_submodel_boxes(layout.boxes, *model, group);
      if (members.empty()) continue;
      float left = INFINITY, top = INFINITY;
      for (size_t i : members) {
        left = std::min(left, layout.boxes[i].rect.left);
        top = std::min(top, layout.boxes[i].rect.top);
      }
      // The strip hangs from the top left corner of all member boxes. For a corner at 100, 60 it
      // covers 92 to 242 across and 38 to 58 down.
      if (inside(left - 8, top - 22, 150, 20)) return "submodel:" + group.id;
    }
    for (const MixGraphBox& box : layout.boxes)
      if (inside(box.rect.left, box.rect.top, box.rect.width, box.rect.height)) return box.key;
    return std::nullopt;
  }
  // A card carries the index of its revision, so the id is looked up through that index and not
  // through the card's position in the layout.
  for (const views::ForkCard& card : views::revision_rows_layout(r.left, r.top, r.width, r.height, model->revisions.size()))
    if (inside(card.x, card.y, card.w, card.h)) return model->revisions[card.revision].id;
  return std::nullopt;
}

}  // namespace

// Finds what lies under a point in form coordinates: label cards first, then a ray cast into a
// freshly built frame. Nothing is returned for a miss, in design mode or for a v2 world without a
// card at the point.
std::optional<ScenePick> scene3d_pick(const FormState& form, const Catalog& catalog,
                                      const ControlPath& path, float x, float y) {
  const ControlNode& node = control_at_path(form, path);
  if (form.design_mode) return std::nullopt;  // the designer shows placeholders
  // A label card drawn over the view names what it labels: a press on it picks that, not what
  // lies behind it. The card drawn last lies on top.
  if (auto runtime = form.scene3d.controls.find(node.name); runtime != form.scene3d.controls.end()) {
    const std::vector<CalloutBox>& boxes = runtime->second.callouts;
    for (auto box = boxes.rbegin(); box != boxes.rend(); ++box)
      if (box->x <= x && x <= box->x + box->w && box->y <= y && y <= box->y + box->h)
        return ScenePick{box->name, std::string(), box->anchor, 0.0f};
  }
  // A v2 world is picked by its own ray cast (v2_raycast).
  if (form.scene3d.v2.contains(node.name)) return std::nullopt;
  const ChildRect r = control_abs_rect(form, catalog, path);
  // Guards the divisions below; the negated form also turns away NaN sizes.
  if (!(r.width > 0 && r.height > 0)) return std::nullopt;
  const Scene3DFrame built = build_scene3d_frame(form, catalog, node, r.width, r.height);
  // Maps the view to -1 to 1 with y pointing up. For a view 200 wide starting at 50, x = 100 gives
  // -0.5.
  const float ndc_x = (x - r.left) / r.width * 2 - 1, ndc_y = 1 - (y - r.top) / r.height * 2;
  const vesk3d::FrameHit hit = vesk3d::frame_raycast(built.frame, ndc_x, ndc_y);
  // The hit index is used to look up a compiled node, so one beyond the node list counts as a
  // miss.
  if (!hit.hit || hit.object_index >= built.scene->nodes.size()) return std::nullopt;
  const vesk3d::NodeDevice d = vesk3d::device_of_node(*built.scene, hit.object_index);
  ScenePick pick;
  if (d.device) pick.node = d.device->path;
  pick.part = d.relative_path;
  // The ray cast works in the frame's axes, while events carry the point in the axes the scene was
  // written in.
  pick.point = vesk3d::point_to_scene_axes(built.scene->settings.up, hit.point);
  pick.distance = hit.distance;
  return pick;
}

// "arm" and "hand" give "arm/hand". With one side empty the other stands alone without a slash,
// and two empty ones give an empty string.
std::string join_object_part(std::string_view node, std::string_view part) {
  if (!node.empty() && !part.empty()) return std::string(node) + "/" + std::string(part);
  return std::string(node.empty() ? part : node);
}

// Adds one round brush dab to a grid of 28 by 28 cells stored row by row. A point outside the
// square returns false and leaves the cells as they are; its edges count as inside.
bool digit_pad_paint(const std::array<float, 3>& square, std::vector<float>& cells, float x, float y) {
  const auto [left, top, side] = square;
  if (!(left <= x && x <= left + side && top <= y && y <= top + side)) return false;
  if (cells.size() != 784) cells.resize(784, 0.0f);
  const float gx = (x - left) / side * 28, gy = (y - top) / side * 28;
  // Clamped before the cast, because converting a negative float to size_t is undefined. It also
  // keeps the brush in the grid at the edges: at the right edge the upper bound of 30 becomes 27.
  auto index = [](float v) { return static_cast<size_t>(std::clamp(v, 0.0f, 27.0f)); };
  for (size_t r = index(std::floor(gy - 1.65f)); r <= index(std::ceil(gy + 1.65f)); ++r)
    for (size_t c = index(std::floor(gx - 1.65f)); c <= index(std::ceil(gx + 1.65f)); ++c) {
      const float dx = static_cast<float>(c) + 0.5f - gx, dy = static_cast<float>(r) + 0.5f - gy;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d > 1.65f) continue;
      // The weight is 0.85 at the brush centre and falls to 0 at its radius of 1.65 cells. Halfway
      // out it is 0.85 * 0.75, about 0.64.
      const float w = 0.85f * std::clamp(1 - (d / 1.65f) * (d / 1.65f), 0.0f, 1.0f);
      float& cell = cells[r * 28 + c];
      // Repeated dabs add up and stop at 1: two centred ones give 0.85, then 1.
      cell = std::min(cell + w, 1.0f);
    }
  return true;
}

// Advances the drag to a new point. No value means there is no drag or it has not passed the
// threshold yet, so nothing was changed. view_release calls this as well, for the last stretch of
// the move.
std::optional<InputOutcome> view_drag_step(FormState& form, const Catalog& catalog, float x, float y) {
  if (!form.view_drag) return std::nullopt;
  ViewDrag& drag = *form.view_drag;
  const ControlPath path = drag.path;
  ControlNode& node = control_at_path_mut(form, path);
  const float dx = x - drag.last_x, dy = y - drag.last_y;
  InputOutcome out;
  if (node.type_name == "AIObserver" && prop_text(node, "view_mode") == "digit_pad") {
    // Saved before the drag is overwritten, because the stroke runs from the old point to the new
    // one.
    const float lx = drag.last_x, ly = drag.last_y;
    drag = {path, x, y, true};
    // Places dabs at most 2.5 units apart so that a fast move leaves no gaps. A move of 10 gives n
    // = 4 and five dabs, both ends included; n is at least 1, which keeps the division below
    // valid.
    const auto n = static_cast<uint32_t>(std::max(std::ceil(std::max(std::hypot(dx, dy), 1.0f) / 2.5f), 1.0f));
    for (uint32_t i = 0; i <= n; ++i) {
      const float k = static_cast<float>(i) / static_cast<float>(n);
      // Points outside the pad are passed over, so a stroke can leave the square and come back.
      // The loop stops early just when no model is there to paint.
      if (!paint_pad_at(form, catalog, path, lx + dx * k, ly + dy * k) && !observed_model(form, prop_text(node, "target")))
        break;
    }
    out.redraw = true;
    return out;
  }
  // Below 4 units the last point is left where the press was, so small moves add up: 2 and then 3
  // the same way make 5, and the view turns by all 5. Once the drag has moved, later steps are
  // taken however small.
  if (!drag.moved && std::hypot(dx, dy) < 4) return std::nullopt;
  drag = {path, x, y, true};
  out.redraw = true;
  if (node.type_name == "Scene3D") {
    if (auto v2 = form.scene3d.v2.find(node.name); v2 != form.scene3d.v2.end()) {
      V2State& state = *v2->second;
      // A unit of movement turns the camera by 0.35 degrees: 100 to the right takes yaw from 0 to
      // -35, stored as 325. This camera lives in the v2 state, so no property is written and
      // props_generation stays as it is.
      state.camera.yaw = wrap_turn(state.camera.yaw - 0.35f * dx);
      state.camera.pitch = std::clamp(state.camera.pitch + 0.35f * dy, -85.0f, 85.0f);
      v2_update_camera(state);
      return out;
    }
    // A scene with content frames itself: the angles and distance it shows are pinned first,
    // so the orbit turns the picture on screen rather than the catalogue's defaults.
    if (scene3d_has_content(node) && (!prop_own(node, "yaw") || !prop_own(node, "pitch") || !prop_own(node, "distance"))) {
      // Built before a property is written, since it supplies the values to be pinned.
      const Scene3DFrame built = current_scene_frame(form, catalog, path, control_abs_rect(form, catalog, path));
      pin_scene_angles(node, *built.scene);
      if (!prop_own(node, "distance")) node.props["distance"] = number_value(built.frame.camera.distance);
    }
  }
  if (node.type_name == "AIObserver") {
    // The drag is already marked as moved at this point, so view_release will not take the gesture
    // for a click even though nothing turned.
    if (prop_text(node, "propagation_mode") == "off") {
      out.redraw = false;  // an observer whose propagation is off does not turn
      return out;
    }
    node.props["yaw"] = wrap_turn(prop_number(node, catalog, "yaw") - 0.35f * dx);
    node.props["pitch"] = std::clamp(prop_number(node, catalog, "pitch") + 0.35f * dy, -80.0f, 80.0f);
  } else {
    // A scene-language Scene3D and any other camera view keep their orbit in their properties.
    node.props["yaw"] = wrap_turn(prop_number(node, catalog, "yaw") - 0.35f * dx);
    // The limit stops short of straight up or down at 89 degrees; the observer branch uses 80 and
    // the v2 camera 85.
    node.props["pitch"] = std::clamp(prop_number(node, catalog, "pitch") + 0.35f * dy, -89.0f, 89.0f);
  }
  // Reached only when an orbit was written to properties; the pad, v2 and switched-off branches
  // return earlier.
  form.props_generation++;
  return out;
}

namespace input_detail {

// Records what the later steps need: the pressed path for the release, the drag's starting point
// for the moves and the key target for the keyboard. An AIObserver stops after that, so it gets no
// pick and no button press.
InputOutcome view_press(FormState& form, const Catalog& catalog, const ControlPath& path, const std::string& name,
                        const std::string& type, bool double_click, float x, float y) {
  InputOutcome out;
  out.redraw = true;
  form.pressed_path = path;
  form.view_drag = ViewDrag{path, x, y, false};
  form.key_target = name;
  // The hand on the view takes the camera: a "fly_to" still under way stops where it is.
  if (auto rt = form.scene3d.controls.find(name); rt != form.scene3d.controls.end()) rt->second.flight.reset();
  if (type == "AIObserver") {
    // Paints at once, so a tap without movement leaves a mark too.
    if (prop_text(control_at_path(form, path), "view_mode") == "digit_pad") paint_pad_at(form, catalog, path, x, y);
    return out;
  }
  const std::optional<ScenePick> pick = scene3d_pick(form, catalog, path, x, y);
  // A press on empty space gives an empty name and so clears the selection. The name goes both to
  // the property and to scene_selection, which target_key_event reads.
  const std::string picked = pick ? pick->node : std::string();
  control_at_path_mut(form, path).props["selected"] = picked;
  form.scene_selection[name] = picked;
  // Cleared even when nothing is picked, otherwise a release could match an older press.
  form.button_press.reset();
  if (pick) {
    form.button_press = ButtonPress{"left", name, pick->node, pick->part};
    scene_pointer_event(out, name, "mouse_down", *pick, {Json("left")});
    if (double_click) scene_pointer_event(out, name, "double_click", *pick, {});
  }
  return out;
}

InputOutcome scene3d_wheel(FormState& form, const Catalog& catalog, const ControlPath& path, float x, float y,
                           float delta) {
  InputOutcome out;
  out.redraw = true;
  ControlNode& node = control_at_path_mut(form, path);
  // A positive delta moves closer: 1 multiplies the distance by about 0.86 and -1 by about 1.16,
  // so equal turns back and forth cancel out while the limits are not reached.
  const float factor = std::exp(-0.15f * delta);
  if (auto v2 = form.scene3d.v2.find(node.name); v2 != form.scene3d.v2.end()) {
    V2State& state = *v2->second;
    // A v2 world changes its distance alone, without moving towards the pointer.
    state.camera.distance = std::clamp(factor * state.camera.distance, 1.2f, 180.0f);
    v2_update_camera(state);
    return out;
  }
  using vesk3d::operator+, vesk3d::operator-, vesk3d::operator*;
  // A zoom towards the point under the pointer: what the pointer hits, else where its ray
  // meets the plane through the target facing the camera, else the target itself.
  const ChildRect r = control_abs_rect(form, catalog, path);
  const Scene3DFrame built = current_scene_frame(form, catalog, path, r);
  const vesk3d::CameraBlock& cam = built.frame.camera;
  const float old = cam.distance;
  const float next = std::clamp(factor * old, 0.1f, 1e6f);
  const float nx = (x - r.left) / std::max(r.width, 1.0f) * 2 - 1, ny = 1 - (y - r.top) / std::max(r.height, 1.0f) * 2;
  // The target is the fallback, and with it as the focus the zoom changes the distance only.
  vesk3d::Vec3 focus = cam.target;
  if (const vesk3d::FrameHit hit = vesk3d::frame_raycast(built.frame, nx, ny); hit.hit) {
    focus = hit.point;
  } else if (const std::optional<vesk3d::Ray> ray = vesk3d::screen_ray(cam.view, cam.proj, nx, ny)) {
    const vesk3d::Vec3 facing = vesk3d::normalize(cam.target - cam.eye);
    const float denominator = vesk3d::dot(ray->direction, facing);
    // A ray nearly parallel to the plane would divide by almost zero, so the target stays the
    // focus.
    if (std::fabs(denominator) > 1e-6f)
      focus = ray->origin + ray->direction * (vesk3d::dot(cam.target - ray->origin, facing) / denominator);
  }
  // The target moves by the same share as the distance shrinks, which keeps the focus under the
  // pointer. From 10 to 8 it goes 20 percent of the way; zooming out makes the share negative and
  // moves it away.
  vesk3d::Vec3 target = cam.target + (focus - cam.target) * (1 - next / old);
  // An old distance of zero or a runaway ray can make the result infinite or NaN, which must not
  // reach the camera.
  if (!(std::isfinite(target[0]) && std::isfinite(target[1]) && std::isfinite(target[2]))) target = cam.target;

  Scene3DRuntime* runtime = nullptr;
  if (auto it = form.scene3d.controls.find(node.name); it != form.scene3d.controls.end()) runtime = &it->second;
  // A runtime camera takes the target in the frame's axes. Without one, the target is turned into
  // the scene's axes and stored as the text of a JSON array.
  if (runtime && runtime->camera) {
    runtime->camera->target = target;
    runtime->camera->distance = next;
  } else {
    const vesk3d::Vec3 p = vesk3d::point_to_scene_axes(built.scene->settings.up, target);
    node.props["target"] = Json::array({text_coordinate(p[0]), text_coordinate(p[1]), text_coordinate(p[2])}).dump();
  }
  node.props["distance"] = number_value(next);
  if (scene3d_has_content(node)) pin_scene_angles(node, *built.scene);
  form.props_generation++;
  return out;
}

// Feeds the release point through view_drag_step first, so movement since the last event still
// counts. Only then is the gesture judged as a drag or a click.
InputOutcome view_release(FormState& form, const Catalog& catalog, const ControlPath& pressed, float x, float y) {
  (void)view_drag_step(form, catalog, x, y);
  // Read after that last step, which can push the move past the threshold, and before the reset
  // that discards it.
  const bool moved = form.view_drag && form.view_drag->moved;
  form.view_drag.reset();
  const std::optional<ButtonPress> press = std::exchange(form.button_press, std::nullopt);
  InputOutcome out;
  out.redraw = true;
  ControlNode& node = control_at_path_mut(form, pressed);
  const std::string name = node.name;
  if (node.type_name == "Scene3D") {
    if (auto pick = scene3d_pick(form, catalog, pressed, x, y)) {
      // Goes to whatever lies under the release point, even after an orbit. A click also needs an
      // unmoved view and the same node and part as at the press.
      scene_pointer_event(out, name, "mouse_up", *pick, {Json("left")});
      if (!moved && press == ButtonPress{"left", name, pick->node, pick->part})
        scene_pointer_event(out, name, "click", *pick, {});
    }
    // Does not depend on a pick, so a click on the empty background still reports on_click for the
    // view.
    if (!moved && hit_test_form(form, catalog, x, y) == pressed) out.events.emplace_back(name, "on_click");
    return out;
  }
  // An AIObserver.
  const std::string mode = prop_text(node, "view_mode");
  if (mode == "digit_pad") {
    // A stroke ends here whether the pointer moved or not, so drawing reports the same two events
    // as a tap.
    node.props["selected_node"] = "digit_pad_stroke";
    out.events.emplace_back(name, "on_select_node");
    out.events.emplace_back(name, "on_click");
    return out;
  }
  // An orbit, or a release over another control, ends without an event.
  if (moved || hit_test_form(form, catalog, x, y) != pressed) return out;
  const ChildRect r = control_rect_at_path(form, catalog, pressed);
  if (mode.empty() || mode == "network_3d") {
    // The mode button is 80 to 148 wide and sits 8 from the right edge. In a view 300 wide it
    // takes the full 148 and starts at 144.
    const float bw = std::clamp(r.width - 20, 80.0f, 148.0f), bx = r.left + r.width - bw - 8;
    const std::string propagation = prop_text(node, "propagation_mode");
    if (bx <= x && x <= bx + bw && r.top + 8 <= y && y <= r.top + 30) {
      // Clicks cycle from nodes_only to off to full and back to nodes_only; a text other than
      // these, such as an empty one, also leads to nodes_only.
      node.props["propagation_mode"] = propagation == "nodes_only" ? "off" : propagation == "off" ? "full" : "nodes_only";
      return out;
    }
    // With the propagation off the mode button alone responds, and a click elsewhere in the view
    // gives no event.
    if (propagation == "off") return out;
    // The animation toggle sits left of the mode button.
    const float tx = r.left + r.width - bw - 8 - 88 - 6;
    // The toggle exists only if it starts more than 64 from the left edge. In a view 400 wide it
    // starts at 150; at 300 it would start at 50 and is left out.
    if (tx > r.left + 64 && tx <= x && x <= tx + 88 && r.top + 8 <= y && y <= r.top + 30) {
      node.props["animate_propagation"] = !prop_bool(node, catalog, "animate_propagation");
      return out;
    }
  }
  const std::string target = prop_text(node, "target");
  const std::optional<std::string> picked = mode.empty() || mode == "network_3d"
                                                ? ai_observer_pick(form, catalog, node, r, x, y)
                                                : observer_node_at(form, mode, target, r, x, y);
  if (picked) {
    node.props["selected_node"] = *picked;
    // Looked up with find, so a target without a model does not create one; the choice then lives
    // in the property alone.
    if (auto it = form.views.ai_models.find(target); !target.empty() && it != form.views.ai_models.end())
      it->second.selected = *picked;
    out.events.emplace_back(name, "on_select_node");
  }
  // Follows whether or not a node was picked, and after on_select_node when one was.
  out.events.emplace_back(name, "on_click");
  return out;
}

}  // namespace input_detail

// Takes window coordinates and handles Devices and Scene3D views; other controls get no event.
// Press and release are paired through button_press, not through pressed_path.
InputOutcome aux_button_event(FormState& form, const Catalog& catalog, float wx, float wy, std::string_view button,
                              bool pressed) {
  InputOutcome out;
  const std::optional<ControlPath> path = hit_test_window_point(form, catalog, wx, wy);
  if (!path) return out;
  const auto [x, y] = window_to_form_point(form, catalog, wx, wy);
  const ControlNode& node = control_at_path(form, *path);
  const std::string name = node.name, b(button);
  if (node.type_name == "Device") {
    if (pressed) {
      form.key_target = name;
      // A Device has no parts to tell apart, so node and part stay empty and a release anywhere on
      // the same Device matches.
      form.button_press = ButtonPress{b, name, "", ""};
      out.arg_events.push_back(arg_event_at_point(form, catalog, *path, "mouse_down", {Json(b)}, x, y));
    } else {
      const std::optional<ButtonPress> press = std::exchange(form.button_press, std::nullopt);
      out.arg_events.push_back(arg_event_at_point(form, catalog, *path, "mouse_up", {Json(b)}, x, y));
      // right_click needs the right button to go down and up on the same Device. Other buttons
      // stop at mouse_down and mouse_up.
      if (b == "right" && press == ButtonPress{b, name, "", ""})
        out.arg_events.push_back(arg_event_at_point(form, catalog, *path, "right_click", {}, x, y));
    }
  } else if (node.type_name == "Scene3D") {
    const std::optional<ScenePick> pick = scene3d_pick(form, catalog, *path, x, y);
    if (pressed) {
      form.key_target = name;
      // A press that hits nothing must also erase the previous one, or its release could complete
      // an older right click.
      form.button_press.reset();
      if (pick) {
        form.button_press = ButtonPress{b, name, pick->node, pick->part};
        scene_pointer_event(out, name, "mouse_down", *pick, {Json(b)});
      }
    } else {
      // Taken out before the pick is checked, so a release over empty space uses up the press as
      // well.
      const std::optional<ButtonPress> press = std::exchange(form.button_press, std::nullopt);
      if (pick) {
        scene_pointer_event(out, name, "mouse_up", *pick, {Json(b)});
        if (b == "right" && press == ButtonPress{b, name, pick->node, pick->part})
          scene_pointer_event(out, name, "right_click", *pick, {});
      }
    }
  }
  return out;
}

// Keys go to the control remembered by name from the last press, looked up again for each key;
// without such a name nothing is sent.
InputOutcome target_key_event(FormState& form, bool pressed, std::string_view key,
                              const std::vector<std::string>& modifiers) {
  InputOutcome out;
  if (!form.key_target) return out;
  const std::string target = *form.key_target;
  const std::string event = pressed ? "key_down" : "key_up";
  Json mods = Json::array();
  for (const std::string& m : modifiers) mods.push_back(m);
  const std::optional<ControlPath> path = find_control_path(form, target);
  // An empty path is the form's root and does not count as a Device, and a name that is not found
  // takes the scene branch below.
  if (path && !path->empty() && control_at_path(form, *path).type_name == "Device") {
    out.arg_events.push_back({target, event, {Json(key), mods}});
    return out;
  }
  auto it = form.scene_selection.find(target);
  const std::string selected = it == form.scene_selection.end() ? std::string() : it->second;
  // The selected node hears the key first, with the key and modifiers. The scene then gets the
  // same plus the selected name, which is empty when nothing is selected.
  if (!selected.empty()) out.arg_events.push_back({selected, event, {Json(key), mods}});
  out.arg_events.push_back({target, event, {Json(key), mods, Json(selected)}});
  return out;
}

}  // namespace vesk_ui
