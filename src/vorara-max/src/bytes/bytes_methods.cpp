// call_bytes_method: the signature table of the byte-string methods, binding, and the
// methods of bytes and bytearray.
#include <algorithm>
#include <mutex>

#include "vesk-pal/text.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/bytes/bytes.h"
#include "vorara-max/bytes/codecs.h"
#include "vorara-max/machine.h"
#include "vorara-max/ops/collect.h"
#include "vorara-max/type_name.h"

namespace vorara_max {
namespace {

// The parameter names in these texts are the keys the method bodies later pass to bound_args_get,
// so renaming one here means renaming it there too. The table also holds names that
// call_bytes_method refuses, such as encode and from_bytes; bytes_signature still finds those.
constexpr std::string_view kSignatureTexts[] = {
    "decode(encoding=None, errors=None)",
    "encode(encoding=None, errors=None)",
    "hex(sep=None, bytes_per_sep=1)",
    "find(sub, start=None, end=None, /)",
    "rfind(sub, start=None, end=None, /)",
    "index(sub, start=None, end=None, /)",
    "rindex(sub, start=None, end=None, /)",
    "count(sub, start=None, end=None, /)",
    "startswith(prefix, start=None, end=None, /)",
    "endswith(suffix, start=None, end=None, /)",
    "strip(bytes=None, /)",
    "lstrip(bytes=None, /)",
    "rstrip(bytes=None, /)",
    "split(sep=None, maxsplit=-1)",
    "rsplit(sep=None, maxsplit=-1)",
    "join(iterable_of_bytes, /)",
    "replace(old, new, count=-1, /)",
    "upper()",
    "lower()",
    "isdigit()",
    "isalpha()",
    "isalnum()",
    "isspace()",
    "copy()",
    "append(item, /)",
    "extend(iterable_of_ints, /)",
    "pop(index=-1, /)",
    "insert(index, item, /)",
    "clear()",
    "remove(value, /)",
    "reverse()",
    "to_bytes(length=1, byteorder=None, *, signed=False)",
    "bit_length()",
    "from_bytes(bytes, byteorder=None, *, signed=False)",
    "fromhex(string, /)",
};
// Adding or removing a text fails the build until this count is changed with it.
static_assert(std::size(kSignatureTexts) == 35);

// The texts are parsed on first use, under call_once so that concurrent first calls build one
// table. The vector is never freed or changed afterwards, which is what lets bytes_signature hand
// out pointers into it.
const std::vector<Signature>& signature_table() {
  static std::once_flag once;
  static std::vector<Signature>* table = nullptr;
  std::call_once(once, [] {
    table = new std::vector<Signature>();
    for (std::string_view text : kSignatureTexts) table->push_back(parse_signature(text));
  });
  return *table;
}

// This list does two jobs in call_bytes_method: it refuses these names on a bytes receiver and
// sends them to write_method on a bytearray. write_method treats any name it has no branch for as
// remove, so a name added here needs its own branch there.
bool bytearray_only(std::string_view name) {
  return name == "copy" || name == "clear" || name == "append" || name == "extend" || name == "insert" ||
         name == "remove" || name == "reverse" || name == "pop";
}

PyErr no_attribute(bool is_bytearray, std::string_view name) {
  return PyErr{vesk_pal::cat("'", is_bytearray ? "bytearray" : "bytes", "' object has no attribute '", name, "'"),
               "AttributeError"};
}

// The range 0x09 to 0x0D takes in tab, line feed, vertical tab, form feed and carriage return.
bool is_ascii_space(uint8_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
bool is_ascii_digit(uint8_t c) { return c >= '0' && c <= '9'; }
// Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 0x61. The neighbours of the
// letters stay out, as '@' becomes 0x60, just below 'a', and '[' becomes 0x7B, just above 'z'.
// Bytes from 0x80 up remain above 'z'.
bool is_ascii_alpha(uint8_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// The result has the receiver's type, chosen by the flag. The data is copied into its own vector
// before the allocation, so a view into the receiver's buffer may be passed.
Value new_bytes_like(Heap& heap, bool bytearray, std::string_view data) {
  std::vector<uint8_t> d(data.begin(), data.end());
  return bytearray ? heap_alloc(heap, ByteArrayObject{std::move(d)}) : heap_alloc(heap, BytesObject{std::move(d)});
}

// The byte that `byte_value` gives for an integer argument.
VmResult<uint8_t> byte_arg(const Heap& heap, Value v) {
  // A value that cannot be taken as an index fails here with its own error; the range check then
  // refuses -1 and 256 alike, so the cast below loses nothing.
  int64_t x = VESK_TRY(value_to_index(heap, v));
  if (x < 0 || x > 255) return vesk_pal::fail(PyErr{"byte must be in range(0, 256)", "ValueError"});
  return static_cast<uint8_t>(x);
}

// An absent or None separator gives plain digits. Otherwise bytes_per_sep sets the group size, and
// its sign sets the end from which groups are counted.
VmResult<std::string> hex_text(const Heap& heap, std::string_view data, const BoundArgs& args) {
  std::optional<Value> sep_value = bound_args_get(args, "sep");
  std::optional<char> sep;
  if (sep_value && !sep_value->is_none()) {
    std::string text;
    size_t length;
    if (const auto* s = heap_get<StrObject>(heap, *sep_value)) {
      text = s->text;
      // A str is measured in characters and the byte types in bytes. A single non-ASCII character
      // therefore has length 1 here and is refused by the ASCII check below, not by the length
      // check.
      length = vesk_pal::utf8_length(text);
    } else if (const auto* b = heap_get<BytesObject>(heap, *sep_value)) {
      text.assign(b->data.begin(), b->data.end());
      length = text.size();
    } else if (const auto* ba = heap_get<ByteArrayObject>(heap, *sep_value)) {
      text.assign(ba->data.begin(), ba->data.end());
      length = text.size();
    } else {
      return vesk_pal::fail(
          PyErr{vesk_pal::cat("object of type '", type_name(heap, *sep_value), "' has no len()"), "TypeError"});
    }
    if (length != 1) return vesk_pal::fail(PyErr{"sep must be length 1.", "ValueError"});
    // The length check has already shown that there is a first byte to read.
    if (static_cast<uint8_t>(text[0]) >= 0x80) return vesk_pal::fail(PyErr{"sep must be ASCII.", "ValueError"});
    sep = text[0];
  }
  int64_t per = 1;
  if (auto v = bound_args_get(args, "bytes_per_sep")) per = VESK_TRY(value_to_index(heap, *v));
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  const size_t n = data.size();
  // With no separator, or a group size of 0, the output is exactly two digits per byte and can be
  // written by index.
  if (!sep || per == 0) {
    out.resize(2 * n);
    for (size_t i = 0; i < n; ++i) {
      const auto c = static_cast<uint8_t>(data[i]);
      out[2 * i] = kDigits[c >> 4];
      out[2 * i + 1] = kDigits[c & 15];
    }
    return out;
  }
  // Two digits and at most one separator per byte, so the string does not grow in the loop.
  out.reserve(data.size() * 3);
  // The magnitude is taken without negating `per` directly, which would overflow for the lowest
  // int64_t. For -2 this is -(-1) + 1 = 2.
  const uint64_t group = per < 0 ? static_cast<uint64_t>(-(per + 1)) + 1 : static_cast<uint64_t>(per);
  for (size_t i = 0; i < n; ++i) {
    if (sep && per != 0 && i > 0) {
      // Groups counted from the right end for a positive count, from the left for a negative one.
      bool cut = per > 0 ? (n - i) % group == 0 : i % group == 0;
      // With five bytes aa bb cc dd ee, a count of 2 cuts before i = 1 and 3, giving aa-bbcc-ddee;
      // a count of -2 cuts before i = 2 and 4, giving aabb-ccdd-ee.
      if (cut) out.push_back(*sep);
    }
    uint8_t c = static_cast<uint8_t>(data[i]);
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// Runs of white space count as one separator, so no piece is empty, and blank or empty input gives
// no pieces at all. The views point into `s` and are valid only as long as its buffer.
std::vector<std::string_view> split_white(std::string_view s, int64_t maxsplit, bool right) {
  std::vector<std::string_view> parts;
  auto space = [&](size_t i) { return is_ascii_space(static_cast<uint8_t>(s[i])); };
  if (!right) {
    size_t p = 0;
    for (;;) {
      while (p < s.size() && space(p)) ++p;
      if (p >= s.size()) break;
      // Once maxsplit pieces are taken, the rest goes in whole with its trailing white space: " a
      // b  c " with maxsplit 1 gives "a" and "b  c ". A negative maxsplit sets no limit.
      if (maxsplit >= 0 && static_cast<int64_t>(parts.size()) >= maxsplit) {
        parts.push_back(s.substr(p));
        break;
      }
      size_t q = p;
      while (q < s.size() && !space(q)) ++q;
      parts.push_back(s.substr(p, q - p));
      p = q;
    }
    return parts;
  }
  size_t end = s.size();
  for (;;) {
    while (end > 0 && space(end - 1)) --end;
    if (end == 0) break;
    // The mirror case keeps the leading white space of the rest: " a b c" with maxsplit 1 gives "
    // a b" and "c".
    if (maxsplit >= 0 && static_cast<int64_t>(parts.size()) >= maxsplit) {
      parts.push_back(s.substr(0, end));
      break;
    }
    size_t q = end;
    while (q > 0 && !space(q - 1)) --q;
    parts.push_back(s.substr(q, end - q));
    end = q;
  }
  // Pieces were collected from the end backwards; this restores their order in the text.
  std::reverse(parts.begin(), parts.end());
  return parts;
}

// `sep` must not be empty: a hit would then not advance the position, and with no limit the loop
// would not end. The caller refuses that case. Unlike split_white this keeps empty pieces, so
// "a,,b" gives "a", "" and "b", and empty input gives one empty piece.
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
  // The test of `end` against the separator's size keeps the subtraction below from wrapping
  // around.
  for (int64_t cuts = 0; (maxsplit < 0 || cuts < maxsplit) && end >= sep.size(); ++cuts) {
    // rfind limits where a match may start, so this bound makes the match finish at or before
    // `end` and not overlap a separator already used. Splitting "aaa" by "aa" from the right gives
    // "a" and "", from the left "" and "a".
    size_t hit = s.rfind(sep, end - sep.size());
    if (hit == std::string_view::npos) break;
    parts.push_back(s.substr(hit + sep.size(), end - hit - sep.size()));
    end = hit;
  }
  parts.push_back(s.substr(0, end));
  std::reverse(parts.begin(), parts.end());
  return parts;
}

// A negative count replaces without limit, and a count of 0 returns the text unchanged.
std::string replace_bytes(std::string_view s, std::string_view old, std::string_view repl, int64_t count) {
  std::string out;
  int64_t done = 0;
  if (old.empty()) {
    // An empty `old` matches before each byte and once at the end, hence `<=`. Putting "-" into
    // "ab" gives "-a-b-", or "-a-b" with a count of 2.
    for (size_t i = 0; i <= s.size(); ++i) {
      if (count < 0 || done < count) {
        out.append(repl);
        ++done;
      }
      if (i < s.size()) out.push_back(s[i]);
    }
    return out;
  }
  size_t p = 0;
  // The search runs over the source and resumes after each match, so inserted text is never
  // searched: replacing "aa" by "b" in "aaa" gives "ba".
  for (; count < 0 || done < count; ++done) {
    size_t hit = s.find(old, p);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(p, hit - p));
    out.append(repl);
    p = hit + old.size();
  }
  out.append(s.substr(p));
  return out;
}

// `set` is a set of single bytes, not a prefix or suffix, and an empty one strips nothing. The
// right-hand loop stops at `b`, so text made up wholly of such bytes gives an empty view.
std::string_view strip_bytes(std::string_view s, std::string_view set, bool left, bool right) {
  size_t b = 0, e = s.size();
  if (left)
    while (b < e && set.find(s[b]) != std::string_view::npos) ++b;
  if (right)
    while (e > b && set.find(s[e - 1]) != std::string_view::npos) --e;
  return s.substr(b, e - b);
}

// The methods that only read the buffer.
VmResult<Value> read_method(Heap& heap, std::string_view s, bool ba, std::string_view name, const BoundArgs& args) {
  auto arg = [&](std::string_view param) { return bound_args_get(args, param); };
  if (name == "decode") {
    std::string enc = VESK_TRY(arg_opt_str(heap, args, "decode", "encoding", "utf-8"));
    std::string err = VESK_TRY(arg_opt_str(heap, args, "decode", "errors", "strict"));
    std::string text = VESK_TRY(decode_bytes(s, enc, err));
    return heap_new_str(heap, std::move(text));
  }
  if (name == "hex") return heap_new_str(heap, VESK_TRY(hex_text(heap, s, args)));
  if (name == "find" || name == "rfind" || name == "index" || name == "rindex" || name == "count") {
    // The argument is dereferenced unchecked, which relies on binding having refused a call
    // without `sub`.
    std::string sub = VESK_TRY(arg_byte_or_bytes(heap, *arg("sub")));
    ByteRange r = VESK_TRY(byte_range_args(heap, args, s.size()));
    // A start past the end matches nothing, not even an empty `sub`, and leaving here keeps a
    // negative length out of the cast below. When start equals end the code goes on with an empty
    // slice, in which an empty `sub` is found.
    if (r.start > r.end) {
      if (name == "count") return Value::small_int(0);
      if (name == "index" || name == "rindex") return vesk_pal::fail(PyErr{"subsection not found", "ValueError"});
      return Value::small_int(-1);
    }
    std::string_view slice = s.substr(static_cast<size_t>(r.start), static_cast<size_t>(r.end - r.start));
    if (name == "count") {
      // An empty `sub` fits before each byte and at the end, so a three-byte slice counts 4. The
      // loop below would never advance on it.
      if (sub.empty()) return Value::small_int(r.end - r.start + 1);
      int64_t n = 0;
      // Matches do not overlap: "aa" is counted twice in "aaaa".
      for (size_t p = slice.find(sub); p != std::string_view::npos; p = slice.find(sub, p + sub.size())) ++n;
      return Value::small_int(n);
    }
    // Of the names that reach this line, only rfind and rindex begin with 'r'.
    size_t hit = name[0] == 'r' ? slice.rfind(sub) : slice.find(sub);
    if (hit == std::string_view::npos) {
      if (name == "index" || name == "rindex") return vesk_pal::fail(PyErr{"subsection not found", "ValueError"});
      return Value::small_int(-1);
    }
    // The hit is relative to the slice, so the start is added back: finding "c" in "abcabc" from 2
    // hits at 0 of "cabc" and returns 2.
    return Value::small_int(r.start + static_cast<int64_t>(hit));
  }
  if (name == "startswith" || name == "endswith") {
    const bool start = name == "startswith";
    Value first = *arg(start ? "prefix" : "suffix");
    std::vector<std::string> candidates;
    if (const auto* t = heap_get<TupleObject>(heap, first)) {
      candidates = VESK_TRY(collect_bytes_items(heap, t->items));
    } else if (heap_kind(heap, first) == HeapKind::Bytes || heap_kind(heap, first) == HeapKind::ByteArray) {
      candidates.push_back(VESK_TRY(arg_bytes_like(heap, first)));
    } else {
      return vesk_pal::fail(PyErr{vesk_pal::cat(name, " first arg must be bytes or a tuple of bytes, not ",
                                                type_name(heap, first)),
                                  "TypeError"});
    }
    ByteRange r = VESK_TRY(byte_range_args(heap, args, s.size()));
    // Here even an empty prefix or suffix does not match, whereas within a valid range an empty
    // candidate does.
    if (r.start > r.end) return Value::from_bool(false);
    std::string_view slice = s.substr(static_cast<size_t>(r.start), static_cast<size_t>(r.end - r.start));
    for (const std::string& c : candidates) {
      // Besides skipping a hopeless comparison, this keeps the suffix offset below from wrapping
      // around.
      if (c.size() > slice.size()) continue;
      if (start ? slice.substr(0, c.size()) == c : slice.substr(slice.size() - c.size()) == c)
        return Value::from_bool(true);
    }
    return Value::from_bool(false);
  }
  if (name == "strip" || name == "lstrip" || name == "rstrip") {
    // The default set holds the same six bytes that is_ascii_space accepts.
    std::string set = " \t\n\r\x0b\x0c";
    if (auto v = arg("bytes"); v && !v->is_none()) set = VESK_TRY(arg_bytes_like(heap, *v));
    // The two flags are left and right: lstrip clears the right one, rstrip the left one, and
    // strip leaves both set.
    return new_bytes_like(heap, ba, strip_bytes(s, set, name != "rstrip", name != "lstrip"));
  }
  if (name == "split" || name == "rsplit") {
    int64_t maxsplit = -1;
    if (auto v = arg("maxsplit")) maxsplit = VESK_TRY(value_to_index(heap, *v));
    std::vector<std::string_view> parts;
    std::string sep;
    auto sep_value = arg("sep");
    if (!sep_value || sep_value->is_none()) {
      parts = split_white(s, maxsplit, name == "rsplit");
    } else {
      sep = VESK_TRY(arg_bytes_like(heap, *sep_value));
      if (sep.empty()) return vesk_pal::fail(PyErr{"empty separator", "ValueError"});
      parts = split_sep(s, sep, maxsplit, name == "rsplit");
    }
    std::vector<Value> items;
    items.reserve(parts.size());
    // The pieces are views into the receiver's buffer; each is copied into an object of the
    // receiver's type.
    for (std::string_view p : parts) items.push_back(new_bytes_like(heap, ba, p));
    return heap_new_list(heap, std::move(items));
  }
  if (name == "join") {
    // The collected values are released by the loop near the end of this branch, so an error found
    // in between is kept in `bad` and not returned at once.
    std::vector<Value> items = VESK_TRY(collect_iterable(heap, *arg("iterable_of_bytes")));
    // Every item is checked and measured first, so the result is allocated once at its size
    // and each byte copied once; no code runs between the two passes.
    std::vector<const std::vector<uint8_t>*> parts;
    parts.reserve(items.size());
    // An empty list is handled apart because size() - 1 would wrap around.
    size_t total = items.empty() ? 0 : s.size() * (items.size() - 1);
    std::optional<PyErr> bad;
    for (size_t i = 0; i < items.size(); ++i) {
      const std::vector<uint8_t>* data = nullptr;
      if (const auto* b = heap_get<BytesObject>(heap, items[i])) data = &b->data;
      else if (const auto* b2 = heap_get<ByteArrayObject>(heap, items[i])) data = &b2->data;
      if (!data) {
        bad = PyErr{vesk_pal::cat("sequence item ", i, ": expected a bytes-like object, ", type_name(heap, items[i]),
                                  " found"),
                    "TypeError"};
        break;
      }
      parts.push_back(data);
      total += data->size();
    }
    std::vector<uint8_t> out;
    if (!bad) {
      out.reserve(total);
      for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out.insert(out.end(), s.begin(), s.end());
        out.insert(out.end(), parts[i]->begin(), parts[i]->end());
      }
    }
    // The pointers in `parts` lead into these items, so the items are released only after the
    // bytes are copied, and on the error path as well.
    for (Value v : items) value_decref(heap, v);
    if (bad) return vesk_pal::fail(std::move(*bad));
    return ba ? heap_alloc(heap, ByteArrayObject{std::move(out)}) : heap_alloc(heap, BytesObject{std::move(out)});
  }
  if (name == "replace") {
    std::string old = VESK_TRY(arg_bytes_like(heap, *arg("old")));
    std::string repl = VESK_TRY(arg_bytes_like(heap, *arg("new")));
    int64_t count = -1;
    if (auto v = arg("count")) count = VESK_TRY(value_to_index(heap, *v));
    std::string out = replace_bytes(s, old, repl, count);
    // The size limit applies to a bytearray result and is tested on the finished text.
    if (ba && out.size() > kMaxByteArray) return vesk_pal::fail(PyErr{"", "MemoryError"});
    return new_bytes_like(heap, ba, out);
  }
  if (name == "upper" || name == "lower") {
    std::string out = name == "upper" ? vesk_pal::ascii_upper(s) : vesk_pal::ascii_lower(s);
    return new_bytes_like(heap, ba, out);
  }
  auto all = [&](auto pred) {
    // Empty input answers false for all four of these tests.
    if (s.empty()) return false;
    for (char c : s)
      if (!pred(static_cast<uint8_t>(c))) return false;
    return true;
  };
  if (name == "isdigit") return Value::from_bool(all(is_ascii_digit));
  if (name == "isalpha") return Value::from_bool(all(is_ascii_alpha));
  if (name == "isalnum") return Value::from_bool(all([](uint8_t c) { return is_ascii_alpha(c) || is_ascii_digit(c); }));
  if (name == "isspace") return Value::from_bool(all(is_ascii_space));
  return vesk_pal::fail(no_attribute(ba, name));
}

// The bytearray methods that change the buffer; every argument is checked before it changes.
VmResult<Value> write_method(Heap& heap, Value receiver, std::string_view name, const BoundArgs& args) {
  auto arg = [&](std::string_view param) { return bound_args_get(args, param); };
  // Fetched from the heap again at each call, so no reference has to outlive steps such as
  // collect_iterable. The receiver must be a bytearray, as the lookup is dereferenced without a
  // check.
  auto buffer = [&]() -> std::vector<uint8_t>& { return heap_get<ByteArrayObject>(heap, receiver)->data; };
  if (name == "copy") {
    std::vector<uint8_t> d = buffer();
    return heap_alloc(heap, ByteArrayObject{std::move(d)});
  }
  if (name == "clear") {
    buffer().clear();
    return Value::none();
  }
  if (name == "reverse") {
    std::reverse(buffer().begin(), buffer().end());
    return Value::none();
  }
  if (name == "append") {
    uint8_t b = VESK_TRY(byte_arg(heap, *arg("item")));
    // The item is checked before the size, so a bad item is reported as such even when the buffer
    // is full.
    if (buffer().size() >= kMaxByteArray) return vesk_pal::fail(PyErr{"", "MemoryError"});
    buffer().push_back(b);
    return Value::none();
  }
  if (name == "extend") {
    Value source = *arg("iterable_of_ints");
    if (heap_kind(heap, source) == HeapKind::Str)
      return vesk_pal::fail(PyErr{"expected iterable of integers; got: 'str'", "TypeError"});
    const std::vector<uint8_t>* direct = nullptr;
    if (const auto* b = heap_get<BytesObject>(heap, source)) direct = &b->data;
    else if (const auto* b2 = heap_get<ByteArrayObject>(heap, source)) direct = &b2->data;
    if (direct) {
      // Copied straight from the source's buffer; a bytearray extended by itself copies first,
      // as its buffer may move while it grows.
      std::vector<uint8_t>& data = buffer();
      if (data.size() + direct->size() > kMaxByteArray) return vesk_pal::fail(PyErr{"", "MemoryError"});
      if (direct == &data) {
        const std::vector<uint8_t> same = data;
        data.insert(data.end(), same.begin(), same.end());
      } else {
        data.insert(data.end(), direct->begin(), direct->end());
      }
      return Value::none();
    }
    VmResult<std::vector<Value>> items = collect_iterable(heap, source);
    // Whatever error the collection gave is replaced by this one TypeError.
    if (!items)
      return vesk_pal::fail(
          PyErr{vesk_pal::cat("can't extend bytearray with ", type_name(heap, source)), "TypeError"});
    std::string add;
    std::optional<PyErr> bad;
    // The loop goes on after a bad item because the remaining values must still be released. For
    // 1, 300, 2 the first is gathered, the second sets `bad`, and the third is only released; the
    // bytearray stays as it was.
    for (Value v : *items) {
      if (!bad) {
        VmResult<uint8_t> b = byte_arg(heap, v);
        if (b) add.push_back(static_cast<char>(*b));
        else bad = std::move(b.error());
      }
      value_decref(heap, v);
    }
    if (bad) return vesk_pal::fail(std::move(*bad));
    if (buffer().size() + add.size() > kMaxByteArray) return vesk_pal::fail(PyErr{"", "MemoryError"});
    buffer().insert(buffer().end(), add.begin(), add.end());
    return Value::none();
  }
  if (name == "pop") {
    int64_t index = -1;
    if (auto v = arg("index")) index = VESK_TRY(value_to_index(heap, *v));
    std::vector<uint8_t>& data = buffer();
    if (data.empty()) return vesk_pal::fail(PyErr{"pop from empty bytearray", "IndexError"});
    const int64_t n = static_cast<int64_t>(data.size());
    // A negative index counts from the end: with three bytes -1 becomes 2, while -4 becomes -1 and
    // fails the range check.
    if (index < 0) index += n;
    if (index < 0 || index >= n) return vesk_pal::fail(PyErr{"pop index out of range", "IndexError"});
    uint8_t b = data[static_cast<size_t>(index)];
    data.erase(data.begin() + index);
    return Value::small_int(b);
  }
  if (name == "insert") {
    int64_t index = VESK_TRY(value_to_index(heap, *arg("index")));
    uint8_t b = VESK_TRY(byte_arg(heap, *arg("item")));
    std::vector<uint8_t>& data = buffer();
    if (data.size() >= kMaxByteArray) return vesk_pal::fail(PyErr{"", "MemoryError"});
    const int64_t n = static_cast<int64_t>(data.size());
    // Unlike pop, insert clamps its index. With three bytes, -1 inserts before the last byte, -5
    // at the front, and 10 at the end.
    if (index < 0) index = std::max<int64_t>(index + n, 0);
    index = std::min(index, n);
    data.insert(data.begin() + index, b);
    return Value::none();
  }
  // remove
  uint8_t b = VESK_TRY(byte_arg(heap, *arg("value")));
  std::vector<uint8_t>& data = buffer();
  // Just the first matching byte is removed; later equal ones stay, and a failed search leaves the
  // buffer untouched.
  auto it = std::find(data.begin(), data.end(), b);
  if (it == data.end()) return vesk_pal::fail(PyErr{"value not found in bytearray", "ValueError"});
  data.erase(it);
  return Value::none();
}

}  // namespace

// Null means the name has no signature. A pointer returned here stays valid for the rest of the
// program, but a match does not mean that call_bytes_method accepts the name.
const Signature* bytes_signature(std::string_view name) {
  for (const Signature& s : signature_table())
    if (s.name == name) return &s;
  return nullptr;
}

VmResult<Value> call_bytes_method(Machine& m, Value receiver, bool is_bytearray, std::string_view name,
                                  std::span<const Value> args, std::span<const ValueKeyword> kwargs) {
  Heap& heap = m.heap;
  // These names have signatures, so the lookup below would find them. Refusing them first gives an
  // AttributeError whatever the arguments, where binding could have failed with an error of its
  // own.
  if (name == "encode" || name == "fromhex" || name == "to_bytes" || name == "bit_length" || name == "from_bytes")
    return vesk_pal::fail(no_attribute(is_bytearray, name));
  const Signature* sig = bytes_signature(name);
  // This too comes before binding, so append on a bytes object reports the missing attribute and
  // not its arguments.
  if (!sig || (!is_bytearray && bytearray_only(name))) return vesk_pal::fail(no_attribute(is_bytearray, name));
  BoundArgs bound = VESK_TRY(bind_native_args(*sig, args, kwargs));
  // The check above has turned away bytes receivers, so write_method can count on a bytearray
  // buffer.
  if (bytearray_only(name)) return write_method(heap, receiver, name, bound);
  // The caller holds the receiver and a read method runs no script code (it has no machine to
  // run it on), so nothing can change or move the buffer meanwhile: it is read in place, a
  // bytearray's as well as a bytes object's.
  const std::vector<uint8_t>* data = nullptr;
  if (const auto* b = heap_get<BytesObject>(heap, receiver)) data = &b->data;
  else if (const auto* ba = heap_get<ByteArrayObject>(heap, receiver)) data = &ba->data;
  const std::string_view view =
      data ? std::string_view(reinterpret_cast<const char*>(data->data()), data->size()) : std::string_view();
  return read_method(heap, view, is_bytearray, name, bound);
}

}  // namespace vorara_max
