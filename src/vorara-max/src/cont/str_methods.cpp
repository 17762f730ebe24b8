// call_str_method: the argument checks shared by the str methods and the methods themselves;
// positions are characters at the edges and byte offsets inside.
#include "vorara-max/cont/str_methods.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cont/str_chars.h"
#include "vesk-pal/allocator.h"
#include "vesk-pal/text.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/bytes/bytes.h"
#include "vorara-max/bytes/codecs.h"
#include "vorara-max/cont/index.h"
#include "vorara-max/cont/str_index.h"
#include "vorara-max/dict.h"
#include "vorara-max/dict_table.h"
#include "vorara-max/machine.h"
#include "vorara-max/ops/collect.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"

namespace vorara_max {
namespace {

using namespace str_chars;

PyErr type_error(std::string message) { return PyErr{std::move(message), "TypeError"}; }
PyErr value_error(std::string message) { return PyErr{std::move(message), "ValueError"}; }

// The text under a str value (a builtin subclass instance through its __vp_value__), or null.
const std::string* str_text(const Heap& heap, Value v) {
  if (const auto* s = heap_get<StrObject>(heap, v)) return &s->text;  // the common case, no lookup
  const auto* s = heap_get<StrObject>(heap, unwrap_vp_value(heap, v));
  return s ? &s->text : nullptr;
}

// The text of a str argument; TypeError "{label} must be str, not {type}".
VmResult<std::string_view> arg_to_str(const Heap& heap, Value v, std::string_view label) {
  if (const std::string* s = str_text(heap, v)) return std::string_view(*s);
  return vesk_pal::fail(type_error(vesk_pal::cat(label, " must be str, not ", type_name(heap, v))));
}
// The search argument of find, count, partition and their kin: TypeError "must be str, not {type}".
VmResult<std::string_view> search_arg(const Heap& heap, Value v) {
  if (const std::string* s = str_text(heap, v)) return std::string_view(*s);
  return vesk_pal::fail(type_error(vesk_pal::cat("must be str, not ", type_name(heap, v))));
}

// An integer argument, none when it is absent or no integer.
std::optional<int64_t> int_arg(const Heap& heap, std::span<const Value> args, size_t i) {
  if (i >= args.size()) return std::nullopt;
  IndexValue iv = index_to_i64(heap, args[i]);
  if (iv.kind != IndexValue::Kind::Index) return std::nullopt;
  return iv.value;
}

VmResult<void> check_arg_count(std::string_view name, size_t given, size_t min, size_t max) {
  if (given >= min && given <= max) return {};
  std::string expected = min == max ? std::to_string(min) : vesk_pal::cat(min, " to ", max);
  return vesk_pal::fail(type_error(vesk_pal::cat(name, "() takes ", expected, " argument", max == 1 ? "" : "s",
                                                 " (", given, " given)")));
}

// The receiver with its character/byte conversions (identity for ASCII text), from what the
// heap knows of the str, so a long text is not scanned again on every call.
// A str receiver. Whether it is ASCII is learnt at once (and its code points counted when it
// is long and not); the index of its positions only when a character position is asked for,
// so that a search or replace over a long text without bounds never builds one.
struct Text {
  const Heap& heap;
  Value str;
  std::string_view s;
  bool ascii;
  Text(const Heap& heap, Value str)
      : heap(heap), str(str), s(heap_get<StrObject>(heap, str)->text), ascii(str_is_ascii(heap, str)) {}
  size_t chars() const { return ascii ? s.size() : str_char_count(heap, str); }
  // The byte offset of character `k`, counting from byte `from` which is character `from_char`.
  size_t byte_of(size_t k, size_t from = 0, size_t from_char = 0) const {
    if (ascii) return std::min(k, s.size());
    if (from_char == 0) return str_byte_offset(heap, str, k);
    size_t p = from;
    for (size_t c = from_char; c < k && p < s.size(); ++c) vesk_pal::utf8_next(s, p);
    return p;
  }
};

Value new_str(Heap& heap, std::string text) { return heap_new_str(heap, std::move(text)); }

// The bytes equal to `b` in `s`, eight at a time: after XOR with `b`s they are the zero
// bytes of each word, found exactly (no carry crosses a byte) and summed by one multiplication.
size_t count_byte(std::string_view s, uint8_t b) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t pattern = kOnes * b;
  size_t n = 0, i = 0;
  // Blocks of 128 bytes: the matches of each are summed in one byte (at most 128), a loop
  // the compiler turns into vector compares and adds.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  for (; i + 128 <= s.size(); i += 128) {
    uint8_t block = 0;
    for (size_t k = 0; k < 128; ++k) block = static_cast<uint8_t>(block + (p[i + k] == b));
    n += block;
  }
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    const uint64_t x = w ^ pattern;
    const uint64_t zeros = ~(((x & kLow7) + kLow7) | x | kLow7);  // 0x80 in each zero byte
    n += static_cast<size_t>(((zeros >> 7) * kOnes) >> 56);
  }
  for (; i < s.size(); ++i) n += static_cast<uint8_t>(s[i]) == b;
  return n;
}

// The first `needle` in `hay` at or after byte `from`, by the C library's memmem (a scan
// with vector compares, where a plain search would stop at each match of the first byte).
size_t find_in(std::string_view hay, std::string_view needle, size_t from) {
  if (from > hay.size()) return std::string_view::npos;
  if (needle.empty()) return from;
  const void* at = memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
  return at ? static_cast<size_t>(static_cast<const char*>(at) - hay.data()) : std::string_view::npos;
}


