// Property values: JSON to scene values, and the readers of texts, numbers, truth values,
// colours, vectors and typed values, fixed or live, with their messages.
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "../expr/lexer.h"
#include "compiler.h"
#include "vesk-fm/literal.h"
#include "vesk-pal/text.h"

namespace vesk3d {

namespace {

using vesk_pal::Result;
using vesk_pal::fail;

// Lists and maps nest at most as deep as `.fm` collections may.
constexpr size_t kMaxValueDepth = vesk_fm::kFmMaxCollectionDepth;

// Reads the entire text as one number or gives nothing, so `1.5m` fails. std::from_chars also
// accepts `inf` and `nan`, which is why callers test for finite values afterwards.
template <class T>
std::optional<T> parse_float(std::string_view text) {
  // std::from_chars takes no leading plus, so one is dropped here. A second sign is refused, or
  // `+-1` would pass as -1.
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) return std::nullopt;
  }
  T v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Catches trailing characters. Empty text gets past this test, because both pointers are equal,
  // and is refused by the error code below.
  if (end != text.data() + text.size()) return std::nullopt;
  // On a range error from_chars leaves v unchanged, so the text is read again with strtod to tell
  // the two cases apart.
  if (ec == std::errc::result_out_of_range)  // too large is infinite, too small zero
    return static_cast<T>(std::strtod(std::string(text).c_str(), nullptr));
  if (ec != std::errc()) return std::nullopt;
  return v;
}

// Takes the digits without their `$` or `0x`, which the caller has removed. At most 8 digits are
// allowed, so leading zeros count against the limit and the value always fits in 32 bits.
std::optional<uint32_t> parse_hex_u32(std::string_view digits) {
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return v;
}

// Digits only, after one optional plus. 4294967295 is the largest value accepted; 4294967296 gives
// nothing rather than wrapping round.
std::optional<uint32_t> parse_decimal_u32(std::string_view digits) {
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, 10);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return v;
}

// Copies a parsed `.fm` value recursively, keeping scalars as their text and map entries in their
// order.
scene::SceneValue scene_value_of(const vesk_fm::FmValue& v) {
  scene::SceneValue out;
  if (v.is_scalar()) {
    out.v = v.text;
  } else if (v.is_list()) {
    scene::SceneList items;
    for (const vesk_fm::FmValue& item : v.items) items.push_back(scene_value_of(item));
    out.v = std::move(items);
  } else {
    scene::SceneMap entries;
    for (const vesk_fm::FmMapEntry& e : v.entries) entries.push_back({e.key, scene_value_of(e.value)});
    out.v = std::move(entries);
  }
  return out;
}

// Turns JSON into text, lists and maps only. Booleans and numbers become text, so the readers
// below handle `1.5` the same way whether it was written as a number or as a string. The first
// element that fails makes the whole value fail.
Result<scene::SceneValue> convert(const nlohmann::json& j, size_t depth) {
  using nlohmann::json;
  scene::SceneValue out;
  switch (j.type()) {
    case json::value_t::null:
    case json::value_t::discarded:
      return fail("没有值");
    case json::value_t::boolean:
      out.v = std::string(j.get<bool>() ? "true" : "false");
      return out;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      out.v = j.dump();
      return out;
    case json::value_t::string: {
      const std::string& s = j.get_ref<const std::string&>();
      std::string_view trimmed = vesk_pal::trim_unicode(s);
      // A string that opens like a list or map is parsed as one, and a parse error fails the
      // property instead of leaving it as text. Other strings keep their surrounding spaces, since
      // only the test uses the trimmed copy.
      if (trimmed.starts_with("[") || trimmed.starts_with("{")) {
        vesk_fm::FmValue parsed = VESK_TRY(vesk_fm::fm_parse_collection(s));
        return scene_value_of(parsed);
      }
      out.v = s;
      return out;
    }
    case json::value_t::array:
    case json::value_t::object:
    case json::value_t::binary:
      // Only containers, and binary data, go on to the depth check; scalars have returned by now
      // and so may sit at the deepest level.
      break;
  }
  // The outermost container has depth 0. If the limit were 2, [[1]] would pass and [[[1]]] would
  // fail at its innermost list.
  if (depth >= kMaxValueDepth)
    return fail(vesk_pal::cat("列表和映射最多嵌套 ", kMaxValueDepth, " 层"));
  if (j.is_array()) {
    scene::SceneList items;
    for (const json& item : j) items.push_back(VESK_TRY(convert(item, depth + 1)));
    out.v = std::move(items);
  } else if (j.is_object()) {
    scene::SceneMap entries;
    for (auto it = j.begin(); it != j.end(); ++it) {
      scene::SceneValue value = VESK_TRY(convert(it.value(), depth + 1));
      entries.push_back({it.key(), std::move(value)});
    }
    out.v = std::move(entries);
  } else {
    return fail("没有值");
  }
  return out;
}

}  // namespace

