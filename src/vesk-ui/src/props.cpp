// Typed property readers: own value first, then the catalogue default of the control's type,
// then each reader's fixed fallback. No reader fails or changes the node.
#include <algorithm>
#include <cmath>
#include <limits>

#include "util.h"
#include "vesk-pal/clock.h"
#include "vesk-pal/text.h"
#include "vesk-render/draw.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

// The readers turn the loosely typed JSON of a control's properties into numbers, colours, texts
// and lists; theme colours, edit text, trend limits and text positions are worked out here too.
// prop_own looks only at the node, while prop_resolved goes on to the catalogue, and the typed
// readers pass what they find to a json_ converter. Presence decides, not content: an own value
// that is null or of the wrong type still hides the catalogue default. The pointer from prop_own
// refers into the node's map and must not outlive that entry.
const Json* prop_own(const ControlNode& node, std::string_view name) {
  auto it = node.props.find(name);
  return it == node.props.end() ? nullptr : &it->second;
}

const Json* prop_resolved(const ControlNode& node, const Catalog& catalog, std::string_view name) {
  if (const Json* own = prop_own(node, name)) return own;
  return catalog.property_default(node.type_name, name);
}

// Tests presence only; a property set to null counts as set.
bool prop_is_set(const PropMap& props, std::string_view name) { return props.find(name) != props.end(); }

namespace {

// Booleans count as 1 or 0 and numeric strings are parsed; a missing value, an unreadable string,
// null, arrays and objects give 0. Narrowing to float loses exact integers past 2^24.
float json_number(const Json* v) {
  if (!v) return 0;
  if (v->is_number()) return static_cast<float>(v->get<double>());
  if (v->is_boolean()) return v->get<bool>() ? 1.0f : 0.0f;
  if (v->is_string()) {
    auto d = detail::parse_f64(v->get_ref<const std::string&>());
    return d ? static_cast<float>(*d) : 0.0f;
  }
  return 0;
}

bool json_bool(const Json* v) {
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number_integer()) return v->get<int64_t>() != 0;
  if (v->is_number_unsigned()) return v->get<uint64_t>() != 0;
  if (v->is_number_float()) return v->get<double>() != 0;
  // Among strings only "true", in any ASCII case, is true, so the string "1" reads as false
  // although the number 1 reads as true.
  if (v->is_string()) return vesk_pal::ascii_iequals(v->get_ref<const std::string&>(), "true");
  return false;
}

// Null, arrays and objects give an empty text, unlike json_value_text, which writes them as JSON.
std::string json_scalar_text(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_number()) return v.dump();
  return {};
}

// Calls `f(line)` for each line of a multi-line items text (a final "\r" of a line dropped, no
// item after a final "\n") until it returns false.
template <class F>
void for_each_item_line(const std::string& s, F&& f) {
  size_t start = 0;
  while (start < s.size()) {
    size_t nl = s.find('\n', start);
    size_t end = nl == std::string::npos ? s.size() : nl;
    size_t stop = end;
    // The "\r" goes only when a "\n" follows: "a\r\nb\r" gives "a" and "b\r". Blank lines inside
    // the text stay as empty items, which keeps the indexes of later items right.
    if (nl != std::string::npos && stop > start && s[stop - 1] == '\r') --stop;
    if (!f(std::string_view(s).substr(start, stop - start))) return;
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
}

std::vector<std::string> split_item_lines(const std::string& s) {
  std::vector<std::string> out;
  for_each_item_line(s, [&](std::string_view line) {
    out.emplace_back(line);
    return true;
  });
  return out;
}

}  // namespace

float prop_number(const ControlNode& node, const Catalog& catalog, std::string_view name) {
  return json_number(prop_resolved(node, catalog, name));
}

float prop_text_size(const ControlNode& node, const Catalog& catalog) {
  const float size = prop_number(node, catalog, "font_size");
  // A size is refused when its line height would round to 0: 0.3 gives 0.435 and falls back to the
  // catalogue default, while 0.4 gives 0.58, rounds to 1 and is kept.
  if (detail::round_half_away(size * 1.45f) >= 1) return size;  // NaN fails the test too
  return json_number(catalog.property_default(node.type_name, "font_size"));
}

float prop_number_if_set(const ControlNode& node, const Catalog& catalog, std::string_view name,
                         float fallback) {
  // An unset property takes the caller's fallback even when the catalogue has a default for it.
  return prop_own(node, name) ? prop_number(node, catalog, name) : fallback;
}