// --- ranges ------------------------------------------------------------------------------

struct ByteRange {
  size_t begin = 0, end = 0;      // bytes
  size_t begin_char = 0;          // characters before the range
};

ByteRange resolve_char_range(const Heap& heap, const Text& t, std::span<const Value> args, size_t first) {
  const std::optional<int64_t> given[2] = {int_arg(heap, args, first), int_arg(heap, args, first + 1)};
  // No bound given: the whole text, without counting its characters.
  if (!given[0] && !given[1]) return ByteRange{0, t.s.size(), 0};
  const int64_t n = static_cast<int64_t>(t.chars());
  auto bound = [&](size_t i, int64_t fallback) {
    const std::optional<int64_t>& v = given[i - first];
    if (!v) return fallback;
    return *v < 0 ? std::max<int64_t>(n + *v, 0) : std::min<int64_t>(*v, n);
  };
  int64_t start = bound(first, 0);
  int64_t end = bound(first + 1, n);
  if (end < start) end = start;
  ByteRange r;
  r.begin_char = static_cast<size_t>(start);
  r.begin = t.byte_of(static_cast<size_t>(start));
  r.end = t.byte_of(static_cast<size_t>(end), r.begin, r.begin_char);
  return r;
}

// --- split -------------------------------------------------------------------------------

// Whether the character at `p` is white space, with `p` moved past it: an ASCII byte is a
// character of its own, so a mostly ASCII text is tested byte by byte, without decoding.
inline bool space_at(std::string_view s, size_t& p) {
  const unsigned char c = static_cast<unsigned char>(s[p]);
  if (c < 0x80) {
    ++p;
    return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  }
  return is_space(vesk_pal::utf8_next(s, p));
}
size_t skip_space(std::string_view s, size_t p) {
  while (p < s.size()) {
    size_t q = p;
    if (!space_at(s, q)) break;
    p = q;
  }
  return p;
}
size_t trim_space_end(std::string_view s, size_t begin) {
  size_t end = begin;
  for (size_t p = begin; p < s.size();)
    if (!space_at(s, p)) end = p;
  return end;
}

// split and rsplit at white space alike: from the left, the rest once maxsplit parts are cut
// without its trailing white space.
std::vector<std::string_view> split_white(std::string_view s, int64_t maxsplit) {
  std::vector<std::string_view> parts;
  size_t p = skip_space(s, 0);
  while (p < s.size()) {
    if (maxsplit >= 0 && static_cast<int64_t>(parts.size()) >= maxsplit) {
      parts.push_back(s.substr(p, trim_space_end(s, p) - p));
      break;
    }
    size_t q = p, ws = s.size(), after = ws;
    while (q < s.size()) {
      size_t r = q;
      if (space_at(s, r)) {
        ws = q;
        after = r;
        break;
      }
      q = r;
    }
    parts.push_back(s.substr(p, ws - p));
    if (ws == s.size()) break;
    p = skip_space(s, after);
  }
  return parts;
}

std::vector<std::string_view> split_sep(std::string_view s, std::string_view sep, int64_t maxsplit, bool right) {
  std::vector<std::string_view> parts;
  if (!right) {
    size_t p = 0;
    while (maxsplit < 0 || static_cast<int64_t>(parts.size()) < maxsplit) {
      size_t hit = s.find(sep, p);
      if (hit == std::string_view::npos) break;
      parts.push_back(s.substr(p, hit - p));
      p = hit + sep.size();
    }
    parts.push_back(s.substr(p));
    return parts;
  }
  size_t end = s.size();
  int64_t cuts = 0;
  while (maxsplit < 0 || cuts < maxsplit) {
    if (end < sep.size()) break;
    size_t hit = s.rfind(sep, end - sep.size());
    if (hit == std::string_view::npos) break;
    parts.push_back(s.substr(hit + sep.size(), end - hit - sep.size()));
    end = hit;
    ++cuts;
  }
  parts.push_back(s.substr(0, end));
  std::reverse(parts.begin(), parts.end());
  return parts;
}

// The parts of an ASCII text (`ascii`) are marked ASCII.
Value str_list(Heap& heap, const std::vector<std::string_view>& parts, bool ascii = false) {
  std::vector<Value> items;
  items.reserve(parts.size());
  for (std::string_view p : parts) items.push_back(str_new_part(heap, p, ascii));
  return heap_new_list(heap, std::move(items));
}

// split() of an ASCII text: its words, found byte by byte (white space as space_at has it),
// go straight into the list, which is sized once from a first count of them.
Value split_white_ascii_list(Heap& heap, std::string_view s) {
  const auto white = [](unsigned char c) { return c == 0x20 || (c >= 0x09 && c <= 0x0D); };
  const size_t n = s.size();
  size_t words = 0;
  bool in_word = false;
  for (unsigned char c : s) {
    const bool w = white(c);
    words += !w && !in_word;
    in_word = !w;
  }
  std::vector<Value> items;
  items.reserve(words);
  for (size_t p = 0; p < n;) {
    while (p < n && white(static_cast<unsigned char>(s[p]))) ++p;
    if (p == n) break;
    size_t q = p;
    while (q < n && !white(static_cast<unsigned char>(s[q]))) ++q;
    items.push_back(str_new_part(heap, s.substr(p, q - p), true));
    p = q;
  }
  return heap_new_list(heap, std::move(items));
}

