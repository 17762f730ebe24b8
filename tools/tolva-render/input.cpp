// --input: each step is an object with one verb — "down", "move", "up", "click" ([x, y]),
// "wheel" ([x, y, delta]), "text", "preedit" (with an optional "cursor"), "key" (a key name with
// an optional "shift"), "leave", "cancel", "wait_ms" or "draw" (true: the form is drawn once, off
// screen, as a window shows a frame between inputs, so that what drawing records for the input
// handlers, such as a chat's laid-out transcript, is there for the next step); or one of the view steps of tolva-view
// ("call", "tick", "ticks", "key" with [name, down], "set", "get", "focus", "design"), so a
// picture can follow script calls and ticks. The clock starts at 0 and only "wait_ms" advances
// it; nothing sleeps.
#include "input.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

#include "steps.h"
#include "vesk-render/canvas.h"
#include "vesk-ui/draw.h"
#include "vesk-ui/input.h"
#include "vesk-ui/layout.h"

namespace tolva_render {

namespace {

using vesk_ui::Json;
using vesk_ui::KeyAction;

std::optional<KeyAction> key_action(std::string_view name) {
  static const std::pair<std::string_view, KeyAction> kKeys[] = {
      {"Tab", KeyAction::Tab},          {"Backspace", KeyAction::Backspace},
      {"Delete", KeyAction::Delete},    {"ArrowLeft", KeyAction::Left},
      {"ArrowRight", KeyAction::Right}, {"ArrowUp", KeyAction::Up},
      {"ArrowDown", KeyAction::Down},   {"Left", KeyAction::Left},
      {"Right", KeyAction::Right},      {"Up", KeyAction::Up},
      {"Down", KeyAction::Down},        {"Home", KeyAction::Home},
      {"End", KeyAction::End},          {"Enter", KeyAction::Enter},
      {"Escape", KeyAction::Escape},    {"SelectAll", KeyAction::SelectAll},
  };
  for (const auto& [n, a] : kKeys)
    if (n == name) return a;
  return std::nullopt;
}

bool numbers(const Json& v, size_t count) {
  if (!v.is_array() || v.size() != count) return false;
  for (const Json& e : v)
    if (!e.is_number()) return false;
  return true;
}

void draw_off_screen(vesk_ui::FormState& form, const vesk_ui::Catalog& catalog, vesk_ui::TextSystem text) {
  const vesk_ui::Size live = vesk_ui::form_live_size(form, catalog);
  const auto side = [](float v) { return static_cast<uint32_t>(std::clamp(std::round(v), 1.0f, 16384.0f)); };
  auto target = vesk_render::PixelBuffer::make(side(live.width), side(live.height));
  if (!target) return;
  vesk_render::Canvas canvas = vesk_render::canvas_new(*target);
  vesk_ui::draw_form(form, canvas, text, catalog);
}

void print(std::ostream& out, const vesk_ui::InputOutcome& outcome) {
  for (const auto& [object, event] : outcome.events) out << Json::array({object, event}).dump() << "\n";
  for (const auto& e : outcome.arg_events) {
    Json args = Json::array();
    for (const Json& a : e.args) args.push_back(a);
    out << Json::array({e.object, e.event, std::move(args)}).dump() << "\n";
  }
}

}  // namespace

std::string check_input_steps(const Json& steps) {
  if (!steps.is_array()) return "expected a JSON array of steps";
  for (size_t i = 0; i < steps.size(); ++i) {
    const Json& s = steps[i];
    const std::string at = "step " + std::to_string(i + 1) + ": ";
    if (!s.is_object() || s.empty()) return at + "expected an object with one verb";
    if (tolva_view::is_view_step(s)) {
      if (std::string why = tolva_view::check_view_step(s); !why.empty()) return at + why;
      continue;
    }
    const std::string verb = s.begin().key();
    auto only = [&](std::initializer_list<std::string_view> extra) {
      for (auto it = s.begin(); it != s.end(); ++it) {
        if (it.key() == verb) continue;
        bool known = false;
        for (auto e : extra) known = known || it.key() == e;
        if (!known) return false;
      }
      return true;
    };
    if (verb == "down" || verb == "move" || verb == "up" || verb == "click") {
      if (!numbers(s[verb], 2) || !only({})) return at + "\"" + verb + "\" expects [x, y]";
    } else if (verb == "wheel") {
      if (!numbers(s[verb], 3) || !only({})) return at + "\"wheel\" expects [x, y, delta]";
    } else if (verb == "text") {
      if (!s[verb].is_string() || !only({})) return at + "\"text\" expects a string";
    } else if (verb == "preedit") {
      if (!s[verb].is_string() || !only({"cursor"}) ||
          (s.contains("cursor") && !s["cursor"].is_number_unsigned()))
        return at + "\"preedit\" expects a string and an optional \"cursor\" byte offset";
    } else if (verb == "key") {
      if (!s[verb].is_string() || !only({"shift"}) || (s.contains("shift") && !s["shift"].is_boolean()))
        return at + "\"key\" expects a key name and an optional boolean \"shift\"";
    } else if (verb == "leave" || verb == "cancel" || verb == "draw") {
      if (s[verb] != true || !only({})) return at + "\"" + verb + "\" expects true";
    } else if (verb == "wait_ms") {
      if (!s[verb].is_number_unsigned() || !only({})) return at + "\"wait_ms\" expects a whole number of milliseconds";
    } else {
      return at + "unknown verb \"" + verb + "\"";
    }
  }
  return {};
}

void play_input_steps(vesk_ui::FormState& form, const vesk_ui::Catalog& catalog,
                      vesk_ui::TextSystem text, const Json& steps, std::ostream& out,
                      std::optional<bool>& needs_frame) {
  uint64_t clock_ms = 0;
  for (const Json& s : steps) {
    if (tolva_view::is_view_step(s)) {
      if (auto answer = tolva_view::run_view_step(form, catalog, s, out)) needs_frame = answer;
      continue;
    }
    const std::string verb = s.begin().key();
    const Json& v = s[verb];
    const vesk_ui::InputTime now{clock_ms, double(clock_ms) / 1000};
    auto at = [&](size_t i) { return v[i].get<float>(); };
    vesk_ui::InputOutcome outcome;
    if (verb == "down") outcome = vesk_ui::on_mouse_down(form, catalog, text, at(0), at(1), now);
    else if (verb == "move") outcome = vesk_ui::on_mouse_move(form, catalog, text, at(0), at(1), now);
    else if (verb == "up") outcome = vesk_ui::on_mouse_up(form, catalog, at(0), at(1), now);
    else if (verb == "click") outcome = vesk_ui::simulate_click(form, catalog, text, at(0), at(1), now);
    else if (verb == "wheel") outcome = vesk_ui::on_mouse_wheel(form, catalog, text, at(0), at(1), at(2), now);
    else if (verb == "text") outcome = vesk_ui::on_text_edit(form, catalog, v.get<std::string>());
    else if (verb == "preedit") {
      std::optional<uint64_t> cursor;
      if (s.contains("cursor")) cursor = s["cursor"].get<uint64_t>();
      outcome = vesk_ui::on_preedit(form, v.get<std::string>(), cursor);
    } else if (verb == "key") {
      // An unknown key name does nothing, as an unmapped key of a window.
      if (auto action = key_action(v.get<std::string>()))
        outcome = vesk_ui::on_key_action(form, catalog, *action, s.value("shift", false));
    } else if (verb == "leave") outcome = vesk_ui::form_pointer_leave(form);
    else if (verb == "cancel") outcome = vesk_ui::form_cancel_pointer_capture(form);
    else if (verb == "wait_ms") clock_ms += v.get<uint64_t>();
    else if (verb == "draw") draw_off_screen(form, catalog, text);
    print(out, outcome);
  }
}

}  // namespace tolva_render
