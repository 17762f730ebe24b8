// Committed text into TextBox, Memo and the AIChat input line, presses that place the caret or
// select a word, and the conversions from points to caret offsets and Slider values.
#include <algorithm>
#include <cmath>
#include <limits>

#include "internal.h"
#include "vesk-pal/text.h"
#include "vesk-text/segment.h"

namespace vesk_ui {

using namespace input_detail;

namespace {

// Keeps text positions as UTF-8 byte offsets and moves between them and points on the screen.
// Typed text is filtered and cut to the length limit, then replaces the selection between caret
// and anchor. A press is turned into an offset first, then written to caret and anchor, and leaves
// a TextDrag in the form for later moves and the release. Password text is measured as dots, so
// offsets have to be converted between the dots and the real text. The input method's caret box is
// computed with the same paddings as the hit tests.
constexpr std::string_view kMaskDot = "●";

// What a password box shows: one dot per character.
std::string masked_dots(std::string_view text) {
  std::string dots;
  // Counts characters, not bytes: "é1" is three bytes long and gives two dots.
  for (size_t n = vesk_pal::utf8_length(text); n > 0; --n) dots += kMaskDot;
  return dots;
}

// UTF-8 continuation bytes look like 10xxxxxx, so 0x80 to 0xBF match and lead bytes do not.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

// Moves an offset inside a character back to that character's start and one past the end to the
// size. In "aé" (three bytes) offset 2 becomes 1, while 3 and 9 both give 3.
uint64_t input_detail::floor_boundary(std::string_view text, uint64_t offset) {
  offset = std::min<uint64_t>(offset, text.size());
  while (offset > 0 && offset < text.size() && is_continuation(static_cast<unsigned char>(text[offset]))) --offset;
  return offset;
}

// Converts a character count to a byte offset: two characters of "aé" end at byte 3. A count
// beyond the text gives its size.
uint64_t input_detail::offset_of_chars(std::string_view text, uint64_t chars) {
  size_t pos = 0;
  for (uint64_t n = 0; n < chars && pos < text.size(); ++n) vesk_pal::utf8_next(text, pos);
  return pos;
}

// Gives nullptr while a chat selection exists, even if a text control has the focus. The pointer
// leads into the form's tree, so it must not be kept across changes to that tree.
ControlNode* focused_text_control(FormState& form) {
  if (form.chat_selection || !form.focus_path) return nullptr;
  ControlNode& node = control_at_path_mut(form, *form.focus_path);
  return is_text_entry(node.type_name) ? &node : nullptr;
}

// Steps back at least one byte, unlike floor_boundary: in "aé" a limit of 3 gives 1, where the
// last character begins. A limit of 0 or an empty text gives 0.
uint64_t last_char_start(std::string_view text, uint64_t limit) {
  uint64_t end = std::min<uint64_t>(limit, text.size());
  if (end == 0) return 0;
  --end;
  while (end > 0 && is_continuation(static_cast<unsigned char>(text[end]))) --end;
  return end;
}

// Caret and anchor may stand in either order, and equal ones make a plain insertion. In "hello"
// with anchor 4 and caret 1, inserting "X" gives "hXo" with both at 2. The clamp covers a text
// that has become shorter than the offsets; it does not move them to character boundaries.
void replace_selection(ControlNode& node, std::string_view text) {
  std::string current = prop_text(node, "text");
  const uint64_t start = std::min<uint64_t>(std::min(node.caret, node.anchor), current.size());
  const uint64_t end = std::min<uint64_t>(std::max(node.caret, node.anchor), current.size());
  current.replace(start, end - start, text);
  node.caret = node.anchor = start + text.size();
  node.props["text"] = std::move(current);
}

std::pair<uint64_t, uint64_t> select_word_at(std::string_view text, uint64_t offset) {
  const vesk_text::ByteRange r = vesk_text::select_word_at(text, offset);
  return {r.start, r.end};
}

InputOutcome on_text_edit(FormState& form, const Catalog& catalog, std::string_view text) {
  caret_blink_reset();
  InputOutcome out;
  ControlNode* node = focused_text_control(form);
  if (!node) return out;
  const bool memo = node->type_name == "Memo";
  std::string kept;
  uint64_t kept_chars = 0;
  // Converted to valid UTF-8 first, because the loop below steps by whole characters and copies
  // their byte ranges.
  const std::string valid = vesk_pal::utf8_lossy(text);
  for (size_t pos = 0; pos < valid.size();) {
    const size_t start = pos;
    const char32_t c = vesk_pal::utf8_next(valid, pos);
    // Control characters are dropped and a newline stays in a Memo only: "a", tab, "b", newline
    // becomes "ab" in a TextBox and keeps the newline in a Memo.
    if ((c >= 0x20 && !(c >= 0x7F && c <= 0x9F)) || (c == '\n' && memo)) {
      kept.append(valid, start, pos - start);
      ++kept_chars;
    }
  }
  // Leaves before the selection is touched, so input that is filtered away completely does not
  // delete the selected text.
  if (kept.empty() || prop_bool(*node, catalog, "read_only")) return out;
  const float max_length = prop_number(*node, catalog, "max_length");
  // Zero stands for no limit here, and the negated comparison sends NaN there too. Converting a
  // float beyond the range of uint64_t is undefined, so huge values are replaced by the maximum
  // before the cast.
  const uint64_t limit = !(max_length > 0) ? 0
                         : max_length >= 1.8e19f ? std::numeric_limits<uint64_t>::max()
                                                 : static_cast<uint64_t>(max_length);
  if (limit != 0) {
    const std::string current = prop_text(*node, "text");
    const uint64_t lo = std::min<uint64_t>(std::min(node->caret, node->anchor), current.size());
    const uint64_t hi = std::min<uint64_t>(std::max(node->caret, node->anchor), current.size());
    const uint64_t total = vesk_pal::utf8_length(current);
    const uint64_t selected = vesk_pal::utf8_length(std::string_view(current).substr(lo, hi - lo));
    // Selected characters do not count, since they are about to be replaced. With a limit of 5,
    // "abcd" with "cd" selected and "wxyz" typed, 2 remain, 3 fit, and the result is "abwxy".
    const uint64_t remaining = total > selected ? total - selected : 0;
    if (remaining >= limit) return out;
    // The limit counts characters, so the cut is converted to a byte offset and never splits one.
    if (kept_chars > limit - remaining) kept.resize(offset_of_chars(kept, limit - remaining));
  }
  replace_selection(*node, kept);
  return outcome_with_event(out, node->name, "on_change");
}

// Text under composition is held in the node's preedit, beside the "text" property, so no
// on_change is raised. An empty string ends the composition, and if there was none nothing is
// redrawn.
InputOutcome on_preedit(FormState& form, std::string_view text, std::optional<uint64_t> cursor) {
  InputOutcome out;
  if (!form.focus_path || form.chat_selection) return out;
  ControlNode& node = control_at_path_mut(form, *form.focus_path);
  if (!is_text_entry(node.type_name)) return out;
  if (text.empty()) {
    if (!node.preedit) return out;
    node.preedit.reset();
  } else {
    const std::string valid = vesk_pal::utf8_lossy(text);
    std::optional<uint64_t> at;
    // The cursor is a byte offset and is moved to a character start; a missing cursor stays
    // missing.
    if (cursor) at = floor_boundary(valid, *cursor);
    node.preedit = Preedit{valid, at};
  }
  out.redraw = true;
  return out;
}

uint64_t line_column_to_offset(std::string_view text, uint64_t line, uint64_t column) {
  uint64_t start = 0;
  for (uint64_t l = 0; l < line; ++l) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) return text.size();
    start = nl + 1;
  }
  size_t end = text.find('\n', start);
  if (end == std::string_view::npos) end = text.size();
  const std::string_view this_line = text.substr(start, end - start);
  // A column past the line's end stops before its newline, so the result does not slip into the
  // next line.
  return start + floor_boundary(this_line, std::min<uint64_t>(column, this_line.size()));
}