// split from the left by a separator, each part going straight into the list: a text of
// millions of fields makes no list of views first, and a one-byte separator is counted
// beforehand so the items are allocated once. The parts of an ASCII text are marked ASCII.
Value split_sep_list(Heap& heap, std::string_view s, std::string_view sep, int64_t maxsplit, bool ascii) {
  std::vector<Value> items;
  const bool one_byte = sep.size() == 1;
  if (one_byte) {
    const size_t cuts = static_cast<size_t>(std::count(s.begin(), s.end(), sep[0]));
    items.reserve((maxsplit < 0 ? cuts : std::min(cuts, static_cast<size_t>(maxsplit))) + 1);
    vesk_pal::populate_for_write(items.data(), items.capacity() * sizeof(Value));
  }
  size_t p = 0;
  while (maxsplit < 0 || static_cast<int64_t>(items.size()) < maxsplit) {
    size_t hit;
    if (one_byte) {
      const void* at = p < s.size() ? std::memchr(s.data() + p, sep[0], s.size() - p) : nullptr;
      if (!at) break;
      hit = static_cast<size_t>(static_cast<const char*>(at) - s.data());
    } else {
      hit = find_in(s, sep, p);
      if (hit == std::string_view::npos) break;
    }
    items.push_back(str_new_part(heap, s.substr(p, hit - p), ascii));
    p = hit + sep.size();
  }
  items.push_back(str_new_part(heap, s.substr(p), ascii));
  return heap_new_list(heap, std::move(items));
}

VmResult<Value> str_split(Heap& heap, std::string_view s, std::string_view name, std::span<const Value> args,
                          std::span<const ValueKeyword> kwargs, Value receiver) {
  VESK_TRY(check_arg_count(name, args.size(), 0, 2));
  std::optional<Value> sep, limit;
  if (args.size() > 0) sep = args[0];
  if (args.size() > 1) limit = args[1];
  for (const ValueKeyword& kw : kwargs) {
    if (kw.name == "sep" && !sep) sep = kw.value;
    else if (kw.name == "maxsplit" && !limit) limit = kw.value;
  }
  int64_t maxsplit = -1;
  if (limit) {
    IndexValue iv = index_to_i64(heap, *limit);
    if (iv.kind == IndexValue::Kind::Index) maxsplit = iv.value;
  }
  // A split at white space reads every character anyway: the receiver's ASCII-ness is learnt
  // for it (and kept). A split at a separator uses it only when already known.
  if (!sep || sep->is_none()) {
    const bool ascii = str_is_ascii(heap, receiver);
    if (ascii && maxsplit < 0) return split_white_ascii_list(heap, s);
    return str_list(heap, split_white(s, maxsplit), ascii);
  }
  const bool ascii = str_known_ascii(heap, receiver);
  std::string_view sep_text = VESK_TRY(arg_to_str(heap, *sep, "sep"));
  if (sep_text.empty()) return vesk_pal::fail(value_error("empty separator"));
  if (name == "rsplit") return str_list(heap, split_sep(s, sep_text, maxsplit, true), ascii);
  return split_sep_list(heap, s, sep_text, maxsplit, ascii);
}

// --- strip, search -----------------------------------------------------------------------

bool char_in(std::string_view chars, char32_t c) {
  for (size_t p = 0; p < chars.size();)
    if (vesk_pal::utf8_next(chars, p) == c) return true;
  return false;
}

VmResult<Value> str_strip(Heap& heap, std::string_view s, std::string_view name, std::span<const Value> args) {
  std::optional<std::string_view> chars;
  if (!args.empty() && !args[0].is_none()) chars = VESK_TRY(arg_to_str(heap, args[0], "strip arg"));
  auto strip_me = [&](char32_t c) { return chars ? char_in(*chars, c) : is_space(c); };
  size_t begin = 0, end = s.size();
  if (name != "rstrip") {
    while (begin < s.size()) {
      size_t q = begin;
      if (!strip_me(vesk_pal::utf8_next(s, q))) break;
      begin = q;
    }
  }
  if (name != "lstrip") {
    // From the end back, a character at a time: a long text with little to strip is not
    // read through.
    while (end > begin) {
      size_t q = end - 1;
      while (q > begin && (static_cast<unsigned char>(s[q]) & 0xC0) == 0x80) --q;
      size_t after = q;
      if (!strip_me(vesk_pal::utf8_next(s, after))) break;
      end = q;
    }
  }
  return new_str(heap, std::string(s.substr(begin, end - begin)));
}

VmResult<Value> str_find(Heap& heap, const Text& t, std::string_view name, std::span<const Value> args) {
  std::string_view sub = VESK_TRY(search_arg(heap, args[0]));
  ByteRange r = resolve_char_range(heap, t, args, 1);
  std::string_view slice = t.s.substr(r.begin, r.end - r.begin);
  const bool right = name == "rfind" || name == "rindex";
  size_t hit = right ? slice.rfind(sub) : find_in(slice, sub, 0);
  if (hit == std::string_view::npos) {
    if (name == "index" || name == "rindex") return vesk_pal::fail(value_error("substring not found"));
    return Value::small_int(-1);
  }
  size_t chars = r.begin_char + (t.ascii ? hit : vesk_pal::utf8_length(slice.substr(0, hit)));
  return Value::small_int(static_cast<int64_t>(chars));
}

