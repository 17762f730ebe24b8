// Equipment point updates written into the controls bound to them, with each binding's failure
// reported once until it changes or the binding succeeds again.
#include <cstdio>
#include <set>

#include "vesk-runtime/body_timers.h"
#include "vesk-runtime/host_link.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"
#include "vesk-ui/regions.h"
#include "vesk-ui/scene3d.h"

namespace vesk_runtime {

std::string point_display_text(const Json& value) {
  if (value.is_number_float()) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", value.get<double>());
    return buf;
  }
  if (value.is_number_integer()) return value.dump();
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

namespace {

// Delivers the script events that property writes queued on the form.
void flush_pending_events(DesktopBody& body, size_t form) {
  if (form >= body.forms.size() || !body.forms[form].state) return;
  vesk_ui::FormState& state = *body.forms[form].state;
  auto events = std::move(state.pending_events);
  state.pending_events.clear();
  for (const auto& [object, event] : events) body_send_script_message(body, body_ui_event(state.name, object, event));
}

using vesk_comm::TagQuality;

// The property through which a control shows that its data is not current: a Gauge's
// "stale" flag, the "quality" of pipes and devices; none for a control without such a look.
enum class QualityFace { None, Stale, Quality };

QualityFace quality_face(const DesktopBody& body, const vesk_ui::FormState& form, const std::string& control) {
  auto path = vesk_ui::find_control_path(form, control);
  if (!path || path->empty()) return QualityFace::None;
  const std::string& type = vesk_ui::control_at_path(form, *path).type_name;
  if (type == "Pipe" || type == "PipeNet" || type == "Device") return QualityFace::Quality;
  if (body.catalogue->find_property(type, "stale")) return QualityFace::Stale;
  return QualityFace::None;
}

// Good "good", Stale (an old value is shown) "uncertain", Unknown and Bad (no reading) "bad".
const char* quality_text(TagQuality q) {
  return q == TagQuality::Good ? "good" : q == TagQuality::Stale ? "uncertain" : "bad";
}

// Records the quality of one bound point of a control; true when the worst quality of the
// control's points changed, with that worst quality in `worst`.
bool note_binding_quality(DesktopBody& body, const PointBinding& b, TagQuality q, TagQuality& worst) {
  auto& points = body.binding_qualities[{b.form, b.control}];
  auto worst_of = [&] {
    TagQuality w = TagQuality::Good;
    for (const auto& [point, pq] : points)
      if (vesk_comm::tag_quality_rank(pq) > vesk_comm::tag_quality_rank(w)) w = pq;
    return w;
  };
  const TagQuality before = worst_of();
  const std::string key = b.object + "." + b.point;
  if (q == TagQuality::Good) points.erase(key);
  else points[key] = q;
  worst = worst_of();
  if (points.empty()) body.binding_qualities.erase({b.form, b.control});
  return worst != before;
}

// Shows the quality of a control's points on its face, when it has a face for it and its
// bindings do not already drive that property themselves.
bool apply_quality_face(DesktopBody& body, vesk_ui::FormState& form, const PointBinding& b, TagQuality worst) {
  const QualityFace face = quality_face(body, form, b.control);
  if (face == QualityFace::None) return false;
  const char* property = face == QualityFace::Stale ? "stale" : "quality";
  for (const PointBinding& other : body.bindings)
    if (other.form == b.form && other.control == b.control && other.property == property) return false;
  vesk_ui::PropMap props;
  if (face == QualityFace::Stale) props.emplace(property, worst != TagQuality::Good);
  else props.emplace(property, quality_text(worst));
  return static_cast<bool>(vesk_ui::control_apply_props(form, *body.catalogue, b.control, props));
}

// A point value for a node state of a Scene3D: the state's definition is looked up on the node
// of the enclosing scene (its parameters, then its states). None when there is no such scene,
// node or state: the binding is then skipped without a word.
struct SceneState {
  vesk3d::ParamType type = vesk3d::ParamType::Float;
};

std::optional<SceneState> scene_state_of(const DesktopBody& body, const vesk_ui::FormState& form,
                                         const vesk_ui::ControlPath& path, const std::string& node,
                                         const std::string& state) {
  // The nearest Scene3D above the node.
  for (size_t depth = path.size(); depth-- > 0;) {
    const vesk_ui::ControlPath up(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(depth));
    const vesk_ui::ControlNode& control = vesk_ui::control_at_path(form, up);
    if (control.type_name != "Scene3D") continue;
    const vesk_ui::SharedCompiledScene scene = vesk_ui::build_scene3d(form, *body.catalogue, control);
    if (!scene) return std::nullopt;
    for (const vesk3d::SceneDevice& device : scene->devices) {
      if (device.node >= scene->nodes.size() || scene->nodes[device.node].name != node) continue;
      for (const auto* decls : {&device.params, &device.states})
        for (const vesk3d::ParamDecl& decl : *decls)
          if (decl.name == state) return SceneState{decl.type};
      return std::nullopt;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// Writes a point into a node state; the error text when the value does not fit the state's kind.
// std::nullopt with `skipped` set: nothing to write.
std::optional<std::string> apply_scene_binding(DesktopBody& body, vesk_ui::FormState& form, const PointBinding& b,
                                               const Json& value, bool& skipped) {
  skipped = true;
  auto path = vesk_ui::find_control_path(form, b.control);
  if (!path || path->empty()) return std::nullopt;
  // The state bound is the bound property; for the rows an object gives a Part it is the point.
  auto state = scene_state_of(body, form, *path, b.control, b.property);
  if (!state) return std::nullopt;
  skipped = false;
  Json given = value;
  if (state->type == vesk3d::ParamType::Boolean && value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (b.point == "alarm") given = !text.empty();
    else if (text.empty()) given = false;
  }
  auto converted = vesk_ui::param_value_from_json(given, state->type);
  if (!converted)
    return b.control + "." + b.point + " 是" + vesk3d::param_type_name(state->type) + "，设备对象给的是 " + value.dump();
  vesk_ui::set_control_property(form, *body.catalogue, b.control, b.property, vesk_ui::expr_value_to_json(*converted));
  return std::nullopt;
}

}  // namespace

void body_apply_point_update(DesktopBody& body, const PointUpdate& update) {
  std::vector<size_t> changed;
  for (const PointBinding& b : body.bindings) {
    if (b.object != update.object || b.point != update.point) continue;
    if (b.form >= body.forms.size() || !body.forms[b.form].state) continue;
    vesk_ui::FormState& form = *body.forms[b.form].state;
    const bool own_form = b.control == form.name;
    if (!own_form && !vesk_ui::find_control_path(form, b.control)) continue;  // skipped silently
    std::string error;
    if (b.scene_node) {
      if (update.value.is_null()) continue;
      bool skipped = false;
      auto failed = apply_scene_binding(body, form, b, update.value, skipped);
      if (skipped) continue;
      if (failed) error = std::move(*failed);
    } else {
      // The value may stay the last one read while the device is gone: the face tells.
      TagQuality worst = TagQuality::Good;
      if (!own_form && note_binding_quality(body, b, update.quality, worst) &&
          apply_quality_face(body, form, b, worst))
        changed.push_back(b.form);
      if (update.value.is_null()) continue;
      Json written = b.property == "text" ? Json(point_display_text(update.value)) : update.value;
      vesk_ui::PropMap props;
      props.emplace(b.property, std::move(written));
      vesk_pal::Status applied = vesk_ui::control_apply_props(form, *body.catalogue, b.control, props);
      if (!applied) error = applied.error();
    }
    const auto key = std::make_tuple(b.control, b.property, b.form);
    if (error.empty()) {
      body.binding_errors.erase(key);
      // The form's own title, topmost state and other window-level properties reach its window.
      if (!b.scene_node) body_apply_window_prop(body, b.form, b.control, b.property);
      changed.push_back(b.form);
      continue;
    }
    std::string message = b.control + "." + b.property + " <- " + b.object + "." + b.point + ": " + error;
    auto [it, inserted] = body.binding_errors.try_emplace(key, message);
    if (!inserted && it->second == message) continue;  // reported already
    it->second = message;
    std::fputs((message + "\n").c_str(), stderr);
  }
  for (size_t form : changed) {
    flush_pending_events(body, form);
    body_request_form_redraw(body, form);
  }
}

}  // namespace vesk_runtime