namespace {

uint64_t chat_input_index_at_x(const FormState& form, const Catalog& catalog, TextSystem text,
                               const ControlPath& path, float x) {
  const ControlNode& node = control_at_path(form, path);
  const AIChatLayout parts = aichat_layout(control_rect_at_path(form, catalog, path));
  const std::string content = prop_text(node, "text");
  const vesk_text::TextBuffer buf =
      vesk_text::make_ui_text_buffer(text.engine, content, text_font_size(node, catalog), std::nullopt, std::nullopt);
  // The one-line input scrolls sideways with the caret, so the point is shifted by the same amount
  // before the lookup. This uses the present caret, which is why callers must ask for the index
  // before they move it.
  const float shift = single_line_scroll(buf, node.caret, parts.input.width - 16).first;
  const float tx = x - parts.input.left - 8 + shift;
  return std::min<uint64_t>(vesk_text::text_index_at_x(buf, tx), content.size());
}

}  // namespace

// The result is an offset into the real text, also for a password box, whose hit test runs on the
// dots.
uint64_t text_index_at_point(const FormState& form, const Catalog& catalog, TextSystem text,
                             const ControlPath& path, float x, float y) {
  const ControlNode& node = control_at_path(form, path);
  if (node.type_name == "AIChat") return chat_input_index_at_x(form, catalog, text, path, x);
  const ChildRect r = control_rect_at_path(form, catalog, path);
  const std::string real = prop_text(node, "text");
  const bool memo = node.type_name == "Memo";
  const bool masked = !memo && prop_bool(node, catalog, "password");
  const std::string shown = masked ? masked_dots(real) : real;
  // A Memo wraps at its width less 8 units of padding on either side; a single line is laid out
  // without a width.
  const vesk_text::TextBuffer buf = font_text_buffer(
      control_font(node, catalog), text, shown, memo ? std::optional<float>(r.width - 16) : std::nullopt, std::nullopt);
  uint64_t index;
  if (memo) {
    const float height = vesk_text::text_buffer_height(buf);
    // Kept just inside the text height, so a press below the last line lands on that line instead
    // of missing the text.
    const float ty = std::clamp(y - r.top - 6 + node.scroll, 0.0f, std::max(height - 0.1f, 0.0f));
    const float tx = std::max(x - r.left - 8, 0.0f);
    const auto hit = vesk_text::text_hit_test(buf, tx, ty);
    index = hit ? line_column_to_offset(shown, hit->first, hit->second) : shown.size();
  } else if (x <= r.left + 8) {
    index = 0;
  } else {
    const float tx = x - r.left - 8;
    index = tx >= vesk_text::text_buffer_width(buf) ? shown.size()
                                                     : std::min<uint64_t>(vesk_text::text_index_at_x(buf, tx), shown.size());
  }
  // The index counts bytes of dots, and one dot takes three. A press after the second dot of "éab"
  // gives 6, thus two characters, thus offset 3 in the real text.
  if (masked) return offset_of_chars(real, index / kMaskDot.size());
  return index;
}