VmResult<Value> str_count(Heap& heap, const Text& t, std::span<const Value> args) {
  std::string_view sub = VESK_TRY(search_arg(heap, args[0]));
  ByteRange r = resolve_char_range(heap, t, args, 1);
  std::string_view slice = t.s.substr(r.begin, r.end - r.begin);
  if (sub.empty())
    return Value::small_int(static_cast<int64_t>((t.ascii ? slice.size() : vesk_pal::utf8_length(slice)) + 1));
  // A one-byte needle is ASCII, never part of a longer character: every occurrence counts.
  if (sub.size() == 1) return Value::small_int(static_cast<int64_t>(count_byte(slice, static_cast<uint8_t>(sub[0]))));
  int64_t n = 0;
  for (size_t p = find_in(slice, sub, 0); p != std::string_view::npos; p = find_in(slice, sub, p + sub.size())) ++n;
  return Value::small_int(n);
}

VmResult<Value> str_affix(Heap& heap, const Text& t, std::string_view name, std::span<const Value> args) {
  ByteRange r = resolve_char_range(heap, t, args, 1);
  std::string_view slice = t.s.substr(r.begin, r.end - r.begin);
  const bool start = name == "startswith";
  auto matches = [&](std::string_view c) {
    if (c.size() > slice.size()) return false;
    return start ? slice.substr(0, c.size()) == c : slice.substr(slice.size() - c.size()) == c;
  };
  if (const auto* tuple = heap_get<TupleObject>(heap, args[0])) {
    for (Value item : tuple->items) {
      std::string_view c = VESK_TRY(arg_to_str(heap, item, "tuple item"));
      if (matches(c)) return Value::from_bool(true);
    }
    return Value::from_bool(false);
  }
  std::string_view c = VESK_TRY(arg_to_str(heap, args[0], name));
  return Value::from_bool(matches(c));
}

// --- padding -----------------------------------------------------------------------------

VmResult<std::string> fill_char_arg(const Heap& heap, std::span<const Value> args, size_t i) {
  if (i >= args.size()) return std::string(" ");
  const std::string* s = str_text(heap, args[i]);
  if (!s || vesk_pal::utf8_length(*s) != 1)
    return vesk_pal::fail(type_error("The fill character must be exactly one character long"));
  return *s;
}

std::string repeat(std::string_view unit, size_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (size_t i = 0; i < n; ++i) out.append(unit);
  return out;
}

// Widths beyond this are refused rather than allocated.
constexpr int64_t kMaxWidth = int64_t{1} << 30;

VmResult<Value> str_pad(Heap& heap, const Text& t, std::string_view name, std::span<const Value> args) {
  std::string fill = VESK_TRY(fill_char_arg(heap, args, 1));
  int64_t width = int_arg(heap, args, 0).value_or(0);
  const int64_t n = static_cast<int64_t>(t.chars());
  if (width <= n) return new_str(heap, std::string(t.s));
  if (width > kMaxWidth) return vesk_pal::fail(PyErr{"字符串太长", "MemoryError"});
  int64_t pad = width - n, left;
  if (name == "ljust") left = 0;
  else if (name == "rjust") left = pad;
  else left = pad / 2 + (pad & width & 1);
  std::string out = repeat(fill, static_cast<size_t>(left));
  out.append(t.s);
  out += repeat(fill, static_cast<size_t>(pad - left));
  return new_str(heap, std::move(out));
}

VmResult<Value> str_zfill(Heap& heap, const Text& t, std::span<const Value> args) {
  int64_t width = int_arg(heap, args, 0).value_or(0);
  const int64_t n = static_cast<int64_t>(t.chars());
  if (width <= n) return new_str(heap, std::string(t.s));
  if (width > kMaxWidth) return vesk_pal::fail(PyErr{"字符串太长", "MemoryError"});
  std::string out;
  std::string_view rest = t.s;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    out.push_back(rest[0]);
    rest.remove_prefix(1);
  }
  out.append(static_cast<size_t>(width - n), '0');
  out.append(rest);
  return new_str(heap, std::move(out));
}

// --- replace, partition ------------------------------------------------------------------

VmResult<Value> str_replace(Heap& heap, std::string_view s, std::span<const Value> args) {
  std::string_view old = VESK_TRY(arg_to_str(heap, args[0], "replace() argument 1"));
  std::string_view repl = VESK_TRY(arg_to_str(heap, args[1], "replace() argument 2"));
  int64_t count = int_arg(heap, args, 2).value_or(-1);
  std::string out;
  if (old.empty()) {
    int64_t done = 0;
    size_t p = 0;
    while (p < s.size()) {
      if (count < 0 || done < count) {
        out.append(repl);
        ++done;
      }
      size_t q = p;
      vesk_pal::utf8_next(s, q);
      out.append(s.substr(p, q - p));
      p = q;
    }
    if (count < 0 || done < count) out.append(repl);
    return new_str(heap, std::move(out));
  }
  if (old.size() == repl.size()) {
    // Same lengths: the text is copied once and the matches overwritten where they stand.
    out.reserve(s.size());
    vesk_pal::populate_for_write(out.data(), s.size());
    out.assign(s);
    if (old.size() == 1 && count < 0) {
      // One byte for another everywhere (a byte below 0x80 never occurs inside a multi-byte
      // character), eight bytes at a time: the bytes equal to `from` are found exactly as the
      // zero bytes of the word XOR `from`s.
      constexpr uint64_t kOnes = 0x0101010101010101ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;
      const uint8_t from = static_cast<uint8_t>(old[0]), to = static_cast<uint8_t>(repl[0]);
      char* d = out.data();
      size_t i = 0;
      for (; i + 8 <= out.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, d + i, 8);
        const uint64_t x = w ^ (kOnes * from);
        const uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
        if (zero == 0) continue;
        const uint64_t mask = (zero >> 7) * 0xFF;
        w = (w & ~mask) | (kOnes * to & mask);
        std::memcpy(d + i, &w, 8);
      }
      for (; i < out.size(); ++i)
        if (static_cast<uint8_t>(d[i]) == from) d[i] = static_cast<char>(to);
      return new_str(heap, std::move(out));
    }
    size_t p = 0;
    for (int64_t done = 0; count < 0 || done < count; ++done) {
      size_t hit = old.size() == 1 ? s.find(old[0], p) : find_in(s, old, p);
      if (hit == std::string_view::npos) break;
      std::memcpy(out.data() + hit, repl.data(), repl.size());
      p = hit + old.size();
    }
    return new_str(heap, std::move(out));
  }
  out.reserve(s.size());
  size_t p = 0;
  for (int64_t done = 0; count < 0 || done < count; ++done) {
    // One byte (a character below 0x80, never part of another) is found by a plain byte
    // search, which has nothing to set up for a short text.
    size_t hit = old.size() == 1 ? s.find(old[0], p) : find_in(s, old, p);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(p, hit - p));
    out.append(repl);
    p = hit + old.size();
  }
  out.append(s.substr(p));
  return new_str(heap, std::move(out));
}

