// Selecting text in an AIChat transcript: a press finds the transcript position under the
// pointer (a double click the word there), drags move the selection's focus end, keys move it
// line by line and keep it in view, and the selected text is cut out for the clipboard. The
// transcript's geometry is the one the chat's last draw recorded.
#include <algorithm>
#include <cmath>

#include "internal.h"
#include "vesk-pal/text.h"
#include "vesk-text/text.h"

namespace vesk_ui {

using namespace input_detail;

namespace {

// Byte offsets count as boundaries unless they land on a UTF-8 continuation byte (10xxxxxx). In
// "é", bytes C3 A9, offsets 0 and 2 pass and 1 fails; the end of the text passes, anything beyond
// it fails.
bool on_boundary(std::string_view text, uint64_t i) {
  return i == text.size() || (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80);
}

// Matches message and paragraph and ignores the byte offset in p[2]. None means the recorded
// layout does not hold that paragraph, which callers must expect for a position kept from an
// earlier layout.
std::optional<size_t> line_of(const std::vector<ChatLine>& lines, const ChatPosition& p) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].message == p[0] && lines[i].paragraph == p[1]) return i;
  return std::nullopt;
}

ChatPosition position_in(const ChatLine& line, uint64_t offset) { return {line.message, line.paragraph, offset}; }

}  // namespace

// Zero inside the text's vertical band, otherwise the gap to its nearer edge: with top 100 and
// height 40, y = 90 and y = 150 both give 10. Without a buffer the band has no height.
float line_band_distance(float y, const ChatMessageLayout& layout) {
  const float height = layout.buffer ? vesk_text::text_buffer_height(*layout.buffer) : 0;
  return std::max({y - layout.top - height, layout.top - y, 0.0f});
}

// Takes the vertically nearest text, so a pointer in a gap or past either end of the transcript
// still finds a position. On equal distances the earlier text wins.
std::optional<ChatPosition> chat_position_at_point(const std::vector<ChatMessageLayout>& layouts, float x, float y) {
  const ChatMessageLayout* nearest = nullptr;
  float best = 0;
  for (const ChatMessageLayout& l : layouts) {
    if (!l.buffer) continue;
    const float d = line_band_distance(y, l);
    // A NaN kept as the first best would make every later d < best false and so hold its place.
    if (std::isnan(d)) continue;
    if (!nearest || d < best) {
      nearest = &l;
      best = d;
    }
  }
  if (!nearest) return std::nullopt;
  const float height = vesk_text::text_buffer_height(*nearest->buffer);
  // A pointer above or below the text hits its first or last row. The 0.01 keeps ty short of the
  // bottom edge, and the inner max keeps the clamp's bounds in order when the height is 0.
  const float ty = std::clamp(y - nearest->top, 0.0f, std::max(height - 0.01f, 0.0f));
  const auto hit = vesk_text::text_hit_test(*nearest->buffer, x - nearest->left, ty);
  if (!hit) return std::nullopt;
  return ChatPosition{nearest->message, hit->first, hit->second};
}

std::vector<ChatLine> chat_selectable_lines(const ChatHitLayout& layout) {
  std::vector<ChatLine> lines;
  for (size_t i = 0; i < layout.texts.size(); ++i) {
    const ChatMessageLayout& m = layout.texts[i];
    // Paragraph numbers restart at 0 in each message; the trailing i leads from a line back to its
    // entry in layout.texts.
    for (size_t p = 0; p < m.paragraphs.size(); ++p) lines.push_back({m.message, p, m.paragraphs[p], i});
  }
  return lines;
}

// Keeps the column as a count of characters, not bytes or pixels: byte 3 of "née" is column 2,
// which is byte 2 in "abc". A position whose line is not found starts from column 0. The target
// must be a valid index, as at() throws otherwise.
ChatPosition chat_position_vertical(const std::vector<ChatLine>& lines, const ChatPosition& position, size_t target) {
  uint64_t column = 0;
  if (const auto from = line_of(lines, position)) {
    const std::string_view text = lines[*from].text;
    column = vesk_pal::utf8_length(text.substr(0, floor_boundary(text, position[2])));
  }
  const ChatLine& to = lines.at(target);
  return position_in(to, offset_of_chars(to.text, column));
}