namespace {

// The node a focus path names, or none when the path no longer leads to a control.
const ControlNode* node_on_path(const FormState& form, const ControlPath& path) {
  const ControlNode* node = &form.root;
  for (size_t i : path) {
    if (i >= node->children.size()) return nullptr;
    node = &node->children[i];
  }
  return node;
}

}  // namespace

// Returns the default placement when nothing has the focus, the pointer is captured, a popup is
// open or the focused control takes no text. The path is walked with bounds checks, so a stale
// focus path ends the same way.
ImePlacement ime_placement(const FormState& form, const Catalog& catalog, TextSystem text) {
  ImePlacement out;
  if (!form.focus_path || form.capture_path || !open_popup_paths(form, catalog).empty()) return out;
  const ControlNode* node = node_on_path(form, *form.focus_path);
  if (!node) return out;
  const std::string_view type = node->type_name;
  if (type != "TextBox" && type != "Memo" && type != "AIChat") return out;
  out.allowed = true;

  const ChildRect r = control_rect_at_path(form, catalog, *form.focus_path);
  TextWithPreedit shown = edit_display_text(*node);
  ImeCaretBox box;
  if (type == "AIChat") {
    // The chat's input line draws in the UI font at the chat's text size.
    ControlFont font;
    font.size = text_font_size(*node, catalog);
    box.height = std::round(font.size * 1.45f);
    const ChildRect in = aichat_layout(r).input;
    const vesk_text::TextBuffer buf = font_text_buffer(font, text, shown.text, std::nullopt, std::nullopt);
    const float cx = vesk_text::text_caret_x(buf, shown.caret);
    // Scrolls by what the caret exceeds the visible width. With an input 216 wide, 200 are
    // visible, so a caret at 250 scrolls by 50 and the box stays at the right end.
    const float scroll = std::max(cx - std::max(in.width - 16, 1.0f), 0.0f);
    box.x = in.left + 8 + cx - scroll;
    box.y = in.top + (in.height - box.height) / 2;
  } else if (type == "Memo") {
    const ControlFont font = control_font(*node, catalog);
    box.height = std::round(font.size * 1.45f);
    const vesk_text::TextBuffer buf = font_text_buffer(font, text, shown.text, r.width - 16, std::nullopt);
    const auto [cx, cy] = caret_point(buf, shown.text, shown.caret, true);
    box.x = r.left + 8 + cx;
    box.y = r.top + 6 + cy - node->scroll;
  } else {
    const ControlFont font = control_font(*node, catalog);
    box.height = std::round(font.size * 1.45f);
    // While composing, the text is not turned into dots and the caret keeps its offset in it.
    if (!shown.composing && prop_bool(*node, catalog, "password")) {
      // The window follows the dots the box shows, one per character.
      const uint64_t chars = vesk_pal::utf8_length(std::string_view(shown.text).substr(0, shown.caret));
      // The count above needs the real bytes, so it comes before the text is replaced: a caret at
      // byte 3 of "éa" is two characters in and moves to byte 6 of the dots.
      shown.text = masked_dots(shown.text);
      shown.caret = chars * kMaskDot.size();
    }
    const vesk_text::TextBuffer buf = font_text_buffer(font, text, shown.text, std::nullopt, std::nullopt);
    box.x = r.left + 8 + vesk_text::text_caret_x(buf, shown.caret);
    box.y = r.top + (r.height - box.height) / 2;
  }
  out.caret = box;
  return out;
}

