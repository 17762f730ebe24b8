// The JSON decoder: a recursive-descent parser over UTF-8 bytes that builds the VM values as it
// goes. Every container is made before its items and owns what is already in it, so a failure
// releases the partial result by dropping the outermost container.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "modules/json_codec.h"
#include "vorara-max/bigint.h"
#include "vorara-max/dict_key.h"
#include "vorara-max/heap.h"
#include "vorara-max/machine.h"

namespace vorara_max {
namespace {

using R = VmResult<Value>;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Just the four white space bytes of the JSON grammar; a form feed or a no-break space between
// tokens is not skipped, so it ends in a syntax error.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// May leave the position at the end of the text, so callers compare it with the size before they
// read a byte.
void skip_space(JsonDecoder& d) {
  while (d.pos < d.text.size() && is_space(d.text[d.pos])) ++d.pos;
}

// The position must not lie beyond the end, or substr throws. Near the end substr gives a shorter
// piece, which compares unequal, so a cut word such as "tru" is no match.
bool starts_with(const JsonDecoder& d, std::string_view word) {
  return d.text.substr(d.pos, word.size()) == word;
}

PyErr expecting_value(const JsonDecoder& d, size_t at) {
  return json_syntax_error(d, "Expecting value", at);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hexadecimal digits at `at`, or -1.
int32_t hex4(std::string_view s, size_t at) {
  // An escape cut by the end of the text is refused here, before any byte is read. Four digits
  // give at most 0xFFFF, so -1 cannot be confused with a value.
  if (at + 4 > s.size()) return -1;
  int32_t v = 0;
  for (size_t k = 0; k < 4; ++k) {
    const int h = hex_digit(s[at + k]);
    if (h < 0) return -1;
    v = v << 4 | h;
  }
  return v;
}

// Writes the shortest UTF-8 form; U+20AC, for example, becomes E2 82 AC. Surrogates are not
// checked here, so the caller replaces a lone one first.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    const char b[2] = {static_cast<char>(0xC0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 2);
  } else if (cp < 0x10000) {
    const char b[3] = {static_cast<char>(0xE0 | cp >> 12),
                       static_cast<char>(0x80 | (cp >> 6 & 0x3F)),
                       static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 3);
  } else {
    const char b[4] = {static_cast<char>(0xF0 | cp >> 18),
                       static_cast<char>(0x80 | (cp >> 12 & 0x3F)),
                       static_cast<char>(0x80 | (cp >> 6 & 0x3F)),
                       static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 4);
  }
}

// A float token: an optional "-", digits with at most one "." and at least one digit, then
// optionally "e" or "E", a sign and at least one digit. Too large gives an infinity, too small
// a zero.
std::optional<double> parse_float_token(std::string_view t) {
  size_t i = 0;
  const bool negative = i < t.size() && t[i] == '-';
  if (negative) ++i;
  size_t digits = 0, dots = 0, lead_int_digits = 0;
  bool leading = true;
  while (i < t.size() && (is_digit(t[i]) || t[i] == '.')) {
    if (t[i] == '.') {
      if (++dots > 1) return std::nullopt;
      leading = false;
    } else {
      ++digits;
      // Counts integer digits from the first nonzero one: "0012.5" gives 2 and "0.5" gives 0. The
      // count is used only when the value is out of the double range.
      if (leading && (t[i] != '0' || lead_int_digits > 0)) ++lead_int_digits;
    }
    ++i;
  }
  if (digits == 0) return std::nullopt;
  int64_t exponent = 0;
  if (i < t.size()) {
    if (t[i] != 'e' && t[i] != 'E') return std::nullopt;
    ++i;
    bool exp_negative = false;
    // Steps past the sign whether it is "+" or "-"; only "-" sets the flag.
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) exp_negative = t[i++] == '-';
    const size_t exp_start = i;
    while (i < t.size() && is_digit(t[i])) {
      // Once the exponent has reached 1,000,000,000 further digits are passed over but not added.
      // It therefore stays below 10^10, and neither this product nor the later sum can overflow.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (t[i] - '0');
      ++i;
    }
    // Refuses an exponent without digits ("1e", "1e+") and anything left after it ("1e5.2").
    if (i == exp_start || i != t.size()) return std::nullopt;
    if (exp_negative) exponent = -exponent;
  }
  // The grammar is checked above; from_chars rounds correctly and reports values out of the
  // double range, which the magnitude of the decimal exponent then tells apart.
  double value = 0;
  // The minus is left out of the conversion and applied at the end, so that the out-of-range
  // results get it too: "-1e400" gives minus infinity. For the choice between the two, "1e400" has
  // 1 + 400 > 0 and becomes infinite, while "1e-400" has 1 - 400 < 0 and becomes zero.
  const char* first = t.data() + (negative ? 1 : 0);
  const auto r = std::from_chars(first, t.data() + t.size(), value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large when the integer digits and the exponent place the value above one.
    value = static_cast<int64_t>(lead_int_digits) + exponent > 0
                ? std::numeric_limits<double>::infinity()
                : 0.0;
  } else if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// Expects the position at a "-" or a digit. It first finds the token's extent with a loose scan,
// then leaves the exact float grammar to parse_float_token. The position moves only when the token
// is accepted; errors are reported at the token's end.
R decode_number(JsonDecoder& d) {
  const std::string_view s = d.text;
  const size_t start = d.pos;
  size_t i = start;
  if (s[i] == '-') ++i;
  bool is_float = false;
  while (i < s.size()) {
    const char c = s[i];
    if (is_digit(c)) {
    } else if (c == '+' || c == '.' || c == 'e' || c == 'E') {
      is_float = true;
    } else if (c == '-' && is_float) {
    } else {
      break;
    }
    ++i;
  }
  const std::string_view token = s.substr(start, i - start);
  if (is_float) {
    const std::optional<double> f = parse_float_token(token);
    if (!f) return vesk_pal::fail(expecting_value(d, i));
    d.pos = i;
    return Value::from_double(*f);
  }
  const size_t digits_at = s[start] == '-' ? 1 : 0;
  // A "-" with no digit after it is no number.
  if (token.size() == digits_at) return vesk_pal::fail(expecting_value(d, i));
  d.pos = i;
  // Eighteen digits are at most 999,999,999,999,999,999, which fits int64_t, so this loop cannot
  // overflow. Values too wide for a small int still go to the heap as a big integer.
  if (token.size() - digits_at <= 18) {
    int64_t v = 0;
    for (size_t k = digits_at; k < token.size(); ++k) v = v * 10 + (token[k] - '0');
    if (digits_at) v = -v;
    if (Value::fits_small_int(v)) return Value::small_int(v);
    return bigint_to_value(d.m.heap, BigInt(v));
  }
  BigInt big;
  // mpz_set_str needs a terminated string, which a view into the document is not, hence the copy.
  // It reads the leading minus itself.
  const std::string digits(token);
  mpz_set_str(big.raw(), digits.c_str(), 10);
  return bigint_to_value(d.m.heap, std::move(big));
}

PyErr too_deep(std::string_view what) {
  return pyerr_new("RecursionError", "maximum recursion depth exceeded while decoding a JSON " +
                                         std::string(what) + " from a unicode string");
}

R decode_array(JsonDecoder& d) {
  // Checked before the list is allocated, so there is nothing to release here. 1000 open
  // containers pass and the next one fails. Failures do not lower the count again, since an error
  // ends the whole decode.
  if (++d.nesting > kJsonDecodeNestingLimit) return vesk_pal::fail(too_deep("array"));
  ++d.pos;  // "["
  Heap& heap = d.m.heap;
  const Value list = heap_new_list(heap, {});
  // This reference is used across the recursive calls below, which allocate, so it relies on the
  // list object keeping its address in the heap.
  std::vector<Value>& items = heap_get<ListObject>(heap, list)->items;
  const auto failed = [&](PyErr e) {
    value_decref(heap, list);
    return R(vesk_pal::fail(std::move(e)));
  };
  skip_space(d);
  if (d.pos < d.text.size() && d.text[d.pos] == ']') {
    ++d.pos;
    --d.nesting;
    return list;
  }
  for (;;) {
    R item = json_decode_value(d);
    if (!item) return failed(std::move(item).error());
    // The item's reference moves into the list, so dropping the list in `failed` releases it as
    // well.
    items.push_back(*item);
    skip_space(d);
    if (d.pos < d.text.size() && d.text[d.pos] == ',') {
      ++d.pos;
      // After a comma a value must follow: in "[1,]" the next round meets "]" and fails with
      // "Expecting value".
      continue;
    }
    break;
  }
  if (d.pos >= d.text.size() || d.text[d.pos] != ']')
    return failed(json_syntax_error(d, "Expecting ',' delimiter", d.pos));
  ++d.pos;
  --d.nesting;
  return list;
}

// The shared str of a key text, with its dict hash; the caller receives a new reference.
JsonDecoder::Key key_object(JsonDecoder& d, const std::string& text) {
  // A hit allocates nothing; it adds one reference for the caller, while the memo keeps its own.
  if (auto it = d.keys.find(text); it != d.keys.end()) {
    incref(d.m.heap, it->second.str);
    return it->second;
  }
  const Value str = heap_new_str(d.m.heap, text);
  // The map key must view the text inside the str object, not the `text` argument, which is the
  // scratch buffer and is overwritten by the next key. The memo's reference keeps that text alive.
  const std::string_view held = heap_get<StrObject>(d.m.heap, str)->text;
  const JsonDecoder::Key key{str, dict_index_hash_str(held)};
  incref(d.m.heap, str);  // the memo's reference
  d.keys.emplace(held, key);
  return key;
}

// table[key] = value, both references moved in. A repeated key keeps its first place and
// takes the last value.
void store_pair(Heap& heap, DictTable& table, const JsonDecoder::Key& key, Value value) {
  const std::string_view text = heap_get<StrObject>(heap, key.str)->text;
  if (std::optional<size_t> pos = table.find_str(text, key.hash)) {
    value_decref(heap, std::exchange(table.entry(*pos).value, value));
    // The entry already holds a key, so the new key reference is given back. It is dropped only
    // after find_str has used the text viewed through it.
    value_decref(heap, key.str);
    return;
  }
  table.append(DictKey{KeyStr{std::string(text)}}, key.hash, key.str, value);
}

R decode_object(JsonDecoder& d) {
  if (++d.nesting > kJsonDecodeNestingLimit) return vesk_pal::fail(too_deep("object"));
  ++d.pos;  // "{"
  Heap& heap = d.m.heap;
  const Value dict = heap_alloc(heap, DictObject{});
  DictTable& table = heap_get<DictObject>(heap, dict)->table;
  const auto failed = [&](PyErr e) {
    value_decref(heap, dict);
    return R(vesk_pal::fail(std::move(e)));
  };
  skip_space(d);
  if (d.pos < d.text.size() && d.text[d.pos] == '}') {
    ++d.pos;
    --d.nesting;
    return dict;
  }
  for (;;) {
    skip_space(d);
    // Reached after a comma too, so a trailing comma as in {"a":1,} is refused here.
    if (d.pos >= d.text.size() || d.text[d.pos] != '"')
      return failed(
          json_syntax_error(d, "Expecting property name enclosed in double quotes", d.pos));
    // json_decode_string appends, so the previous key has to be cleared first.
    d.scratch.clear();
    if (VmResult<void> k = json_decode_string(d, d.scratch); !k) return failed(std::move(k).error());
    skip_space(d);
    if (d.pos >= d.text.size() || d.text[d.pos] != ':')
      return failed(json_syntax_error(d, "Expecting ':' delimiter", d.pos));
    ++d.pos;
    // The key text is taken before the value is read, since the value may hold objects whose
    // keys reuse the scratch buffer.
    const JsonDecoder::Key key = key_object(d, d.scratch);
    R value = json_decode_value(d);
    if (!value) {
      // The key is not in the dict yet, so dropping the dict would not release it.
      value_decref(heap, key.str);
      return failed(std::move(value).error());
    }
    store_pair(heap, table, key, *value);
    skip_space(d);
    if (d.pos < d.text.size() && d.text[d.pos] == ',') {
      ++d.pos;
      continue;
    }
    break;
  }
  if (d.pos >= d.text.size() || d.text[d.pos] != '}')
    return failed(json_syntax_error(d, "Expecting ',' delimiter", d.pos));
  ++d.pos;
  --d.nesting;
  return dict;
}

}  // namespace

