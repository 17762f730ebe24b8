// Type texts and value checks for catalogue defaults, visible_when values and model fields.
#include "vesk-metadata/value_checks.h"

#include <array>

#include "vesk-fm/literal.h"
#include "vesk-metadata/catalog.h"
#include "vesk-pal/text.h"

namespace vesk_metadata {

namespace {

// Type names valid without any declaration in the catalogue. Only the bare "Array" is here; the
// forms with angle brackets are handled one by one in check_type_name.
constexpr std::array<std::string_view, 10> kBuiltinTypes = {
    "Boolean", "Integer", "Float",   "String",    "Text",
    "Color",   "Array",   "Spacing", "PointList", "Anchor"};

// substr clamps the length, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}

// The name between `prefix` and a final ">", or none when the text is not of that form.
std::optional<std::string_view> inner_name(std::string_view type, std::string_view prefix) {
  // The size test keeps the subtraction below from wrapping. "Array<String>" has 13 characters and
  // the prefix 6, which leaves 13 - 6 - 1 = 6 for "String"; "Array<>" gives an empty name, not
  // none.
  if (!starts_with(type, prefix) || type.size() < prefix.size() + 1 || type.back() != '>') {
    return std::nullopt;
  }
  return type.substr(prefix.size(), type.size() - prefix.size() - 1);
}

bool has_enum(const ComponentCatalog& c, std::string_view name) {
  return c.enums.count(std::string(name)) != 0;
}
bool has_model(const ComponentCatalog& c, std::string_view name) {
  return c.models.count(std::string(name)) != 0;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Checks the shape first, then leaves the range to parse_i64, which gets the text with its sign.
// "9223372036854775808" is all digits but one past the largest signed 64-bit value.
bool is_integer_text(std::string_view v) {
  std::string_view digits = v;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty()) return false;
  for (char c : digits) {
    if (!is_digit(c)) return false;
  }
  return vesk_pal::parse_i64(v).has_value();
}

// The decimal floating-point syntax: sign, digits with an optional fraction (one side may be
// missing, not both), an optional exponent; or inf, infinity, nan in any letter case.
bool is_float_text(std::string_view v) {
  // `i` is the one cursor through the whole text; each part moves it on, and the final comparison
  // decides.
  size_t i = 0;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
  std::string_view rest = v.substr(i);
  if (vesk_pal::ascii_iequals(rest, "inf") || vesk_pal::ascii_iequals(rest, "infinity") ||
      vesk_pal::ascii_iequals(rest, "nan")) {
    return true;
  }
  size_t int_digits = 0, frac_digits = 0;
  while (i < v.size() && is_digit(v[i])) ++i, ++int_digits;
  if (i < v.size() && v[i] == '.') {
    ++i;
    while (i < v.size() && is_digit(v[i])) ++i, ++frac_digits;
  }
  // Accepts "5." and ".5" but refuses ".", "+" and the empty text.
  if (int_digits == 0 && frac_digits == 0) return false;
  if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
    ++i;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < v.size() && is_digit(v[i])) ++i, ++exp_digits;
    // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
    if (exp_digits == 0) return false;
  }
  // Anything left over fails the text: "1.5px" stops at 3 of 5 characters. Magnitude is not
  // examined, so "1e999" passes.
  return i == v.size();
}

bool is_color_text(std::string_view v) {
  if (vesk_pal::ascii_iequals(v, "transparent") || vesk_pal::ascii_iequals(v, "auto")) {
    return true;
  }
  // The empty test must come first, as both v[0] and substr(1) need a character.
  if (v.empty() || (v[0] != '$' && v[0] != '#')) return false;
  std::string_view hex = v.substr(1);
  // Either prefix may be followed by 6 or 8 digits; the short form "#FFF" is refused.
  if (hex.size() != 6 && hex.size() != 8) return false;
  for (char c : hex) {
    if (!is_hex(c)) return false;
  }
  return true;
}

}  // namespace

