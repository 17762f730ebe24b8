// Equipment point updates written into the controls bound to them, with each binding's failure
// reported once until it changes or the binding succeeds again.
#include <cstdio>
#include <set>

#include "vesk-runtime/body_timers.h"
#include "vesk-ui/form.h"
#include "vesk-ui/regions.h"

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

}  // namespace

void body_apply_point_update(DesktopBody& body, const PointUpdate& update) {
  if (update.value.is_null()) return;
  std::vector<size_t> changed;
  for (const PointBinding& b : body.bindings) {
    if (b.object != update.object || b.point != update.point) continue;
    if (b.form >= body.forms.size() || !body.forms[b.form].state) continue;
    vesk_ui::FormState& form = *body.forms[b.form].state;
    const bool own_form = b.control == form.name;
    if (!own_form && !vesk_ui::find_control_path(form, b.control)) continue;  // skipped silently
    // Node states inside a Scene3D follow their points with the 3D views; until then such a
    // binding has no node to write and is skipped like a missing one.
    if (b.scene_node) continue;
    Json written = b.property == "text" ? Json(point_display_text(update.value)) : update.value;
    vesk_ui::PropMap props;
    props.emplace(b.property, std::move(written));
    vesk_pal::Status applied = vesk_ui::control_apply_props(form, *body.catalogue, b.control, props);
    const auto key = std::make_tuple(b.control, b.property, b.form);
    if (applied) {
      body.binding_errors.erase(key);
      changed.push_back(b.form);
      continue;
    }
    std::string message = b.control + "." + b.property + " <- " + b.object + "." + b.point + ": " + applied.error();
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