PyErr json_syntax_error(const JsonDecoder& d, std::string_view message, size_t at) {
  const size_t end = std::min(at, d.text.size());
  const size_t line = 1 + static_cast<size_t>(std::count(d.text.begin(), d.text.begin() + end, '\n'));
  std::string text(message);
  text += ": line ";
  text += std::to_string(line);
  text += " char ";
  text += std::to_string(at);
  return pyerr_new("ValueError", std::move(text));
}

JsonDecoder::JsonDecoder(Machine& machine, std::string_view document)
    : m(machine), text(document) {}

// Gives back the memo's reference to each key; keys stored in a dict live on through the dict's
// own. The machine must outlive the decoder.
JsonDecoder::~JsonDecoder() {
  for (const auto& [text, key] : keys) value_decref(m.heap, key.str);
}

// Alternates between copying a plain run and decoding one escape. Bytes other than a quote or a
// backslash are copied unchecked, raw line feeds included. The position moves only on success, and
// `out` may hold a partial string after a failure.
VmResult<void> json_decode_string(JsonDecoder& d, std::string& out) {
  const std::string_view s = d.text;
  const size_t open = d.pos;
  size_t i = open + 1;
  for (;;) {
    // Copies the run up to the next quote or backslash in one piece.
    size_t run = i;
    while (run < s.size() && s[run] != '"' && s[run] != '\\') ++run;
    out.append(s.data() + i, run - i);
    i = run;
    // Also catches a backslash as the last byte, so the letter after a backslash can be read below
    // without a further check.
    if (i >= s.size() || (i + 1 >= s.size() && s[i] == '\\'))
      return vesk_pal::fail(json_syntax_error(d, "Unterminated string starting at", open));
    if (s[i] == '"') {
      d.pos = i + 1;
      return {};
    }
    const char letter = s[i + 1];
    i += 2;
    switch (letter) {
      case '"': out.push_back('"'); break;
      case '/': out.push_back('/'); break;
      case '\\': out.push_back('\\'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        const int32_t unit = hex4(s, i);
        if (unit < 0) return vesk_pal::fail(json_syntax_error(d, "Invalid \\uXXXX escape", i));
        i += 4;
        uint32_t cp = static_cast<uint32_t>(unit);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 6 <= s.size() && s[i] == '\\' && s[i + 1] == 'u') {
          const int32_t low = hex4(s, i + 2);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
            i += 6;
          }
        }
        // UTF-8 has no valid form for a surrogate, so U+FFFD stands in for it.
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // a lone half of a pair
        append_utf8(out, cp);
        break;
      }
      default:
        return vesk_pal::fail(json_syntax_error(d, "Invalid \\escape", i));
    }
  }
}