// Accepts built-in names, then declared enums and models, then the bracketed forms. A bracketed
// form whose inner name does not fit falls through to the final error. Inner names are not checked
// recursively: "Array<Integer>" passes only if a model has the name "Integer".
vesk_pal::Status check_type_name(const ComponentCatalog& catalog, std::string_view type) {
  for (std::string_view builtin : kBuiltinTypes) {
    if (type == builtin) return {};
  }
  if (has_enum(catalog, type) || has_model(catalog, type)) return {};
  if (auto inner = inner_name(type, "Array<")) {
    if (*inner == "String" || has_model(catalog, *inner)) return {};
  }
  if (auto inner = inner_name(type, "Set<")) {
    if (has_enum(catalog, *inner)) return {};
  }
  if (type == "Asset<Image>") return {};
  if (auto inner = inner_name(type, "Reference<")) {
    if (catalog.types.count(std::string(*inner))) return {};
  }
  return vesk_pal::fail(vesk_pal::cat(type, " 没有声明"));
}

// Picks the rule by type name and reports the first mismatch. It does not check that the type is
// declared; that is the task of check_type_name.
vesk_pal::Status check_property_value(const ComponentCatalog& catalog, std::string_view type,
                                      std::string_view value) {
  // Accepted for every type, so this must stay ahead of the type rules: "Net Default" would
  // otherwise fail as a Boolean or an Integer.
  if (value.empty() || value == "Net Default") return {};
  if (type == "Boolean") {
    if (value == "true" || value == "false") return {};
    return vesk_pal::fail("只能是 true 或 false");
  }
  if (type == "Integer") {
    if (is_integer_text(value)) return {};
    return vesk_pal::fail("要写整数");
  }
  if (type == "Float" || type == "Spacing") {
    // "Auto" must match exactly here, whereas is_color_text takes it in any letter case.
    if (is_float_text(value) || value == "Auto") return {};
    return vesk_pal::fail("要写数字或 Auto");
  }
  if (type == "Color") {
    if (is_color_text(value)) return {};
    return vesk_pal::fail("颜色要写成 $AARRGGBB、#RRGGBB、transparent 或 Auto");
  }
  // Enum values compare with letter case. The built-in names above are tested first and would win
  // over an enum of the same name.
  if (auto it = catalog.enums.find(std::string(type)); it != catalog.enums.end()) {
    for (const std::string& allowed : it->second) {
      if (allowed == value) return {};
    }
    return vesk_pal::fail(
        vesk_pal::cat("不在 ", type, " 里（可以用：", vesk_pal::join(it->second, "、"), "）"));
  }
  if (starts_with(type, "Set<")) {
    std::vector<std::string> words = VESK_TRY(parse_word_list(value, type));
    // A view into `type`, used for the lookup and the message. A type without the closing ">"
    // gives an empty name.
    std::string_view enum_name = inner_name(type, "Set<").value_or(std::string_view());
    auto it = catalog.enums.find(std::string(enum_name));
    // Each word must be a value of the enum. If the enum is not in the catalogue, any word fails,
    // but an empty list passes because the loop never runs.
    for (const std::string& word : words) {
      bool known = false;
      if (it != catalog.enums.end()) {
        for (const std::string& allowed : it->second) known = known || allowed == word;
      }
      if (!known) return vesk_pal::fail(vesk_pal::cat(word, " 不在 ", enum_name, " 里"));
    }
    return {};
  }
  // Only the shape is checked, a list of scalars; the items are not compared with the element type
  // or the model's fields. The parsed words are dropped.
  if (type == "Array" || starts_with(type, "Array<") || has_model(catalog, type)) {
    VESK_TRY(parse_word_list(value, type));
    return {};
  }
  // Types without a rule accept any text, among them String, Text, PointList, Anchor, Asset<Image>
  // and the Reference forms.
  return {};
}

// Gives the scalar items in list order, duplicates included; "[]" gives an empty vector. `type`
// serves only the messages. The parser's own error is replaced by the hint to write a list.
vesk_pal::Result<std::vector<std::string>> parse_word_list(std::string_view value,
                                                           std::string_view type) {
  vesk_pal::Result<vesk_fm::FmValue> parsed = vesk_fm::fm_parse_collection(value);
  if (!parsed || !parsed->is_list()) {
    return vesk_pal::fail(vesk_pal::cat(type, " 要写成列表，比如 []"));
  }
  std::vector<std::string> words;
  for (vesk_fm::FmValue& item : parsed->items) {
    // A nested list or map fails the whole value, so no partial word list is returned.
    if (!item.is_scalar()) return vesk_pal::fail(vesk_pal::cat(type, " 只能是一列词"));
    words.push_back(std::move(item.text));
  }
  return words;
}

}  // namespace vesk_metadata
