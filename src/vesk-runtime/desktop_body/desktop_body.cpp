// The desktop body's handlers: posted events, redraw requests with their deferral, quit, the idle
// schedule and the ticker threads.
#include "vesk-runtime/desktop_body.h"
#include "vesk-runtime/veskrust_host.h"
#include "vesk-runtime/veskweb.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform-stdio/executable.h"
#include "platform-window/event_loop.h"
#include "body_text.h"
#include "vesk-platform/log.h"
#include "vesk-platform/native.h"
#include "vesk-runtime/ai_form.h"
#include "vesk-runtime/body_dialogs.h"
#include "vesk-runtime/body_input.h"
#include "vesk-runtime/body_services.h"
#include "vesk-runtime/body_timers.h"
#include "vesk-runtime/control_messages.h"
#include "vesk-runtime/control_services.h"
#include "vesk-runtime-ai-lab/ai_lab.h"
#include "vesk-runtime/form_services.h"
#include "vesk-runtime/form_window.h"
#include "vesk-ui/draw.h"
#include "vesk-ui/form.h"
#include "vesk-ui/input.h"
#include "platform-window/window.h"
#include "vesk-ui/plant.h"
#include "vesk-ui/props.h"
#include "vesk-ui/scene3d_v2.h"
#include "vesk-ui/tick.h"
#include "vesk-pal/text.h"

