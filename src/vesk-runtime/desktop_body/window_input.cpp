// Window events of the body's forms: the scripted-input and modal filters, pointer, buttons,
// wheel and touch routed to the interaction handlers (through forms embedded in panels), focus
// loss, text input from the input method, and the input-method area at the caret.
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "body_text.h"
#include "platform-window/window.h"
#include "vesk-platform/window_settings.h"
#include "vesk-runtime/body_dialogs.h"
#include "vesk-runtime/body_input.h"
#include "vesk-runtime/body_timers.h"
#include "vesk-runtime/form_window.h"
#include "vesk-runtime/host_link.h"
#include "vesk-ui/draw.h"
#include "vesk-ui/input.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {

namespace {

using Kind = platform_window::WindowEvent::Kind;

bool scripted_input() {
  static const bool on = env_flag_exactly_one(std::getenv("TOLVA_SCRIPTED_INPUT"));
  return on;
}

bool is_real_input(Kind k) {
  switch (k) {
    case Kind::KeyboardInput: case Kind::ModifiersChanged: case Kind::TextCommit: case Kind::TextPreedit:
    case Kind::CursorMoved: case Kind::CursorLeft: case Kind::MouseWheel: case Kind::MouseInput: case Kind::Touch:
      return true;
    default:
      return false;
  }
}

// The kinds a form other than the innermost modal one (or a disabled window) does not get.
bool is_modal_filtered(Kind k) {
  switch (k) {
    case Kind::CloseRequested: case Kind::KeyboardInput: case Kind::TextCommit: case Kind::TextPreedit:
    case Kind::CursorMoved: case Kind::MouseWheel: case Kind::MouseInput: case Kind::Touch:
      return true;
    default:
      return false;
  }
}

vesk_ui::InputTime input_now() {
  return {vesk_ui::ui_clock_ms(), vesk_ui::unix_time_secs_f64()};
}

vesk_ui::FormState* state_of(DesktopBody& body, size_t form) {
  return form < body.forms.size() ? body.forms[form].state.get() : nullptr;
}

vesk_ui::TextSystem text_system(DesktopBody& body) { return {body.text->engine, body.text->fonts}; }

double window_scale(const OpenForm& f) {
  if (!f.window_slot || !f.window_slot->surface || !f.window_slot->surface->window) return 1.0;
  return vesk_platform::window_scale_factor(*f.window_slot->surface->window);
}

// The content rectangle of the panel that shows `embedded`, in its host's form coordinates.
std::optional<vesk_ui::ChildRect> panel_content_rect(DesktopBody& body, size_t embedded) {
  auto it = body.embedded_forms.find(embedded);
  if (it == body.embedded_forms.end()) return std::nullopt;
  vesk_ui::FormState* host = state_of(body, it->second.first);
  if (!host) return std::nullopt;
  auto path = vesk_ui::find_control_path(*host, it->second.second);
  if (!path || path->empty()) return std::nullopt;
  vesk_ui::ChildRect r = vesk_ui::control_abs_rect(*host, *body.catalogue, *path);
  const vesk_ui::EdgeInsets pad = vesk_ui::container_padding(*host, *body.catalogue, vesk_ui::control_at_path(*host, *path));
  r.left += pad.left;
  r.top += pad.top;
  r.width = std::max(r.width - pad.left - pad.right, 0.0f);
  r.height = std::max(r.height - pad.top - pad.bottom, 0.0f);
  return r;
}

void cancel_capture(DesktopBody& body, size_t form) {
  if (vesk_ui::FormState* s = state_of(body, form)) body_deliver_form_events(body, form, vesk_ui::form_cancel_pointer_capture(*s));
}

void pointer_leave(DesktopBody& body, size_t form) {
  if (vesk_ui::FormState* s = state_of(body, form)) body_deliver_form_events(body, form, vesk_ui::form_pointer_leave(*s));
}

// Closing a form's window from its title bar: "on_close", its timers stop, the window goes,
// and closing the main form ends the run.
// The window's close button closes the form as a script's close() does: its embedded forms are
// closed with it, a modal state ends (the scripts hear modal_closed) and what the form holds
// (devices, timers, samplers, AI calls, web views) is released.
void close_form_from_window(DesktopBody& body, platform_window::EventLoop* loop, size_t form) {
  // The main form still hears its on_close before the run quits.
  if (body.main_form == form)
    if (vesk_ui::FormState* s = state_of(body, form)) body_send_script_message(body, body_ui_event(s->name, s->name, "on_close"));
  body_close_form(body, loop, form, nullptr);
}

void text_input(DesktopBody& body, size_t form, const platform_window::WindowEvent& e) {
  // Alt with a letter or digit is a menu's access key (keys.cpp), never typed text; AltGr's
  // characters are not ASCII letters or digits and still arrive.
  if (e.kind != Kind::TextPreedit && (body.modifiers & platform_window::kModifierAlt) &&
      !(body.modifiers & platform_window::kModifierControl) && e.text.size() == 1 &&
      std::isalnum(static_cast<unsigned char>(e.text[0])))
    return;
  const size_t target = embedded_focus_form(body, form);
  vesk_ui::FormState* s = state_of(body, target);
  if (!s) return;
  vesk_ui::InputOutcome out;
  if (e.kind == Kind::TextPreedit) {
    if (vesk_ui::ControlNode* c = vesk_ui::focused_text_control(*s)) {
      if (e.text.empty()) c->preedit.reset();
      else c->preedit = vesk_ui::Preedit{e.text, e.cursor};
    }
    out.redraw = true;
  } else {
    if (vesk_ui::ControlNode* c = vesk_ui::focused_text_control(*s)) c->preedit.reset();
    out = vesk_ui::on_text_edit(*s, *body.catalogue, e.text);
  }
  body_deliver_form_events(body, target, std::move(out));
}

void wheel(DesktopBody& body, size_t form, float lines) {
  OpenForm& f = body.forms[form];
  const auto [px, py] = f.last_pointer;
  size_t target = form;
  float x = px, y = py;
  if (auto hit = embedded_form_at(body, form, px, py)) {
    std::tie(target, x, y) = *hit;
    body.forms[target].last_pointer = {x, y};
  }
  vesk_ui::FormState* s = state_of(body, target);
  if (!s) return;
  body_deliver_form_events(body, target, vesk_ui::on_mouse_wheel(*s, *body.catalogue, text_system(body), x, y, lines, input_now()));
}

void touch(DesktopBody& body, size_t form, const platform_window::WindowEvent& e, double scale) {
  using Phase = platform_window::TouchPhase;
  if (e.touch_phase == Phase::Started) {
    if (body.touch) return;  // one finger acts as the mouse
    body.touch = std::make_pair(form, e.touch_id);
  } else if (!body.touch || body.touch->first != form || body.touch->second != e.touch_id) {
    return;
  } else if (e.touch_phase != Phase::Moved) {
    body.touch.reset();
  }
  body_pointer_moved(body, form, static_cast<float>(e.x / scale), static_cast<float>(e.y / scale));
  if (e.touch_phase != Phase::Moved) body_mouse_button(body, form, e.touch_phase == Phase::Started);
}

void focus_lost(DesktopBody& body, size_t form) {
  if (body.touch && body.touch->first == form) body.touch.reset();
  cancel_capture(body, form);
  if (auto it = body.focus_embedded.find(form); it != body.focus_embedded.end()) {
    const size_t embedded = it->second;
    body.focus_embedded.erase(it);
    cancel_capture(body, embedded);
  }
  if (auto it = body.hover_embedded.find(form); it != body.hover_embedded.end()) {
    const size_t embedded = it->second;
    body.hover_embedded.erase(it);
    pointer_leave(body, embedded);
  }
}

}  // namespace

