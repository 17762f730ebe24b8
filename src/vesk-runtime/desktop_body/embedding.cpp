// Forms shown inside a Panel or CustomControl of another form: the checks of show_in_form, the
// panel rectangle they fill, their first showing and their painting into the host's canvas.
#include <algorithm>
#include <cmath>

#include "body_text.h"
#include "vesk-pal/text.h"
#include "vesk-runtime/body_timers.h"
#include "vesk-runtime/form_services.h"
#include "vesk-runtime/host_link.h"
#include "vesk-ui/draw.h"
#include "vesk-ui/form.h"
#include "vesk-ui/input.h"
#include "vesk-ui/layout.h"

namespace vesk_runtime {

namespace {

// Null stands for both an index past the end of body.forms and a record with no state, so callers
// need only one test.
vesk_ui::FormState* state_of(const DesktopBody& body, size_t form) {
  return form < body.forms.size() ? body.forms[form].state.get() : nullptr;
}

bool is_modal(const DesktopBody& body, size_t form) {
  return std::any_of(body.modal_stack.begin(), body.modal_stack.end(),
                     [&](const ModalEntry& m) { return m.form == form; });
}

// The top-level host that shows the form, following the panels it fills now.
size_t top_host(const DesktopBody& body, size_t form) {
  // The bound ends the walk even if embedded_forms held a cycle; the form reached by then is
  // returned.
  for (int i = 0; i < kMaxEmbeddedDepth; ++i) {
    auto it = body.embedded_forms.find(form);
    if (it == body.embedded_forms.end()) break;
    form = it->second.first;
  }
  return form;
}

}  // namespace

// Takes the control's absolute rectangle and removes its padding: a panel at 10,20 of 200x100 with
// padding 8 on every side gives 18,28 and 184x84. An empty result means that nothing can be shown
// there at present, and painting then skips the embedded form without removing it from
// embedded_forms.
std::optional<vesk_ui::ChildRect> body_panel_content_rect(const DesktopBody& body, size_t host,
                                                          std::string_view panel) {
  const vesk_ui::FormState* state = state_of(body, host);
  if (!state) return std::nullopt;
  const vesk_ui::Catalog& catalog = *body.catalogue;
  if (vesk_ui::form_wants_pointer(*state, catalog)) return std::nullopt;
  auto path = vesk_ui::find_control_path(*state, panel);
  if (!path || path->empty()) return std::nullopt;
  const vesk_ui::ControlNode& node = vesk_ui::control_at_path(*state, *path);
  // A CustomControl is accepted at any depth, a Panel only directly under the form's root, where
  // its path has one step.
  if (node.type_name != "CustomControl" && !(node.type_name == "Panel" && path->size() == 1)) return std::nullopt;
  if (!vesk_ui::control_path_visible(*state, catalog, *path)) return std::nullopt;
  const vesk_ui::ChildRect r = vesk_ui::control_abs_rect(*state, catalog, *path);
  const vesk_ui::EdgeInsets pad = vesk_ui::prop_edge_insets(node.props, "padding");
  const float w = r.width - pad.left - pad.right, h = r.height - pad.top - pad.bottom;
  // Written as negated comparisons so that a NaN size is refused along with zero and negative
  // ones.
  if (!(w > 0) || !(h > 0)) return std::nullopt;
  return vesk_ui::ChildRect{r.left + pad.left, r.top + pad.top, w, h};
}

// Starts the form's timers, sends its on_show, starts its devices and samplers, then does the same
// for the forms embedded in it, so a host's on_show is sent before those of its inner forms.
void body_embedded_form_shown(DesktopBody& body, size_t form) {
  if (!body.embedded_forms.count(form) || !state_of(body, form)) return;
  // The insert tests and marks in one step, before any work: a repeated call does nothing, and the
  // recursion cannot enter the same form twice.
  if (!body.shown_embedded.insert(form).second) return;
  const vesk_ui::FormState& state = *body.forms[form].state;
  for (const auto& [name, type] : vesk_ui::form_list_controls(state))
    if (type == "Timer") body_restart_timer(body, form, name);
  body_send_script_message(body, body_ui_event(state.name, state.name, "on_show"));
  body_start_form_devices(body, form);
  body_start_trend_samplers(body, form);
  // Collected first, so that no iterator into embedded_forms is held while the recursive calls
  // run.
  std::vector<size_t> inner;
  for (const auto& [embedded, slot] : body.embedded_forms)
    if (slot.first == form) inner.push_back(embedded);
  for (size_t f : inner) body_embedded_form_shown(body, f);
}

void body_paint_embedded_forms(DesktopBody& body, size_t host, vesk_render::Canvas& canvas, int depth) {
  if (depth >= kMaxEmbeddedDepth) return;
  std::vector<std::pair<size_t, vesk_ui::ChildRect>> shown;
  for (const auto& [embedded, slot] : body.embedded_forms)
    if (slot.first == host && state_of(body, embedded))
      if (auto r = body_panel_content_rect(body, host, slot.second)) shown.emplace_back(embedded, *r);
  for (const auto& [embedded, r] : shown) {
    // Position and size are rounded separately: left 10.6 with width 99.6 becomes 11 and 100, so
    // the clip ends at 111 and not at 110.
    const float x = std::round(r.left), y = std::round(r.top);
    const float w = std::max(std::round(r.width), 0.0f), h = std::max(std::round(r.height), 0.0f);
    vesk_ui::FormState& state = *body.forms[embedded].state;
    // Set on each paint, so the form follows its panel's size. It must precede both the drawing
    // and the recursion, which lays out this form's own panels from the same state.
    state.size_override = vesk_ui::Size{w, h};
    state.embedded = true;
    vesk_render::canvas_save(canvas);
    vesk_render::portable_push_clip(canvas, vesk_render::Rect{x, y, x + w, y + h}, false);
    vesk_render::canvas_translate(canvas, x, y);
    vesk_ui::draw_form(state, canvas, {body.text->engine, body.text->fonts}, *body.catalogue);
    // Stays between save and restore: the inner rectangles are relative to this form's origin,
    // which the translation above has put in place.
    body_paint_embedded_forms(body, embedded, canvas, depth + 1);
    vesk_render::canvas_restore(canvas);
  }
}

// All checks come before the first change, so a refused call leaves the embedding as it was.
// embedded_forms holds the panel a form fills now; embedded_host_of holds its host and keeps that
// entry after the form is displaced.
vesk_pal::Status show_in_form(DesktopBody& body, std::string_view form_name, std::string_view host_name,
                              std::string_view panel) {
  using vesk_pal::cat;
  using vesk_pal::fail;
  const auto found = find_form_by_name(body, form_name);
  if (!found) return fail(cat("没有窗体 ", form_name));
  const auto found_host = find_form_by_name(body, host_name);
  if (!found_host) return fail(cat("没有宿主窗体 ", host_name));
  const size_t form = *found, host = *found_host;
  OpenForm& record = body.forms[form];
  if (!record.claimed) return fail(cat("窗体 ", form_name, " 尚未创建"));
  if (body.main_form == form) return fail(std::string("主窗体不能作为嵌入页"));
  if (record.window_slot || is_modal(body, form)) return fail(cat(form_name, " 已经以独立或模态方式显示，不能嵌入"));
  if (!body.forms[host].claimed) return fail(cat("宿主窗体 ", host_name, " 尚未创建"));
  const vesk_ui::FormState& host_state = *body.forms[host].state;
  auto path = vesk_ui::find_control_path(host_state, panel);
  if (!path || path->empty()) return fail(cat("宿主窗体里没有 Panel ", panel));
  const std::string& type = vesk_ui::control_at_path(host_state, *path).type_name;
  const bool custom = type == "CustomControl";
  if (!custom && type != "Panel") return fail(cat("目标 ", panel, " 不是 Panel"));
  // For a CustomControl an empty rectangle is no error: the form is registered without a new size
  // and gets one when it is painted.
  const auto rect = body_panel_content_rect(body, host, panel);
  if (!custom) {
    if (path->size() != 1) return fail(std::string("当前只支持宿主窗体根级 Panel，嵌套 Panel 需要独立裁剪范围"));
    if (!rect) return fail(cat("Panel ", panel, " 当前不可见或没有可用客户区"));
  }
  const auto slot = body.embedded_forms.find(form);
  // Asking again for the place the form already fills succeeds with no event and no redraw.
  if (slot != body.embedded_forms.end() && slot->second.first == host && slot->second.second == panel) return {};
  if (host == form) return fail(std::string("窗体不能嵌入自身"));
  if (custom) {
    size_t current = host;
    // Climbs from the host through its owners. If A hosts B and B hosts C, showing A in C visits
    // C, B, then A, and is refused as a cycle.
    for (int steps = kMaxEmbeddedDepth;; --steps) {
      if (current == form) return fail(std::string("检测到循环嵌入，已阻止"));
      if (steps == 0) return fail(std::string("扩展控件嵌入深度超过上限（16）"));
      auto up = body.embedded_host_of.find(current);
      if (up == body.embedded_host_of.end()) break;
      current = up->second;
    }
  } else {
    // Panels allow one level only: the host may not belong to another form, nor may the form own
    // others. Displaced forms still count, as their owner entry remains.
    if (body.embedded_host_of.count(host)) return fail(std::string("不支持把窗体嵌入另一个嵌入窗体（嵌套深度超过1）"));
    for (const auto& [embedded, owner] : body.embedded_host_of)
      if (owner == form) return fail(std::string("含有嵌入页的窗体不能再作为子窗体"));
  }
  if (slot != body.embedded_forms.end()) return fail(std::string("窗体当前显示在另一个 Panel 中"));
  // A displaced form may return to any suitable panel of its former host, but not move to another
  // host.
  if (auto owner = body.embedded_host_of.find(form); owner != body.embedded_host_of.end() && owner->second != host)
    return fail(std::string("窗体已经属于其他宿主，不能跨宿主嵌入"));

  std::optional<size_t> displaced;
  for (const auto& [embedded, where] : body.embedded_forms)
    if (where.first == host && where.second == panel) displaced = embedded;
  if (displaced) body.embedded_forms.erase(*displaced);
  body.embedded_forms[form] = {host, std::string(panel)};
  body.embedded_host_of[form] = host;
  // Runs after the maps name the new form, so the displaced one receives its cancelled-capture
  // events when it no longer fills the panel.
  if (displaced) {
    if (vesk_ui::FormState* s = state_of(body, *displaced)) {
      body_deliver_form_events(body, *displaced, vesk_ui::form_cancel_pointer_capture(*s));
      s->size_override.reset();
      s->embedded = false;
    }
    // Without this, the displaced form would get no on_show when it is embedded again.
    body.shown_embedded.erase(*displaced);
    body.focus_embedded.erase(host);
    body.hover_embedded.erase(host);
  }
  vesk_ui::FormState& state = *record.state;
  if (rect) state.size_override = vesk_ui::Size{std::max(rect->width, 0.0f), std::max(rect->height, 0.0f)};
  state.embedded = true;
  record.last_pointer = {0, 0};
  // If the top host has no window yet, the first showing is left to body_open_form_window, which
  // performs it for the embedded forms once a non-dialog window exists.
  const size_t top = top_host(body, host);
  if (top < body.forms.size() && body.forms[top].window_slot) body_embedded_form_shown(body, form);
  body_request_form_redraw(body, host);
  return {};
}

}  // namespace vesk_runtime