// Limits the offset to the text's length only; it does not move it to a character boundary.
ChatPosition chat_position_clamped(const std::vector<ChatLine>& lines, size_t line, uint64_t offset) {
  const ChatLine& l = lines.at(line);
  return position_in(l, std::min<uint64_t>(offset, l.text.size()));
}

InputOutcome chat_selection_drag_to(FormState& form, float x, float y) {
  InputOutcome out;
  if (!form.chat_selection) return out;
  out.redraw = true;
  const auto it = form.chat_layouts.find(form.chat_selection->object);
  if (it == form.chat_layouts.end()) return out;
  // A point that gives no position leaves the focus end where it was; the anchor never moves in a
  // drag.
  if (const auto p = chat_position_at_point(it->second.texts, x, y)) form.chat_selection->focus = *p;
  return out;
}

std::optional<std::string> chat_selection_text(const FormState& form) {
  if (!form.chat_selection || form.chat_selection->anchor == form.chat_selection->focus) return std::nullopt;
  const auto it = form.chat_layouts.find(form.chat_selection->object);
  if (it == form.chat_layouts.end()) return std::nullopt;
  const std::vector<ChatLine> lines = chat_selectable_lines(it->second);
  // A selection dragged backwards has its focus before its anchor, so the ends are put in order
  // first.
  const auto [start, end] = selection_ordered(form.chat_selection->anchor, form.chat_selection->focus);
  const auto first = line_of(lines, start), last = line_of(lines, end);
  if (!first || !last) return std::nullopt;
  std::string out;
  for (size_t i = *first; i <= *last; ++i) {
    const std::string_view text = lines[i].text;
    // Only the end lines are cut. From offset 3 of "hello" over "mid" to offset 2 of "world" the
    // result is "lo", "mid" and "wo" on three lines.
    const uint64_t from = i == *first ? start[2] : 0, to = i == *last ? end[2] : text.size();
    // The offsets may come from an earlier layout whose text has since changed; one that no longer
    // fits yields no text at all rather than a broken character.
    if (from > to || to > text.size() || !on_boundary(text, from) || !on_boundary(text, to)) return std::nullopt;
    if (i != *first) out += '\n';
    out.append(text.substr(from, to - from));
  }
  return out;
}