VmResult<Value> str_partition(Heap& heap, std::string_view s, bool right, Value sep_value) {
  std::string_view sep = VESK_TRY(search_arg(heap, sep_value));
  if (sep.empty()) return vesk_pal::fail(value_error("empty separator"));
  size_t hit = right ? s.rfind(sep) : s.find(sep);
  std::string a, b, c;
  if (hit == std::string_view::npos) {
    (right ? c : a) = std::string(s);
  } else {
    a = s.substr(0, hit);
    b = sep;
    c = s.substr(hit + sep.size());
  }
  return heap_new_tuple(heap, {new_str(heap, std::move(a)), new_str(heap, std::move(b)), new_str(heap, std::move(c))});
}

// --- case --------------------------------------------------------------------------------

std::string str_title(std::string_view s) {
  std::string out;
  bool prev_alpha = false;
  for (size_t p = 0; p < s.size();) {
    char32_t c = vesk_pal::utf8_next(s, p);
    if (prev_alpha) append_lower(out, c);
    else append_upper(out, c);
    prev_alpha = is_alpha(c);
  }
  return out;
}

std::string str_swapcase(std::string_view s) {
  std::string out;
  for (size_t p = 0; p < s.size();) {
    char32_t c = vesk_pal::utf8_next(s, p);
    if (is_upper(c)) append_lower(out, c);
    else append_upper(out, c);
  }
  return out;
}

std::string str_capitalize(std::string_view s) {
  if (s.empty()) return {};
  size_t p = 0;
  char32_t c = vesk_pal::utf8_next(s, p);
  std::string out;
  append_upper(out, c);
  // The rest is lowered in the context of the whole text (a final sigma sees what precedes it);
  // the first character's own lower form is skipped.
  std::string first_lower;
  append_lower(first_lower, c);
  std::string lowered = to_lower(s);
  out.append(lowered, std::min(first_lower.size(), lowered.size()));
  return out;
}

std::string str_casefold(std::string_view s) {
  std::string out = to_lower(s);
  vesk_pal::replace_all(out, "\xC3\x9F", "ss");
  return out;
}

// --- predicates --------------------------------------------------------------------------

template <class Pred>
bool all_chars(std::string_view s, Pred pred) {
  if (s.empty()) return false;
  for (size_t p = 0; p < s.size();)
    if (!pred(vesk_pal::utf8_next(s, p))) return false;
  return true;
}

bool str_case_test(std::string_view s, bool want_upper) {
  bool alpha = false;
  for (size_t p = 0; p < s.size();) {
    char32_t c = vesk_pal::utf8_next(s, p);
    if (want_upper ? is_lower(c) : is_upper(c)) return false;
    alpha = alpha || is_alpha(c);
  }
  return alpha;
}

bool str_istitle(std::string_view s) {
  bool prev_cased = false, seen = false;
  for (size_t p = 0; p < s.size();) {
    char32_t c = vesk_pal::utf8_next(s, p);
    if (is_upper(c)) {
      if (prev_cased) return false;
      prev_cased = seen = true;
    } else if (is_lower(c)) {
      if (!prev_cased) return false;
      prev_cased = seen = true;
    } else {
      prev_cased = false;
    }
  }
  return seen;
}

bool str_isprintable(std::string_view s) {
  for (size_t p = 0; p < s.size();) {
    char32_t c = vesk_pal::utf8_next(s, p);
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) return false;
  }
  return true;
}

bool str_isidentifier(std::string_view s) {
  if (s.empty()) return false;
  size_t p = 0;
  char32_t first = vesk_pal::utf8_next(s, p);
  if (first != '_' && !is_alpha(first)) return false;
  while (p < s.size()) {
    char32_t c = vesk_pal::utf8_next(s, p);
    if (c != '_' && !is_alpha(c) && !is_numeric(c)) return false;
  }
  return true;
}

// --- tabs, lines, translate --------------------------------------------------------------

