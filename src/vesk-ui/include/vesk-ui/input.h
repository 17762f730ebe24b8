// Form input: which control lies under a point, and what pointer presses, moves, drags and
// releases, the wheel, committed text and named keys do to a form. Every handler changes the
// form in place and returns an InputOutcome: the script events it raised and whether the form
// must be redrawn. The caller delivers `events` first, then `arg_events`, in order.
//
// Instants are passed in by the caller (InputTime), never read from a clock here, so scripted
// input replays exactly. Points are window coordinates unless a function says form coordinates.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-render/path.h"
#include "vesk-ui/draw.h"
#include "vesk-ui/form.h"

namespace vesk_ui {

class Catalog;

// ---- outcome -----------------------------------------------------------------------------------

struct ArgEvent {
  std::string object;
  std::string event;
  std::vector<Json> args;
};

struct InputOutcome {
  std::vector<std::pair<std::string, std::string>> events;  // (object, event), no arguments
  std::vector<ArgEvent> arg_events;
  bool redraw = false;

  bool empty() const { return events.empty() && arg_events.empty() && !redraw; }
};

// Appends (object, event) and asks for a redraw.
InputOutcome& outcome_with_event(InputOutcome& outcome, std::string object, std::string event);
// The second's events after the first's, redraw OR-ed.
void outcome_merge(InputOutcome& into, InputOutcome&& other);

// The caller's clock: a monotonic millisecond count (double clicks) and wall-clock seconds
// since 1970 (time charts).
struct InputTime {
  uint64_t monotonic_ms = 0;
  double unix_secs = 0;
};

// ---- hit testing -------------------------------------------------------------------------------

// A window point in form coordinates (through the run-mode scaling).
std::pair<float, float> window_to_form_point(const FormState& form, const Catalog& catalog,
                                             float x, float y);
// The control under a form point: open popups first (the popup itself when none of its
// children is hit), then the tree in paint order; none for the form's background.
std::optional<ControlPath> hit_test_form(const FormState& form, const Catalog& catalog, float x,
                                         float y);
// Tests the children of `node` laid out in `rect` (not the node itself); on a hit appends the
// child's index and those of its deepest hit descendants to `path`.
bool hit_test(const FormState& form, const Catalog& catalog, const ControlNode& node,
              const ChildRect& rect, float x, float y, ControlPath& path);
std::optional<ControlPath> hit_test_window_point(const FormState& form, const Catalog& catalog,
                                                 float x, float y);
// Shown: "visible", and "open" for a Popup (always when forced).
bool control_is_shown(bool force, const Catalog& catalog, const ControlNode& node);
// Smallest distance to any segment; +infinity for no points.
float point_polyline_distance(float x, float y, const std::vector<vesk_render::Point>& points);
// {control name, event, ["", extras…, [x − left, y − top]]}.
ArgEvent arg_event_at_point(const FormState& form, const Catalog& catalog,
                            const ControlPath& path, std::string event, std::vector<Json> extras,
                            float x, float y);

// ---- pointer -----------------------------------------------------------------------------------

// A primary press: an open menu, popup or drop-down takes it first; otherwise the control under
// it gets focus, double-click recognition (≤ 399 ms, < 4 units) and its kind's press rule.
InputOutcome on_mouse_down(FormState& form, const Catalog& catalog, TextSystem text, float x,
                           float y, InputTime now);
// Continues the active drag, else updates hover, Trend crosshairs and an open menu's rows.
InputOutcome on_mouse_move(FormState& form, const Catalog& catalog, TextSystem text, float x,
                           float y, InputTime now);
// Ends the drag the press started, else completes or cancels the click on the pressed control.
InputOutcome on_mouse_up(FormState& form, const Catalog& catalog, float x, float y,
                         InputTime now);
// One wheel step of `delta` lines (positive away from the user).
InputOutcome on_mouse_wheel(FormState& form, const Catalog& catalog, TextSystem text, float x,
                            float y, float delta, InputTime now);
// The pointer left the window: hover, crosshairs and the held press end.
InputOutcome form_pointer_leave(FormState& form);
// The form lost pointer and keyboard: the drop-down closes, the held press and focus end.
InputOutcome form_cancel_pointer_capture(FormState& form);
// A press and a release at one point.
InputOutcome simulate_click(FormState& form, const Catalog& catalog, TextSystem text, float x,
                            float y, InputTime now);

// Moves keyboard focus, appending "on_exit" for the old control and "on_enter" for the new.
void set_focus(FormState& form, const std::optional<ControlPath>& path,
               std::vector<std::pair<std::string, std::string>>& events);

// ---- text and keys -----------------------------------------------------------------------------

// The focused TextBox, Memo or AIChat; none while a chat selection exists.
ControlNode* focused_text_control(FormState& form);
// Committed text (typing, input-method commits, pastes) into the focused text control.
InputOutcome on_text_edit(FormState& form, const Catalog& catalog, std::string_view text);
// The input-method composition at the caret of the focused text control (empty text ends it).
InputOutcome on_preedit(FormState& form, std::string_view text, std::optional<uint64_t> cursor);
// Replaces the selected bytes of "text"; the caret ends after the insertion.
void replace_selection(ControlNode& node, std::string_view text);
// The word (or CJK run, or single character) at a byte offset.
std::pair<uint64_t, uint64_t> select_word_at(std::string_view text, uint64_t offset);
// The start of the last character that begins before min(limit, size); 0 when none.
uint64_t last_char_start(std::string_view text, uint64_t limit);

enum class KeyAction : uint8_t {
  Tab = 0,
  Backspace = 1,
  Delete = 2,
  Left = 3,
  Right = 4,
  Up = 5,
  Down = 6,
  Home = 7,
  End = 8,
  Enter = 11,
  Escape = 12,
  SelectAll = 13,
};
// One named key; shift extends selections and reverses Tab. While a menu is open the arrows
// and Enter act on it: Up and Down move the current row (the menu's hover) in its panel, Right
// or Enter opens the selected item's submenu, Enter chooses an item without one, Left closes the
// innermost panel; Escape closes the whole menu. With a chat selection the arrows, Home, End
// and select-all move its focus end through the transcript's lines.
InputOutcome on_key_action(FormState& form, const Catalog& catalog, KeyAction action, bool shift);
// Alt with a letter: in an open menu the item of the innermost panel whose access letter it is
// ("&F" or "(F)" in its text, else its first character), opened or chosen; with no menu open the
// top-level item of the form's first shown MenuBar. None when no item has that letter.
std::optional<InputOutcome> menu_access_key(FormState& form, const Catalog& catalog, std::string_view letter);
// The focus order of Tab: shown, enabled TextBox, Memo and AIChat controls, depth first.
std::vector<ControlPath> focusable_paths(const Catalog& catalog, const ControlNode& root);

// ---- Device and 3D view events ----------------------------------------------------------------

// What a point of a Scene3D picks: the device instance around the hit node and the node's path
// inside it (its full path outside any device), and where.
struct ScenePick {
  std::string node, part;
  std::array<float, 3> point{};
  float distance = 0;
};
// The pick at a form point of the Scene3D at `path`; none while its scene offers nothing there.
std::optional<ScenePick> scene3d_pick(const FormState& form, const Catalog& catalog,
                                      const ControlPath& path, float x, float y);
// "node/part", or whichever of the two is not empty.
std::string join_object_part(std::string_view node, std::string_view part);
// A press or release of the "right" or "middle" button at a window point.
InputOutcome aux_button_event(FormState& form, const Catalog& catalog, float x, float y,
                              std::string_view button, bool pressed);
// A key press or release for the Device or Scene3D that got the last press.
InputOutcome target_key_event(FormState& form, bool pressed, std::string_view key,
                              const std::vector<std::string>& modifiers);
// Continues a view drag at a form point: the orbit of a 3D view or the pen of a digit pad;
// none when no view drag runs or it has not yet passed its 4-unit threshold.
std::optional<InputOutcome> view_drag_step(FormState& form, const Catalog& catalog, float x,
                                           float y);
// One pen dot into a 28 × 28 pad lying in the square (left, top, side); false outside it.
bool digit_pad_paint(const std::array<float, 3>& square, std::vector<float>& cells, float x,
                     float y);

// ---- positions and values from points ----------------------------------------------------------

// Where the input method's window belongs on a form: allowed only while no Popup or drop-down
// list is open and a TextBox, Memo or AIChat has the focus; then the caret box (1 wide, one
// line high) in form units, with any composition in progress inserted at the caret.
struct ImeCaretBox {
  float x = 0, y = 0, height = 0;
  bool operator==(const ImeCaretBox&) const = default;
};
struct ImePlacement {
  bool allowed = false;
  std::optional<ImeCaretBox> caret;  // set when allowed
};
ImePlacement ime_placement(const FormState& form, const Catalog& catalog, TextSystem text);
// The caret byte offset nearest to a form point in a TextBox, Memo or AIChat input.
uint64_t text_index_at_point(const FormState& form, const Catalog& catalog, TextSystem text,
                             const ControlPath& path, float x, float y);
// Byte offset of (line, column) with lines split at line feeds; past the last line the end.
uint64_t line_column_to_offset(std::string_view text, uint64_t line, uint64_t column);
// ---- AIChat transcript selection -----------------------------------------------------------------

// How far y lies from a message's band: 0 inside it, else the distance to its nearer edge.
float line_band_distance(float y, const ChatMessageLayout& layout);
// The transcript position (message, paragraph, byte) nearest to a form point: in the message
// whose band is nearest (the earlier on a tie), at the character boundary nearest to the point.
std::optional<ChatPosition> chat_position_at_point(const std::vector<ChatMessageLayout>& layouts, float x,
                                                   float y);
// A selection drag reaching a form point: the chat selection's focus end follows it.
InputOutcome chat_selection_drag_to(FormState& form, float x, float y);
// One selectable line of a transcript: a paragraph of a message text.
struct ChatLine {
  uint64_t message = 0, paragraph = 0;
  std::string_view text;  // into the layout it was taken from
  size_t layout = 0;      // index into the layout's texts
};
// Every paragraph of every message text of a chat's last draw, in transcript order.
std::vector<ChatLine> chat_selectable_lines(const ChatHitLayout& layout);
// The position in line `target` at the same character column as `position` (counted in
// characters), limited to that line's length.
ChatPosition chat_position_vertical(const std::vector<ChatLine>& lines, const ChatPosition& position,
                                    size_t target);
// The position at a byte offset of line `line`, the offset limited to the line's length.
ChatPosition chat_position_clamped(const std::vector<ChatLine>& lines, size_t line, uint64_t offset);
// The text a non-empty chat selection covers: the selected part of each line, joined with line
// feeds. None without a selection, when it is empty, when its chat was never drawn or when an
// end does not fall on a character boundary.
std::optional<std::string> chat_selection_text(const FormState& form);

// The Slider value at a form point, stepped and clamped; "on_change" when it changed.
InputOutcome slider_set_from_point(FormState& form, const Catalog& catalog,
                                   const ControlPath& path, float x, float y);

}  // namespace vesk_ui