namespace {

// embedded_form_at below `depth` levels of nesting; (x, y) is a point of the host's panel space
// (the window's logical units for a top-level host).
std::optional<std::tuple<size_t, float, float>> embedded_form_at_depth(DesktopBody& body, size_t host, float x,
                                                                       float y, int depth) {
  if (depth >= kMaxEmbeddedDepth) return std::nullopt;
  vesk_ui::FormState* h = state_of(body, host);
  if (!h) return std::nullopt;
  const vesk_ui::Catalog& catalog = *body.catalogue;
  const auto [fx, fy] = vesk_ui::window_to_form_point(*h, catalog, x, y);
  for (const auto& [embedded, where] : body.embedded_forms) {
    if (where.first != host || !state_of(body, embedded)) continue;
    // A missing, hidden or empty panel, one of the wrong kind, or a host that keeps the pointer
    // (a menu or popup open over the panel, a capture) shows nothing there and takes nothing.
    const auto r = body_panel_content_rect(body, host, where.second);
    if (!r) continue;
    // The embedded form is painted over the whole host, so a host control under the panel's
    // content (even one drawn above the panel) is hidden there and takes nothing.
    if (!(r->left <= fx && fx < r->left + r->width && r->top <= fy && fy < r->top + r->height)) continue;
    const float lx = fx - r->left, ly = fy - r->top;
    // The innermost form under the point: one embedded in this one's panels comes first.
    if (auto inner = embedded_form_at_depth(body, embedded, lx, ly, depth + 1)) return inner;
    return std::make_tuple(embedded, lx, ly);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::tuple<size_t, float, float>> embedded_form_at(DesktopBody& body, size_t host, float x,
                                                                 float y) {
  return embedded_form_at_depth(body, host, x, y, 0);
}

void embedded_take_focus(DesktopBody& body, size_t inner, size_t host) {
  for (int step = 0; inner != host && step < kMaxEmbeddedDepth; ++step) {
    auto up = body.embedded_forms.find(inner);
    if (up == body.embedded_forms.end()) break;
    body.focus_embedded[up->second.first] = inner;
    inner = up->second.first;
  }
}

size_t embedded_focus_form(const DesktopBody& body, size_t form) {
  size_t at = form;
  for (int step = 0; step < kMaxEmbeddedDepth; ++step) {
    auto it = body.focus_embedded.find(at);
    if (it == body.focus_embedded.end()) break;
    auto e = body.embedded_forms.find(it->second);
    if (e == body.embedded_forms.end() || e->second.first != at || it->second >= body.forms.size() ||
        !body.forms[it->second].state)
      break;
    at = it->second;
  }
  return at;
}

std::optional<std::tuple<size_t, float, float>> embedded_pointer_target(DesktopBody& body, size_t host,
                                                                        float x, float y) {
  // A form holding a press or a text-selection drag keeps the pointer until the release.
  if (auto it = body.hover_embedded.find(host); it != body.hover_embedded.end()) {
    const size_t held = it->second;
    vesk_ui::FormState* s = state_of(body, held);
    if (s && (s->pressed_path || (s->text_drag && s->text_drag->path))) {
      vesk_ui::FormState* h = state_of(body, host);
      float fx = x, fy = y;
      if (h) std::tie(fx, fy) = vesk_ui::window_to_form_point(*h, *body.catalogue, x, y);
      float dx = 0, dy = 0;
      size_t at = held;
      for (int step = 0; step < kMaxEmbeddedDepth; ++step) {
        auto r = panel_content_rect(body, at);
        if (!r) break;
        dx += r->left;
        dy += r->top;
        at = body.embedded_forms.at(at).first;
        if (at == host) return std::make_tuple(held, fx - dx, fy - dy);
      }
    }
  }
  return embedded_form_at(body, host, x, y);
}

void body_pointer_moved(DesktopBody& body, size_t form, float x, float y) {
  if (form >= body.forms.size()) return;
  body.forms[form].last_pointer = {x, y};
  if (body.paused) return;
  auto target = embedded_pointer_target(body, form, x, y);
  std::optional<size_t> previous;
  if (auto it = body.hover_embedded.find(form); it != body.hover_embedded.end()) previous = it->second;
  const std::optional<size_t> now = target ? std::optional<size_t>(std::get<0>(*target)) : std::nullopt;
  if (previous != now) {
    body.hover_embedded.erase(form);
    if (previous) pointer_leave(body, *previous);
    if (now) body.hover_embedded[form] = *now;
  }
  size_t handler = form;
  float hx = x, hy = y;
  if (target) {
    std::tie(handler, hx, hy) = *target;
    body.forms[handler].last_pointer = {hx, hy};
  }
  vesk_ui::FormState* s = state_of(body, handler);
  if (!s) return;
  body_deliver_form_events(body, handler, vesk_ui::on_mouse_move(*s, *body.catalogue, text_system(body), hx, hy, input_now()));
}

void body_mouse_button(DesktopBody& body, size_t form, bool pressed) {
  if (form >= body.forms.size()) return;
  const auto [px, py] = body.forms[form].last_pointer;
  auto target = embedded_pointer_target(body, form, px, py);
  size_t handler = form;
  float x = px, y = py;
  if (target) {
    std::tie(handler, x, y) = *target;
    embedded_take_focus(body, handler, form);
    body.forms[handler].last_pointer = {x, y};
  } else if (pressed) {
    body.focus_embedded.erase(form);
  }
  vesk_ui::FormState* s = state_of(body, handler);
  if (!s) return;
  // A double click is two presses with none elsewhere between them: a press in another form
  // (the button of a message box that just closed) ends every other form's pending click.
  if (pressed)
    for (size_t other = 0; other < body.forms.size(); ++other)
      if (other != handler)
        if (vesk_ui::FormState* o = state_of(body, other)) o->last_press.reset();
  vesk_ui::InputOutcome out = pressed ? vesk_ui::on_mouse_down(*s, *body.catalogue, text_system(body), x, y, input_now())
                                      : vesk_ui::on_mouse_up(*s, *body.catalogue, x, y, input_now());
  body_deliver_form_events(body, handler, std::move(out));
}

void body_window_event(DesktopBody& body, platform_window::EventLoop* loop,
                       const platform_window::WindowEvent& e) {
  if (e.kind == Kind::QuitRequested) {
    body_request_quit(body, loop);
    return;
  }
  auto it = body.window_forms.find(e.window_id);
  if (it == body.window_forms.end()) return;
  const size_t form = it->second;
  if (form >= body.forms.size()) return;
  if (scripted_input() && is_real_input(e.kind)) return;
  if (is_modal_filtered(e.kind)) {
    if (!body.modal_stack.empty() && body.modal_stack.back().form != form) return;
    if (!body.forms[form].enabled) return;
  }
  OpenForm& f = body.forms[form];
  const double scale = window_scale(f);
  switch (e.kind) {
    case Kind::Resized:
    case Kind::ScaleFactorChanged:
      if (!f.dialog && f.state && f.window_slot && f.window_slot->surface && f.window_slot->surface->window) {
        const auto [w, h] = f.window_slot->surface->window->client_size();
        form_apply_window_size(*f.state, static_cast<float>(w / scale), static_cast<float>(h / scale));
      }
      body_request_form_redraw(body, form);
      break;
    case Kind::Exposed:
    case Kind::Shown:
      if (f.window_slot) {
        f.window_slot->redraw_requested = true;
        // The window system lost the picture: the next frame is shown whole.
        if (f.window_slot->surface) f.window_slot->surface->screen_stale = true;
      }
      break;
    case Kind::CloseRequested:
      cancel_capture(body, form);
      if (body.forms[form].dialog) body_resolve_ai_write(body, form, body.forms[form].dialog->cancel_button);
      else close_form_from_window(body, loop, form);
      break;
    case Kind::FocusLost: focus_lost(body, form); break;
    case Kind::FocusGained:
      // A window that a modal disables cannot keep the keyboard: as a disabled owner window
      // does, it hands activation on to the innermost modal's window.
      if (!body.modal_stack.empty() && body.modal_stack.back().form != form)
        body_activate_form(body, body.modal_stack.back().form);
      break;
    case Kind::KeyboardInput: body_key_event(body, loop, form, e); break;
    case Kind::ModifiersChanged: body.modifiers = e.modifiers; break;
    case Kind::TextCommit:
    case Kind::TextPreedit:
      if (!body.paused) text_input(body, form, e);
      break;
    case Kind::CursorMoved:
      body_pointer_moved(body, form, static_cast<float>(e.x / scale), static_cast<float>(e.y / scale));
      break;
    case Kind::CursorLeft: {
      pointer_leave(body, form);
      if (auto h = body.hover_embedded.find(form); h != body.hover_embedded.end()) {
        const size_t embedded = h->second;
        body.hover_embedded.erase(h);
        pointer_leave(body, embedded);
      }
      break;
    }
    case Kind::MouseWheel:
      if (!body.paused) wheel(body, form, platform_window::wheel_lines(e));
      break;
    case Kind::MouseInput:
      if (body.paused) break;
      if (e.button == platform_window::MouseButton::Left) {
        body_mouse_button(body, form, e.pressed);
      } else if (e.button == platform_window::MouseButton::Right || e.button == platform_window::MouseButton::Middle) {
        if (!f.state) break;
        const auto [x, y] = f.last_pointer;
        body_deliver_form_events(body, form, vesk_ui::aux_button_event(*f.state, *body.catalogue, x, y,
                                 e.button == platform_window::MouseButton::Right ? "right" : "middle", e.pressed));
      }
      break;
    case Kind::Touch:
      if (!body.paused) touch(body, form, e, scale);
      break;
    default:
      break;  // moves (no browser views yet), hidden
  }
}

void update_ime_area(DesktopBody& body, size_t form) {
  // The window is the top-level form's; the input method serves whichever form of that window
  // takes its keys (an embedded form after a press inside it), whichever form's events called.
  size_t top = form;
  for (int step = 0; step < kMaxEmbeddedDepth; ++step) {
    auto it = body.embedded_forms.find(top);
    if (it == body.embedded_forms.end()) break;
    top = it->second.first;
  }
  if (top >= body.forms.size() || !body.forms[top].window_slot || !body.forms[top].window_slot->surface ||
      !body.forms[top].window_slot->surface->window)
    return;
  size_t keys = top;
  for (int step = 0; step < kMaxEmbeddedDepth; ++step) {
    auto it = body.focus_embedded.find(keys);
    if (it == body.focus_embedded.end()) break;
    auto e = body.embedded_forms.find(it->second);
    if (e == body.embedded_forms.end() || e->second.first != keys) break;
    keys = it->second;
  }
  // The offset of the keyed form's panels up to the window.
  float dx = 0, dy = 0;
  for (size_t inner = keys; inner != top;) {
    auto it = body.embedded_forms.find(inner);
    auto r = panel_content_rect(body, inner);
    if (it == body.embedded_forms.end() || !r) return;
    dx += r->left;
    dy += r->top;
    inner = it->second.first;
  }
  vesk_ui::FormState* s = state_of(body, keys);
  if (!s) return;
  const vesk_ui::ImePlacement ime = vesk_ui::ime_placement(*s, *body.catalogue, text_system(body));
  platform_window::Window& w = *body.forms[top].window_slot->surface->window;
  std::optional<std::array<int, 4>> area;
  if (ime.caret) {
    // Form units to window pixels: the host's run-mode view, then the display's scale.
    vesk_ui::FormState* h = state_of(body, top);
    const vesk_ui::ViewTransform v = h ? vesk_ui::form_view_transform(*h, *body.catalogue) : vesk_ui::ViewTransform{};
    const double scale = vesk_platform::window_scale_factor(w);
    const double px = ((ime.caret->x + dx) * v.scale + v.offset_x) * scale;
    const double py = ((ime.caret->y + dy) * v.scale + v.offset_y) * scale;
    area = std::array<int, 4>{static_cast<int>(std::lround(px)), static_cast<int>(std::lround(py)),
                              std::max(static_cast<int>(std::lround(v.scale * scale)), 1),
                              std::max(static_cast<int>(std::lround(ime.caret->height * v.scale * scale)), 1)};
  }
  w.run_on_window_thread([allowed = ime.allowed, area](platform_window::Window& win) {
    win.set_ime_allowed(allowed);
    if (area) win.set_text_input_rect((*area)[0], (*area)[1], (*area)[2], (*area)[3]);
  });
}

void body_refresh_caret_area(DesktopBody& body, size_t form) {
  update_ime_area(body, form);
  body_request_form_redraw(body, form);
}

}  // namespace vesk_runtime
