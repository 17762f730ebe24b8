// Dialogs built as forms from generated `.fm` text, the modal stack that disables the other
// windows, closing a form's window, and the ordered release of its composition surface.
#include "vesk-runtime/body_dialogs.h"

#include <algorithm>
#include <charconv>

#include "body_text.h"
#include "platform-window/window.h"
#include "vesk-fm/document.h"
#include "vesk-platform/log.h"
#include "vesk-runtime/body_timers.h"
#include "vesk-runtime/form_services.h"
#include "vesk-runtime/form_window.h"
#include "vesk-text/text.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {

using vesk_pal::fail;

namespace {

// One row per dialog type. An empty title makes dialog_layout fall back to the main window's
// title, and an empty mark means no disc is drawn, so the colour is then unused.
struct DialogType {
  std::string_view name, title, mark, colour;
};
// The "custom" row also serves input dialogs, which is why they have no mark. The names are
// repeated in dialog_layout's error text for an unknown type, so a new row has to be added there
// too.
constexpr DialogType kTypes[] = {
    {"information", "提示", "i", "$FF2F5BEA"},
    {"warning", "警告", "!", "$FFF59E0B"},
    {"error", "错误", "×", "$FFE5484D"},
    {"confirmation", "确认", "?", "$FF2F5BEA"},
    {"custom", "", "", ""},
};

// A spec that is not an object, a missing key and a value that is not a string all give the empty
// string, so callers handle malformed entries exactly like absent ones.
std::string text_at(const Json& spec, const char* key) {
  if (!spec.is_object()) return {};
  auto it = spec.find(key);
  return it != spec.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The shortest decimal text of a 32-bit float (440, 47.5).
std::string number(float v) {
  char buf[32];
  // std::to_chars ignores the locale, so the generated form text gets a "." as decimal point on
  // every system.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

}  // namespace

// Works from the spec and the measured message height alone and touches no body state. Title,
// message and captions are not written into the form text; body_create_dialog sets them as
// properties once the form is loaded. Fails on an empty button list, an unknown button or an
// unknown type.
vesk_pal::Result<DialogLayout> dialog_layout(const Json& spec, std::string_view main_title,
                                             float message_text_height) {
  DialogLayout out;
  const bool input = text_at(spec, "dialog") == "input";
  std::string type = "custom";
  if (input) {
    out.buttons = {"ok", "cancel"};
  } else {
    type = text_at(spec, "type");
    // The list is taken whole or not at all: ["yes", 3] is dropped for a single "ok", while an
    // empty array counts as usable and is refused below.
    auto it = spec.is_object() ? spec.find("buttons") : spec.end();
    bool usable = it != spec.end() && it->is_array();
    if (usable)
      for (const Json& b : *it) usable = usable && b.is_string();
    if (usable)
      for (const Json& b : *it) out.buttons.push_back(b.get<std::string>());
    else
      out.buttons = {"ok"};
  }
  if (out.buttons.empty()) return fail("对话框至少要一个按钮");
  // Button names become part of control names in the form text, so each must be a known one before
  // any text is built.
  for (const std::string& b : out.buttons)
    if (!dialog_button_caption(b))
      return fail("没有按钮 " + b + "；可用：yes、no、ok、cancel、abort、retry、ignore、all、no_to_all、yes_to_all、help、close");
  const DialogType* kind = nullptr;
  for (const DialogType& t : kTypes)
    if (t.name == type) kind = &t;
  // A missing "type" arrives here as an empty string and fails like an unknown one; input dialogs
  // keep "custom" and always pass.
  if (!kind) return fail("没有对话框类型 " + type + "；可用：information、warning、error、confirmation、custom");

  out.title = text_at(spec, "title");
  if (out.title.empty()) out.title = kind->name == "custom" ? std::string(main_title) : std::string(kind->title);
  out.mark = std::string(kind->mark);
  const auto has = [&](std::string_view b) { return std::find(out.buttons.begin(), out.buttons.end(), b) != out.buttons.end(); };
  const std::string default_button = text_at(spec, "default_button");
  DialogDescription& d = out.description;
  d.input = input;
  d.default_text = text_at(spec, "default");
  // The requested default counts only if it is among the buttons; then "ok" is tried, then the
  // first button. So yes/no without a request defaults to "yes".
  d.default_button = has(default_button) ? default_button : has("ok") ? std::string("ok") : out.buttons.front();
  d.cancel_button = out.buttons.back();
  // The list is in order of preference and the last button is the fallback: yes/no/all cancels
  // with "no", while yes/retry, with none of these names, cancels with "retry".
  for (std::string_view c : {"cancel", "no", "close", "abort", "ignore", "ok"})
    if (has(c)) {
      d.cancel_button = std::string(c);
      break;
    }

  const bool marked = !out.mark.empty();
  // Layout in form units. The text starts at 64 beside the disc (24 + 28 + a gap of 12), else at
  // 24, and keeps 24 free on the right. b is the top of the button row: 20 below the message, or
  // 12 below the text box, which itself sits 12 below the message. A one-line warning has h = 26
  // and b = 70, so the form is 122 high: 32 for the buttons and 20 beneath them.
  const float m = marked ? 64.0f : 24.0f;
  const float w = 440.0f - m - 24.0f;
  const float h = std::max(message_text_height, 22.0f) + 4.0f;
  const float b = h + 24.0f + (input ? 56.0f : 20.0f);
  std::string& t = out.form_text;
  t = "Form Dialog:\n    width = 440\n    height = " + number(b + 52.0f) +
      "\n    resizable = False\n    color = $FFFFFFFF\n";
  // The mark is white on the coloured disc. A Label's "color" is its background, which would
  // paint a white band over the disc and leave the mark dark, so it takes text_color.
  if (marked)
    t += "    Panel icon:\n        left = 24\n        top = 22\n        width = 28\n        height = 28\n"
         "        corner_radius = 14\n        color = " + std::string(kind->colour) +
         "\n        Label mark:\n            left = 0\n            top = 2\n            width = 28\n"
         "            height = 24\n            font_size = 16\n            text_color = $FFFFFFFF\n"
         "            text_align = \"center\"\n";
  t += "    Label message:\n        left = " + number(m) + "\n        top = 24\n        width = " + number(w) +
       "\n        height = " + number(h) + "\n        font_size = 14\n        word_wrap = True\n";
  if (input)
    t += "    TextBox input:\n        left = " + number(m) + "\n        top = " + number(h + 36.0f) +
         "\n        width = " + number(w) + "\n        height = 32\n";
  const size_t n = out.buttons.size();
  for (size_t i = 0; i < n; ++i) {
    const std::string& name = out.buttons[i];
    // The row is right-aligned with a step of 96 (88 wide plus a gap of 8). The last button is at
    // 328 and ends at 416, in line with the message's right edge; of two buttons the first is at
    // 232.
    t += "    Button btn_" + name + ":\n        left = " + number(424.0f - 96.0f * static_cast<float>(n - i)) +
         "\n        top = " + number(b) + "\n        width = 88\n        height = 32\n";
    // The default button keeps the Button type's own colours, which sets it apart from the plain
    // white ones.
    if (name != d.default_button)
      t += "        color = $FFFFFFFF\n        text_color = $FF1B1F24\n        border_color = $FFC4C9D2\n"
           "        border_width = 1\n";
  }
  return out;
}

// Adds the dialog as a form record and returns its index. No window is opened and no modal is
// pushed here. Every failure returns before the record is added, so body.forms is then unchanged.
vesk_pal::Result<size_t> body_create_dialog(DesktopBody& body, const Json& spec) {
  std::string main_title = "Tolva";
  if (body.main_form && *body.main_form < body.forms.size() && body.forms[*body.main_form].state)
    main_title = vesk_ui::form_window_title(*body.forms[*body.main_form].state);
  const std::string message = text_at(spec, "text");
  // The message has to be measured before the layout exists, so this predicts whether there will
  // be a mark. An unknown type counts as marked, which does no harm because dialog_layout then
  // fails.
  const bool marked = [&] {
    if (text_at(spec, "dialog") == "input") return false;
    const std::string type = text_at(spec, "type");
    return type != "custom";
  }();
  // Must stay equal to the message width in dialog_layout (352 with a mark, 392 without);
  // otherwise the text wraps differently from how it was measured and the height is off.
  const float width = 440.0f - (marked ? 64.0f : 24.0f) - 24.0f;
  const vesk_text::TextBuffer measured = vesk_text::make_ui_text_buffer(body.text->engine, message, 14.0f, width, std::nullopt);
  auto layout = VESK_TRY(dialog_layout(spec, main_title, vesk_text::text_buffer_height(measured)));

  auto document = vesk_fm::fm_parse_document(layout.form_text);
  if (!document) return fail(document.error());
  const vesk_ui::Catalog& catalog = *body.catalogue;
  // Uses the token the next body_push_modal will hand out; the counter itself is not advanced
  // here.
  const std::string name = "_dialog" + std::to_string(body.modal_counter + 1);
  auto loaded = vesk_ui::load_form_layers(catalog, name, *document);
  if (!loaded) return fail(loaded.error());
  auto state = std::make_shared<vesk_ui::FormState>(std::move(*loaded));
  // Setting these texts as properties keeps quotes and line breaks in them from being parsed as
  // form text.
  vesk_ui::form_set_object_prop(*state, catalog, state->name, "title", layout.title);
  vesk_ui::form_set_object_prop(*state, catalog, "message", "text", message);
  if (!layout.mark.empty()) vesk_ui::form_set_object_prop(*state, catalog, "mark", "text", layout.mark);
  for (const std::string& b : layout.buttons) {
    // The dereference relies on dialog_layout having refused every name without a caption. A
    // string under "captions" for this button replaces the standard one.
    std::string caption(*dialog_button_caption(b));
    if (spec.is_object())
      if (auto c = spec.find("captions"); c != spec.end() && c->is_object())
        if (auto it = c->find(b); it != c->end() && it->is_string()) caption = it->get<std::string>();
    vesk_ui::form_set_object_prop(*state, catalog, "btn_" + b, "text", caption);
  }
  if (layout.description.input) {
    vesk_ui::form_set_object_prop(*state, catalog, "input", "text", layout.description.default_text);
    state->focus_path = vesk_ui::find_control_path(*state, "input");
  }
  OpenForm record;
  record.state = std::move(state);
  record.enabled = true;
  // A filled dialog field is what makes body_deliver_form_events treat clicks as answers instead
  // of sending them to the scripts.
  record.dialog = std::move(layout.description);
  body.forms.push_back(std::move(record));
  return body.forms.size() - 1;
}

// Disables the other windows and returns the token that the later "modal_closed" event carries.
// Only windows this call switched off are recorded, so modals nest: if B opens over A, and C over
// B, C records only B, and ending C leaves A disabled until B ends.
uint64_t body_push_modal(DesktopBody& body, size_t form) {
  ModalEntry entry;
  entry.token = ++body.modal_counter;
  entry.form = form;
  for (size_t i = 0; i < body.forms.size(); ++i) {
    OpenForm& f = body.forms[i];
    if (i == form || !f.enabled || !f.window_slot) continue;
    f.enabled = false;  // the modal filter drops this window's input
    entry.disabled.push_back(i);
  }
  // The scripts hear of the modals they opened; the AI assistant's confirmations (a pending
  // write or proposal) answer their own requester and never reach the scripts.
  if (form < body.forms.size()) {
    const OpenForm& modal = body.forms[form];
    // Decided once, at push time, so a pending write or proposal must be set on the form before
    // this call.
    entry.notify_scripts = !modal.dialog || (!modal.pending_ai_write && !modal.pending_ai_action);
  }
  body.modal_stack.push_back(std::move(entry));
  return body.modal_counter;
}

// Finds the entry by form, wherever it is in the stack. A second call for the same modal finds
// nothing and returns, so the scripts get one event per modal. The stack and the windows are
// restored before the event goes out, so a handler that runs at once sees the modal as gone.
void body_end_modal(DesktopBody& body, size_t form, const Json& result) {
  auto it = std::find_if(body.modal_stack.begin(), body.modal_stack.end(),
                         [&](const ModalEntry& e) { return e.form == form; });
  if (it == body.modal_stack.end()) return;
  ModalEntry entry = std::move(*it);
  body.modal_stack.erase(it);
  // A window closed while the modal was open stays disabled.
  for (size_t i : entry.disabled)
    if (i < body.forms.size() && body.forms[i].window_slot) body.forms[i].enabled = true;
  if (!entry.notify_scripts) return;
  Json closed = Json::object();
  closed["kind"] = "event";
  closed["type"] = "modal_closed";
  closed["token"] = entry.token;
  closed["result"] = result;
  body_send_script_message(body, closed);
}

std::optional<size_t> body_next_active_form(const DesktopBody& body) {
  if (!body.modal_stack.empty()) return body.modal_stack.back().form;
  return body.main_form;
}

// Closes the window but keeps the record's place in body.forms, so the indices of other forms stay
// valid. It does not end a modal: call body_end_modal first, or a dialog's state is kept.
void body_close_form_window(DesktopBody& body, size_t form) {
  if (form >= body.forms.size()) return;
  OpenForm& record = body.forms[form];
  if (record.window_slot) {
    FormWindowSlot slot = std::move(*record.window_slot);
    // Moving out of an optional leaves it engaged, so the reset is what marks the form as
    // windowless for the redraw and activation checks.
    record.window_slot.reset();
    body.window_forms.erase(slot.window_id);
    body.pending_redraws.erase(form);
    record.browsers.clear();  // web views go before the window they sit in
    if (slot.surface) {
      auto kept = form_window_release(body, std::move(slot.surface));
      // A surface handed back may still be in use by the GPU; storing it here keeps its objects
      // alive.
      if (kept) body.retained_surfaces.push_back(std::move(kept));
    }
  }
  record.enabled = false;
  if (body.touch && body.touch->first == form) body.touch.reset();
  for (auto* map : {&body.focus_embedded, &body.hover_embedded}) {
    // The closed form may be the key or the value of an entry, so both are cleared.
    map->erase(form);
    std::erase_if(*map, [&](const auto& e) { return e.second == form; });
  }
  // A closed dialog whose modal has ended is never shown again: only its slot stays, so a run
  // that shows a dialog per alarm does not keep every one of them.
  const bool modal_open = std::any_of(body.modal_stack.begin(), body.modal_stack.end(),
                                      [&](const ModalEntry& e) { return e.form == form; });
  if (record.dialog && !modal_open) {
    body_stop_form_timers(body, form);
    record.dialog.reset();
    record.state.reset();
  }
  // If this form's own modal is still on top, it is the one chosen here, and body_activate_form
  // returns because its window is gone.
  if (auto next = body_next_active_form(body)) body_activate_form(body, *next);
}

void body_activate_form(DesktopBody& body, size_t form) {
  if (form >= body.forms.size() || !body.forms[form].window_slot) return;
  auto& surface = body.forms[form].window_slot->surface;
  // A minimised window is left minimised.
  if (surface && surface->window && !surface->window->is_minimized()) surface->window->bring_to_foreground();
}

// Waits for the GPU to finish with the surface, then releases it. A null result means it is
// released; a non-null one must be kept by the caller.
std::shared_ptr<FormWindow> form_window_release(DesktopBody& body, std::shared_ptr<FormWindow> surface) {
  if (!surface) return nullptr;
  vesk_pal::Status waited = surface->compositor ? vesk_rhi::compositor_wait_idle(*surface->compositor) : vesk_pal::Status{};
  return form_window_release_after_wait(body, std::move(surface), waited);
}

// Resets the members one by one instead of just dropping the pointer, so the order holds whatever
// the member layout and even if another owner shares the surface.
std::shared_ptr<FormWindow> form_window_release_after_wait(DesktopBody& body,
                                                           std::shared_ptr<FormWindow> surface,
                                                           const vesk_pal::Status& waited) {
  if (!surface) return nullptr;
  // A removed device runs no more GPU work, so release goes ahead even though the wait failed.
  if (!waited && !(surface->device && surface->device->removed())) {
    // The GPU may still read these objects: keep them and say so once.
    const std::string message = "D3D12 cleanup skipped after device failure: " + waited.error();
    if (body.studio_sink) {
      vesk_platform::append_log_file("renderer.log", message);
      vesk_platform::log_line(message);
    } else if (!vesk_platform::process_failure_flag().load()) {
      vesk_platform::render_failure_report(message);
    }
    return surface;
  }
  // Renderers first, then the atlas and its cache, the buffers and compositor, the device, and
  // the native window last.
  surface->renderers.views.clear();
  surface->cache.reset();
  surface->atlas.reset();
  surface->compositor.reset();
  for (auto& b : surface->buffers) b.reset();
  surface->pixmap.reset();
  surface->device.reset();
  surface->window.reset();
  return nullptr;
}

}  // namespace vesk_runtime
