// Keys of a form window: where a press or release goes (F6 into a browser view, the debugger, the
// Device or 3D view that took the last press, a game view, a dialog's answer, the menu's access
// letters, the focused control's key actions, the clipboard shortcuts), key and modifier names,
// and the clipboard itself. Text never comes from a key event: the window system reports typed text
// separately, and taking it here too would type every character twice.
#include <algorithm>
#include <cctype>

#include "platform-window/window.h"
#include "vesk-runtime/body_dialogs.h"
#include "vesk-runtime/body_input.h"
#include "vesk-runtime/veskweb.h"
#include "vesk-ui/game.h"
#include "vesk-ui/input.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {

namespace {

using platform_window::LogicalKey;

std::optional<vesk_ui::KeyAction> edit_action(const LogicalKey& key) {
  if (key.kind != LogicalKey::Kind::Named) return std::nullopt;
  using A = vesk_ui::KeyAction;
  static const std::pair<std::string_view, A> kActions[] = {
      {"Tab", A::Tab},       {"Backspace", A::Backspace}, {"Delete", A::Delete}, {"ArrowLeft", A::Left},
      {"ArrowRight", A::Right}, {"ArrowUp", A::Up},        {"ArrowDown", A::Down}, {"Home", A::Home},
      {"End", A::End},       {"Enter", A::Enter},         {"Escape", A::Escape},
  };
  for (const auto& [name, action] : kActions)
    if (key.text == name) return action;
  return std::nullopt;
}

// The selected text of a form: the selected part of each transcript line of a chat selection,
// else the focused control's "text" between caret and anchor. None without a selection, and
// none in a password box, whose text must not leave it.
std::optional<std::string> selected_text(const vesk_ui::FormState& form, const vesk_ui::Catalog& catalog) {
  if (form.chat_selection && form.chat_selection->anchor != form.chat_selection->focus)
    return vesk_ui::chat_selection_text(form);
  if (!form.focus_path) return std::nullopt;
  const vesk_ui::ControlNode& c = vesk_ui::control_at_path(form, *form.focus_path);
  if (c.type_name == "TextBox" && vesk_ui::prop_bool(c, catalog, "password")) return std::nullopt;
  if (c.caret == c.anchor) return std::nullopt;
  const std::string text = vesk_ui::prop_text(c, "text");
  const uint64_t from = std::min(c.caret, c.anchor), to = std::max(c.caret, c.anchor);
  auto boundary = [&](uint64_t i) {
    return i == text.size() || (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80);
  };
  if (to > text.size() || !boundary(from) || !boundary(to)) return std::string();
  return text.substr(from, to - from);
}

size_t key_target_form(DesktopBody& body, size_t form) { return embedded_focus_form(body, form); }

// A key into the form's game input when a visible game view takes keys; the script events it
// raised (the R reset's "on_trigger") are written into their objects and sent. False when the
// game did not use the key, which then takes the usual route.
bool game_key(DesktopBody& body, size_t form, bool down, const LogicalKey& key) {
  vesk_ui::FormState& s = *body.forms[form].state;
  if (!vesk_ui::game_view_takes_keys(s, *body.catalogue)) return false;
  const vesk_ui::GameKeyOutcome out = vesk_ui::game_key_event(s, down, key_name(key));
  for (const vesk_ui::TickEvent& e : out.events) {
    for (const auto& [prop, value] : e.state) vesk_ui::form_set_object_prop(s, *body.catalogue, e.object, prop, value);
    Json j = body_ui_event(s.name, e.object, e.event);
    Json state = Json::object();
    for (const auto& [prop, value] : e.state) state[prop] = value;
    j["state"] = std::move(state);
    body_send_script_message(body, j);
  }
  if (out.used) body_request_form_redraw(body, form);
  return out.used;
}

}  // namespace

std::string key_name(const LogicalKey& key) {
  switch (key.kind) {
    case LogicalKey::Kind::Named:
    case LogicalKey::Kind::Character: return key.text;
    default: return "Unidentified";
  }
}

std::vector<std::string> modifier_names(uint32_t modifiers) {
  std::vector<std::string> out;
  if (modifiers & platform_window::kModifierShift) out.emplace_back("shift");
  if (modifiers & platform_window::kModifierControl) out.emplace_back("ctrl");
  if (modifiers & platform_window::kModifierAlt) out.emplace_back("alt");
  if (modifiers & platform_window::kModifierSuper) out.emplace_back("meta");
  return out;
}