std::string str_expandtabs(std::string_view s, int64_t tabsize) {
  std::string out;
  int64_t column = 0;
  for (size_t p = 0; p < s.size();) {
    size_t start = p;
    char32_t c = vesk_pal::utf8_next(s, p);
    if (c == '\t') {
      if (tabsize > 0) {
        int64_t n = tabsize - column % tabsize;
        out.append(static_cast<size_t>(n), ' ');
        column += n;
      }
    } else {
      out.append(s.substr(start, p - start));
      column = (c == '\n' || c == '\r') ? 0 : column + 1;
    }
  }
  return out;
}

// splitlines straight into its list, found a byte at a time: every line break is an ASCII
// control byte or starts with the lead byte C2 (U+0085) or E2 (U+2028, U+2029), and a lead
// byte is never a continuation byte, so no character needs decoding. The lines of an ASCII
// text are marked ASCII.
Value splitlines_list(Heap& heap, std::string_view s, bool keepends, bool ascii) {
  std::vector<Value> items;
  const size_t n = s.size();
  size_t begin = 0;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  for (size_t p = 0; p < n;) {
    const unsigned char b = byte(p);
    size_t len = 0;  // the bytes of the line break at p; none is 0
    if (b < 0x20) {
      if (b == '\r') len = p + 1 < n && s[p + 1] == '\n' ? 2 : 1;
      else if (b == '\n' || b == 0x0B || b == 0x0C || (b >= 0x1C && b <= 0x1E)) len = 1;
    } else if (b == 0xC2) {
      if (p + 1 < n && byte(p + 1) == 0x85) len = 2;
    } else if (b == 0xE2) {
      if (p + 2 < n && byte(p + 1) == 0x80 && (byte(p + 2) == 0xA8 || byte(p + 2) == 0xA9)) len = 3;
    }
    if (len == 0) {
      ++p;
      continue;
    }
    items.push_back(str_new_part(heap, s.substr(begin, (keepends ? p + len : p) - begin), ascii));
    p += len;
    begin = p;
  }
  if (begin < n) items.push_back(str_new_part(heap, s.substr(begin), ascii));
  return heap_new_list(heap, std::move(items));
}

VmResult<Value> str_translate(Heap& heap, std::string_view s, Value table) {
  if (s.empty()) return new_str(heap, std::string());
  if (heap_kind(heap, table) != HeapKind::Dict)
    return vesk_pal::fail(type_error("translate() 的表要是 dict（str.maketrans 的结果）"));
  std::string out;
  out.reserve(s.size());
  for (size_t p = 0; p < s.size();) {
    size_t start = p;
    char32_t c = vesk_pal::utf8_next(s, p);
    const DictTable& entries = heap_get<DictObject>(heap, table)->table;
    DictLookup found = dict_lookup(heap, entries, Value::small_int(static_cast<int64_t>(c)));
    if (!found.position) {
      out.append(s.substr(start, p - start));
      continue;
    }
    Value v = entries.entry(*found.position).value;
    if (v.is_none()) continue;
    if (const std::string* text = str_text(heap, v)) {
      out.append(*text);
      continue;
    }
    IndexValue iv = index_to_i64(heap, v);
    if (iv.kind == IndexValue::Kind::NotIndex)
      return vesk_pal::fail(type_error("character mapping must return integer, None or str"));
    if (iv.kind != IndexValue::Kind::Index || iv.value < 0 || iv.value > 0x10FFFF ||
        (iv.value >= 0xD800 && iv.value <= 0xDFFF))
      return vesk_pal::fail(value_error("character mapping must be in range(0x110000)"));
    vesk_pal::utf8_append(out, static_cast<char32_t>(iv.value));
  }
  return new_str(heap, std::move(out));
}

// The joined text of `items`, sized in a first pass so that it is written once. `ascii` is
// cleared unless every item is a str already known to be ASCII.
VmResult<std::string> join_texts(const Heap& heap, std::string_view sep, std::span<const Value> items,
                                 bool& ascii) {
  size_t total = items.empty() ? 0 : sep.size() * (items.size() - 1);
  // Plain str items are read off their slots (one look each, the ASCII mark beside the
  // text); anything else takes str_text, which also unwraps host values.
  for (size_t i = 0; i < items.size(); ++i) {
    const HeapSlot* slot = heap_slot(heap, items[i]);
    if (const StrObject* so = slot ? std::get_if<StrObject>(&slot->object) : nullptr) {
      ascii = ascii && slot->text_shape == kStrShapeAscii;
      total += so->text.size();
      continue;
    }
    const std::string* t = str_text(heap, items[i]);
    if (!t)
      return vesk_pal::fail(type_error(vesk_pal::cat("sequence item ", i, ": expected str instance, ",
                                                     type_name(heap, items[i]), " found")));
    ascii = false;
    total += t->size();
  }
  // The texts are copied into the text sized once (reading them runs no code, so the sizes
  // counted above still hold). A long text's pages are made present before the fill.
  std::string out;
  out.reserve(total);
  vesk_pal::populate_for_write(out.data(), total);
  out.resize(total);
  char* w = out.data();
  for (size_t i = 0; i < items.size(); ++i) {
    if (i && !sep.empty()) {
      std::memcpy(w, sep.data(), sep.size());
      w += sep.size();
    }
    const HeapSlot* slot = heap_slot(heap, items[i]);
    const StrObject* so = slot ? std::get_if<StrObject>(&slot->object) : nullptr;
    const std::string& t = so ? so->text : *str_text(heap, items[i]);
    std::memcpy(w, t.data(), t.size());
    w += t.size();
  }
  return out;
}