// The first byte alone selects the kind of value. Words are matched as prefixes, so "truex" yields
// true here and the "x" is refused by whoever looks for a delimiter or the end. A mismatch breaks
// out to the shared error at the bottom.
VmResult<Value> json_decode_value(JsonDecoder& d) {
  skip_space(d);
  if (d.pos >= d.text.size()) return vesk_pal::fail(expecting_value(d, d.pos));
  switch (d.text[d.pos]) {
    case '"': {
      std::string text;
      VESK_TRY(json_decode_string(d, text));
      return heap_new_str(d.m.heap, std::move(text));
    }
    case '[':
      return decode_array(d);
    case '{':
      return decode_object(d);
    case '-':
      // Tested before the number path, which would take the "-" alone and fail for want of digits.
      if (starts_with(d, "-Infinity")) {
        d.pos += 9;
        return Value::from_double(-std::numeric_limits<double>::infinity());
      }
      return decode_number(d);
    case 'I':
      if (!starts_with(d, "Infinity")) break;
      d.pos += 8;
      return Value::from_double(std::numeric_limits<double>::infinity());
    case 'N':
      if (!starts_with(d, "NaN")) break;
      d.pos += 3;
      return Value::from_double(std::numeric_limits<double>::quiet_NaN());
    case 't':
      if (!starts_with(d, "true")) break;
      d.pos += 4;
      return Value::from_bool(true);
    case 'f':
      if (!starts_with(d, "false")) break;
      d.pos += 5;
      return Value::from_bool(false);
    case 'n':
      if (!starts_with(d, "null")) break;
      d.pos += 4;
      return Value::none();
    default:
      if (d.text[d.pos] >= '0' && d.text[d.pos] <= '9') return decode_number(d);
      break;
  }
  return vesk_pal::fail(expecting_value(d, d.pos));
}

VmResult<Value> json_decode_text(Machine& m, std::string_view text) {
  JsonDecoder d(m, text);
  skip_space(d);
  const Value value = VESK_TRY(json_decode_value(d));
  skip_space(d);
  if (d.pos < text.size()) {
    // The finished value is owned here and is not returned, so it has to be released before the
    // error goes out.
    value_decref(m.heap, value);
    return vesk_pal::fail(pyerr_new("ValueError", "Extra data: char " + std::to_string(d.pos)));
  }
  return value;
}

}  // namespace vorara_max
