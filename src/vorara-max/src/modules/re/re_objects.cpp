// Pattern and Match objects: their attributes, reprs and Match's group methods, and the
// replacement templates of sub, subn and Match.expand.
#include "modules/re/re_objects.h"

#include <array>

#include "vesk-pal/text.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/cont/str_index.h"
#include "vorara-max/dict.h"
#include "vorara-max/machine.h"
#include "vorara-max/objects.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/type_name.h"

namespace vorara_max::re {

namespace {

std::string utf8_of(std::u32string_view text) {
  std::string s;
  for (char32_t c : text) vesk_pal::utf8_append(s, c);
  return s;
}

PyErr re_error(std::string message) { return pyerr_new("re.error", std::move(message)); }

// An empty result means no group has that name. Each caller raises its own error: parse_template
// names the unknown group, while resolve_group says "no such group".
std::optional<uint64_t> name_number(const Regex& regex, std::string_view name) {
  for (const auto& [n, k] : regex.names)
    if (n == name) return k;
  return std::nullopt;
}

}  // namespace

// ---- templates ---------------------------------------------------------------------------

VmResult<std::vector<TemplatePiece>> parse_template(std::u32string_view t, const Regex& regex) {
  std::vector<TemplatePiece> pieces;
  std::string literal;
  auto flush = [&] {
    // Moving from a string leaves its content unspecified, hence the clear that follows. Empty
    // literals are left out, so two adjacent group references give just two pieces.
    if (!literal.empty()) pieces.push_back(TemplatePiece{std::move(literal), std::nullopt});
    literal.clear();
  };
  auto group_piece = [&](uint64_t g) {
    // The text gathered so far must become a piece before the group does, or the two would change
    // places in the output.
    flush();
    pieces.push_back(TemplatePiece{{}, g});
  };
  auto check_number = [&](std::u32string_view digits) -> VmResult<uint64_t> {
    uint64_t n = 0;
    bool overflow = false;
    for (char32_t d : digits) {
      // \g<...> takes any number of digits, so the value can wrap round. The flag stays set once
      // raised, because a wrapped value may look valid: 18446744073709551617 would end up as 1.
      if (n > (UINT64_MAX - 9) / 10) overflow = true;
      n = n * 10 + (d - '0');
    }
    // Group 0, the whole match, passes, and so does the highest group number itself.
    if (overflow || n > regex.groups)
      return vesk_pal::fail(re_error("invalid group reference " + utf8_of(digits)));
    return n;
  };
  size_t i = 0;
  while (i < t.size()) {
    const char32_t c = t[i];
    if (c != '\\') {
      vesk_pal::utf8_append(literal, c);
      ++i;
      continue;
    }
    if (i + 1 >= t.size()) return vesk_pal::fail(re_error("bad escape (end of pattern)"));
    const char32_t e = t[i + 1];
    if (e == '\\') {
      literal.push_back('\\');
      i += 2;
    } else if (e == 'g') {
      if (i + 2 >= t.size() || t[i + 2] != '<') return vesk_pal::fail(re_error("missing <"));
      const size_t s = i + 3;
      size_t j = s;
      while (j < t.size() && t[j] != '>') ++j;
      if (j >= t.size()) return vesk_pal::fail(re_error("missing >, unterminated name"));
      const std::u32string_view name = t.substr(s, j - s);
      std::u32string_view digits = name;
      // A leading plus sign is dropped for the number test only. "+1" refers to group 1, while a
      // lone "+" leaves no digits and is looked up as a name.
      if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
      bool numeric = !digits.empty();
      for (char32_t d : digits) numeric = numeric && d >= '0' && d <= '9';
      if (numeric) {
        group_piece(VESK_TRY(check_number(digits)));
      } else if (std::optional<uint64_t> k = name_number(regex, utf8_of(name))) {
        group_piece(*k);
      } else {
        return vesk_pal::fail(pyerr_new("IndexError", "unknown group name '" + utf8_of(name) + "'"));
      }
      // `j` is at the closing ">", so reading goes on just after it.
      i = j + 1;
    } else if (e >= '0' && e <= '9') {
      // Takes at most two digits. "\12" is group 12, and "\123" is group 12 followed by a literal
      // "3"; \g<1>2 is the way to put a digit after group 1.
      size_t j = i + 1;
      while (j < t.size() && j < i + 3 && t[j] >= '0' && t[j] <= '9') ++j;
      group_piece(VESK_TRY(check_number(t.substr(i + 1, j - i - 1))));
      i = j;
    } else {
      // Zero means "not a control escape", which works because none of the values below is zero.
      // All are under 0x80, so each fits in a single UTF-8 byte.
      char32_t v = 0;
      switch (e) {
        case 'a': v = 7; break;
        case 'b': v = 8; break;
        case 'f': v = 12; break;
        case 'n': v = 10; break;
        case 'r': v = 13; break;
        case 't': v = 9; break;
        case 'v': v = 11; break;
        default: break;
      }
      if (v) {
        literal.push_back(static_cast<char>(v));
      } else if (e < 0x80 && ((e | 0x20) >= 'a' && (e | 0x20) <= 'z')) {
        return vesk_pal::fail(re_error("bad escape \\" + utf8_of(std::u32string_view(&e, 1))));
      } else {
        literal.push_back('\\');
        vesk_pal::utf8_append(literal, e);
      }
      i += 2;
    }
  }
  // Text after the last group reference is still in `literal` and would be lost without this.
  flush();
  return pieces;
}

PyErr text_arg_error(const Heap& heap, Value v, std::string_view op) {
  return pyerr_new("TypeError", std::string(op) + "：expected string or bytes-like object, got '" +
                                    std::string(type_name(heap, v)) + "'");
}

// Returns a copy, so the text stays usable whatever later happens to the value on the heap.
VmResult<std::string> text_arg(const Heap& heap, Value v, std::string_view op) {
  if (const StrObject* s = heap_get<StrObject>(heap, v)) return s->text;
  return vesk_pal::fail(text_arg_error(heap, v, op));
}

// ---- Pattern -------------------------------------------------------------------------------

std::string PatternObject::debug_text() const {
  return "Pattern { re: Regex { groups: " + std::to_string(regex->groups) +
         ", flags: " + std::to_string(regex->flags) + " }, text: " + str_repr(text) + " }";
}

std::string PatternObject::repr() const {
  // The order here is the order in the repr, whatever order the script gave the flags in.
  // IGNORECASE with MULTILINE shows as "re.IGNORECASE|re.MULTILINE". LOCALE and UNICODE are not
  // shown, though the `flags` attribute still carries their bits.
  static constexpr std::array<std::pair<int64_t, std::string_view>, 5> kShown{{
      {kIgnoreCase, "re.IGNORECASE"},
      {kMultiline, "re.MULTILINE"},
      {kDotAll, "re.DOTALL"},
      {kVerbose, "re.VERBOSE"},
      {kAscii, "re.ASCII"},
  }};
  std::string flags;
  for (const auto& [bit, name] : kShown) {
    if (!(regex->flags & bit)) continue;
    if (!flags.empty()) flags += "|";
    flags += name;
  }
  std::string out = "re.compile(" + str_repr(text);
  if (!flags.empty()) out += ", " + flags;
  return out + ")";
}

// Holds data attributes only. An empty result says the name is not one of them; the methods are
// listed separately by methods().
std::optional<NativeAttrValue> PatternObject::get_attr(std::string_view name) const {
  if (name == "pattern") return NativeAttrValue{text};
  if (name == "flags") return NativeAttrValue{regex->flags};
  if (name == "groups") return NativeAttrValue{static_cast<int64_t>(regex->groups)};
  return std::nullopt;
}

// ---- Match ---------------------------------------------------------------------------------

MatchObject::MatchObject(Heap& heap, Value string, Spans spans,
                         std::shared_ptr<const Regex> regex, uint64_t pos, uint64_t endpos)
    : heap(&heap), string(string), spans(std::move(spans)), regex(std::move(regex)), pos(pos),
      endpos(endpos) {
  // The match keeps the str for later slices and for its `string` attribute, so it takes a
  // reference of its own. The spans are positions in that very str and mean nothing without it.
  incref(heap, string);
}

Value new_match_object(Heap& heap, Value string, Spans spans,
                       std::shared_ptr<const Regex> regex, uint64_t pos, uint64_t endpos) {
  return heap_alloc(heap, NativeHeapObject{std::make_unique<MatchObject>(
                              heap, string, std::move(spans), std::move(regex), pos, endpos)});
}

// Spans count characters while the text is UTF-8, so both ends are converted first. In "é1" the
// slice (1, 2) covers bytes 2 to 3 and gives "1". The positions are found anew on each call, so
// code that reads many groups uses group_value instead.
std::string MatchObject::slice(uint64_t a, uint64_t b) const {
  const StrPositions p = str_positions(*heap, string);
  const size_t from = p.byte_offset(a);
  return p.text->substr(from, p.byte_offset(b) - from);
}

std::string MatchObject::debug_text() const {
  return "MatchObj { string: " + value_repr(*heap, string) + ", spans: " +
         std::to_string(spans.size()) + ", pos: " + std::to_string(pos) +
         ", endpos: " + std::to_string(endpos) + " }";
}

std::string MatchObject::repr() const {
  const Span whole = spans[0].value_or(Span{0, 0});
  return "<re.Match object; span=(" + std::to_string(whole.first) + ", " +
         std::to_string(whole.second) + "), match=" + str_repr(slice(whole.first, whole.second)) +
         ">";
}

namespace {

// Picks the group that ends furthest right. The strict comparison keeps the lower number on a tie,
// so for "((ab))" both groups end at 2 and the outer one, 1, is chosen. Empty when no group took
// part.
std::optional<uint64_t> last_index(const MatchObject& m) {
  std::optional<uint64_t> best;
  for (uint64_t g = 1; g < m.spans.size(); ++g) {
    if (!m.spans[g]) continue;
    if (!best || m.spans[g]->second > m.spans[*best]->second) best = g;
  }
  return best;
}

}  // namespace

std::optional<NativeAttrValue> MatchObject::get_attr(std::string_view name) const {
  if (name == "string") return NativeAttrValue{string};
  if (name == "pos") return NativeAttrValue{static_cast<int64_t>(pos)};
  if (name == "endpos") return NativeAttrValue{static_cast<int64_t>(endpos)};
  if (name == "lastindex") {
    const std::optional<uint64_t> g = last_index(*this);
    if (!g) return NativeAttrValue{NativeAttrValue::None{}};
    return NativeAttrValue{static_cast<int64_t>(*g)};
  }
  if (name == "lastgroup") {
    // Gives the name of the very group that lastindex reports. If that group has no name the
    // answer is None, even when an earlier named group matched.
    if (const std::optional<uint64_t> g = last_index(*this))
      for (const auto& [n, k] : regex->names)
        if (k == *g) return NativeAttrValue{n};
    return NativeAttrValue{NativeAttrValue::None{}};
  }
  return std::nullopt;
}

namespace {

// The receiver of a Match method; the VM dispatches these only on Match objects.
VmResult<const MatchObject*> match_of(Machine& m, Value receiver) {
  const NativeHeapObject* n = heap_get<NativeHeapObject>(m.heap, receiver);
  const MatchObject* match = n ? native_cast<MatchObject>(n->object.get()) : nullptr;
  if (!match) return vesk_pal::fail(pyerr_new("SystemError", "Match 的方法收到的不是 Match 对象"));
  return match;
}

// Accepts a number or a group name and returns an index that is valid for match.spans, which
// callers then use unchecked. Group 0 is allowed. A value that is neither gives the same
// IndexError as a number out of range.
VmResult<uint64_t> resolve_group(const Machine& m, const MatchObject& match, Value v) {
  // The error is made only when it is raised: group numbers are asked for in loops.
  auto no_such = [] { return vesk_pal::fail(pyerr_new("IndexError", "no such group")); };
  // The common case comes first, without touching the heap or building a BigInt.
  if (v.is_small_int()) {
    const int64_t k = v.as_small_int();
    if (k < 0 || static_cast<uint64_t>(k) >= match.spans.size()) return no_such();
    return static_cast<uint64_t>(k);
  }
  if (const StrObject* s = heap_get<StrObject>(m.heap, v)) {
    if (std::optional<uint64_t> k = name_number(*match.regex, s->text)) return *k;
    return no_such();
  }
  const std::optional<BigInt> n = value_to_bigint(m.heap, v);
  if (!n) return no_such();
  // An integer too large for 64 bits has no value here and is treated as a missing group, like any
  // other number out of range.
  const std::optional<int64_t> k = bigint_to_i64(*n);
  if (!k || *k < 0 || static_cast<uint64_t>(*k) >= match.spans.size()) return no_such();
  return static_cast<uint64_t>(*k);
}

// A group's text, or `fallback` for a group that took no part. `p` are the positions of the
// match's string, found once for all the groups a call reads; a part of a text known to be
// ASCII is known to be ASCII too.
Value group_value(Machine& m, const MatchObject& match, const StrPositions& p, uint64_t g,
                  Value fallback) {
  if (!match.spans[g]) {
    // Both paths return a reference that the caller owns, so the fallback needs one more each time
    // it is used. groups() may put the same default into several places.
    incref(m.heap, fallback);
    return fallback;
  }
  const size_t from = p.byte_offset(match.spans[g]->first);
  const size_t to = p.byte_offset(match.spans[g]->second);
  return str_new_part(m.heap, std::string_view(*p.text).substr(from, to - from), p.ascii);
}

// Returns the value without adding a reference; group_value adds one for each use.
Value default_arg(const BoundArgs& args) {
  const std::optional<Value> v = bound_args_get(args, "default");
  return v ? *v : Value::none();
}

VmResult<Value> match_group(Machine& m, Value self, const BoundArgs& args) {
  const MatchObject& match = *VESK_TRY(match_of(m, self));
  const std::span<const Value> wanted = args.extra_positional;
  if (wanted.empty()) return group_value(m, match, str_positions(m.heap, match.string), 0, Value::none());
  if (wanted.size() == 1) {
    const uint64_t g = VESK_TRY(resolve_group(m, match, wanted[0]));
    return group_value(m, match, str_positions(m.heap, match.string), g, Value::none());
  }
  // All the arguments are resolved before any text is made. If the third one is bad, the error can
  // return at once, with no new strings left to release.
  std::vector<uint64_t> numbers;
  for (Value v : wanted) numbers.push_back(VESK_TRY(resolve_group(m, match, v)));
  const StrPositions p = str_positions(m.heap, match.string);
  std::vector<Value> items;
  for (uint64_t g : numbers) items.push_back(group_value(m, match, p, g, Value::none()));
  return heap_new_tuple(m.heap, std::move(items));
}

VmResult<Value> match_getitem(Machine& m, Value self, const BoundArgs& args) {
  const MatchObject& match = *VESK_TRY(match_of(m, self));
  // The slot is read without a check because the signature "(g, /)" makes the argument required.
  const uint64_t g = VESK_TRY(resolve_group(m, match, *args.slots[0]));
  return group_value(m, match, str_positions(m.heap, match.string), g, Value::none());
}

VmResult<Value> match_groups(Machine& m, Value self, const BoundArgs& args) {
  const MatchObject& match = *VESK_TRY(match_of(m, self));
  const Value fallback = default_arg(args);
  const StrPositions p = str_positions(m.heap, match.string);
  std::vector<Value> items;
  // Group 0 always has an entry in spans, so the subtraction cannot go below zero. A pattern
  // without groups gives an empty tuple.
  items.reserve(match.spans.size() - 1);
  for (uint64_t g = 1; g < match.spans.size(); ++g)
    items.push_back(group_value(m, match, p, g, fallback));
  return heap_new_tuple(m.heap, std::move(items));
}

VmResult<Value> match_groupdict(Machine& m, Value self, const BoundArgs& args) {
  const MatchObject& match = *VESK_TRY(match_of(m, self));
  const Value fallback = default_arg(args);
  const StrPositions p = str_positions(m.heap, match.string);
  std::vector<std::pair<Value, Value>> pairs;
  for (const auto& [name, g] : match.regex->names)
    pairs.emplace_back(heap_new_str(m.heap, name), group_value(m, match, p, g, fallback));
  VmResult<Value> dict = dict_from_pairs(m.heap, pairs);
  // The pairs hold references of their own, which are dropped here whether or not the dict could
  // be built.
  for (const auto& [k, v] : pairs) {
    value_decref(m.heap, k);
    value_decref(m.heap, v);
  }
  return dict;
}

enum class Edge { Start, End, Both };

// One body gives start, end and span. A group that took no part is reported as -1, or (-1, -1) for
// span, so scripts can tell it from an empty match, whose start and end are equal but not
// negative.
template <Edge E>
VmResult<Value> match_edge(Machine& m, Value self, const BoundArgs& args) {
  const MatchObject& match = *VESK_TRY(match_of(m, self));
  const std::optional<Value> arg = bound_args_get(args, "group");
  // Without an argument the edges are those of the whole match, group 0.
  const uint64_t g = arg ? VESK_TRY(resolve_group(m, match, *arg)) : 0;
  const std::optional<Span> s = match.spans[g];
  const int64_t a = s ? static_cast<int64_t>(s->first) : -1;
  const int64_t b = s ? static_cast<int64_t>(s->second) : -1;
  if constexpr (E == Edge::Start) return Value::small_int(a);
  if constexpr (E == Edge::End) return Value::small_int(b);
  return heap_new_tuple(m.heap, {Value::small_int(a), Value::small_int(b)});
}

VmResult<Value> match_expand(Machine& m, Value self, const BoundArgs& args) {
  const MatchObject& match = *VESK_TRY(match_of(m, self));
  const std::string tmpl = VESK_TRY(text_arg(m.heap, *args.slots[0], "expand"));
  // Parsed on each call, unlike the templates of sub, which are kept per thread. The match's own
  // regex must be used, since names and numbers are resolved against it.
  const std::vector<TemplatePiece> pieces =
      VESK_TRY(parse_template(decode_text(tmpl), *match.regex));
  // The Subject of the original scan no longer exists, so the slices come from the str that the
  // match holds.
  return heap_new_str(m.heap, expand_pieces(pieces, match.spans, [&](uint64_t a, uint64_t b) {
                        return match.slice(a, b);
                      }));
}

// Each entry pairs the name used for lookup with the signature that binds the arguments.
// match_group reads extra_positional and match_getitem and match_expand read slot 0, so changing a
// signature means changing its function as well.
constexpr std::array<NativeMethod, 8> kMatchMethods{{
    {"group", "group(*args)", match_group},
    {"__getitem__", "__getitem__(g, /)", match_getitem},
    {"groups", "groups(default=None)", match_groups},
    {"groupdict", "groupdict(default=None)", match_groupdict},
    {"start", "start(group=0, /)", match_edge<Edge::Start>},
    {"end", "end(group=0, /)", match_edge<Edge::End>},
    {"span", "span(group=0, /)", match_edge<Edge::Both>},
    {"expand", "expand(template, /)", match_expand},
}};

}  // namespace

std::span<const NativeMethod> MatchObject::methods() const { return kMatchMethods; }

}  // namespace vorara_max::re
