// Reading and writing control properties: the catalogue defaults behind absent keys, the typed
// readers every drawing, layout and input routine uses, the theme-aware colours, and the two
// write paths with the per-kind rules that keep selections, ranges and radio groups consistent.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-ui/form.h"

namespace vesk_metadata {
struct PropertyDef;
}

namespace vesk_ui {

// The component catalogue as the form core reads it: for every type whether it is a visual
// control and the default value of each of its effective properties, built once from the
// process-wide catalogue and read-only afterwards.
class Catalog {
 public:
  static const Catalog& builtin();
  ~Catalog();
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;

  // The default built from the property's declared type and default text; null pointer when
  // the type does not define the property.
  const Json* property_default(std::string_view type, std::string_view property) const;
  const vesk_metadata::PropertyDef* find_property(std::string_view type,
                                                  std::string_view property) const;
  // A type whose base chain reaches Control, or a name the catalogue does not know.
  bool is_control(std::string_view type) const;
  std::string resolve_alias(std::string_view written) const;
  // Exact, then ASCII case-insensitive, then the property's older spellings.
  std::optional<std::string> canonical_property_name(std::string_view type,
                                                     std::string_view written) const;
  // The member naming an entry of a values-block property: its list model's key field, "name"
  // when the property or its model is unknown.
  std::string list_key_field(std::string_view type, std::string_view property) const;

  struct Tables;