// Alpha sits in the top byte but goes last in the result: 0x80FF0000 becomes {1, 0, 0, 0.502}.
Vec4 argb_to_rgba(uint32_t argb) {
  auto channel = [&](int shift) { return static_cast<float>((argb >> shift) & 0xFF) / 255.0f; };
  return {channel(16), channel(8), channel(0), channel(24)};
}

// Reads fixed colours only, and nothing is reported on failure, so callers can go on to try other
// readings. Decimal numbers are not taken here; color_of tries those itself.
std::optional<Vec4> parse_color(std::string_view text) {
  text = vesk_pal::trim_unicode(text);
  if (text.starts_with("#")) {
    std::string_view rest = text.substr(1);
    // Hex digits win; only what hex_color refuses is tried as a state colour.
    if (auto c = expr::hex_color(rest)) return c;
    return expr::state_color(rest);
  }
  std::optional<uint32_t> argb;
  // These digits are read as alpha, red, green, blue with no default alpha, so `$FF0000` is red
  // with alpha 0 and `$FFFF0000` is opaque red. A malformed number ends the search instead of
  // falling through to the names.
  if (text.starts_with("$")) {
    argb = parse_hex_u32(text.substr(1));
    if (!argb) return std::nullopt;
  } else if (text.starts_with("0x")) {
    argb = parse_hex_u32(text.substr(2));
    if (!argb) return std::nullopt;
  }
  if (argb) return argb_to_rgba(*argb);
  static constexpr std::pair<std::string_view, uint32_t> kNames[] = {
      {"white", 0xFFFFFF}, {"black", 0x000000}, {"red", 0xEF4444},  {"green", 0x22C55E},
      {"blue", 0x3B82F6},  {"yellow", 0xEAB308}, {"orange", 0xF97316}, {"gray", 0x6B7280},
      {"grey", 0x6B7280},  {"cyan", 0x06B6D4},  {"purple", 0xA855F7}};
  std::string lower = vesk_pal::ascii_lower(text);
  // The table holds no alpha, so full opacity is added here.
  for (const auto& [name, rgb] : kNames)
    if (lower == name) return argb_to_rgba(0xFF000000u | rgb);
  return std::nullopt;
}

