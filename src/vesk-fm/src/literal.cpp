// Literal classification: which of the nine kinds a value text is, and the predicates and steps
// (identifier, integer, float, unquote, point, placement) it is made of.
#include "vesk-fm/literal.h"

#include <charconv>

#include "unicode.h"
#include "vesk-pal/text.h"

namespace vesk_fm {

std::string_view fm_literal_kind_name(FmLiteralKind kind) {
  switch (kind) {
    case FmLiteralKind::Null: return "Null";
    case FmLiteralKind::Bool: return "Bool";
    case FmLiteralKind::Text: return "Text";
    case FmLiteralKind::Integer: return "Integer";
    case FmLiteralKind::Float: return "Float";
    case FmLiteralKind::List: return "List";
    case FmLiteralKind::Map: return "Map";
    case FmLiteralKind::Word: return "Word";
    case FmLiteralKind::Placement: return "Placement";
  }
  return "?";
}

FmValue FmValue::scalar(std::string text) {
  FmValue v;
  v.text = std::move(text);
  return v;
}

FmValue FmValue::list(std::vector<FmValue> items) {
  FmValue v;
  v.kind = Kind::List;
  v.items = std::move(items);
  return v;
}

FmValue FmValue::map(std::vector<FmMapEntry> entries) {
  FmValue v;
  v.kind = Kind::Map;
  v.entries = std::move(entries);
  return v;
}

// Written out rather than defaulted: Clang 14 cannot default comparisons of this recursive type.
bool FmValue::operator==(const FmValue& other) const {
  // Kinds, texts and sizes are compared first; equal sizes are what lets the loops below index the
  // other value without a range check.
  if (kind != other.kind || text != other.text || items.size() != other.items.size() ||
      entries.size() != other.entries.size())
    return false;
  for (size_t i = 0; i < items.size(); ++i)
    if (!(items[i] == other.items[i])) return false;
  for (size_t i = 0; i < entries.size(); ++i)
    if (!(entries[i] == other.entries[i])) return false;
  return true;
}

bool FmMapEntry::operator==(const FmMapEntry& other) const {
  return key == other.key && value == other.value;
}

// Cuts every byte up to 0x20 from both ends, so control characters go as well as spaces. Wider
// Unicode spaces such as U+3000 stay, since their UTF-8 bytes are all 0x80 or above. The result is
// a view into the caller's text and lives only as long as that does.
std::string_view fm_trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
  return text.substr(b, e - b);
}

// The first character must be "_" or alphabetic; later ones may also be numeric. So "_a1" passes,
// while "1a", "a-b" and the empty text fail.
bool fm_is_identifier(std::string_view text) {
  if (text.empty()) return false;
  size_t pos = 0;
  char32_t first = unicode::next(text, pos);
  if (first != '_' && !unicode::is_alphabetic(first)) return false;
  while (pos < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      // Setting bit 0x20 folds ASCII upper case onto lower case, so one range test covers both.
      // The neighbours stay out: "@" becomes 0x60, just below "a", and "[" becomes 0x7B, just
      // above "z".
      if (!(c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')))
        return false;
      ++pos;
      continue;
    }
    char32_t cp = unicode::next(text, pos);
    if (!unicode::is_alphabetic(cp) && !unicode::is_numeric(cp)) return false;
  }
  return true;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(char c) {
  return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

// An unsigned 64-bit hexadecimal number, with the one optional "+" the standard parse allows.
bool is_u64_hex(std::string_view digits) {
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return false;
  size_t significant = 0;
  for (char c : digits) {
    if (!is_hex_digit(c)) return false;
    // Leading zeros are not counted: "00ff" has two significant digits. Sixteen of them fill
    // exactly 64 bits, so length alone decides whether the number fits.
    if (significant > 0 || c != '0') ++significant;
  }
  return significant <= 16;
}

}  // namespace

// Accepts decimal digits, or hexadecimal after "$" or "0x", each with an optional sign in front.
// The ranges differ: hexadecimal may use all 64 bits unsigned, while decimal must fit a signed
// 64-bit value.
bool fm_is_integer(std::string_view text) {
  std::string_view r = text;
  if (!r.empty() && (r[0] == '-' || r[0] == '+')) r.remove_prefix(1);
  if (!r.empty() && r[0] == '$') return is_u64_hex(r.substr(1));
  if (r.size() >= 2 && r[0] == '0' && (r[1] == 'x' || r[1] == 'X')) return is_u64_hex(r.substr(2));
  if (r.empty()) return false;
  for (char c : r)
    if (!is_digit(c)) return false;
  // Fits a signed 64-bit integer, sign included.
  std::string_view digits = r;
  while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
  // With leading zeros gone, the length settles all but the 19-digit case: fewer digits always fit
  // and more never do.
  if (digits.size() < 19) return true;
  if (digits.size() > 19) return false;
  bool negative = text[0] == '-';
  // Both sides have 19 digits here, so comparing them as text orders them as numbers. The negative
  // range reaches one further: "-9223372036854775808" is an integer, the same digits without the
  // sign are not.
  return digits <= (negative ? std::string_view("9223372036854775808")
                             : std::string_view("9223372036854775807"));
}

bool fm_is_float(std::string_view text) {
  // Optional sign, digits with an optional point (at least one digit in all), optional exponent
  // "e" or "E" with an optional sign and at least one digit. A number of this form always
  // reads as a 64-bit IEEE value (overflow gives infinity), so the syntax decides.
  size_t i = 0, n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && is_digit(text[i])) ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && is_digit(text[i])) ++i, ++digits;
  }
  // Digits on either side of the point are enough, so "5." and ".5" pass, but "." and "-" stop
  // here.
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < n && is_digit(text[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  // Anything left over, as in "1.5x" or "1.2.3", makes the whole text fail.
  return i == n;
}

// Strips one pair of quotes and resolves the escapes between them. Text that lacks a quote at
// either end comes back trimmed but otherwise as written, backslashes included. The length test
// stops a single quote character from counting as both the opening and the closing one.
std::string fm_unquote(std::string_view text) {
  std::string_view t = fm_trim(text);
  if (t.size() < 2 || t.front() != '"' || t.back() != '"') return std::string(t);
  std::string_view inner = t.substr(1, t.size() - 2);
  size_t first_escape = inner.find('\\');
  if (first_escape == std::string_view::npos) return std::string(inner);
  std::string out;
  out.reserve(inner.size());
  out.append(inner.substr(0, first_escape));
  for (size_t i = first_escape; i < inner.size(); ++i) {
    char c = inner[i];
    // A backslash that is the last character has nothing to escape and is kept; this test also
    // guards the read of the next character below.
    if (c != '\\' || i + 1 == inner.size()) {
      out.push_back(c);
      continue;
    }
    char e = inner[++i];
    switch (e) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      // An unknown escape keeps its backslash, so "\t" stays two characters instead of becoming a
      // tab.
      default:
        out.push_back('\\');
        out.push_back(e);
    }
  }
  return out;
}