vesk_pal::Result<std::string> clipboard_read_text() { return platform_window::clipboard_get_text(); }
vesk_pal::Status clipboard_write_text(std::string_view text) { return platform_window::clipboard_set_text(text); }

void body_key_event(DesktopBody& body, platform_window::EventLoop*, size_t form,
                    const platform_window::WindowEvent& e) {
  if (form >= body.forms.size() || !body.forms[form].state) return;
  const bool shift = (body.modifiers & platform_window::kModifierShift) != 0;
  if (!e.pressed) {
    if (body.paused) return;
    vesk_ui::FormState& s = *body.forms[form].state;
    if (s.key_target) {
      body_deliver_form_events(body, form, vesk_ui::target_key_event(s, false, key_name(e.key), modifier_names(body.modifiers)));
      return;
    }
    (void)game_key(body, form, false, e.key);
    return;
  }
  // F6 moves the keyboard into the form's next shown browser view, when it has one.
  if (e.key.kind == LogicalKey::Kind::Named && e.key.text == "F6" &&
      browser_focus_traversal(body, form, std::nullopt, true))
    return;
  const size_t target = key_target_form(body, form);
  if (body.paused) {
    if (e.key.kind == LogicalKey::Kind::Named && e.key.text == "F5")
      body_send_script_message(body, Json{{"kind", "debug"}, {"seq", 0}, {"command", "continue"}, {"arguments", Json::object()}});
    return;
  }
  vesk_ui::FormState& s = *body.forms[target].state;
  const vesk_ui::Catalog& catalog = *body.catalogue;
  // The Device or 3D view that took the last press keeps the keys, even beside a game view.
  if (s.key_target) {
    if (!e.repeat)
      body_deliver_form_events(body, target, vesk_ui::target_key_event(s, true, key_name(e.key), modifier_names(body.modifiers)));
    return;
  }
  // A held key is one press to a game: auto-repeat must not reset it over and over.
  if (!e.repeat && game_key(body, target, true, e.key)) return;
  const auto action = edit_action(e.key);
  if (action && body.forms[target].dialog &&
      (*action == vesk_ui::KeyAction::Enter || *action == vesk_ui::KeyAction::Escape)) {
    const DialogDescription& d = *body.forms[target].dialog;
    const std::string answer = *action == vesk_ui::KeyAction::Enter ? d.default_button : d.cancel_button;
    body_resolve_ai_write(body, target, answer);
    return;
  }
  vesk_ui::InputOutcome out;
  // Alt with a letter opens the menu bar's item of that letter, or picks one in the open menu.
  if ((body.modifiers & platform_window::kModifierAlt) && !(body.modifiers & platform_window::kModifierControl) &&
      e.key.kind == LogicalKey::Kind::Character) {
    if (auto menu = vesk_ui::menu_access_key(s, catalog, e.key.text)) {
      body_deliver_form_events(body, target, std::move(*menu));
      return;
    }
  }
  if (body.modifiers & platform_window::kModifierControl) {
    if (e.key.kind == LogicalKey::Kind::Character && e.key.text.size() == 1) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(e.key.text[0])));
      if (c == 'a') {
        out = vesk_ui::on_key_action(s, catalog, vesk_ui::KeyAction::SelectAll, false);
      } else if (c == 'c' || c == 'x') {
        auto text = selected_text(s, catalog);
        if (!text) return;
        if (!clipboard_write_text(*text)) return;  // a clipboard failure is dropped
        if (c == 'x') out = vesk_ui::on_key_action(s, catalog, vesk_ui::KeyAction::Delete, false);
      } else if (c == 'v') {
        auto text = clipboard_read_text();
        if (!text) return;
        out = vesk_ui::on_text_edit(s, catalog, *text);
      }
    } else if (action) {
      out = vesk_ui::on_key_action(s, catalog, *action, shift);
    }
  } else if (action) {
    out = vesk_ui::on_key_action(s, catalog, *action, shift);
  }
  body_deliver_form_events(body, target, std::move(out));
}

}  // namespace vesk_runtime