 private:
  Catalog();
  std::unique_ptr<Tables> tables_;
};

// The default of a property as its declared type reads: "Float"/"Integer" parse the text as a
// number (blank gives 0, other text stays text, non-finite gives null), "Boolean" is text ==
// "true", "Array…" an empty array, anything else the text.
Json prop_default_from_text(std::string_view declared_type, std::string_view default_text);
std::optional<Json> prop_catalogue_default(const Catalog& catalog, std::string_view type,
                                           std::string_view property);

// The own value, or null pointer.
const Json* prop_own(const ControlNode& node, std::string_view name);
// The own value, else the catalogue default, or null pointer.
const Json* prop_resolved(const ControlNode& node, const Catalog& catalog, std::string_view name);
bool prop_is_set(const PropMap& props, std::string_view name);

// Numbers as they are, booleans 1/0, texts parsed whole (0 when not a number), else 0.
float prop_number(const ControlNode& node, const Catalog& catalog, std::string_view name);
// The size a control's own texts are drawn at: `font_size`, unless it reads as a size no line of
// text can have (a word such as "big" reads as 0, and so do 0, negatives and NaN): then the
// catalogue default of the control's type, so that the text still shows.
float prop_text_size(const ControlNode& node, const Catalog& catalog);
// Own value when set, else `fallback` (the catalogue is not consulted).
float prop_number_if_set(const ControlNode& node, const Catalog& catalog, std::string_view name,
                         float fallback);
// Booleans as they are, numbers when not 0, texts equal to "true" ignoring ASCII case.
bool prop_bool(const ControlNode& node, const Catalog& catalog, std::string_view name);
std::optional<ArgbColor> prop_color(const ControlNode& node, const Catalog& catalog,
                                    std::string_view name);
// The own value only: a string as is, "true"/"false", a number's JSON text, else "".
std::string prop_text(const ControlNode& node, std::string_view name);
// prop_text when set, else the catalogue default when it is a string, else "".
std::string prop_text_or_default(const ControlNode& node, const Catalog& catalog,
                                 std::string_view name);
// "items": a string's lines, an array's elements as texts, else nothing.
std::vector<std::string> prop_items(const ControlNode& node);
// The same items read where they are kept, without copying the list (a list may hold hundreds
// of thousands): how many there are, and the text of one (none past the end).
size_t prop_item_count(const ControlNode& node);
std::optional<std::string> prop_item_at(const ControlNode& node, size_t index);
std::vector<std::string> json_string_list(const Json& value);
// A member's text: a string as is, null or missing "", another value its compact JSON.
std::string json_member_text(const Json& object, std::string_view key);
// Compact JSON text of any value (a string keeps its quotes).
std::string json_value_to_string(const Json& value);
// A string's text, any other value's compact JSON.
std::string json_value_text(const Json& value);
// A JSON value that is a string equal to `text` is in the array.
bool string_list_contains(const Json* array, std::string_view text);

struct ControlFont {
  std::string family;  // may be empty: the UI font
  float size = 14;     // at least 1
  bool bold = false, italic = false, underline = false, strikeout = false;
};
ControlFont control_font(const ControlNode& node, const Catalog& catalog);
// "font_size" when above 4, else 13.
float text_font_size(const ControlNode& node, const Catalog& catalog);
// round(1.45 × "font_size") + 8.
float list_row_height(const Catalog& catalog, const ControlNode& node);
// "selected_index" truncated toward zero, saturating; NaN gives 0.
int64_t list_selected_index(const ControlNode& node, const Catalog& catalog);

// What a text-entry control shows: its text with the input-method composition at the caret.
struct TextWithPreedit {
  bool composing = false;
  uint64_t preedit_start = 0, preedit_end = 0;
  std::string text;
  uint64_t caret = 0;
};
TextWithPreedit edit_display_text(const ControlNode& node);

// Theme-aware colours (a form without a theme reads as theme kind 2).
uint8_t theme_kind(const FormState& form);
ArgbColor theme_text_color(const FormState& form);
ArgbColor theme_surface_color(const FormState& form);
ArgbColor theme_border_color(const FormState& form);
ArgbColor control_text_color(const FormState& form, const Catalog& catalog,
                             const ControlNode& node);
float control_corner_radius(const FormState& form, const Catalog& catalog,
                            const ControlNode& node);

// The animation value the frame tick keeps for a control (its device_anim entry), if any.
std::optional<float> control_anim_value_get(const FormState& form, std::string_view name);

// Wall-clock seconds since 1970 with the fraction; 0 before 1970.
double unix_time_secs_f64();

// ---- writes ------------------------------------------------------------------------------------

// The full write path (scripts, point bindings, the frame tick): per-kind rules, the change
// counter, then the value is stored. A name that names no control drops the value.
void set_control_property(FormState& form, const Catalog& catalog, std::string_view object,
                          std::string_view property, Json value);
// The plain write path (host operations, control methods): the Region, Device and Trend hooks
// and the caret reset, then the value is stored.
void form_set_object_prop(FormState& form, const Catalog& catalog, std::string_view object,
                          std::string_view property, Json value);

// Selection of a ComboBox or ListBox: an index outside the items becomes -1; stores
// "selected_index" and "selected_text".
void list_set_selected(ControlNode& node, int64_t index);
// The same for a ListView, storing "selected_item".
void listview_set_selected(ControlNode& node, int64_t index);
// True when the selection changed.
bool treeview_set_selected_path(ControlNode& node, std::string_view path);
// Clamps "value" into the (possibly swapped) minimum and maximum.
void range_clamp_value(const Catalog& catalog, ControlNode& node);
// Unchecks the checked RadioButtons of the same group among the button's siblings; their names.
std::vector<std::string> radio_uncheck_group(FormState& form, const Catalog& catalog,
                                             const ControlPath& path);
// "state" of a Device or Device3D: remembers the previous state, restarts its animation and
// raises "on_state_change" when the state changes.
void device_state_hook(FormState& form, const ControlPath& path, std::string_view property,
                       const Json& value);
// "paused" and "mode" of a Trend pause and resume its live window.
void trend_mode_hook(FormState& form, const Catalog& catalog, const ControlPath& path,
                     std::string_view property, const Json& value);
// (mode, time span in seconds, at least 1).
std::pair<std::string, double> trend_view_settings(const FormState& form, const Catalog& catalog,
                                                   const ControlPath& path);
// The own "mode", trimmed and lower-cased; "realtime" when empty.
std::string trend_mode(const PropMap& props);

// One alarm limit of a Trend.
struct TrendLimit {
  std::string name;
  std::string series;
  std::string kind;  // "low" or "high"
  double value = 0;
  ArgbColor color = 0;
};
// The limits of a "limits" value: an array (objects, or strings naming a limit) or a text
// holding one; entries without a numeric "value" are dropped.
std::vector<TrendLimit> trend_limits_from_value(const Json* value);

// ---- small helpers -----------------------------------------------------------------------------

// (line, byte column) of an offset: the line feeds before it and the bytes since the last one.
std::pair<uint64_t, uint64_t> caret_line_col(std::string_view text, uint64_t offset);
// The offset after the character that starts at `offset` (the text's end stays put).
uint64_t next_char_boundary(std::string_view text, uint64_t offset);
// A text position (paragraph, line, byte) of a selection end.
using TextPosition = std::array<uint64_t, 3>;
// The two ends in order, the lesser first.
std::pair<TextPosition, TextPosition> selection_ordered(const TextPosition& a,
                                                        const TextPosition& b);
// Milliseconds since the UI clock started (its first use).
uint64_t ui_clock_ms();
// Absent stays absent; null gives ""; a string itself; any other value its compact JSON.
std::optional<std::string> json_value_text_opt(const Json* value);
// A member as a number, else its text parsed as a number, else 0.5.
float port_fraction(const Json& object, std::string_view key);

}  // namespace vesk_ui