// Requires exactly one comma with a number on each side. Only the spacing is normalised and the
// digits keep their spelling: "1,2.50" gives "1, 2.50".
std::optional<std::string> fm_parse_point(std::string_view text) {
  size_t comma = text.find(',');
  if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos)
    return std::nullopt;
  std::string_view x = fm_trim(text.substr(0, comma));
  std::string_view y = fm_trim(text.substr(comma + 1));
  if (!fm_is_float(x) || !fm_is_float(y)) return std::nullopt;
  return vesk_pal::cat(x, ", ", y);
}

// Accepts "at X, Y", "name at X, Y" and "name at other", and returns them with uniform spacing. A
// target that is an identifier needs a name in front, so "at other" gives nothing.
std::optional<std::string> fm_parse_placement(std::string_view text) {
  std::string_view s = fm_trim(text);
  std::string_view name;
  std::string_view rest;
  if (s.starts_with("at ")) {
    rest = s.substr(3);
  } else {
    // The split is at the first " at ". In "a at b at c" the rest is "b at c", neither a point nor
    // an identifier, so the text is refused.
    size_t at = s.find(" at ");
    if (at == std::string_view::npos) return std::nullopt;
    name = fm_trim(s.substr(0, at));
    if (!fm_is_identifier(name)) return std::nullopt;
    rest = s.substr(at + 4);
  }
  rest = fm_trim(rest);
  if (auto point = fm_parse_point(rest)) {
    if (name.empty()) return vesk_pal::cat("at ", *point);
    return vesk_pal::cat(name, " at ", *point);
  }
  if (!name.empty() && fm_is_identifier(rest)) return vesk_pal::cat(name, " at ", rest);
  return std::nullopt;
}

// The order of the tests decides the kind. The keywords come first because "null" and "true" would
// also pass as identifiers. The text is expected without surrounding blanks: with one in front,
// "12" is not tried as a number and ends as an error. Empty text also ends there.
vesk_pal::Result<FmLiteral> fm_classify_literal(std::string_view text, bool allow_word) {
  auto literal = [](std::string_view t, FmLiteralKind kind) {
    return FmLiteral{std::string(t), kind};
  };
  if (vesk_pal::ascii_iequals(text, "null")) return literal(text, FmLiteralKind::Null);
  if (vesk_pal::ascii_iequals(text, "true") || vesk_pal::ascii_iequals(text, "false"))
    return literal(text, FmLiteralKind::Bool);
  if (!text.empty()) {
    char c = text[0];
    if (c == '"') return FmLiteral{fm_unquote(text), FmLiteralKind::Text};
    // Numbers start with a digit, a sign, a point or "$"; nothing else needs the number tests.
    if (is_digit(c) || c == '-' || c == '+' || c == '.' || c == '$') {
      // Integer goes before float because the float test accepts plain digits too. A decimal
      // beyond the signed 64-bit range falls through and becomes a Float.
      if (fm_is_integer(text)) return literal(text, FmLiteralKind::Integer);
      if (fm_is_float(text)) return literal(text, FmLiteralKind::Float);
    }
    // Only the opening bracket is looked at, so a List or Map kind does not promise that the
    // content parses.
    if (c == '[') return literal(text, FmLiteralKind::List);
    if (c == '{') return literal(text, FmLiteralKind::Map);
  }
  bool identifier = fm_is_identifier(text);
  // The flag decides whether a bare identifier counts as Text or as Word; the keywords above are
  // not affected by it.
  if (allow_word && identifier) return literal(text, FmLiteralKind::Text);
  if (!identifier) {
    if (auto placement = fm_parse_placement(text))
      return FmLiteral{std::move(*placement), FmLiteralKind::Placement};
  }
  if (identifier) return literal(text, FmLiteralKind::Word);
  return vesk_pal::fail(vesk_pal::cat("unsupported literal: ", text));
}

}  // namespace vesk_fm