// The joined str; it is marked ASCII when the separator and every item are known to be.
VmResult<Value> str_join(Heap& heap, std::string_view sep, bool sep_ascii, Value iterable) {
  const auto made = [&](std::string text, bool ascii) {
    Value out = new_str(heap, std::move(text));
    if (ascii) str_mark_ascii(heap, out);
    return out;
  };
  bool ascii = sep_ascii;
  // A list or tuple is read in place: reading texts runs no code that could change it.
  if (const ListObject* list = heap_get<ListObject>(heap, iterable)) {
    std::string text = VESK_TRY(join_texts(heap, sep, list->items, ascii));
    return made(std::move(text), ascii);
  }
  if (const TupleObject* tuple = heap_get<TupleObject>(heap, iterable)) {
    std::string text = VESK_TRY(join_texts(heap, sep, tuple->items, ascii));
    return made(std::move(text), ascii);
  }
  std::vector<Value> items = VESK_TRY(collect_iterable(heap, iterable));
  VmResult<std::string> out = join_texts(heap, sep, items, ascii);
  for (Value v : items) value_decref(heap, v);
  if (!out) return vesk_pal::fail(std::move(out.error()));
  return made(std::move(*out), ascii);
}

// --- encode ------------------------------------------------------------------------------

VmResult<Value> str_encode(Heap& heap, std::string_view s, std::span<const Value> args,
                           std::span<const ValueKeyword> kwargs) {
  // encode() with no arguments, the usual call, is UTF-8 and strict: the text itself.
  if (args.empty() && kwargs.empty())
    return heap_alloc(heap, BytesObject{std::vector<uint8_t>(s.begin(), s.end())});
  BoundArgs bound = VESK_TRY(bind_native_args(*bytes_signature("encode"), args, kwargs));
  std::string enc = VESK_TRY(arg_opt_str(heap, bound, "encode", "encoding", "utf-8"));
  std::string err = VESK_TRY(arg_opt_str(heap, bound, "encode", "errors", "strict"));
  // UTF-8 is the text itself: one copy straight into the bytes object.
  if (VESK_TRY(lookup_encoding(enc)).kind == TextCodec::Kind::Utf8)
    return heap_alloc(heap, BytesObject{std::vector<uint8_t>(s.begin(), s.end())});
  return heap_alloc(heap, BytesObject{VESK_TRY(encode_to_bytes(s, enc, err))});
}

// --- dispatch ----------------------------------------------------------------------------

struct MethodRow {
  std::string_view name;
  uint8_t min, max;  // max 255: any count, unchecked
};
constexpr uint8_t kAny = 255;
// In the order of StrMethod, from Format on; format, encode and the splits bind their own
// arguments (keywords among them).
constexpr MethodRow kMethods[] = {
    {"format", 0, kAny},    {"encode", 0, kAny},    {"split", 0, kAny},    {"rsplit", 0, kAny},
    {"join", 1, 1},         {"strip", 0, 1},        {"lstrip", 0, 1},      {"rstrip", 0, 1},
    {"upper", 0, kAny},     {"lower", 0, kAny},     {"casefold", 0, kAny}, {"title", 0, kAny},
    {"capitalize", 0, kAny}, {"swapcase", 0, kAny}, {"find", 1, 3},        {"rfind", 1, 3},
    {"index", 1, 3},        {"rindex", 1, 3},       {"count", 1, 3},       {"startswith", 1, 3},
    {"endswith", 1, 3},     {"zfill", 1, 1},        {"center", 1, 2},      {"ljust", 1, 2},
    {"rjust", 1, 2},        {"replace", 2, 3},      {"partition", 1, 1},   {"rpartition", 1, 1},
    {"removeprefix", 1, 1}, {"removesuffix", 1, 1}, {"expandtabs", 0, 1},  {"splitlines", 0, 1},
    {"translate", 1, 1},    {"isascii", 0, kAny},   {"isdigit", 0, kAny},  {"isdecimal", 0, kAny},
    {"isnumeric", 0, kAny}, {"isalpha", 0, kAny},   {"isalnum", 0, kAny},  {"isspace", 0, kAny},
    {"isupper", 0, kAny},   {"islower", 0, kAny},   {"istitle", 0, kAny},  {"isprintable", 0, kAny},
    {"isidentifier", 0, kAny},
};
static_assert(std::size(kMethods) == static_cast<size_t>(StrMethod::IsIdentifier));

const MethodRow& row_of(StrMethod method) { return kMethods[static_cast<size_t>(method) - 1]; }

// Every character an ASCII digit: the common question of an ASCII text, asked byte by byte.
bool ascii_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

StrMethod str_method_of(std::string_view name) {
  for (size_t i = 0; i < std::size(kMethods); ++i)
    if (kMethods[i].name == name) return static_cast<StrMethod>(i + 1);
  return StrMethod::None;
}

VmResult<Value> call_str_method(Machine& m, Value receiver, std::string_view name, std::span<const Value> args,
                                std::span<const ValueKeyword> kwargs) {
  const StrMethod method = str_method_of(name);
  if (method == StrMethod::None) {
    if (!str_text(m.heap, receiver))
      return vesk_pal::fail(type_error(vesk_pal::cat("descriptor '", name, "' requires a 'str' object")));
    if (!kwargs.empty())
      return vesk_pal::fail(
          type_error(vesk_pal::cat(name, "() got an unexpected keyword argument '", kwargs[0].name, "'")));
    return vesk_pal::fail(PyErr{vesk_pal::cat("'str' object has no attribute '", name, "'"), "AttributeError"});
  }
  return call_str_method(m, receiver, method, args, kwargs);
}