namespace scene {

Result<SceneValue> json_to_scene_value(const nlohmann::json& j) { return convert(j, 0); }

// std::to_chars writes the shortest text that reads back to the same value, independent of locale,
// and 32 characters are enough for it.
std::string format_number(float v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

// Separate from the float version because widening shows the rounding: 0.1f printed as a double is
// 0.10000000149011612, not 0.1.
std::string format_number(double v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

// Gives nothing for lists, maps, expressions and values that aren't finite, without reporting.
// Callers either report or go on to try an expression.
std::optional<float> plain_number(const SceneValue& v) {
  const std::string* text = v.text();
  if (!text) return std::nullopt;
  std::optional<float> f = parse_float<float>(vesk_pal::trim_unicode(*text));
  if (!f || !std::isfinite(*f)) return std::nullopt;
  return f;
}

// Quotes the expression in the error, so the message makes sense without the property's source
// line.
Result<SharedExpr> parse_live_expr(std::string_view text) {
  auto parsed = parse_scene_expr_plain(text);
  if (!parsed) return fail(vesk_pal::cat("表达式 `", text, "` ", parsed.error().message));
  return std::move(*parsed);
}

namespace {

// Keeps the source text beside the parsed expression.
template <class T>
Result<LiveValue<T>> live_expr(const std::string& text) {
  SharedExpr e = VESK_TRY(parse_live_expr(text));
  return LiveValue<T>(LiveExpr{text, std::move(e)});
}

}  // namespace

// A plain number is tried first, so `2` becomes a fixed value and never an expression. Other text
// must parse as an expression, whose error is then returned.
Result<LiveNumber> live_number_of(const SceneValue& v) {
  const std::string* text = v.text();
  if (!text) return fail("这里要一个数，不是列表或映射");
  if (std::optional<float> f = plain_number(v)) return LiveNumber(*f);
  return live_expr<float>(*text);
}

// Only the words true and false, in any case, are fixed; `1` goes to the expression parser.
Result<LiveBool> live_bool_of(const SceneValue& v) {
  const std::string* text = v.text();
  if (!text) return fail("这里要 True 或 False");
  std::string word = vesk_pal::ascii_lower(vesk_pal::trim_unicode(*text));
  if (word == "true") return LiveBool(true);
  if (word == "false") return LiveBool(false);
  return live_expr<bool>(*text);
}

Result<LiveColor> color_of(const SceneValue& v) {
  const std::string* text = v.text();
  if (!text) return fail("颜色要写成 \"#RRGGBB\"");
  if (std::optional<Vec4> c = parse_color(*text)) return LiveColor(*c);
  // Comes after the colour forms and before expressions, so bare digits mean a packed ARGB value:
  // 4294901760 is 0xFFFF0000, opaque red.
  if (std::optional<uint32_t> argb = parse_decimal_u32(vesk_pal::trim_unicode(*text)))
    return LiveColor(argb_to_rgba(*argb));
  return live_expr<Vec4>(*text);
}

// All three entries must be fixed finite numbers; one expression or a wrong count refuses the
// whole vector. Nothing is reported, so callers word their own message.
std::optional<Vec3> read_vec3(const SceneValue& v) {
  const SceneList* list = v.list();
  if (!list || list->size() != 3) return std::nullopt;
  Vec3 out;
  for (size_t i = 0; i < 3; ++i) {
    std::optional<float> f = plain_number((*list)[i]);
    if (!f) return std::nullopt;
    out[i] = *f;
  }
  return out;
}

// Checks a fixed value against a declared type; expressions are not accepted for any type except
// String, which keeps them as plain text.
Result<ExprValue> typed_value_of(const SceneValue& v, ParamType type) {
  const std::string* text = v.text();
  if (!text) return fail("这里要一个值，不是列表或映射");
  std::string_view trimmed = vesk_pal::trim_unicode(*text);
  switch (type) {
    case ParamType::Boolean: {
      std::string word = vesk_pal::ascii_lower(trimmed);
      if (word == "true" || word == "false") return ExprValue::boolean(word == "true");
      return fail("要写成 True 或 False，得到 " + *text);
    }
    // Returned untrimmed, as spaces can be part of a string.
    case ParamType::String: return ExprValue::text(*text);
    case ParamType::Color:
      if (std::optional<Vec4> c = parse_color(*text)) return ExprValue::color(*c);
      return fail("颜色要写成 \"#RRGGBB\"，得到 " + *text);
    case ParamType::Float:
    case ParamType::Integer: {
      std::optional<double> x = parse_float<double>(trimmed);
      bool integer = type == ParamType::Integer;
      // Integers are judged by value, not by spelling: `3.0` and `1e3` pass, `3.5` does not. Both
      // numeric types are stored as a double.
      if (!x || !std::isfinite(*x) || (integer && *x != std::trunc(*x)))
        return fail(vesk_pal::cat("要写成", integer ? "整数" : "数", "，得到 ", *text));
      return ExprValue::number(*x);
    }
  }
  // Reached only if type matches no case, since each case returns.
  return scene_param_default(type);
}

LiveVec3 fixed_vec3(const Vec3& v) { return {LiveNumber(v[0]), LiveNumber(v[1]), LiveNumber(v[2])}; }

// --- readers at a property site --------------------------------------------------------------

namespace {

// Turns a failure into a reported problem and an empty result. For readers built on it, empty
// therefore means absent or already reported, and callers need not report again.
template <class T>
std::optional<T> reported(const PropertySite& at, std::string_view name, Result<T> r) {
  if (r) return std::move(*r);
  report_value_problem(at.problems, at.def, name, r.error());
  return std::nullopt;
}

}  // namespace

// An absent property is silent, while one whose JSON can't be converted is reported here. The
// value is converted afresh on each call.
std::optional<SceneValue> find_property(const PropertySite& at, std::string_view name) {
  auto it = at.props.find(name);
  if (it == at.props.end()) return std::nullopt;
  return reported(at, name, json_to_scene_value(*it->second));
}

std::optional<std::string> read_text(const PropertySite& at, std::string_view name) {
  std::optional<SceneValue> v = find_property(at, name);
  if (!v) return std::nullopt;
  if (const std::string* text = v->text()) return *text;
  report_value_problem(at.problems, at.def, name, "要写成文字");
  return std::nullopt;
}

std::optional<LiveNumber> read_live_number(const PropertySite& at, std::string_view name) {
  std::optional<SceneValue> v = find_property(at, name);
  if (!v) return std::nullopt;
  return reported(at, name, live_number_of(*v));
}

namespace {

// Text that is no number but parses as an expression gets through read_live_number without a
// problem, so it must be refused here. The caller supplies that message.
std::optional<float> fixed_number(const PropertySite& at, std::string_view name, const char* live_message) {
  std::optional<LiveNumber> n = read_live_number(at, name);
  if (!n) return std::nullopt;
  if (const float* f = n->fixed()) return *f;
  report_value_problem(at.problems, at.def, name, live_message);
  return std::nullopt;
}

}  // namespace

std::optional<float> read_fixed_number(const PropertySite& at, std::string_view name) {
  return fixed_number(at, name, "要写成固定的数");
}

// The fallback stands in for a bad value as well as a missing one, so the shape can still be built
// after the problem is reported.
float read_shape_number(const PropertySite& at, std::string_view name, float fallback) {
  return fixed_number(at, name, "形状的尺寸要写成固定的数；要随状态变化请用 scale").value_or(fallback);
}

std::optional<LiveBool> read_live_bool(const PropertySite& at, std::string_view name) {
  std::optional<SceneValue> v = find_property(at, name);
  if (!v) return std::nullopt;
  return reported(at, name, live_bool_of(*v));
}

// As with shape sizes, a bad value is reported and then replaced by the fallback.
bool read_fixed_bool(const PropertySite& at, std::string_view name, bool fallback) {
  std::optional<LiveBool> b = read_live_bool(at, name);
  if (!b) return fallback;
  if (const bool* fixed = b->fixed()) return *fixed;
  report_value_problem(at.problems, at.def, name, "这里要写成 True 或 False");
  return fallback;
}

// Two layers: the optional is empty when the property is absent or its conversion was reported,
// and the Result inside holds a colour error that is not yet reported. The caller must deal with
// that one.
std::optional<Result<LiveColor>> read_color(const PropertySite& at, std::string_view name) {
  std::optional<SceneValue> v = find_property(at, name);
  if (!v) return std::nullopt;
  return color_of(*v);
}

// Drops alpha. An unreadable colour and a live one get the same message, in place of color_of's
// own error.
std::optional<Vec3> read_fixed_rgb(const PropertySite& at, std::string_view name) {
  std::optional<Result<LiveColor>> c = read_color(at, name);
  if (!c) return std::nullopt;
  if (*c && (*c)->is_fixed()) {
    const Vec4& rgba = *(*c)->fixed();
    return Vec3{rgba[0], rgba[1], rgba[2]};
  }
  report_value_problem(at.problems, at.def, name, "颜色要写成固定的 \"#RRGGBB\"");
  return std::nullopt;
}

// Each component may be a number or an expression. With `single`, one value serves all three axes,
// so 2 gives {2, 2, 2}; without it, a lone value is refused.
std::optional<LiveVec3> read_live_vec3(const PropertySite& at, std::string_view name, bool single) {
  std::optional<SceneValue> v = find_property(at, name);
  if (!v) return std::nullopt;
  if (const SceneList* list = v->list()) {
    if (list->size() != 3) {
      report_value_problem(at.problems, at.def, name,
                           vesk_pal::cat(name, " 要 3 个数，写了 ", list->size(), " 个"));
      return std::nullopt;
    }
    LiveVec3 out;
    for (size_t i = 0; i < 3; ++i) {
      std::optional<LiveNumber> n = reported(at, name, live_number_of((*list)[i]));
      // Stops at the first bad component, so one vector yields one problem.
      if (!n) return std::nullopt;
      out[i] = std::move(*n);
    }
    return out;
  }
  if (single && v->text()) {
    std::optional<LiveNumber> n = reported(at, name, live_number_of(*v));
    if (!n) return std::nullopt;
    return LiveVec3{*n, *n, *n};
  }
  report_value_problem(at.problems, at.def, name, vesk_pal::cat(name, " 要写成 [x, y, z]"));
  return std::nullopt;
}

std::optional<ExprValue> read_typed_value(const PropertySite& at, std::string_view name, ParamType type) {
  std::optional<SceneValue> v = find_property(at, name);
  if (!v) return std::nullopt;
  return reported(at, name, typed_value_of(*v, type));
}

}  // namespace scene
}  // namespace vesk3d