bool prop_bool(const ControlNode& node, const Catalog& catalog, std::string_view name) {
  return json_bool(prop_resolved(node, catalog, name));
}

std::optional<ArgbColor> prop_color(const ControlNode& node, const Catalog& catalog,
                                    std::string_view name) {
  const Json* v = prop_resolved(node, catalog, name);
  if (!v) return std::nullopt;
  // The result is empty both when there is no value and when the value does not parse as a colour,
  // so callers cannot tell the two apart.
  return vesk_render::parse_color(*v);
}

// Reads the node only; use prop_text_or_default where the catalogue should count.
std::string prop_text(const ControlNode& node, std::string_view name) {
  const Json* v = prop_own(node, name);
  return v ? json_scalar_text(*v) : std::string();
}

std::string prop_text_or_default(const ControlNode& node, const Catalog& catalog,
                                 std::string_view name) {
  // An own value wins even when its text is empty, for example an array. A catalogue default
  // counts only if it is a string.
  if (prop_own(node, name)) return prop_text(node, name);
  const Json* d = catalog.property_default(node.type_name, name);
  return d && d->is_string() ? d->get<std::string>() : std::string();
}

std::vector<std::string> json_string_list(const Json& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  out.reserve(value.size());
  // Elements that are not strings are kept as JSON text and not dropped, so that positions match
  // the array.
  for (const Json& e : value) out.push_back(e.is_string() ? e.get<std::string>() : e.dump());
  return out;
}

// A string is split into lines and an array is taken element by element; other kinds give no
// items. prop_item_count and prop_item_at follow the same rules without building the list, so a
// change to one must be made to all three.
std::vector<std::string> prop_items(const ControlNode& node) {
  const Json* v = prop_own(node, "items");
  if (!v) return {};
  if (v->is_string()) return split_item_lines(v->get_ref<const std::string&>());
  return json_string_list(*v);
}

size_t prop_item_count(const ControlNode& node) {
  const Json* v = prop_own(node, "items");
  if (!v) return 0;
  if (v->is_array()) return v->size();
  size_t n = 0;
  if (v->is_string()) for_each_item_line(v->get_ref<const std::string&>(), [&](std::string_view) { return ++n, true; });
  return n;
}

std::optional<std::string> prop_item_at(const ControlNode& node, size_t index) {
  const Json* v = prop_own(node, "items");
  if (!v) return std::nullopt;
  if (v->is_array()) {
    if (index >= v->size()) return std::nullopt;
    const Json& e = (*v)[index];
    return e.is_string() ? e.get<std::string>() : e.dump();
  }
  std::optional<std::string> found;
  if (v->is_string()) {
    size_t i = 0;
    for_each_item_line(v->get_ref<const std::string&>(), [&](std::string_view line) {
      // Returning false stops the walk at the wanted line; an index past the last line leaves
      // `found` empty.
      if (i++ != index) return true;
      found = std::string(line);
      return false;
    });
  }
  return found;
}