InputOutcome slider_set_from_point(FormState& form, const Catalog& catalog,
                                   const ControlPath& path, float x, float y) {
  InputOutcome out;
  const ChildRect r = control_rect_at_path(form, catalog, path);
  ControlNode& node = control_at_path_mut(form, path);
  const bool vertical = prop_text(node, "orientation") == "vertical";
  const float lo = prop_number(node, catalog, "minimum"), hi = prop_number(node, catalog, "maximum");
  const float step = std::max(prop_number(node, catalog, "step"), 0.0f);
  // The track leaves out 9 units at either end, and a vertical slider has its minimum at the
  // bottom. For a width of 118, a point 59 from the left gives 50 / 100 = 0.5. The lower bound of
  // 1 prevents a division by zero.
  float t = vertical ? 1 - (y - r.top - 9) / std::max(r.height - 18, 1.0f)
                     : (x - r.left - 9) / std::max(r.width - 18, 1.0f);
  t = std::clamp(t, 0.0f, 1.0f);
  float v = lo + (hi - lo) * t;
  // Steps count from the minimum, not from zero: with minimum 5 and step 10, 22 becomes 25.
  if (step > 0) v = std::round((v - lo) / step) * step + lo;
  const auto [a, b] = range_bounds(lo, hi);
  // Rounding can pass the end of the range: from 0 to 10 with step 4, the value 10 rounds to 12
  // and is brought back to 10.
  v = std::clamp(v, a, b);
  // Moves that stay within the same step end here, so a drag does not repeat on_change for an
  // unchanged value.
  if (std::fabs(prop_number(node, catalog, "value") - v) < 1.1920929e-7f) return out;
  node.props["value"] = number_value(v);
  return outcome_with_event(out, node.name, "on_change");
}