namespace vesk_runtime {

DesktopBody::DesktopBody()
    : catalogue(&vesk_ui::Catalog::builtin()),
      text(std::make_unique<BodyText>()),
      control_services(std::make_unique<ControlServices>()) {}
DesktopBody::~DesktopBody() {
  // Timer threads end within one sleep slice of their stop flag.
  for (auto& [key, stop] : timers) stop->store(true);
  for (auto& t : timer_threads)
    if (t.thread.joinable()) t.thread.join();
}

std::unique_ptr<DesktopBody> body_create(std::shared_ptr<platform_window::UserEventQueue> queue,
                                         std::string project_root) {
  auto body = std::make_unique<DesktopBody>();
  body->project_dir = project_root;
  body->ai_model = std::make_unique<ai_lab::AiModelState>(
      std::move(project_root),
      std::filesystem::path(platform_stdio::executable_path()).parent_path().string());
  body->proxy = BodyEventProxy(body->loop_state, std::move(queue));
  return body;
}

uint64_t body_next_wait_ticket(DesktopBody& body) { return ++body.wait_ticket_counter; }

OpenForm& form_at_index(DesktopBody& body, size_t index) {
  if (index >= body.forms.size()) {
    std::fprintf(stderr, "internal error: form index %zu of %zu\n", index, body.forms.size());
    std::abort();
  }
  return body.forms[index];
}

Json body_ui_event(std::string_view form, std::string_view object, std::string_view event) {
  Json j = Json::object();
  j["kind"] = "event";
  j["type"] = "ui";
  j["form"] = form;
  j["object"] = object;
  j["event"] = event;
  return j;
}

void body_send_script_message(DesktopBody& body, const Json& message) {
  if (body.veskrust && veskrust_dispatch_event(body, message)) return;
  if (body.script_sink) body.script_sink(message);
}

void body_emit_output(DesktopBody& body, std::string_view stream, std::string_view text) {
  if (stream == "stderr") {
    // Each text is kept whole while the buffer holds at most 3,999 bytes: the start-up text
    // until the host says "ready", and after it what comes before the first window opens (a
    // form that does not compile): both are shown when the scripts end before any window.
    constexpr size_t kStderrKeep = 3999;
    std::string* kept = !body.host_ready ? &body.host_stderr : !body.main_form ? &body.prewindow_stderr : nullptr;
    if (kept && kept->size() <= kStderrKeep) kept->append(text);
  }
  if (body.output_sink) body.output_sink(stream, text);
}

namespace {

size_t resolve_host_form(const DesktopBody& body, size_t form) {
  for (int i = 0; i < 16; ++i) {
    auto it = body.embedded_forms.find(form);
    if (it == body.embedded_forms.end()) break;
    form = it->second.first;
  }
  return form;
}

void window_request_redraw(OpenForm& form) {
  if (form.window_slot) form.window_slot->redraw_requested = true;
}

const std::string& form_name(const DesktopBody& body, size_t form) {
  static const std::string kNone;
  return form < body.forms.size() && body.forms[form].state ? body.forms[form].state->name : kNone;
}

// A caret blinks in a focused TextBox, Memo or AIChat.
bool form_has_blinking_caret(const vesk_ui::FormState& form) {
  if (!form.focus_path) return false;
  const std::string& type = vesk_ui::control_at_path(form, *form.focus_path).type_name;
  return type == "TextBox" || type == "Memo" || type == "AIChat";
}

bool visible(const vesk_ui::ControlNode& node, const vesk_ui::Catalog& catalog) {
  return vesk_ui::prop_bool(node, catalog, "visible");
}

// Whether a form has something that moves by itself; only such forms are ticked. Runs on every
// frame tick, so it walks only the form's kept list of such controls.
bool form_animates(const vesk_ui::FormState& form, const vesk_ui::Catalog& catalog) {
  const auto moving = vesk_ui::form_moving_controls(form);
  for (const vesk_ui::MovingControl& m : *moving) {
    const vesk_ui::ControlNode& node = vesk_ui::control_at_path(form, m.path);
    const std::string& type = m.type;
    if (type == "Pipe") {
      if (visible(node, catalog) && vesk_ui::pipe_style_resolve(form, catalog, node).flowing) return true;
    } else if (type == "Device") {
      return true;  // its blinking and running states are the tick's to judge
    } else if (type == "Trend") {
      if (vesk_ui::trend_animates(form, catalog, node)) return true;
    } else if (type == "Region") {
      if (vesk_ui::region_animates(form, catalog, m.path)) return true;
    } else if (type == "Scene3D") {
      if (vesk_ui::scene3d_animates(form, catalog, m.path)) return true;
    } else if (type == "AIObserver") {
      // Its propagation pulse moves on the tick, like the 3D views' animations.
      if (vesk_ui::ai_observer_animates(form, catalog, node)) return true;
    } else if (type == "GameView2D" || type == "GameView3D" || type == "RobotArm3D") {
      if (visible(node, catalog)) return true;
    }
  }
  return false;
}

bool form_has_running_game_view(const vesk_ui::FormState& form, const vesk_ui::Catalog& catalog) {
  const auto moving = vesk_ui::form_moving_controls(form);
  for (const vesk_ui::MovingControl& m : *moving) {
    if (m.type != "GameView2D" && m.type != "GameView3D") continue;
    if (visible(vesk_ui::control_at_path(form, m.path), catalog)) return true;
  }
  return false;
}

// Writes the queued tick events' states into their objects, then sends them: game views first,
// then robot arms.
void deliver_tick_events(DesktopBody& body, vesk_ui::FormState& form) {
  std::vector<vesk_ui::TickEvent> events;
  auto take = [&](auto& views) {
    for (auto& [name, game] : views) {
      for (auto& e : game.events) events.push_back(std::move(e));
      game.events.clear();
    }
  };
  take(form.game.views_2d);
  take(form.game.views_3d);
  for (auto& [name, arm] : form.views.robot_states) {
    for (auto& e : arm.events) events.push_back(std::move(e));
    arm.events.clear();
  }
  for (const auto& e : events)
    for (const auto& [prop, value] : e.state)
      vesk_ui::form_set_object_prop(form, *body.catalogue, e.object, prop, value);
  for (const auto& e : events) {
    Json j = body_ui_event(form.name, e.object, e.event);
    Json state = Json::object();
    for (const auto& [prop, value] : e.state) state[prop] = value;
    j["state"] = std::move(state);
    body_send_script_message(body, j);
  }
}

void frame_tick(DesktopBody& body) {
  auto now = BodyClock::now();
  auto since = now - body.last_frame_tick;
  body.last_frame_tick = now;
  if (body.paused) {
    body.ticker_period->store(kIdleTickerPeriodUs);
    return;
  }
  const float dt = body_frame_tick_dt(since);
  const vesk_ui::Catalog& catalog = *body.catalogue;
  for (size_t i = 0; i < body.forms.size(); ++i) {
    OpenForm& f = body.forms[i];
    if (!f.window_slot && !body.embedded_forms.count(i)) continue;
    if (!f.state || !form_animates(*f.state, catalog)) continue;
    const bool changed = body.tick ? body.tick(*f.state, dt) : vesk_ui::tick_form(*f.state, catalog, dt);
    if (!changed) continue;
    deliver_tick_events(body, *f.state);
    body_request_form_redraw(body, i, now);
  }
  // The ticker's next period: fast for game views, the display's rate for animated 3D.
  bool game_view = false, animating_3d = false;
  std::optional<double> refresh;
  for (size_t i = 0; i < body.forms.size() && !game_view; ++i) {
    const OpenForm& f = body.forms[i];
    if (f.window_slot && f.state && form_has_running_game_view(*f.state, catalog)) game_view = true;
  }
  for (size_t i = 0; i < body.forms.size() && !game_view && !animating_3d; ++i) {
    const OpenForm& f = body.forms[i];
    if (!f.window_slot || !f.state) continue;
    bool any = vesk_ui::form_animates_3d(*f.state, catalog);
    for (const auto& [embedded, host] : body.embedded_forms)
      if (!any && host.first == i && embedded < body.forms.size() && body.forms[embedded].state)
        any = vesk_ui::form_animates_3d(*body.forms[embedded].state, catalog);
    if (!any) continue;
    animating_3d = true;
    if (f.window_slot->surface && f.window_slot->surface->window)
      refresh = f.window_slot->surface->window->refresh_rate();
  }
  body.ticker_period->store(body_ticker_period_us(false, game_view, animating_3d, refresh));
}

}  // namespace

void body_request_form_redraw(DesktopBody& body, size_t form, BodyClock::time_point now) {
  size_t host = resolve_host_form(body, form);
  if (host >= body.forms.size() || !body.forms[host].window_slot) return;
  if (!body.in_host_message) {
    window_request_redraw(body.forms[host]);
    return;
  }
  body.pending_redraws.emplace(host, now);  // keeps the earliest request
}

void body_deliver_form_events(DesktopBody& body, size_t form, vesk_ui::InputOutcome outcome) {
  if (form >= body.forms.size() || !body.forms[form].state) return;
  if (body.forms[form].dialog) {
    // A dialog's events never reach the scripts: a button click or a submit answers it.
    for (const auto& [object, event] : outcome.events) {
      std::optional<std::string> answer;
      if (object.starts_with("btn_")) {
        if (event == "on_click") answer = object.substr(4);
      } else if (event == "on_submit") {
        answer = "ok";
      }
      if (answer) {
        body_resolve_ai_write(body, form, *answer);
        return;
      }
    }
    if (outcome.redraw) body_refresh_caret_area(body, form);
    return;
  }
  const vesk_ui::FormState& state = *body.forms[form].state;
  for (const auto& [object, event] : outcome.events) {
    auto path = vesk_ui::find_control_path(state, object);
    if (path && !path->empty() && vesk_ui::control_at_path(state, *path).type_name == "AIChat" &&
        aichat_handle_event(body, form, object, event))
      continue;  // the chat service answers these, never the scripts
    if (!body.forms[form].state) return;
    body_send_script_message(body, body_ui_event(state.name, object, event));
  }
  for (auto& e : outcome.arg_events) {
    Json j = body_ui_event(state.name, e.object, e.event);
    j["args"] = Json(std::move(e.args));
    body_send_script_message(body, j);
  }
  if (outcome.redraw) body_refresh_caret_area(body, form);
}

void body_request_quit(DesktopBody& body, platform_window::EventLoop* loop) {
  if (body.exit_requested) return;
  body.exit_requested = true;
  Json quit = Json::object();
  quit["kind"] = "event";
  quit["type"] = "quit";
  body_send_script_message(body, quit);
  body_stop_workers(body);
  if (loop) loop->request_exit();
}

void body_note_scripts_ended(DesktopBody& body) {
  if (body.main_form || body.exit_requested || body.start_failed) return;
  // A host that said "ready" and ends quietly without a form is a project without windows; one
  // that first wrote errors (a form that does not compile) failed to start it.
  if (body.host_ready && body.host_stderr.empty() && body.prewindow_stderr.empty()) return;
  body.start_failed = true;
  if (body.quiet || body.link_attached) return;
  // What the host wrote on stderr tells the user why it ended (no box in scripted runs). That
  // text is on the error stream already: without a display it is not written a second time.
  std::string text(vesk_pal::trim_unicode(body.host_stderr + body.prewindow_stderr));
  if (text.empty()) {
    vesk_platform::message_box_warning("Tolva", "Python 宿主没有启动起来。");
    return;
  }
  if (!vesk_platform::message_box_shows()) return;
  if (body.script_error_shown) {
    // The error that ended the scripts is in a box already: the run ends once it is closed.
    while (body.script_error_box->load()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return;
  }
  vesk_platform::message_box_warning("Tolva", text);
}

void body_show_script_error(DesktopBody& body, std::string_view text) {
  if (body.quiet || body.link_attached || !vesk_platform::message_box_shows()) return;
  if (body.script_error_box->exchange(true)) return;
  body.script_error_shown = true;
  vesk_platform::log_line("script error shown in a message box");
  try {
    std::thread([open = body.script_error_box, message = std::string(vesk_pal::trim_unicode(text))] {
      vesk_platform::message_box_warning("Tolva", message);
      open->store(false);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had (memory or threads run out): the error is on the error stream and in
    // the log already, and the window goes on.
    body.script_error_box->store(false);
    body.script_error_shown = false;
  }
}

void body_on_host_ended(DesktopBody& body, platform_window::EventLoop* loop) {
  body_note_scripts_ended(body);
  body_request_quit(body, loop);
}

void body_user_event(DesktopBody& body, platform_window::EventLoop* loop, BodyEvent event) {
  std::visit(
      [&](auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, body_event::FromHost>) {
          body.last_host_message = BodyClock::now();
          body.in_host_message = true;
          if (body.host_dispatch) body.host_dispatch(body, loop, e.message);
          body.in_host_message = false;
        } else if constexpr (std::is_same_v<E, body_event::HostEnded>) {
          body_on_host_ended(body, loop);
        } else if constexpr (std::is_same_v<E, body_event::ControlMessage>) {
          // The requests of a client that has gone are not run: their replies would have no
          // one to go to but the next client.
          if (e.client && body.studio_client_connected && !body.studio_client_connected(e.client)) return;
          body.control_client = e.client;
          handle_control_message(body, loop, e.message);
          body.control_client = 0;
        } else if constexpr (std::is_same_v<E, body_event::Quit>) {
          body_request_quit(body, loop);
        } else if constexpr (std::is_same_v<E, body_event::PointsChanged>) {
          for (const PointUpdate& u : e.updates) body_apply_point_update(body, u);
        } else if constexpr (std::is_same_v<E, body_event::TimerFired>) {
          body_timer_fired(body, e);
        } else if constexpr (std::is_same_v<E, body_event::FormTick>) {
          if (body.paused || e.form >= body.forms.size()) return;
          const std::string& name = form_name(body, e.form);
          body_send_script_message(body, body_ui_event(name, name, "tick"));
        } else if constexpr (std::is_same_v<E, body_event::ToHost>) {
          body_send_script_message(body, e.value);
        } else if constexpr (std::is_same_v<E, body_event::RunOnBody>) {
          if (e.run) e.run(body);
        } else if constexpr (std::is_same_v<E, body_event::RunWithLoop>) {
          if (e.run && loop) e.run(body, *loop);
        } else if constexpr (std::is_same_v<E, body_event::FrameTick>) {
          frame_tick(body);
        } else if constexpr (std::is_same_v<E, body_event::EquipmentStates>) {
          deliver_equipment_events(body, e.states);
        } else if constexpr (std::is_same_v<E, body_event::DeviceEvent>) {
          body_device_event(body, std::move(e));
        } else if constexpr (std::is_same_v<E, body_event::TrendSample>) {
          body_trend_sample(body, e.form, e.object);
        }
      },
      event);
}

std::optional<BodyClock::time_point> body_about_to_wait(DesktopBody& body, BodyClock::time_point now,
                                                        uint64_t ui_clock_ms) {
  const bool cameras = body_poll_cameras(body, now);
  std::vector<IdleForm> forms(body.forms.size());
  for (size_t i = 0; i < body.forms.size(); ++i) {
    const OpenForm& f = body.forms[i];
    forms[i].has_window = f.window_slot.has_value();
    if (f.window_slot && f.state) forms[i].blinking_caret = form_has_blinking_caret(*f.state);
  }
  // Device events left over from a flood come back in the next pass, after the windows' own.
  const std::optional<BodyClock::time_point> devices = body_pump_device_events(body);
  IdleOutcome out = body_plan_idle(now, body.last_host_message, body.pending_redraws, forms, cameras,
                                   ui_clock_ms, vesk_ui::caret_blink_epoch(), body.caret_phase);
  if (devices && (!out.until || *out.until > *devices)) out.until = *devices;
  for (size_t f : out.redraw) window_request_redraw(body.forms[f]);
  // Web views follow their controls and get the engine's work run here, on the main thread;
  // while any exists the loop comes back soon, since the engine's events do not wake it.
  for (size_t f = 0; f < body.forms.size(); ++f)
    if (body.forms[f].window_slot || !body.forms[f].browsers.empty()) body_sync_browsers(body, f);
  if (body_pump_browsers(body)) {
    const auto soon = now + std::chrono::milliseconds(10);
    if (!out.until || *out.until > soon) out.until = soon;
  }
  return out.until;
}

}  // namespace vesk_runtime
