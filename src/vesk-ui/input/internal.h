// Shared pieces of the input handlers: small numeric rules and the per-kind steps one handler
// file hands to another.
#pragma once

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

#include "vesk-ui/input.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/props.h"

namespace vesk_ui::input_detail {

inline bool inside(const ChildRect& r, float x, float y) {
  return r.left <= x && x < r.left + r.width && r.top <= y && y < r.top + r.height;
}
inline bool inside(const vesk_render::Rect& r, float x, float y) {
  return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

// Toward zero into 64 bits, saturating; NaN gives 0.
inline int64_t trunc_saturate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}
inline int32_t round_i32(float v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(double{v});
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}
// A NaN bound takes the other bound.
inline std::pair<float, float> range_bounds(float a, float b) {
  if (std::isnan(a)) a = b;
  if (std::isnan(b)) b = a;
  return {std::min(a, b), std::max(a, b)};
}

// A menu item was chosen: the bar's "last_command", the form's "command:{command}" event when
// the item has a command, and the bar's on_command.
void menu_run_command(InputOutcome& out, FormState& form, const ControlPath& bar, const std::string& command);

inline bool is_text_entry(std::string_view type) {
  return type == "TextBox" || type == "Memo" || type == "AIChat";
}

// Keeps container layouts for the length of one handler call (as one draw does), so the hit
// test, scroll offsets and rectangles of one event lay each container out once. Whoever
// changes a size or a layout property inside the scope calls invalidate().
class LayoutMemoScope {
 public:
  explicit LayoutMemoScope(const FormState& form) : form_(form), owns_(!form.layout_memo) {
    if (owns_) form_.layout_memo.emplace();
  }
  ~LayoutMemoScope() {
    if (owns_) form_.layout_memo.reset();
  }
  LayoutMemoScope(const LayoutMemoScope&) = delete;
  LayoutMemoScope& operator=(const LayoutMemoScope&) = delete;
  void invalidate() {
    if (owns_) form_.layout_memo->clear();
  }

 private:
  const FormState& form_;
  bool owns_;
};

// A number as an integer JSON value when whole, else a double.
Json number_value(double v);

// The primary press and release of a Scene3D or AIObserver view (views.cpp).
InputOutcome view_press(FormState& form, const Catalog& catalog, const ControlPath& path, const std::string& name,
                        const std::string& type, bool double_click, float x, float y);
InputOutcome view_release(FormState& form, const Catalog& catalog, const ControlPath& pressed, float x, float y);
// A wheel step of `delta` lines over a Scene3D view at form point (x, y): a zoom of its camera.
InputOutcome scene3d_wheel(FormState& form, const Catalog& catalog, const ControlPath& path, float x, float y,
                           float delta);

// Per-kind press rules (press.cpp) and the text-entry presses (text.cpp).
InputOutcome press_control(FormState& form, const Catalog& catalog, TextSystem text,
                           const ControlPath& path, const std::string& name,
                           const std::string& type, bool double_click, float x, float y,
                           InputTime now);
InputOutcome press_text_entry(FormState& form, const Catalog& catalog, TextSystem text,
                              const ControlPath& path, bool double_click, float x, float y);
InputOutcome press_aichat(FormState& form, const Catalog& catalog, TextSystem text,
                          const ControlPath& path, bool double_click, float x, float y);
// A press on an AIChat's message list, and a named key while its transcript has a selection
// (chat.cpp).
InputOutcome press_chat_messages(FormState& form, const ControlPath& path, const std::string& name, bool double_click,
                                 float x, float y);
InputOutcome chat_transcript_key(FormState& form, KeyAction action, bool shift);

// The menu pieces the press and the move share (press.cpp).
struct MenuRow {
  uint64_t level = 0;
  std::optional<uint64_t> row;
};
std::optional<MenuRow> menu_row_at(const FormState& form, const Catalog& catalog, float x, float y);
std::optional<uint64_t> menubar_item_at(const FormState& form, const Catalog& catalog,
                                        const ControlPath& bar, float x, float y);

// Page step of a ScrollBar; clamps and stores "value", true when it changed.
float scrollbar_page_amount(const ControlNode& node, const Catalog& catalog);
bool scrollbar_set_value(ControlNode& node, const Catalog& catalog, float value);
// "on_expand" or "on_collapse".
std::string tree_toggle_expanded(ControlNode& node, const std::string& row_path);
// The frame point of a VisionView's view rectangle, clamped to the frame.
std::optional<std::pair<float, float>> vision_view_image_point(const FormState& form,
                                                               std::string_view object,
                                                               const ChildRect& view, float x,
                                                               float y);
// The region of interest from the press to a frame point, in whole frame pixels.
struct RoiBox {
  int32_t x0 = 0, y0 = 0, w = 0, h = 0;
  // "x0,y0,w,h", as "roi_text" holds it.
  std::string text() const {
    return std::to_string(x0) + "," + std::to_string(y0) + "," + std::to_string(w) + "," + std::to_string(h);
  }
};
inline RoiBox roi_box(const RoiDrag& drag, float px, float py) {
  return {round_i32(std::min(drag.start_x, px)), round_i32(std::min(drag.start_y, py)),
          round_i32(std::fabs(px - drag.start_x)), round_i32(std::fabs(py - drag.start_y))};
}

// The viewport of a scrollable container: its rectangle's size, or the form's content size for
// the root.
Size scroll_viewport(const FormState& form, const Catalog& catalog, const ControlPath& path);
// The nearest scrollable container up from the path whose content overflows.
std::optional<ControlPath> scroll_container_at(const FormState& form, const Catalog& catalog,
                                               const ControlPath& path);

// Hover pieces the move and the pointer leave share (move.cpp).
bool trend_hover_update(FormState& form, const std::optional<ControlPath>& path, float x, float y);
void device_hover_events(const FormState& form, const std::optional<ControlPath>& old_hover,
                         const std::optional<ControlPath>& new_hover, InputOutcome& out);

// Trend wheel and drag helpers (the Trend's own window fields).
TrendState* trend_state_for(FormState& form, const ControlNode& node);

// The offset limited to the text and moved back to a character boundary.
uint64_t floor_boundary(std::string_view text, uint64_t offset);
// The byte offset after the first `chars` characters of the text (its end when there are fewer).
uint64_t offset_of_chars(std::string_view text, uint64_t chars);

}  // namespace vesk_ui::input_detail