VmResult<Value> call_str_method(Machine& m, Value receiver, StrMethod method, std::span<const Value> args,
                                std::span<const ValueKeyword> kwargs) {
  Heap& heap = m.heap;
  const MethodRow& row = row_of(method);
  const std::string_view name = row.name;
  const std::string* text = str_text(heap, receiver);
  if (!text) return vesk_pal::fail(type_error(vesk_pal::cat("descriptor '", name, "' requires a 'str' object")));
  // Slots never move and the caller holds the receiver, whose text never changes: the methods
  // read it in place (a copy would make every call on a long text cost its length).
  const std::string_view s = *text;
  switch (method) {
    case StrMethod::Format:
      return format_str(m, s, args, kwargs);
    case StrMethod::Encode:
      return str_encode(heap, s, args, kwargs);
    case StrMethod::Split:
    case StrMethod::RSplit:
      return str_split(heap, s, name, args, kwargs, receiver);
    default:
      break;
  }
  if (!kwargs.empty())
    return vesk_pal::fail(
        type_error(vesk_pal::cat(name, "() got an unexpected keyword argument '", kwargs[0].name, "'")));
  if (row.max != kAny) VESK_TRY(check_arg_count(name, args.size(), row.min, row.max));

  const Text t(heap, receiver);
  switch (method) {
    case StrMethod::Join:
      return str_join(heap, s, t.ascii, args[0]);
    case StrMethod::Strip:
    case StrMethod::LStrip:
    case StrMethod::RStrip:
      return str_strip(heap, s, name, args);
    case StrMethod::Upper:
      return new_str(heap, to_upper(s));
    case StrMethod::Lower:
      return new_str(heap, to_lower(s));
    case StrMethod::Casefold:
      return new_str(heap, str_casefold(s));
    case StrMethod::Title:
      return new_str(heap, str_title(s));
    case StrMethod::Capitalize:
      return new_str(heap, str_capitalize(s));
    case StrMethod::Swapcase:
      return new_str(heap, str_swapcase(s));
    case StrMethod::Find:
    case StrMethod::RFind:
    case StrMethod::Index:
    case StrMethod::RIndex:
      return str_find(heap, t, name, args);
    case StrMethod::Count:
      return str_count(heap, t, args);
    case StrMethod::StartsWith:
    case StrMethod::EndsWith:
      return str_affix(heap, t, name, args);
    case StrMethod::ZFill:
      return str_zfill(heap, t, args);
    case StrMethod::Center:
    case StrMethod::LJust:
    case StrMethod::RJust:
      return str_pad(heap, t, name, args);
    case StrMethod::Replace: {
      Value out = VESK_TRY(str_replace(heap, s, args));
      // Pieces of an ASCII text and an ASCII replacement make an ASCII text.
      if (t.ascii) {
        const std::string* repl = str_text(heap, args[1]);
        if (repl && std::all_of(repl->begin(), repl->end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; }))
          str_mark_ascii(heap, out);
      }
      return out;
    }
    case StrMethod::Partition:
    case StrMethod::RPartition:
      return str_partition(heap, s, method == StrMethod::RPartition, args[0]);
    case StrMethod::RemovePrefix:
    case StrMethod::RemoveSuffix: {
      std::string_view affix = VESK_TRY(search_arg(heap, args[0]));
      std::string_view out = s;
      if (method == StrMethod::RemovePrefix && s.substr(0, affix.size()) == affix) out.remove_prefix(affix.size());
      if (method == StrMethod::RemoveSuffix && !affix.empty() && s.size() >= affix.size() &&
          s.substr(s.size() - affix.size()) == affix)
        out.remove_suffix(affix.size());
      return new_str(heap, std::string(out));
    }
    case StrMethod::ExpandTabs: {
      int64_t tabsize = int_arg(heap, args, 0).value_or(8);
      return new_str(heap, str_expandtabs(s, std::max<int64_t>(tabsize, 0)));
    }
    case StrMethod::SplitLines:
      return splitlines_list(heap, s, !args.empty() && value_truth_builtin(heap, args[0]), t.ascii);
    case StrMethod::Translate:
      return str_translate(heap, s, args[0]);
    case StrMethod::IsAscii:
      return Value::from_bool(t.ascii);
    case StrMethod::IsDigit:
    case StrMethod::IsDecimal:
    case StrMethod::IsNumeric:
      return Value::from_bool(t.ascii ? ascii_digits(s) : all_chars(s, is_numeric));
    case StrMethod::IsAlpha:
      return Value::from_bool(all_chars(s, is_alpha));
    case StrMethod::IsAlnum:
      return Value::from_bool(all_chars(s, [](char32_t c) { return is_alpha(c) || is_numeric(c); }));
    case StrMethod::IsSpace:
      return Value::from_bool(all_chars(s, is_space));
    case StrMethod::IsUpper:
      return Value::from_bool(str_case_test(s, true));
    case StrMethod::IsLower:
      return Value::from_bool(str_case_test(s, false));
    case StrMethod::IsTitle:
      return Value::from_bool(str_istitle(s));
    case StrMethod::IsPrintable:
      return Value::from_bool(str_isprintable(s));
    default:
      return Value::from_bool(str_isidentifier(s));
  }
}

}  // namespace vorara_max