std::string json_member_text(const Json& object, std::string_view key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  // A missing member and a null member both read as empty text.
  if (it == object.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Strings keep their quotes and escapes here, whereas json_value_text returns their bare content.
std::string json_value_to_string(const Json& value) { return value.dump(); }

std::string json_value_text(const Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

bool string_list_contains(const Json* array, std::string_view text) {
  if (!array || !array->is_array()) return false;
  for (const Json& e : *array)
    if (e.is_string() && e.get_ref<const std::string&>() == text) return true;
  return false;
}

ControlFont control_font(const ControlNode& node, const Catalog& catalog) {
  ControlFont f;
  f.family = prop_text_or_default(node, catalog, "font_family");
  const float size = prop_number(node, catalog, "font_size");
  // The size never drops below 1, whatever the property holds.
  f.size = size >= 1 ? size : 1;  // NaN fails the test too
  // The style list is read from the node alone, so a catalogue default for "font_style" has no
  // effect here. The names must match exactly, including case.
  const Json* style = prop_own(node, "font_style");
  f.bold = string_list_contains(style, "bold");
  f.italic = string_list_contains(style, "italic");
  f.underline = string_list_contains(style, "underline");
  f.strikeout = string_list_contains(style, "strikeout");
  return f;
}

float text_font_size(const ControlNode& node, const Catalog& catalog) {
  const float size = prop_number(node, catalog, "font_size");
  // Sizes of 4 or less, and NaN, become 13, while 4.5 is kept.
  return size > 4 ? size : 13;
}

float list_row_height(const Catalog& catalog, const ControlNode& node) {
  // With a font size of 13 the text line is 18.85, rounded to 19, and the row is 27 high.
  return detail::round_half_away(prop_number(node, catalog, "font_size") * 1.45f) + 8;
}

int64_t list_selected_index(const ControlNode& node, const Catalog& catalog) {
  // Integers are taken whole (a float reading would lose them past 2^24).
  const Json* v = prop_resolved(node, catalog, "selected_index");
  if (v && v->is_number()) return *detail::json_integer_saturating(*v);
  // Numeric strings and booleans come this way and do pass through float; a missing value gives 0.
  return detail::saturating_i64(prop_number(node, catalog, "selected_index"));
}

TextWithPreedit edit_display_text(const ControlNode& node) {
  TextWithPreedit out;
  std::string text = prop_text(node, "text");
  // The caret counts bytes and may lie past the end after the text got shorter. Clamping it keeps
  // both substr calls below in range.
  const uint64_t c = std::min<uint64_t>(node.caret, text.size());
  if (!node.preedit) {
    out.text = std::move(text);
    out.caret = c;
    return out;
  }
  const Preedit& p = *node.preedit;
  out.composing = true;
  // The composed text is spliced in for display only; the node stays as it is. With "abcd", caret
  // 2, and "XY" with its cursor at 1, the result is "abXYcd", a preedit range of 2 to 4 and the
  // caret at 3. Without a cursor the caret is 4, behind the composed text.
  out.text = text.substr(0, c) + p.text + text.substr(c);
  out.preedit_start = c;
  out.preedit_end = c + p.text.size();
  out.caret = c + (p.cursor ? std::min<uint64_t>(*p.cursor, p.text.size()) : p.text.size());
  return out;
}

// A form without a theme counts as kind 2. The functions below rely on this: any other kind proves
// that form.theme is set, and only then do they dereference it.
uint8_t theme_kind(const FormState& form) { return form.theme ? form.theme->kind : 2; }

ArgbColor theme_text_color(const FormState& form) {
  // The palette comes before the theme, and kind 2 uses a fixed colour instead of the theme's own
  // field. The surface and border colours follow the same order.
  if (form.palette) return form.palette->text;
  return theme_kind(form) == 2 ? 0xFF1B1F24 : form.theme->text;
}

ArgbColor theme_surface_color(const FormState& form) {
  if (form.palette) return form.palette->surface;
  return theme_kind(form) == 2 ? 0xFFFFFFFF : form.theme->surface;
}

ArgbColor theme_border_color(const FormState& form) {
  if (form.palette) return form.palette->border;
  return theme_kind(form) == 2 ? 0xFFC4C9D2 : form.theme->border;
}

ArgbColor control_text_color(const FormState& form, const Catalog& catalog,
                             const ControlNode& node) {
  // A palette overrides even the control's own colour. Without one, an own colour that does not
  // parse ends in the fixed dark colour, not in the theme's.
  if (form.palette) return form.palette->text;
  if (prop_own(node, "color") || theme_kind(form) == 2)
    return prop_color(node, catalog, "color").value_or(0xFF1B1F24);
  return form.theme->text;
}

float control_corner_radius(const FormState& form, const Catalog& catalog,
                            const ControlNode& node) {
  // The palette plays no part in the radius. An own value or kind 2 reads the property, including
  // its catalogue default; otherwise the theme decides.
  if (prop_own(node, "corner_radius") || theme_kind(form) == 2)
    return prop_number(node, catalog, "corner_radius");
  return form.theme->corner_radius;
}

std::optional<float> control_anim_value_get(const FormState& form, std::string_view name) {
  auto it = form.device_anim.find(std::string(name));
  if (it == form.device_anim.end()) return std::nullopt;
  return it->second;
}

double unix_time_secs_f64() {
  vesk_pal::UnixTime t = vesk_pal::system_time_now_unix();
  // A clock set before 1970 reads as 0, so callers never get a negative time.
  if (t.seconds < 0) return 0;
  return static_cast<double>(t.seconds) + static_cast<double>(t.nanos) * 1e-9;
}

std::string trend_mode(const PropMap& props) {
  auto it = props.find("mode");
  // Case and outer blanks do not matter, and a missing, blank or non-scalar mode becomes
  // "realtime".
  std::string mode = it == props.end() ? std::string() : detail::trim_lower(json_scalar_text(it->second));
  return mode.empty() ? "realtime" : mode;
}

std::vector<TrendLimit> trend_limits_from_value(const Json* value) {
  std::vector<TrendLimit> out;
  if (!value) return out;
  // Holds the parsed list when the value is a string. It must live as long as the loop, because
  // `list` then points to it.
  Json parsed;
  const Json* list = value;
  if (value->is_string()) {
    std::string_view t = vesk_pal::trim(value->get_ref<const std::string&>());
    if (!t.starts_with("[")) return out;
    // Parsing runs with exceptions off, so broken JSON comes back as a discarded value and ends in
    // an empty list.
    parsed = Json::parse(t.begin(), t.end(), nullptr, false);
    if (parsed.is_discarded()) return out;
    list = &parsed;
  }
  if (!list->is_array()) return out;
  for (const Json& element : *list) {
    Json entry;
    if (element.is_object()) {
      entry = element;
    } else if (element.is_string()) {
      entry = Json::object();
      entry["name"] = element;
    } else {
      continue;
    }
    // String members are trimmed and other members come as JSON text, so the number 80 and the
    // string " 80 " both give 80 as the value.
    auto member = [&](std::string_view key) {
      std::string t = json_member_text(entry, key);
      auto it = entry.find(key);
      return it != entry.end() && it->is_string() ? std::string(vesk_pal::trim(t)) : t;
    };
    auto v = detail::parse_f64(member("value"));
    // An entry without a readable value is left out, and the others still count.
    if (!v) continue;
    TrendLimit limit;
    limit.value = *v;
    // Anything but "low", including a missing kind, means "high". The kind is settled first
    // because the made-up name and the fallback colour depend on it.
    limit.kind = vesk_pal::ascii_iequals(member("kind"), "low") ? "low" : "high";
    limit.name = member("name");
    if (limit.name.empty()) limit.name = limit.kind + " " + vesk_pal::double_to_text(limit.value);
    limit.series = member("series");
    limit.color = vesk_render::parse_color(Json(member("color")))
                      .value_or(limit.kind == "low" ? 0xFFF59E0B : 0xFFE5484D);
    out.push_back(std::move(limit));
  }
  return out;
}

std::pair<uint64_t, uint64_t> caret_line_col(std::string_view text, uint64_t offset) {
  const size_t o = std::min<uint64_t>(offset, text.size());
  const std::string_view before = text.substr(0, o);
  const uint64_t line = static_cast<uint64_t>(std::count(before.begin(), before.end(), '\n'));
  const size_t nl = before.rfind('\n');
  return {line, nl == std::string_view::npos ? o : o - (nl + 1)};
}

uint64_t next_char_boundary(std::string_view text, uint64_t offset) {
  size_t o = std::min<uint64_t>(offset, text.size());
  // At or past the end the result stays at the text size, so stepping forward never leaves the
  // text.
  if (o >= text.size()) return o;
  vesk_pal::utf8_next(text, o);
  return o;
}

std::pair<TextPosition, TextPosition> selection_ordered(const TextPosition& a,
                                                        const TextPosition& b) {
  // Equal positions keep the order in which they were passed.
  return b < a ? std::make_pair(b, a) : std::make_pair(a, b);
}

// The division drops the remainder, so 1999 microseconds read as 1 ms.
uint64_t ui_clock_ms() { return vesk_pal::elapsed_micros() / 1000; }

std::optional<std::string> json_value_text_opt(const Json* value) {
  if (!value) return std::nullopt;
  // Null becomes empty text, not the word "null", and stays distinct from a missing value, which
  // gives no result.
  if (value->is_null()) return std::string();
  return json_value_text(*value);
}

// The middle, 0.5, stands in for a missing or unreadable member. Values are not limited to 0 to 1,
// so 1.5 is returned as it is.
float port_fraction(const Json& object, std::string_view key) {
  if (!object.is_object()) return 0.5f;
  auto it = object.find(key);
  if (it == object.end()) return 0.5f;
  if (it->is_number()) return static_cast<float>(it->get<double>());
  if (auto v = detail::parse_f64(json_value_text(*it))) return static_cast<float>(*v);
  return 0.5f;
}

}  // namespace vesk_ui
