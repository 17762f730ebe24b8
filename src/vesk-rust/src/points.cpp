// Controls and declared device points of a form tree, and the constant names made from them.
#include <unicode/uchar.h>

#include "vesk-fm/literal.h"
#include "vesk-pal/text.h"
#include "vesk-rust/codegen.h"

namespace vesk_rust {
namespace {

// Removes repeated characters at both ends and does not require a matching pair, so `""a"` becomes
// `a`.
std::string_view strip_char(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

// Text without a usable name is dropped silently, which lets the callers pass empty pieces.
void add_point(std::vector<PointDecl>& out, std::string_view object, std::string_view text) {
  if (auto decl = parse_point_decl(object, text)) out.push_back(std::move(*decl));
}

// A list value gives one declaration per item; any other value is read as the text of a
// bracketed, comma-separated list, each piece optionally quoted.
void read_points(const vesk_fm::FmProperty& prop, std::string_view object,
                 std::vector<PointDecl>& out) {
  const vesk_fm::FmPropertyValue& value = prop.value;
  if (value.is_literal() && value.kind() == vesk_fm::FmLiteralKind::List) {
    if (auto list = vesk_fm::fm_parse_collection(value.text()); list && list.value().is_list()) {
      for (const vesk_fm::FmValue& item : list.value().items) {
        // Nested lists and other non-scalar items are skipped without rejecting the rest of the
        // list.
        if (!item.is_scalar()) continue;
        add_point(out, object, strip_char(vesk_pal::trim_unicode(item.text), '"'));
      }
      // Returning from inside the successful parse matters: a list that does not parse falls
      // through to the plain text reading below.
      return;
    }
  }
  // A value that is not a literal counts as empty text and so yields no points.
  std::string_view text = value.is_literal() ? std::string_view(value.text()) : "";
  while (!text.empty() && (text.front() == '[' || text.front() == ']')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '[' || text.back() == ']')) text.remove_suffix(1);
  for (std::string_view piece : vesk_pal::split(text, ',')) {
    // For `['speed':int, "on:bool"]` the pieces become `speed':int` and `on:bool`. The quote left
    // after `speed` is removed by `parse_point_decl`, which strips the name again once the type
    // has been split off.
    piece = strip_char(vesk_pal::trim_unicode(piece), '"');
    add_point(out, object, strip_char(piece, '\''));
  }
}

// Visits the tree depth first, so a control comes before its descendants and siblings keep their
// order. The first `points` property of a child is read and later ones are ignored.
void collect(const vesk_fm::FmBody& block, ControlsAndPoints& out) {
  for (const vesk_fm::FmNode& child : block.children) {
    out.controls.push_back(ControlEntry{child.name, child.kind});
    for (const vesk_fm::FmProperty& prop : child.body.properties) {
      if (prop.name != "points") continue;
      read_points(prop, child.name, out.points);
      break;
    }
    collect(child.body, out);
  }
}

}  // namespace

// The given body is the root: its children are collected, but it adds no control itself and its
// own properties are not read.
ControlsAndPoints collect_controls_and_points(const vesk_fm::FmBody& block) {
  ControlsAndPoints out;
  collect(block, out);
  return out;
}

// The form is `name:type:access`, with the last two optional. `speed:int:ro` gives a read-only
// `i64` named `speed`, while `level` alone gives a writable `f64`. An empty name is the one reason
// for refusal; parts after the third are ignored.
std::optional<PointDecl> parse_point_decl(std::string_view object, std::string_view text) {
  const std::vector<std::string_view> parts = vesk_pal::split(text, ':');
  // A quoted name ('speed':int) is the name without its quotes.
  std::string_view name = parts.empty() ? "" : vesk_pal::trim_unicode(parts[0]);
  name = strip_char(strip_char(name, '"'), '\'');
  if (name.empty()) return std::nullopt;
  PointDecl d{std::string(object), std::string(name), "f64", true};
  if (parts.size() > 1) {
    // Type words are compared in lower case. An unknown word keeps the `f64` default instead of
    // failing.
    const std::string type = vesk_pal::ascii_lower(vesk_pal::trim_unicode(parts[1]));
    if (type == "i64" || type == "int") {
      d.rust_type = "i64";
    } else if (type == "bool") {
      d.rust_type = "bool";
    } else if (type == "str" || type == "string") {
      d.rust_type = "String";
    }
  }
  if (parts.size() > 2) {
    const std::string access = vesk_pal::ascii_lower(vesk_pal::trim_unicode(parts[2]));
    // Access is writable unless one of these three words appears, so an empty or unknown word also
    // means writable.
    d.writable = !(access == "ro" || access == "readonly" || access == "r");
  }
  return d;
}

// Works by code point, so a non-ASCII letter becomes one underscore whatever its byte length.
// `motor-1` gives `MOTOR_1`, and `1st` gives `_1ST` because an identifier cannot start with a
// digit. Different names can meet in one result: `a-b` and `a_b` both give `A_B`. Empty input
// stays empty.
std::string to_const_ident(std::string_view name) {
  std::string out;
  size_t pos = 0;
  while (pos < name.size()) {
    const char32_t c = vesk_pal::utf8_next(name, pos);
    if (c < 0x80 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
      out.push_back(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : char(c));
    else
      out.push_back('_');
  }
  if (!out.empty() && out[0] >= '0' && out[0] <= '9') out.insert(out.begin(), '_');
  return out;
}

std::string rust_string_literal(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = vesk_pal::utf8_next(text, pos);
    switch (c) {
      // Inside this switch `continue` moves on to the next character of the outer loop; a `break`
      // would append the raw character as well.
      case U'"': out += "\\\""; continue;
      case U'\\': out += "\\\\"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\0': out += "\\0"; continue;
      default: break;
    }
    if (u_isprint(UChar32(c))) {
      vesk_pal::utf8_append(out, c);
      continue;
    }
    std::string digits;
    for (char32_t v = c; v != 0 || digits.empty(); v >>= 4) digits.insert(digits.begin(), kHex[v & 15]);
    out += vesk_pal::cat("\\u{", digits, "}");
  }
  out += "\"";
  return out;
}

}  // namespace vesk_rust