namespace input_detail {

// The focus moves first, so its events lead the outcome, and the offset is found before caret and
// anchor change.
InputOutcome press_text_entry(FormState& form, const Catalog& catalog, TextSystem text,
                              const ControlPath& path, bool double_click, float x, float y) {
  caret_blink_reset();
  InputOutcome out;
  set_focus(form, path, out.events);
  const uint64_t i = text_index_at_point(form, catalog, text, path, x, y);
  // A double click leaves the path empty, so on_mouse_up does not end it as a text drag.
  form.text_drag = TextDrag{double_click ? std::nullopt : std::optional<ControlPath>(path), x, y, false};
  ControlNode& node = control_at_path_mut(form, path);
  node.caret = node.anchor = i;
  const std::string content = prop_text(node, "text");
  if (double_click && !content.empty()) {
    // Selects the whole password, since a single word would show where the words end behind the
    // dots.
    if (prop_bool(node, catalog, "password")) {
      node.anchor = 0;
      node.caret = content.size();
    } else {
      std::tie(node.anchor, node.caret) = select_word_at(content, i);
    }
  }
  out.redraw = true;
  return out;
}

// The areas are tested in order and the first hit wins: send button, stored layout targets, input
// line, messages.
InputOutcome press_aichat(FormState& form, const Catalog& catalog, TextSystem text,
                          const ControlPath& path, bool double_click, float x, float y) {
  InputOutcome out;
  const AIChatLayout parts = aichat_layout(control_rect_at_path(form, catalog, path));
  const std::string name = control_at_path(form, path).name;
  if (inside(parts.send, x, y)) {
    const ControlNode& node = control_at_path(form, path);
    // While busy is true the send button means stop, whatever the input holds. Otherwise it sends,
    // and blank input gives no event.
    const Json* busy = prop_own(node, "busy");
    if (busy && busy->is_boolean() && busy->get<bool>()) return outcome_with_event(out, name, "chat_stop");
    if (!vesk_pal::trim(prop_text(node, "text")).empty()) return outcome_with_event(out, name, "chat_send");
    return out;
  }
  if (auto it = form.chat_layouts.find(name); it != form.chat_layouts.end())
    for (const auto& [action, rect] : it->second.targets)
      if (inside(rect, x, y)) return outcome_with_event(out, name, "chat_" + action);
  if (inside(parts.input, x, y)) {
    caret_blink_reset();
    set_focus(form, path, out.events);
    out.redraw = true;
    // Must come before caret and anchor are written, because the input line's scroll follows the
    // old caret.
    const uint64_t i = text_index_at_point(form, catalog, text, path, x, y);
    form.text_drag = TextDrag{double_click ? std::nullopt : std::optional<ControlPath>(path), x, y, false};
    ControlNode& node = control_at_path_mut(form, path);
    if (double_click) std::tie(node.anchor, node.caret) = select_word_at(prop_text(node, "text"), i);
    else node.anchor = node.caret = i;
    return out;
  }
  if (inside(parts.messages, x, y)) return press_chat_messages(form, path, name, double_click, x, y);
  return out;
}

}  // namespace input_detail

}  // namespace vesk_ui
