// The control messages of a Studio or test agent, handled on the main thread: the dispatch and
// reply envelope, the debug relay, synthetic input, the form query and state mirror, the
// screenshot, and the equipment requests with their AI write confirmation.
#include "vesk-runtime/control_messages.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "body_text.h"
#include "platform-window/window.h"
#include "vesk-core/equipment/write_gate.h"
#include "vesk-pal/base64.h"
#include "vesk-platform/window_settings.h"
#include "vesk-render/canvas.h"
#include "vesk-runtime/ai_form.h"
#include "vesk-runtime/body_dialogs.h"
#include "vesk-runtime/body_input.h"
#include "vesk-runtime/form_window.h"
#include "vesk-runtime/host_link.h"
#include "vesk-runtime/object_model.h"
#include "vesk-runtime/script_host.h"
#include "vesk-runtime/veskrust_host.h"
#include "vesk-ui/draw.h"
#include "vesk-ui/form.h"
#include "vesk-ui/industrial.h"
#include "vesk-ui/input.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/props.h"
#include "vesk-ui/standard2.h"
#include "vesk-ui/view_render.h"
#include "vesk-ui/views.h"
#include "vesk2d/codec.h"

namespace vesk_runtime {

namespace {

// An absent member, one of another type and a message that is not an object all read as an empty
// string, so callers test for emptiness; a request without "form" looks up an empty name.
std::string str_field(const Json& m, const char* key) {
  if (!m.is_object()) return {};
  auto it = m.find(key);
  return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Missing or non-numeric members read as 0, so a "click_at" without coordinates acts at the point
// (0, 0) of the form.
float f32_field(const Json& m, const char* key) {
  if (!m.is_object()) return 0.0f;
  auto it = m.find(key);
  return it != m.end() && it->is_number() ? static_cast<float>(it->get<double>()) : 0.0f;
}

// Copies the member whatever its type. control_reply echoes "seq" through this, so a request
// without one gets a null "seq" back.
Json value_or_null(const Json& m, const char* key) {
  if (!m.is_object()) return nullptr;
  auto it = m.find(key);
  return it != m.end() ? *it : Json();
}

// A non-negative integer member; a negative, fractional or non-numeric value counts as missing.
std::optional<uint64_t> unsigned_member(const Json& m, const char* key) {
  if (!m.is_object()) return std::nullopt;
  auto it = m.find(key);
  if (it == m.end()) return std::nullopt;
  // Tested before is_number_integer, which is also true for unsigned values: read as int64_t, one
  // above 2^63 - 1 would come out negative and be dropped.
  if (it->is_number_unsigned()) return it->get<uint64_t>();
  if (it->is_number_integer()) {
    const int64_t v = it->get<int64_t>();
    return v >= 0 ? std::optional<uint64_t>(static_cast<uint64_t>(v)) : std::nullopt;
  }
  if (it->is_number_float()) {
    const double d = it->get<double>();
    // 6.0 is taken as 6, while 6.5 fails the floor test and NaN fails the first comparison. The
    // upper bound stays under 2^64 (about 1.845e19), beyond which the cast to uint64_t is
    // undefined.
    if (d >= 0 && std::floor(d) == d && d < 1.8e19) return static_cast<uint64_t>(d);
  }
  return std::nullopt;
}

// Null for an index past the end and for a record whose state is gone. The pointer is borrowed
// from the record, so it holds only while that record keeps its state.
vesk_ui::FormState* state_of(DesktopBody& body, size_t form) {
  return form < body.forms.size() ? body.forms[form].state.get() : nullptr;
}

// Dereferences body.text, which must exist before the first input or picture request. Input and
// painting both go through here, so they measure text with the same engine and glyph cache.
vesk_ui::TextSystem text_system(DesktopBody& body) { return {body.text->engine, body.text->fonts}; }

// Read afresh for every simulated event, so the steps of a drag or the two clicks of a double
// click each carry their own time.
vesk_ui::InputTime input_now() { return {vesk_ui::ui_clock_ms(), vesk_ui::unix_time_secs_f64()}; }

// Left, top, width, height: the same order as query_part, so a client reads "rects" and "parts"
// alike.
Json rect_json(const vesk_ui::ChildRect& r) { return Json::array({r.left, r.top, r.width, r.height}); }

// The text of a password TextBox is as secret as a secret-named property.
bool masked_text(const DesktopBody& body, const vesk_ui::ControlNode& node) {
  // form_query_reply asks this for its texts and visible_props for its properties. Both must go on
  // asking, or the text held back in one map would leave through the other.
  return node.type_name == "TextBox" && vesk_ui::prop_bool(node, *body.catalogue, "password");
}

// The set properties of a control without secrets, deep copies in name order; texts of
// `max_text` bytes or more are left out when a limit is given.
Json visible_props(const DesktopBody& body, const vesk_ui::ControlNode& node, std::optional<size_t> max_text) {
  Json props = Json::object();
  const bool hide_text = masked_text(body, node);
  for (const auto& [name, value] : node.props) {
    if (secret_property_name(name)) continue;
    if (hide_text && name == "text") continue;
    // With the query's limit of 200, a string of 199 bytes stays and one of 200 goes. Bytes are
    // counted, not characters: 67 three-byte UTF-8 characters make 201 bytes and are left out.
    // Arrays and objects are not measured and pass at whatever size.
    if (max_text && value.is_string() && value.get_ref<const std::string&>().size() >= *max_text) continue;
    props[name] = value;
  }
  return props;
}

// Needs both a window slot and a state, so a form shown only in a panel is not listed.
Json windows_list(const DesktopBody& body) {
  Json windows = Json::array();
  for (const OpenForm& f : body.forms)
    if (f.window_slot && f.state) windows.push_back(f.state->name);
  return windows;
}

// Names the top of the modal stack, which is also the one form handle_ui accepts input for while a
// modal is open. Null when the stack is empty or the record there has no state.
Json modal_name(const DesktopBody& body) {
  if (body.modal_stack.empty()) return nullptr;
  const size_t form = body.modal_stack.back().form;
  if (form < body.forms.size() && body.forms[form].state) return body.forms[form].state->name;
  return nullptr;
}

// ---- debug ------------------------------------------------------------------------------------

// Scripts are debugged by the script host's own debugger: the request goes to it unchanged and
// its "debug_reply" and "debug_event" messages come back through the host-message dispatcher.
void handle_debug(DesktopBody& body, const Json& message) {
  // A true result ends the handling here, so the same request does not also go out as a script
  // message.
  if (veskrust_debug_request(body, message)) return;
  body_send_script_message(body, message);
}

// ---- ui ---------------------------------------------------------------------------------------

std::optional<vesk_ui::KeyAction> named_key(std::string_view key) {
  using K = vesk_ui::KeyAction;
  // Names match exactly, case included: "enter" or "Delete" gives no action.
  static constexpr std::pair<std::string_view, K> kKeys[] = {
      {"Enter", K::Enter}, {"Tab", K::Tab},   {"Backspace", K::Backspace}, {"Escape", K::Escape},
      {"Up", K::Up},       {"Down", K::Down}, {"Left", K::Left},           {"Right", K::Right},
  };
  for (const auto& [name, action] : kKeys)
    if (name == key) return action;
  return std::nullopt;
}

// A missing or non-array "modifiers" means none are held, and entries that are not strings are
// skipped instead of failing the request.
std::vector<std::string> modifier_texts(const Json& m) {
  std::vector<std::string> out;
  auto it = m.find("modifiers");
  if (it == m.end() || !it->is_array()) return out;
  for (const Json& e : *it)
    if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

// Delivers what injected input produced. On the confirmation dialog of an AI write or action no
// click of it may answer the dialog: the client that asked must not approve it itself. (Enter
// and Escape answer it with its default and cancel answers, both of which refuse.)
void deliver_injected(DesktopBody& body, size_t form, vesk_ui::InputOutcome outcome) {
  // Only the two event lists are emptied; the rest of the outcome, the redraw flag among it, is
  // still delivered. This works only because handle_ui passes each outcome it produces through
  // here, for embedded forms too, so a new input path has to do the same.
  if (body.forms[form].pending_ai_write || body.forms[form].pending_ai_action) {
    outcome.events.clear();
    outcome.arg_events.clear();
  }
  body_deliver_form_events(body, form, std::move(outcome));
}

// Tries the routes in a fixed order: the answer of a generated dialog, a form in a panel under the
// pointer, the embedded form with the keyboard focus, and last the named form itself. A request
// that fits nowhere is dropped, and no reply is built here either way.
void handle_ui(DesktopBody& body, const Json& m) {
  const auto found = find_form_by_name(body, str_field(m, "form"));
  if (!found || body.paused) return;
  const size_t form = *found;
  // With modal A opened first and B on top of it, only requests naming B go on; even "move" or
  // "resize" for A or for a plain form is dropped.
  if (!body.modal_stack.empty() && body.modal_stack.back().form != form) return;
  const std::string action = str_field(m, "action");
  const std::string key = str_field(m, "key");
  const float x = f32_field(m, "x"), y = f32_field(m, "y");
  OpenForm& record = body.forms[form];
  const vesk_ui::Catalog& catalog = *body.catalogue;

  // Enter and Escape answer a generated dialog with its default or cancel answer.
  if (action == "key" && (key == "Enter" || key == "Escape") && record.dialog) {
    const DialogDescription& d = *record.dialog;
    // This answer does not pass through deliver_injected, so clearing the events has no effect on
    // it. Whoever builds the dialog of an AI write or action must therefore keep both its default
    // and its cancel button refusing.
    body_resolve_ai_write(body, form, key == "Enter" ? d.default_button : d.cancel_button);
    return;
  }

  // Only these three actions look for an embedded form under the pointer. The other pointer
  // actions stay with the named form, so a client reaches a form in a panel with them by naming
  // that form.
  if (action == "click_at" || action == "move" || action == "wheel") {
    if (auto hit = embedded_form_at(body, form, x, y)) {
      // From here lx and ly replace x and y: they are the same point in the inner form's own
      // coordinates, which its hit testing needs.
      const auto [inner, lx, ly] = *hit;
      vesk_ui::FormState* s = state_of(body, inner);
      if (s) {
        embedded_take_focus(body, inner, form);
        // Keyed by the outer form with the inner one as the value; last_pointer below is kept in
        // the inner form's coordinates, not the outer's.
        body.hover_embedded[form] = inner;
        body.forms[inner].last_pointer = {lx, ly};
        vesk_ui::InputOutcome out;
        if (action == "click_at") out = vesk_ui::simulate_click(*s, catalog, text_system(body), lx, ly, input_now());
        else if (action == "move") out = vesk_ui::on_mouse_move(*s, catalog, text_system(body), lx, ly, input_now());
        else out = vesk_ui::on_mouse_wheel(*s, catalog, text_system(body), lx, ly, f32_field(m, "lines"), input_now());
        deliver_injected(body, inner, std::move(out));
        return;
      }
    }
  }
  if (action == "key" || action == "text") {
    // When the focus form is the named form itself, this branch is skipped and the key or text
    // goes to its own controls further down.
    if (const size_t target = embedded_focus_form(body, form); target != form) {
      if (vesk_ui::FormState* s = state_of(body, target)) {
        vesk_ui::InputOutcome out;
        if (action == "text") out = vesk_ui::on_text_edit(*s, catalog, str_field(m, "text"));
        else if (auto k = named_key(key)) out = vesk_ui::on_key_action(*s, catalog, *k, false);
        deliver_injected(body, target, std::move(out));
        return;
      }
    }
  }

  vesk_ui::FormState& s = *record.state;
  vesk_ui::InputOutcome out;
  if (action == "click") {
    auto path = vesk_ui::find_control_path(s, str_field(m, "object"));
    // An empty path stands for the form itself, so giving the form's own name as "object" clicks
    // nothing.
    if (!path || path->empty()) return;
    const vesk_ui::ChildRect r = vesk_ui::control_rect_at_path(s, catalog, *path);
    // Clicks the centre: a control at left 10, top 20, 80 wide and 30 high is clicked at (50, 35).
    // simulate_click gets only the point, so what lies there decides who receives the click, not
    // the name in the request.
    out = vesk_ui::simulate_click(s, catalog, text_system(body), r.left + r.width * 0.5f, r.top + r.height * 0.5f,
                                  input_now());
  } else if (action == "click_at") {
    out = vesk_ui::simulate_click(s, catalog, text_system(body), x, y, input_now());
  } else if (action == "move") {
    out = vesk_ui::on_mouse_move(s, catalog, text_system(body), x, y, input_now());
  } else if (action == "leave") {
    out = vesk_ui::form_pointer_leave(s);
  } else if (action == "wheel") {
    out = vesk_ui::on_mouse_wheel(s, catalog, text_system(body), x, y, f32_field(m, "lines"), input_now());
  } else if (action == "double_click") {
    out = vesk_ui::simulate_click(s, catalog, text_system(body), x, y, input_now());
    // Both clicks are simulated before anything is delivered; the merge folds the second outcome
    // into the first, so they go out in a single delivery.
    vesk_ui::outcome_merge(out, vesk_ui::simulate_click(s, catalog, text_system(body), x, y, input_now()));
  } else if (action == "right_click") {
    out = vesk_ui::aux_button_event(s, catalog, x, y, "right", true);
    // The release must follow the press, or the form would be left believing the right button is
    // still held.
    vesk_ui::outcome_merge(out, vesk_ui::aux_button_event(s, catalog, x, y, "right", false));
  } else if (action == "key_down" || action == "key_up") {
    // The key text is passed on as sent, with its modifiers, so unlike "key" these two are not
    // limited to the names in named_key.
    out = vesk_ui::target_key_event(s, action == "key_down", key, modifier_texts(m));
  } else if (action == "resize") {
    // Each link can be absent, for example for a form shown in a panel, and the request then
    // changes nothing.
    if (record.window_slot && record.window_slot->surface && record.window_slot->surface->window) {
      platform_window::Window& w = *record.window_slot->surface->window;
      const double scale = vesk_platform::window_scale_factor(w);
      // The request speaks in logical units and the window in pixels: 800 by 600 at a scale of 1.5
      // sets a client area of 1200 by 900.
      w.set_client_size(static_cast<int>(std::lround(f32_field(m, "width") * scale)),
                        static_cast<int>(std::lround(f32_field(m, "height") * scale)));
    }
    return;
  } else if (action == "drag") {
    const float x2 = f32_field(m, "x2"), y2 = f32_field(m, "y2");
    // Press, moves and release must come in this order, since the moves count as a drag only while
    // the button is down. Their outcomes are merged and delivered once, after the release.
    out = vesk_ui::on_mouse_down(s, catalog, text_system(body), x, y, input_now());
    for (const auto& p : drag_steps(x, y, x2, y2))
      vesk_ui::outcome_merge(out, vesk_ui::on_mouse_move(s, catalog, text_system(body), p[0], p[1], input_now()));
    vesk_ui::outcome_merge(out, vesk_ui::on_mouse_up(s, catalog, x2, y2, input_now()));
    // Set after the merges, so a drag repaints whatever the single steps reported.
    out.redraw = true;
  } else if (action == "text") {
    out = vesk_ui::on_text_edit(s, catalog, str_field(m, "text"));
  } else if (action == "key") {
    auto k = named_key(key);
    if (!k) return;
    out = vesk_ui::on_key_action(s, catalog, *k, false);
  } else {
    return;
  }
  deliver_injected(body, form, std::move(out));
}

// ---- query ------------------------------------------------------------------------------------

Json query_part(const std::string& object, const std::string& name, float x, float y, float w, float h) {
  // The rectangle is left, top, width and height: for [10, 40, 100, 24] the centre to send with
  // "click_at" is (60, 52).
  Json p = Json::object();
  p["object"] = object;
  p["part"] = name;
  p["rect"] = Json::array({x, y, w, h});
  return p;
}

// The clickable parts of a composite control, in form coordinates, so a client can query a part
// and click its centre.
void add_parts(const vesk_ui::FormState& form, const vesk_ui::Catalog& catalog, const vesk_ui::ControlPath& path,
               const vesk_ui::ControlNode& node, const vesk_ui::ChildRect& r, Json& parts) {
  auto part = [&](const std::string& name, float x, float y, float w, float h) {
    parts.push_back(query_part(node.name, name, x, y, w, h));
  };
  const std::string& type = node.type_name;
  if (type == "AIChat") {
    const vesk_ui::AIChatLayout layout = vesk_ui::aichat_layout(r);
    part("input", layout.input.left, layout.input.top, layout.input.width, layout.input.height);
    part("send", layout.send.left, layout.send.top, layout.send.width, layout.send.height);
    // The targets store right and bottom edges, so the size is worked out: left 12 and right 52
    // give a width of 40. A chat without an entry in chat_layouts still offers "input" and "send".
    if (auto it = form.chat_layouts.find(node.name); it != form.chat_layouts.end())
      for (const auto& [name, t] : it->second.targets) part(name, t.left, t.top, t.right - t.left, t.bottom - t.top);
  } else if (type == "MenuBar") {
    const auto items = vesk_ui::menu_items_from_value(vesk_ui::prop_own(node, "items"));
    const auto spans = vesk_ui::menubar_item_spans(form, items);
    // Stops at the shorter of the two lists, so an item without a span is left out instead of
    // being read past the end. A span holds an offset from the bar's left edge and a width: (60,
    // 48) in a bar at left 10 becomes x 70, width 48.
    for (size_t i = 0; i < std::min(items.size(), spans.size()); ++i)
      part(items[i].text, r.left + spans[i].first, r.top, spans[i].second, r.height);
  } else if (type == "ToolBar") {
    const auto items = vesk_ui::prop_items(node);
    const auto rects = vesk_ui::toolbar_item_rects(form, catalog, path);
    // These rectangles are used as they come, without adding r, since toolbar_item_rects works
    // from the control's path and so already places them in the form.
    for (size_t i = 0; i < std::min(items.size(), rects.size()); ++i)
      part(items[i], rects[i].left, rects[i].top, rects[i].width, rects[i].height);
  } else if (type == "TreeView") {
    const auto rows = vesk_ui::treeview_visible_rows(node.props);
    for (size_t i = 0; i < rows.size(); ++i) {
      const float d = static_cast<float>(rows[i].depth);
      // Rows start 2 units below the top edge and move up with the scroll offset. Nothing here
      // clips them to the control, so a row that is scrolled away keeps a rectangle above or below
      // it.
      const float y = r.top + 2 + static_cast<float>(i) * vesk_ui::kTreeRowHeight - node.scroll;
      // Each depth indents by 16 units. In a tree at left 0, the toggle at depth 2 starts at 6 +
      // 32 = 38 and the title at 54, just after it. The "#toggle" suffix keeps the two parts of a
      // row apart by name.
      if (rows[i].has_children) part(rows[i].title + "#toggle", r.left + 6 + d * 16, y, 16, vesk_ui::kTreeRowHeight);
      // The title takes what is left of the row: a tree 200 wide leaves 200 - 12 - 32 = 156 at
      // depth 1. The floor of 8 keeps a deep row in a narrow tree from getting a zero or negative
      // width.
      part(rows[i].title, r.left + 6 + (d + 1) * 16, y, std::max(r.width - 12 - (d + 1) * 16, 8.0f),
           vesk_ui::kTreeRowHeight);
    }
  } else if (type == "ListView") {
    const auto items = vesk_ui::prop_items(node);
    // Rows are named by their index, "0", "1" and so on, so items with equal texts stay distinct.
    // As in the tree, scrolled-out rows keep their rectangles.
    for (size_t i = 0; i < items.size(); ++i)
      part(std::to_string(i), r.left + 2, r.top + 2 + static_cast<float>(i) * vesk_ui::kListViewRowHeight - node.scroll,
           r.width - 4, vesk_ui::kListViewRowHeight);
  } else if (type == "Expander") {
    part("header", r.left, r.top, r.width, 32);
  } else if (type == "ScrollBar") {
    const vesk_ui::ScrollBarGeometry g = vesk_ui::scrollbar_geometry(node, catalog, r);
    // The start values are positions along the bar's axis, already in form coordinates, so r is
    // used only across it. Any orientation other than "horizontal" is treated as vertical.
    if (vesk_ui::prop_text(node, "orientation") == "horizontal") {
      part("track", g.track_start, r.top, g.track_length, r.height);
      part("thumb", g.thumb_start, r.top, g.thumb_length, r.height);
    } else {
      part("track", r.left, g.track_start, r.width, g.track_length);
      part("thumb", r.left, g.thumb_start, r.width, g.thumb_length);
    }
  } else if (type == "Splitter") {
    part("bar", r.left, r.top, r.width, r.height);
  }
}

// The rows of the open menu as parts of its MenuBar, named by the texts along the open path
// ("文件/打开", "文件/最近/a.fm"); separators have none.
void add_open_menu_parts(const vesk_ui::FormState& form, const vesk_ui::Catalog& catalog, Json& parts) {
  if (!form.open_menu) return;
  const auto panels = vesk_ui::menubar_open_menu_layout(form, catalog);
  if (panels.empty()) return;
  const vesk_ui::ControlNode& bar = vesk_ui::control_at_path(form, form.open_menu->menubar);
  const auto top = vesk_ui::menu_items_from_value(vesk_ui::prop_own(bar, "items"));
  const std::vector<uint64_t>& open = form.open_menu->open_path;
  // The first index of the open path picks an item of the bar, whose text starts each part name.
  // An index past the items leaves the prefix empty instead of reading out of range.
  std::string prefix = !open.empty() && open[0] < top.size() ? top[open[0]].text : std::string();
  for (size_t k = 0; k < panels.size(); ++k) {
    const vesk_ui::MenuPanel& panel = panels[k];
    for (size_t j = 0; j < panel.items.size(); ++j)
      if (panel.items[j].text != "-")
        parts.push_back(query_part(bar.name, prefix + "/" + panel.items[j].text, panel.x,
                                   vesk_ui::menu_row_top(panel.items, panel.y, j), panel.width,
                                   vesk_ui::kMenuItemHeight));
    // open[k + 1] is the row of panel k that opened panel k + 1, so the prefix may grow only after
    // the rows of panel k are named. With an open path of {0, 2}, panel 0 uses the bar item's text
    // and panel 1 adds the text of row 2.
    if (k + 1 < open.size() && open[k + 1] < panel.items.size()) prefix += "/" + panel.items[open[k + 1]].text;
  }
}

// Shown, as the query's parts count it: the form and every control down the path visible, and
// every Popup among them open.
bool control_path_shown(const vesk_ui::FormState& form, const vesk_ui::Catalog& catalog,
                        const vesk_ui::ControlPath& path) {
  // The path does not include the root, so the root is tested first; for an empty path that is the
  // whole test.
  const vesk_ui::ControlNode* node = &form.root;
  if (!vesk_ui::control_is_shown(false, catalog, *node)) return false;
  for (size_t i : path) {
    // A path that no longer fits the tree counts as not shown instead of indexing past the
    // children.
    if (i >= node->children.size()) return false;
    node = &node->children[i];
    if (!vesk_ui::control_is_shown(false, catalog, *node)) return false;
  }
  return true;
}

// (name, state) of every Pipe, Device and Trend, the later of a name replacing the earlier.
Json json_map_from_pairs(std::vector<std::pair<std::string, Json>> pairs) {
  Json out = Json::object();
  // The assignment overwrites an entry already there, which is what makes the later pair win. The
  // pairs come in by value so that their JSON can be moved out.
  for (auto& [name, value] : pairs) out[name] = std::move(value);
  return out;
}

// The statistics of the form's own window; null for a form without one (also one shown in a
// panel: the host's window is not its own).
Json renderer_stats(const DesktopBody& body, size_t form) {
  const OpenForm& f = body.forms[form];
  if (!f.window_slot) return nullptr;
  Json r = Json::object();
  // A slot can exist without a surface. The reply then still carries every key, with the raster
  // backend name and zeros, so a client need not check for missing members.
  const FormWindow* s = f.window_slot->surface.get();
  r["backend"] = s ? std::string(form_window_backend(*s)) : std::string("Vesk2D CPU (raster)");
  r["adapter"] = s ? s->adapter : std::string();
  r["presented_frames"] = s ? s->stats.count : 0;
  r["fallback"] = s ? !s->batched : false;
  r["present_us"] = s ? s->stats.total_latency_us : 0;
  r["paint_us"] = s ? s->stats.total_work_us : 0;
  r["present_max_us"] = s ? s->stats.max_latency_us : 0;
  return r;
}

// The path of the first control of each name in pre-order, as find_control_path gives it (the
// form's own name is the form itself).
std::unordered_map<std::string, vesk_ui::ControlPath> first_control_paths(const vesk_ui::FormState& form) {
  std::unordered_map<std::string, vesk_ui::ControlPath> out;
  vesk_ui::ControlPath path;
  // Entered before the walk: try_emplace keeps what is there, so a control sharing the form's name
  // cannot replace the form's empty path.
  out.emplace(form.name, path);
  auto walk = [&](auto& self, const vesk_ui::ControlNode& node) -> void {
    for (size_t i = 0; i < node.children.size(); ++i) {
      path.push_back(i);
      // The path is copied into the map at this moment, because the one vector is extended and
      // shortened throughout the walk. The second child of the root's first child is stored as {0,
      // 1}.
      out.try_emplace(node.children[i].name, path);
      self(self, node.children[i]);
      path.pop_back();
    }
  };
  walk(walk, form.root);
  return out;
}

void handle_query(DesktopBody& body, const Json& m) { body_send_to_studio(body, form_query_reply(body, m)); }

// ---- state snapshot ---------------------------------------------------------------------------

bool unsupported_type(std::string_view type) {
  // Matches exact type names. Such a control is not dropped from the snapshot: mirror_component
  // still records it and its children, with "mirror_supported" false.
  for (std::string_view t : {"WebView", "WebView2", "Browser", "GameView2D", "GameView3D", "VideoStream"})
    if (t == type) return true;
  return false;
}

// Pushes a control before its children, so a reader going through the list in order meets each
// parent before the records that name it. The unsupported list is shared by all forms of one
// snapshot, with entries of the form "name:type".
void mirror_component(const DesktopBody& body, const vesk_ui::ControlNode& node, const Json& parent, Json& objects,
                      Json& unsupported) {
  const bool supported = !unsupported_type(node.type_name);
  if (!supported) unsupported.push_back(node.name + ":" + node.type_name);
  Json record = Json::object();
  record["component_id"] = node.name;
  record["type_name"] = node.type_name;
  record["parent"] = parent;
  record["mirror_supported"] = supported;
  // No length limit, unlike in the query: a mirror needs long texts whole. Secrets are still left
  // out.
  record["props"] = visible_props(body, node, std::nullopt);
  objects.push_back(std::move(record));
  for (const vesk_ui::ControlNode& child : node.children) mirror_component(body, child, node.name, objects, unsupported);
}

}  // namespace

// ---- forms shown in panels ----------------------------------------------------------------------

std::optional<EmbeddedPlace> embedded_place(const DesktopBody& body, size_t form) {
  // Walks outwards from the form to the host of its panel, then to that host's own host, adding up
  // the offsets until it reaches a form that is in no panel. That form must own a window, and x
  // and y end up in its coordinates.
  float x = 0, y = 0, width = 0, height = 0;
  size_t current = form;
  // The bound also ends the walk should the panel records ever form a ring.
  for (int depth = 0; depth < kMaxEmbeddedDepth; ++depth) {
    auto slot = body.embedded_forms.find(current);
    if (slot == body.embedded_forms.end()) break;
    const auto r = body_panel_content_rect(body, slot->second.first, slot->second.second);
    if (!r) return std::nullopt;  // its panel is hidden: the form is not on screen
    // Placed as the painting places it: whole logical units inside each host.
    if (current == form) {
      // Only the innermost panel gives the size; the outer hosts add to the position alone.
      width = std::max(std::round(r->width), 0.0f);
      height = std::max(std::round(r->height), 0.0f);
    }
    // Each level is rounded before it is added. Offsets of 10.4 and 100.4 give 10 + 100 = 110,
    // whereas rounding the sum of 110.8 would give 111 and miss the painted place by a unit.
    x += std::round(r->left);
    y += std::round(r->top);
    current = slot->second.first;
  }
  // An unchanged current means the form is in no panel, so it has no place to report even if it
  // has a window of its own.
  if (current == form || current >= body.forms.size() || !body.forms[current].window_slot) return std::nullopt;
  return EmbeddedPlace{current, x, y, width, height};
}

namespace {

// The forms a picture of `form` shows: the form, then the forms shown in its panels, nearest
// first.
std::vector<size_t> form_and_embedded(const DesktopBody& body, size_t form) {
  std::vector<size_t> out{form};
  // Goes level by level: from and end bound the forms added in the previous round. With form 3
  // showing 5, and 5 showing 9, the rounds give {3}, {3, 5} and {3, 5, 9}. Positions are used
  // instead of iterators because push_back can move the vector's storage.
  for (size_t from = 0, depth = 0; from < out.size() && depth < size_t{kMaxEmbeddedDepth}; ++depth) {
    const size_t end = out.size();
    for (; from < end; ++from)
      for (const auto& [embedded, slot] : body.embedded_forms)
        if (slot.first == out[from] && embedded < body.forms.size() && body.forms[embedded].state &&
            std::find(out.begin(), out.end(), embedded) == out.end())
          out.push_back(embedded);
  }
  return out;
}

// ---- screenshot -------------------------------------------------------------------------------

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closed before the last check because buffered bytes may reach the disk only now; a full disk
  // would otherwise go unnoticed and the write be reported as done.
  if (out) out.close();
  if (!out) {
    error = "无法写入文件 " + path + "：" + std::strerror(errno);
    return false;
  }
  return true;
}

void handle_screenshot(DesktopBody& body, const Json& m) {
  const std::string path = str_field(m, "path");
  auto inline_it = m.find("inline");
  // Without a path the picture goes inline even when not asked for, since the client would
  // otherwise receive nothing but its size.
  const bool want_inline = (inline_it != m.end() && inline_it->is_boolean() && inline_it->get<bool>()) || path.empty();
  auto live_it = m.find("live");
  const bool live = live_it != m.end() && live_it->is_boolean() && live_it->get<bool>();
  const char* source = live ? "runtime_frame" : "offscreen_preview";
  // Starts as a failure, so each early return below can send it as it stands; "ok" is set only
  // once there is a PNG.
  Json reply = control_reply("screenshot", m, false);
  reply["source"] = source;
  const auto found = find_form_by_name(body, str_field(m, "form"));
  if (!found) {
    reply["error"] = "form not found";
    return body_send_to_studio(body, reply);
  }
  std::vector<uint8_t> png;
  uint32_t width = 0, height = 0;
  if (live) {
    // The frame the form's own window presented last; a form shown in a panel has no window
    // (its offscreen picture is drawn on its own).
    const OpenForm& f = body.forms[*found];
    if (!f.window_slot || !f.window_slot->surface) {
      reply["error"] = "Window is not open";
      return body_send_to_studio(body, reply);
    }
    auto frame = form_window_last_frame(body, *found);
    if (!f.window_slot->surface->presented || !frame) {
      reply["error"] = "No D3D12 frame has been presented";
      return body_send_to_studio(body, reply);
    }
    // Rows are packed at 4 bytes a pixel: a frame of 100 by 50 has a stride of 400, and the span
    // covers 49 * 400 + 400 = 20000 bytes. Widening to size_t first keeps the products from
    // wrapping at 32 bits.
    const size_t stride = size_t{frame->width} * 4;
    auto encoded = vesk2d::encode_png_premultiplied(
        std::span<const uint8_t>(frame->pixels, (size_t{frame->height} - 1) * stride + size_t{frame->width} * 4),
        frame->width, frame->height, stride);
    if (!encoded) {
      reply["error"] = "Vesk2D PNG encoding failed";
      return body_send_to_studio(body, reply);
    }
    png = std::move(*encoded);
  } else {
    auto image = form_offscreen_png(body, *found);
    if (!image) return body_send_to_studio(body, reply);
    png = std::move(image->png);
    width = image->width;
    height = image->height;
  }
  bool ok = true;
  std::string error;
  if (!path.empty()) ok = write_file(path, png, error);
  reply["ok"] = ok;
  // Only the offscreen branch fills in width and height, so only its reply reports them.
  if (!live) {
    reply["width"] = width;
    reply["height"] = height;
  }
  // The size of the PNG itself; the base64 text below is about a third longer.
  reply["bytes"] = png.size();
  if (live) reply["error"] = ok ? Json() : Json(error);
  // A failed write suppresses the inline picture too, even if it was asked for.
  if (ok && want_inline) reply["png_base64"] = vesk_pal::base64_encode(png);
  body_send_to_studio(body, reply);
}

// ---- equipment --------------------------------------------------------------------------------

std::string_view point_kind_name(vesk_core::PointType type) {
  // There is no default case, so a compiler that warns about unhandled enumerators points here
  // when a point type is added. The return after the switch covers values outside the enumeration.
  switch (type) {
    case vesk_core::PointType::Bool: return "bool";
    case vesk_core::PointType::Int: return "int";
    case vesk_core::PointType::Float: return "float";
    case vesk_core::PointType::Text: return "text";
  }
  return "float";
}

void handle_devices(DesktopBody& body, const Json& m) {
  Json devices = Json::array();
  // Without an object model the reply is still a success, with an empty list.
  if (body.objects) {
    // The model is read under its mutex. The lock ends with this block, before the reply is built
    // and sent, so sending does not hold up other users of the model.
    std::lock_guard lock(body.objects->mutex);
    for (const std::string& name : vesk_core::equipment_names(body.objects->model))
      if (auto d = vesk_core::equipment_describe(body.objects->model, name)) devices.push_back(std::move(*d));
  }
  Json reply = control_reply("devices", m, true);
  reply["devices"] = std::move(devices);
  body_send_to_studio(body, reply);
}

void handle_points(DesktopBody& body, const Json& m) {
  Json objects = Json::array();
  if (body.objects) {
    // One hold of the lock covers all objects, so the values in a reply belong to a single state
    // of the model.
    std::lock_guard lock(body.objects->mutex);
    for (const auto& [name, object] : body.objects->model.comm_objects) {
      Json points = Json::array();
      for (const auto& [pname, point] : object.points) {
        Json p = Json::object();
        p["name"] = pname;
        p["kind"] = point_kind_name(point.info.type);
        p["writable"] = point.info.writable;
        p["unit"] = point.info.unit;
        p["value"] = point.value;
        points.push_back(std::move(p));
      }
      Json o = Json::object();
      o["name"] = name;
      o["type"] = object.type;
      o["points"] = std::move(points);
      objects.push_back(std::move(o));
    }
  }
  Json reply = control_reply("points", m, true);
  reply["objects"] = std::move(objects);
  body_send_to_studio(body, reply);
}

}  // namespace

// Searches for the words anywhere in the name, so "dbPassword" is held back, and so is
// "tokenCount". Underscores are not removed, which is why both "api_key" and "apikey" are listed.
bool secret_property_name(std::string_view name) {
  std::string lower(name);
  // Lowers ASCII letters only, independent of the locale; the bytes of UTF-8 names pass through
  // unchanged.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  for (std::string_view word : {"password", "secret", "token", "credential", "passphrase", "api_key", "apikey"})
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

// Kind "query" becomes "query_reply". The request's "seq" is returned with its type unchanged, so
// the client can match replies to requests.
Json control_reply(std::string_view kind, const Json& request, bool ok) {
  Json r = Json::object();
  r["kind"] = std::string(kind) + "_reply";
  r["seq"] = value_or_null(request, "seq");
  r["ok"] = ok;
  return r;
}

// A form without an open window, such as one shown in a panel, is pictured at one pixel per
// logical unit.
double form_preview_scale(const DesktopBody& body, size_t form) {
  if (form >= body.forms.size()) return 1.0;
  const OpenForm& f = body.forms[form];
  if (!f.window_slot || !f.window_slot->surface || !f.window_slot->surface->window) return 1.0;
  return vesk_platform::window_scale_factor(*f.window_slot->surface->window);
}

std::array<uint32_t, 2> scaled_pixel_size(float width, float height, double scale) {
  auto px = [&](float v) -> uint32_t {
    const double d = static_cast<double>(v) * scale;
    // Written as a negated comparison so that NaN gives 0 as well; form_offscreen_pixels then
    // refuses the picture.
    if (!(d > 0)) return 0;
    // Converting a double beyond the range of uint32_t is undefined, so large values stop at the
    // maximum.
    if (d >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
    // Truncates instead of rounding: 100.5 units at a scale of 1.5 are 150.75 and become 150
    // pixels.
    return static_cast<uint32_t>(d);
  };
  return {px(width), px(height)};
}

// Leaves out the starting point, which the press already covers. From (0, 0) to (80, 40) the steps
// are (10, 5), (20, 10) and so on. The eighth is the target as given, not computed, so float
// rounding cannot end the drag beside the point where the button is released.
std::vector<std::array<float, 2>> drag_steps(float x, float y, float x2, float y2) {
  std::vector<std::array<float, 2>> out;
  for (int i = 1; i <= 8; ++i) {
    const float t = static_cast<float>(i) * 0.125f;
    out.push_back(i == 8 ? std::array<float, 2>{x2, y2} : std::array<float, 2>{x + (x2 - x) * t, y + (y2 - y) * t});
  }
  return out;
}

// 0 and 5 both give 5, 6 stays 6, and 100 gives 90; a missing, negative or fractional "wait" gives
// 90. The limits are compared in 64 bits before narrowing: 4294967301 gives 90, where an early
// cast would have wrapped it to 5.
uint32_t ai_write_wait_seconds(const Json& request) {
  const auto wait = unsigned_member(request, "wait");
  if (!wait) return 90;
  if (*wait < 6) return 5;
  return *wait > 90 ? 90 : static_cast<uint32_t>(*wait);
}

namespace {

// The 3D views of a form on screen show what their renderers drew last (a form shown in a panel
// has them in its host's window); a view whose renderer is missing or has not drawn yet keeps
// its normal drawing.
void show_last_3d_frames(DesktopBody& body, size_t form, vesk_ui::FormState& state) {
  const std::optional<EmbeddedPlace> place = embedded_place(body, form);
  // A form in a panel is looked up in its host's window; one that has no place there falls back to
  // its own slot, which may be empty.
  const auto& slot = body.forms[place ? place->window_form : form].window_slot;
  if (!slot || !slot->surface) return;
  FormWindow& window = *slot->surface;
  for (const auto& [name, type] : vesk_ui::form_list_controls(state)) {
    if (type != "Scene3D" && type != "RobotArm3D" && type != "AIObserver") continue;
    // The key is built from the form's own index, not the window's, so equally named views of
    // several forms in one window stay apart.
    auto it = window.renderers.views.find(vesk_ui::view_renderer_key(form, name));
    if (it == window.renderers.views.end()) continue;
    auto image = vesk3d::renderer_read_last_frame(*it->second);
    if (!image || image->width == 0 || image->height == 0) continue;
    std::vector<uint8_t> px = std::move(image->rgba);
    // The pixels must be premultiplied before they go into the view images; with straight alpha,
    // partly transparent edges would be blended wrongly.
    vesk_ui::premultiply_rgba(px);
    // AIObserver views have an image map of their own, so the type decides where the frame is
    // stored.
    auto& images = type == "AIObserver" ? state.views.neural_images : state.views.viewport_images;
    images.insert_or_assign(name, vesk_ui::viewport_image_from_pixels(static_cast<int32_t>(image->width),
                                                                      static_cast<int32_t>(image->height), 0,
                                                                      std::move(px)));
  }
}

}  // namespace

std::optional<vesk_render::PixelBuffer> form_offscreen_pixels(DesktopBody& body, size_t form) {
  vesk_ui::FormState* s = state_of(body, form);
  if (!s) return std::nullopt;
  const double scale = form_preview_scale(body, form);
  const vesk_ui::Size size = vesk_ui::form_live_size(*s, *body.catalogue);
  const auto [w, h] = scaled_pixel_size(size.width, size.height, scale);
  // A preview beyond 16384 pixels a side is not an image anyone can use.
  if (w == 0 || h == 0 || w > 16384 || h > 16384) return std::nullopt;
  auto pixmap = vesk_render::PixelBuffer::make(w, h);
  if (!pixmap) return std::nullopt;
  vesk_render::Canvas canvas = vesk_render::canvas_new(*pixmap);
  // Drawing stays in logical units and the canvas turns them into pixels: at a scale of 1.5 the
  // point (10, 10) lands on pixel (15, 15).
  vesk_render::canvas_scale(canvas, static_cast<float>(scale), static_cast<float>(scale));
  // The picture holds what the window shows: the forms in the form's panels and their 3D views.
  const std::vector<size_t> shown = form_and_embedded(body, form);
  // The frames are lent to the states only for this picture and must be in place before the
  // drawing. The clearing below has to run for the same forms, so a return added in between would
  // leave old frames behind for the next normal painting.
  for (size_t f : shown) show_last_3d_frames(body, f, *body.forms[f].state);
  vesk_ui::draw_form(*s, canvas, text_system(body), *body.catalogue);
  // Comes after the form's own drawing, which would otherwise paint its panels over the forms
  // shown in them.
  body_paint_embedded_forms(body, form, canvas);
  for (size_t f : shown) vesk_ui::clear_view_images(*body.forms[f].state);
  return pixmap;
}

std::optional<PreviewImage> form_offscreen_png(DesktopBody& body, size_t form) {
  auto pixmap = form_offscreen_pixels(body, form);
  if (!pixmap) return std::nullopt;
  auto png = vesk2d::encode_png_premultiplied(pixmap->pixels, pixmap->width, pixmap->height, size_t{pixmap->width} * 4);
  if (!png) return std::nullopt;
  // The size is that of the encoded picture in pixels, after scaling, not the form's logical size.
  return PreviewImage{std::move(*png), pixmap->width, pixmap->height};
}

Json form_query_reply(DesktopBody& body, const Json& m) {
  const std::string name = str_field(m, "form");
  const auto found = find_form_by_name(body, name);
  if (!found) {
    Json reply = control_reply("query", m, false);
    reply["error"] = "没有这个窗体";
    // A failed query still lists the open windows and the modal, so the client can see which names
    // it could have used.
    reply["windows"] = windows_list(body);
    reply["modal"] = modal_name(body);
    return reply;
  }
  const size_t form = *found;
  vesk_ui::FormState& s = *body.forms[form].state;
  const vesk_ui::Catalog& catalog = *body.catalogue;
  Json texts = Json::object(), props = Json::object(), parts = Json::array(), rects = Json::object();
  // Every rectangle comes from the same layout: each container is laid out once for the query,
  // as for one frame.
  const bool owns_memo = !s.layout_memo;
  if (owns_memo) s.layout_memo.emplace();
  // One walk finds every control's path, and each name enters the maps once (a name met again
  // is the same first control of that name): a search by name per control, or a search of the
  // growing maps per entry, made a query of 10,000 controls take a second.
  const std::unordered_map<std::string, vesk_ui::ControlPath> paths = first_control_paths(s);
  std::unordered_set<std::string> entered;
  auto append = [](Json& object, const std::string& key, Json value) {
    // Appends to the vector beneath the ordered map, skipping the map's search for an equal key.
    // The caller must therefore ensure the key is new; the check against entered below does that
    // for all three maps.
    static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>()).emplace_back(key, std::move(value));
  };
  for (const auto& [control, type] : vesk_ui::form_list_controls(s)) {
    const auto found_path = paths.find(control);
    if (found_path == paths.end()) continue;
    const vesk_ui::ControlPath& path = found_path->second;
    const vesk_ui::ControlNode& node = vesk_ui::control_at_path(s, path);
    const vesk_ui::ChildRect r = vesk_ui::control_rect_at_path(s, catalog, path);
    // In design mode hidden controls have parts too; otherwise a control under a hidden parent or
    // a closed popup offers none.
    if (s.design_mode || control_path_shown(s, catalog, path)) add_parts(s, catalog, path, node, r, parts);
    if (!entered.insert(control).second) continue;
    if (!masked_text(body, node)) append(texts, control, vesk_ui::prop_text(node, "text"));
    append(props, control, visible_props(body, node, size_t{200}));
    append(rects, control, rect_json(r));
  }
  add_open_menu_parts(s, catalog, parts);
  // These snapshots run before the memo is dropped, so they rest on the same layout as the
  // rectangles.
  Json pipes = json_map_from_pairs(vesk_ui::snapshot_pipes(s, catalog));
  Json devices = json_map_from_pairs(vesk_ui::snapshot_devices(s, catalog));
  Json trends = json_map_from_pairs(vesk_ui::snapshot_trends(s, catalog));
  if (owns_memo) s.layout_memo.reset();
  const vesk_ui::Size size = vesk_ui::form_live_size(s, catalog);
  Json reply = control_reply("query", m, true);
  reply["form"] = s.name;
  reply["title"] = vesk_ui::form_window_title(s);
  reply["form_size"] = Json::array({size.width, size.height});
  reply["open"] = body.forms[form].window_slot.has_value();
  reply["paused"] = body.paused;
  reply["texts"] = std::move(texts);
  reply["props"] = std::move(props);
  reply["parts"] = std::move(parts);
  reply["rects"] = std::move(rects);
  reply["renderer"] = renderer_stats(body, form);
  reply["pipes"] = std::move(pipes);
  reply["devices"] = std::move(devices);
  reply["trends"] = std::move(trends);
  reply["windows"] = windows_list(body);
  reply["modal"] = modal_name(body);
  return reply;
}

// Covers each form that has a state, whether or not it has a window; "open" tells the two apart.
// Forms keep separate object lists, while the unsupported controls of all of them go into one.
Json state_snapshot_reply(DesktopBody& body, const Json& m) {
  Json forms = Json::array(), unsupported = Json::array();
  for (const OpenForm& f : body.forms) {
    if (!f.state) continue;
    Json objects = Json::array();
    // The root has a null parent, which marks where each form's tree begins.
    mirror_component(body, f.state->root, nullptr, objects, unsupported);
    const vesk_ui::Size size = vesk_ui::form_live_size(*f.state, *body.catalogue);
    Json entry = Json::object();
    entry["instance"] = f.state->name;
    entry["width"] = size.width;
    entry["height"] = size.height;
    entry["open"] = f.window_slot.has_value();
    entry["objects"] = std::move(objects);
    forms.push_back(std::move(entry));
  }
  Json reply = control_reply("state_snapshot", m, true);
  reply["source"] = "state_sync_mirror";
  reply["pid"] = static_cast<int64_t>(::getpid());
  reply["forms"] = std::move(forms);
  reply["unsupported_widgets"] = std::move(unsupported);
  return reply;
}

// A message without a string "kind", or with one not listed here, is ignored without a reply. The
// loop pointer is needed only by the AI requests and "stop", to which it is handed on unexamined.
void handle_control_message(DesktopBody& body, platform_window::EventLoop* loop, const Json& message) {
  const std::string kind = str_field(message, "kind");
  if (kind == "debug") {
    handle_debug(body, message);
  } else if (kind == "ui") {
    handle_ui(body, message);
  } else if (kind == "query") {
    handle_query(body, message);
  } else if (kind == "screenshot") {
    handle_screenshot(body, message);
  } else if (kind == "state_snapshot") {
    body_send_to_studio(body, state_snapshot_reply(body, message));
  } else if (kind == "devices") {
    handle_devices(body, message);
  } else if (kind == "points") {
    handle_points(body, message);
  } else if (kind == "ai_write") {
    body_request_ai_write(body, loop, message);
  } else if (kind == "ai_action") {
    body_request_ai_action(body, loop, message);
  } else if (kind == "stop") {
    body_request_quit(body, loop);
  }
}

}  // namespace vesk_runtime