namespace input_detail {

InputOutcome press_chat_messages(FormState& form, const ControlPath& path, const std::string& name, bool double_click,
                                 float x, float y) {
  InputOutcome out;
  std::optional<ChatPosition> at;
  std::string_view line_text;
  if (const auto it = form.chat_layouts.find(name); it != form.chat_layouts.end()) {
    at = chat_position_at_point(it->second.texts, x, y);
    // The position counts only when the line it names was laid out.
    if (at) {
      const std::vector<ChatLine> lines = chat_selectable_lines(it->second);
      const auto line = line_of(lines, *at);
      if (line) line_text = lines[*line].text;
      else at.reset();
    }
  }
  set_focus(form, path, out.events);
  control_at_path_mut(form, path).preedit.reset();
  // Both ends start equal, so a press that finds no text replaces the old selection with an empty
  // one and starts no drag.
  ChatSelection selection{name, {}, {}};
  if (at) {
    (*at)[2] = floor_boundary(line_text, (*at)[2]);
    selection.anchor = selection.focus = *at;
    if (double_click) {
      const auto [a, b] = select_word_at(line_text, (*at)[2]);
      selection.anchor = {(*at)[0], (*at)[1], a};
      selection.focus = {(*at)[0], (*at)[1], b};
    }
    form.text_drag = TextDrag{path, x, y, false};
  }
  form.chat_selection = std::move(selection);
  out.redraw = true;
  return out;
}

// The form must have a chat selection, as it is dereferenced unchecked.
InputOutcome chat_transcript_key(FormState& form, KeyAction action, bool shift) {
  InputOutcome out;
  ChatSelection& sel = *form.chat_selection;
  const auto it = form.chat_layouts.find(sel.object);
  if (it == form.chat_layouts.end()) return out;
  const ChatHitLayout& layout = it->second;
  const std::vector<ChatLine> lines = chat_selectable_lines(layout);
  const auto found = line_of(lines, sel.focus);
  if (!found) return out;
  const size_t line = *found;
  const std::string_view text = lines[line].text;
  const uint64_t offset = floor_boundary(text, sel.focus[2]);
  const auto [start, end] = selection_ordered(sel.anchor, sel.focus);
  // Without shift, Left or Right on a non-empty selection only collapses it: bytes 2 to 5 of a
  // line become 2 or 5.
  const bool extend = shift || sel.anchor == sel.focus;
  bool select_all = false;
  switch (action) {
    case KeyAction::Left:
      if (!extend) sel.focus = start;
      else if (offset == 0 && line > 0) sel.focus = chat_position_clamped(lines, line - 1, lines[line - 1].text.size());
      else sel.focus = position_in(lines[line], last_char_start(text, offset));
      break;
    case KeyAction::Right:
      if (!extend) sel.focus = end;
      else if (offset == text.size() && line + 1 < lines.size()) sel.focus = chat_position_clamped(lines, line + 1, 0);
      else sel.focus = position_in(lines[line], next_char_boundary(text, offset));
      break;
    // On the first line the target is the line itself, so the caret keeps its column there; Down
    // does the same on the last.
    case KeyAction::Up: sel.focus = chat_position_vertical(lines, sel.focus, line > 0 ? line - 1 : 0); break;
    case KeyAction::Down:
      sel.focus = chat_position_vertical(lines, sel.focus, std::min(line + 1, lines.size() - 1));
      break;
    case KeyAction::Home: sel.focus = position_in(lines[line], 0); break;
    case KeyAction::End: sel.focus = position_in(lines[line], text.size()); break;
    case KeyAction::SelectAll:
      sel.anchor = chat_position_clamped(lines, 0, 0);
      sel.focus = chat_position_clamped(lines, lines.size() - 1, lines.back().text.size());
      select_all = true;
      break;
    default: return out;
  }
  // Select-all is excepted because moving the anchor here would empty the selection it just made.
  if (!shift && !select_all) sel.anchor = sel.focus;

  // Keep the focus end in view. The recorded tops are where the last draw put the texts; they
  // are taken back to transcript coordinates so that keys arriving before the next draw measure
  // against the scroll offset they already set.
  out.redraw = true;
  const auto focus_line = line_of(lines, sel.focus);
  const auto path = find_control_path(form, sel.object);
  if (!focus_line || !path) return out;
  const ChatMessageLayout& m = layout.texts[lines[*focus_line].layout];
  if (!m.buffer) return out;
  const float caret_y = vesk_text::text_caret_position(*m.buffer, sel.focus[1], sel.focus[2]).second;
  const float y = m.top - layout.view_top + layout.scroll + caret_y;
  ControlNode& node = control_at_path_mut(form, *path);
  const float max = std::max(layout.max_scroll, 0.0f);
  const float shown = std::clamp(node.scroll, 0.0f, max);
  // Negative when the caret's row starts above the view, positive when it ends below. With y =
  // 270, line height 20, scroll 50 and view height 200 it is 40, the least scroll that shows the
  // row.
  const float d = std::min(y - shown, 0.0f) + std::max(y + m.line_height - shown - layout.view_height, 0.0f);
  if (d != 0) node.scroll = std::clamp(std::min(node.scroll, max) + d, 0.0f, max);
  return out;
}

}  // namespace input_detail

}  // namespace vesk_ui
