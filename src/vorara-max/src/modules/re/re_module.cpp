// The re module's functions and the Pattern methods: argument rules, the one operation runner
// they share, escape, and the module's constants.
#include <array>
#include <mutex>
#include <unordered_map>

#include "modules/re/re_objects.h"
#include "vesk-pal/text.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/cont/items.h"
#include "vorara-max/cont/str_index.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/modules/data_args.h"
#include "vorara-max/objects.h"
#include "vorara-max/type_name.h"

namespace vorara_max::re {

namespace {

// Errors for a pattern, a template or a failed scan are raised under the "re.error" name, the same
// one that module_re_getattr looks up for the module's `error` attribute, so the two strings must
// stay equal for scripts to catch them.
PyErr re_error(std::string message) { return pyerr_new("re.error", std::move(message)); }

// Handed to Subject as a plain function pointer with an untyped context. The context must be a
// StrPositions that outlives the Subject, as run_regex_op arranges by declaring it first.
size_t locate_in_str(const void* context, uint64_t i) {
  return static_cast<const StrPositions*>(context)->byte_offset(i);
}

// Gives a borrowed pointer, valid while the value is held. Callers read null as "not a Pattern"
// and go on to try other kinds of value, so this raises no error itself.
PatternObject* pattern_of(const Heap& heap, Value v) {
  const NativeHeapObject* n = heap_get<NativeHeapObject>(heap, v);
  return n ? native_cast<PatternObject>(n->object.get()) : nullptr;
}

// None counts as no flags, just like an absent argument. The result is a plain 0, which
// regex_from_value and re_compile test to tell whether the caller asked for any flags.
VmResult<int64_t> flags_arg(const Machine& m, const BoundArgs& args) {
  const std::optional<Value> v = bound_args_get(args, "flags");
  if (!v || v->is_none()) return int64_t{0};
  return arg_to_i64(m.heap, *v, arg_label(args, "flags"));
}

// An optional integer parameter; absent or None gives `fallback`.
VmResult<std::optional<int64_t>> opt_int(const Machine& m, const BoundArgs& args,
                                         std::string_view name, std::string_view label) {
  // An empty optional, not an error, stands for absent or None. The caller chooses the default,
  // since that may depend on the text: endpos, for instance, defaults to the subject's length.
  const std::optional<Value> v = bound_args_get(args, name);
  if (!v || v->is_none()) return std::optional<int64_t>();
  return std::optional<int64_t>(VESK_TRY(arg_to_i64(m.heap, *v, label)));
}

// Brings a script's position into 0..length. The sign is tested before the cast because a negative
// number would turn into a huge unsigned one. For length 3, -2 gives 0, 10 gives 3 and 2 stays 2.
uint64_t clamp(int64_t v, uint64_t length) {
  if (v < 0) return 0;
  return static_cast<uint64_t>(v) > length ? length : static_cast<uint64_t>(v);
}

// Compiled patterns by flags and text. A compiled pattern never changes, so the module
// functions, which name their pattern as text on every call, and compile() share one; a
// pattern that fails to compile is not kept and fails the same way again.
class CompiledCache {
 public:
  // Returns a shared copy of the pointer, so the pattern stays usable after the lock is released,
  // even if another thread clears the map meanwhile.
  std::shared_ptr<const Regex> find(std::string_view text, int64_t flags) {
    std::lock_guard<std::mutex> lock(mutex_);
    key_of(text, flags);
    const auto it = map_.find(key_);
    return it == map_.end() ? nullptr : it->second;
  }
  void add(std::string_view text, int64_t flags, std::shared_ptr<const Regex> regex) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A full cache is emptied as a whole, with no record kept of which entry is oldest. Patterns
    // in use survive, since their users hold shared pointers; the dropped ones are compiled again
    // when next needed.
    if (map_.size() >= kLimit) map_.clear();
    key_of(text, flags);
    // emplace leaves an existing entry in place, so when two threads compile the same pattern at
    // once, the first one stored stays.
    map_.emplace(key_, std::move(regex));
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    map_.clear();
  }

 private:
  static constexpr size_t kLimit = 512;
  // The flags go first as a fixed number of raw bytes, so no pair of different flags and text can
  // give the same key. The mutex must be held, because the key is built in a shared member.
  void key_of(std::string_view text, int64_t flags) {
    key_.assign(reinterpret_cast<const char*>(&flags), sizeof flags);
    key_.append(text);
  }
  std::mutex mutex_;
  // Kept between calls so that its buffer is reused instead of being allocated for each lookup. It
  // is guarded by mutex_ like the map.
  std::string key_;
  std::unordered_map<std::string, std::shared_ptr<const Regex>> map_;
};

CompiledCache& compiled_cache() {
  static CompiledCache* cache = new CompiledCache();  // lives as long as the process
  return *cache;
}

// The patterns a thread used last, by a cheap mix of the text's length, ends and flags, so
// that a module function called in a loop finds its pattern without hashing the whole text
// or taking the shared cache's lock. Patterns never change, so an entry is good for as long
// as it is held.
struct RecentPattern {
  int64_t flags = 0;
  std::string text;
  std::shared_ptr<const Regex> regex;
};
constexpr size_t kRecentPatterns = 64;

// The mix only picks a slot. Two patterns may land in the same one, so the caller must compare the
// flags and the whole text before using it. The reference is to thread-local storage and stays
// with the calling thread.
RecentPattern& recent_slot(std::string_view text, int64_t flags) {
  thread_local std::array<RecentPattern, kRecentPatterns> recent;
  size_t h = text.size() * 0x9E3779B1u + static_cast<size_t>(flags) * 0x85EBCA6Bu;
  if (!text.empty()) {
    h ^= static_cast<unsigned char>(text.front()) * 0x27D4EB2Fu;
    h ^= static_cast<unsigned char>(text.back()) * 0x165667B1u;
    h ^= static_cast<unsigned char>(text[text.size() / 2]) * 0xC2B2AE3Du;
  }
  // The remainder by 64 keeps just the low six bits, so the higher bits are folded into them
  // first; otherwise they would have no say in the slot.
  h ^= h >> 15;
  return recent[h % kRecentPatterns];
}

// Looks in the thread's own slot first, then in the shared cache, and compiles only when both
// miss. Whatever is found is written back to the slot, replacing the pattern that was there.
VmResult<std::shared_ptr<const Regex>> compile_text(std::string_view text, int64_t flags) {
  RecentPattern& slot = recent_slot(text, flags);
  if (slot.regex && slot.flags == flags && slot.text == text) return slot.regex;
  if (std::shared_ptr<const Regex> known = compiled_cache().find(text, flags)) {
    slot = RecentPattern{flags, std::string(text), known};
    return known;
  }
  // Compiling takes place outside the cache's lock, so a slow pattern does not hold up other
  // threads. The price is that two threads may compile the same text at once; each then uses its
  // own result.
  vesk_pal::Result<Regex> r = compile_regex(text, flags);
  if (!r) return vesk_pal::fail(re_error(std::move(r).error()));
  std::shared_ptr<const Regex> regex = std::make_shared<Regex>(std::move(*r));
  compiled_cache().add(text, flags, regex);
  slot = RecentPattern{flags, std::string(text), regex};
  return regex;
}

// Accepts a Pattern or a str. Flags are part of a compiled Regex, so with a Pattern nonzero flags
// are an error instead of being ignored; for a str they are part of what is looked up or compiled.
VmResult<std::shared_ptr<const Regex>> regex_from_value(const Heap& heap, Value v, int64_t flags) {
  if (const PatternObject* p = pattern_of(heap, v)) {
    if (flags != 0)
      return vesk_pal::fail(
          pyerr_new("ValueError", "cannot process flags argument with a compiled pattern"));
    return p->regex;
  }
  if (const StrObject* s = heap_get<StrObject>(heap, v)) return compile_text(s->text, flags);
  return vesk_pal::fail(pyerr_new("TypeError", "first argument must be string or compiled pattern, not " +
                                                   std::string(type_name(heap, v))));
}

PyErr engine_error(std::string message) { return re_error(std::move(message)); }

// Turns the engine's plain string error into a script exception, so that calls returning
// vesk_pal::Result can be used inside VESK_TRY here.
template <class T>
VmResult<T> engine(vesk_pal::Result<T> r) {
  if (!r) return vesk_pal::fail(engine_error(std::move(r).error()));
  return std::move(*r);
}

Value text_value(Machine& m, std::string_view s) { return heap_new_str(m.heap, std::string(s)); }

// The templates a thread's sub calls parsed last, by pattern and template text: a sub in a
// loop parses its template once (a template that does not parse is not kept).
struct RecentTemplate {
  // The parsed pieces depend on the regex as well as the text: group names become numbers and
  // numbers are checked against its groups. So an entry is tied to one regex by its serial.
  uint64_t serial = 0;
  std::string text;
  std::vector<TemplatePiece> pieces;
};
constexpr size_t kRecentTemplates = 16;

// The pointer leads into the thread's table and is good only until this thread stores another
// template in the same slot. Callers must finish with it before anything that could parse a
// template.
VmResult<const std::vector<TemplatePiece>*> template_pieces(const Regex& regex,
                                                            const std::string& text) {
  thread_local std::array<RecentTemplate, kRecentTemplates> recent;
  size_t h = regex.serial * 0x9E3779B97F4A7C15ull + text.size();
  if (!text.empty()) h ^= static_cast<unsigned char>(text.back()) * 0x27D4EB2Fu;
  h ^= h >> 29;
  RecentTemplate& slot = recent[h % kRecentTemplates];
  // Unused slots hold serial 0, so a regex whose serial is 0 is never looked up here and has its
  // template parsed on each call.
  if (regex.serial != 0 && slot.serial == regex.serial && slot.text == text) return &slot.pieces;
  std::vector<TemplatePiece> pieces = VESK_TRY(parse_template(decode_text(text), regex));
  slot = RecentTemplate{regex.serial, text, std::move(pieces)};
  return &slot.pieces;
}

// sub with a str template: the text is built as the matches are found, while each one's
// slices are at hand. A bad template fails only when something matched, and after a step-limit
// error of the scan.
VmResult<Value> sub_by_template(Machine& m, const Regex& regex, const StrObject& repl,
                                Subject& subject, uint64_t limit, uint64_t& count) {
  // The result alternates unmatched text and expanded template. Replacing "b" by "X" in "abc"
  // appends slice(0, 1) = "a", then "X", and sets prev to 2; after the scan slice(2, 3) = "c"
  // completes "aXc", with a count of 1.
  std::string out;
  uint64_t prev = 0;
  // Held in the thread's recent table, which nothing below can change: the scan runs no
  // script code.
  const std::vector<TemplatePiece>* pieces = nullptr;
  bool parsed = false;
  std::optional<PyErr> template_error;
  vesk_pal::Result<uint64_t> found =
      for_each_match(regex, subject, 0, subject.length(), limit, [&](const Spans& spans) {
        if (!parsed) {
          parsed = true;
          VmResult<const std::vector<TemplatePiece>*> t = template_pieces(regex, repl.text);
          if (t) pieces = *t;
          else template_error = std::move(t).error();
        }
        // The callback cannot stop the scan, so after a template error the remaining matches are
        // passed over. This also keeps `pieces` from being dereferenced while it is null.
        if (template_error) return;
        const Span whole = *spans[0];
        out += subject.slice(prev, whole.first);
        expand_pieces_into(out, *pieces, spans,
                           [&](uint64_t a, uint64_t b) { return subject.slice(a, b); });
        prev = whole.second;
      });
  if (!found) return vesk_pal::fail(engine_error(std::move(found).error()));
  if (template_error) return vesk_pal::fail(std::move(*template_error));
  out += subject.slice(prev, subject.length());
  count = *found;
  return heap_new_str(m.heap, std::move(out));
}

VmResult<Value> op_sub(Machine& m, const std::shared_ptr<const Regex>& regex, std::string_view op,
                       const BoundArgs& args, Value string, Subject& subject) {
  const std::optional<int64_t> count =
      VESK_TRY(opt_int(m, args, "count", arg_label(args, "count")));
  // For the engine a limit of 0 means no limit. Zero, negative and missing counts all become 0 and
  // so replace every match.
  const uint64_t limit = count && *count > 0 ? static_cast<uint64_t>(*count) : 0;
  const Value repl = *bound_args_get(args, "repl");
  if (const StrObject* repl_text = heap_get<StrObject>(m.heap, repl)) {
    uint64_t n = 0;
    const Value result = VESK_TRY(sub_by_template(m, *regex, *repl_text, subject, limit, n));
    if (op == "subn")
      return heap_new_tuple(m.heap, {result, Value::small_int(static_cast<int64_t>(n))});
    return result;
  }
  // The matches are collected before any call is made, because the callable is script code and may
  // itself use this module. The thread's recent tables can change under it, but `regex` and
  // `matches` are held here.
  const std::vector<Spans> matches =
      VESK_TRY(engine(find_all_matches(*regex, subject, 0, subject.length(), limit)));
  // A callable is called with each match once the whole scan has succeeded.
  std::string out;
  uint64_t prev = 0;
  for (const Spans& spans : matches) {
    const Span whole = *spans[0];
    out += subject.slice(prev, whole.first);
    const Value match = new_match_object(m.heap, string, spans, regex, 0, subject.length());
    VmResult<Value> r = call_from_native(m, repl, std::span<const Value>(&match, 1));
    // Drops this function's reference before the outcome is checked, so that the success and
    // failure paths both release the match. A callable that stored the match holds its own
    // reference.
    value_decref(m.heap, match);
    if (!r) return vesk_pal::fail(std::move(r).error());
    const StrObject* s = heap_get<StrObject>(m.heap, *r);
    if (!s) {
      value_decref(m.heap, *r);
      return vesk_pal::fail(pyerr_new("TypeError", "expected str instance（sub 的函数要返回 str）"));
    }
    out += s->text;
    // The text has been copied into `out` by now, so the returned str can be released; before
    // that, `s` would be left dangling.
    value_decref(m.heap, *r);
    prev = whole.second;
  }
  out += subject.slice(prev, subject.length());
  const Value result = heap_new_str(m.heap, std::move(out));
  if (op == "subn")
    return heap_new_tuple(m.heap, {result, Value::small_int(static_cast<int64_t>(matches.size()))});
  return result;
}

VmResult<Value> op_split(Machine& m, const std::shared_ptr<const Regex>& regex,
                         const BoundArgs& args, Subject& subject) {
  const std::optional<int64_t> maxsplit =
      VESK_TRY(opt_int(m, args, "maxsplit", arg_label(args, "maxsplit")));
  // As with count in op_sub, anything not above zero means no limit, so maxsplit=0 splits at each
  // match.
  const uint64_t limit = maxsplit && *maxsplit > 0 ? static_cast<uint64_t>(*maxsplit) : 0;
  std::vector<Value> items;
  uint64_t prev = 0;
  vesk_pal::Result<uint64_t> found =
      for_each_match(*regex, subject, 0, subject.length(), limit, [&](const Spans& spans) {
        // Each match adds the text before it and then one item per group, with None for a group
        // that took no part. Splitting "a;b" by "(,)|;" gives "a", None, "b". The last piece is
        // added after the scan, so a text without matches gives a list of one item.
        items.push_back(text_value(m, subject.slice(prev, spans[0]->first)));
        for (size_t g = 1; g < spans.size(); ++g)
          items.push_back(spans[g] ? text_value(m, subject.slice(spans[g]->first, spans[g]->second))
                                   : Value::none());
        prev = spans[0]->second;
      });
  if (!found) {
    // The items are not yet owned by a list, so they must be released one by one when the scan
    // fails.
    for (Value v : items) value_decref(m.heap, v);
    return vesk_pal::fail(engine_error(std::move(found).error()));
  }
  items.push_back(text_value(m, subject.slice(prev, subject.length())));
  return heap_new_list(m.heap, std::move(items));
}

}  // namespace

// The single path behind both the module functions and the Pattern methods. `op` selects the
// operation and also appears in the type error. The parameters read without a check, such as
// "string" and "repl", must be in the signature text of each entry that leads here.
VmResult<Value> run_regex_op(Machine& m, const std::shared_ptr<const Regex>& regex,
                             std::string_view op, const BoundArgs& args, bool is_method) {
  const Value string = *bound_args_get(args, "string");
  if (!heap_get<StrObject>(m.heap, string)) return vesk_pal::fail(text_arg_error(m.heap, string, op));
  // The str stays alive and unchanged for the call: the caller holds it.
  const StrPositions positions = str_positions(m.heap, string);
  // The Subject is given the address of `positions`, and each slice may go back to it to turn
  // character positions into bytes. Both locals must therefore stay in scope until the last slice
  // is taken.
  Subject subject(*positions.text, positions.chars, positions.ascii, locate_in_str, &positions);
  if (op == "sub" || op == "subn") return op_sub(m, regex, op, args, string, subject);
  if (op == "split") return op_split(m, regex, args, subject);
  uint64_t pos = 0;
  uint64_t endpos = subject.length();
  // Only the Pattern methods' signatures have pos and endpos; the module functions search the
  // whole text.
  if (is_method) {
    if (const std::optional<int64_t> p = VESK_TRY(opt_int(m, args, "pos", arg_label(args, "pos"))))
      pos = clamp(*p, subject.length());
    if (const std::optional<int64_t> e = VESK_TRY(opt_int(m, args, "endpos", "endpos")))
      endpos = clamp(*e, subject.length());
  }
  // Compared after clamping, which matters at the end of the text. With length 3, pos=5 and
  // endpos=9 both become 3, an empty range that an empty match can still fit; pos=3 and endpos=1
  // stay reversed and match nothing.
  const bool backwards = endpos < pos;
  if (op == "search" || op == "match" || op == "fullmatch") {
    if (backwards) return Value::none();
    const MatchMode mode = op == "search" ? MatchMode::Scan
                           : op == "match" ? MatchMode::AtPos
                                           : MatchMode::Whole;
    std::optional<Spans> found =
        VESK_TRY(engine(search_at(*regex, subject, pos, endpos, mode, false)));
    if (!found) return Value::none();
    return new_match_object(m.heap, string, std::move(*found), regex, pos, endpos);
  }
  std::vector<Value> items;
  if (op == "finditer") {
    // The whole scan is done before the iterator is made, so an engine error is raised by finditer
    // itself and not halfway through the script's loop.
    std::vector<Spans> matches;
    if (!backwards)
      matches = VESK_TRY(engine(find_all_matches(*regex, subject, pos, endpos, 0)));
    items.reserve(matches.size());
    for (Spans& spans : matches)
      items.push_back(new_match_object(m.heap, string, std::move(spans), regex, pos, endpos));
    const Value list = heap_new_list(m.heap, std::move(items));
    VmResult<Value> it = make_iterator(m.heap, list);
    // Drops the reference held here, whether or not making the iterator succeeded.
    value_decref(m.heap, list);
    return it;
  }
  // findall: the texts are taken as the matches are found, while their slices are at hand.
  auto group_text = [&](const Spans& spans, size_t g) {
    return spans[g] ? text_value(m, subject.slice(spans[g]->first, spans[g]->second))
                    : text_value(m, "");
  };
  if (backwards) return heap_new_list(m.heap, std::move(items));
  vesk_pal::Result<uint64_t> found =
      for_each_match(*regex, subject, pos, endpos, 0, [&](const Spans& spans) {
        // The shape of an item depends on the pattern's group count: the whole match for none, the
        // group's text for one, a tuple for more. A group that took no part gives "", unlike the
        // None of split: "(a)|(b)" on "ab" gives ("a", "") and ("", "b").
        if (regex->groups == 0) {
          items.push_back(group_text(spans, 0));
        } else if (regex->groups == 1) {
          items.push_back(group_text(spans, 1));
        } else {
          std::vector<Value> tuple;
          tuple.reserve(spans.size() - 1);
          for (size_t g = 1; g < spans.size(); ++g) tuple.push_back(group_text(spans, g));
          items.push_back(heap_new_tuple(m.heap, std::move(tuple)));
        }
      });
  if (!found) {
    for (Value v : items) value_decref(m.heap, v);
    return vesk_pal::fail(engine_error(std::move(found).error()));
  }
  return heap_new_list(m.heap, std::move(items));
}

namespace {

// ---- module functions ----------------------------------------------------------------------

VmResult<Value> re_compile(Machine& m, const BoundArgs& args) {
  const int64_t flags = VESK_TRY(flags_arg(m, args));
  const Value pattern = *bound_args_get(args, "pattern");
  // A Pattern without flags is returned as the same object, with a new reference for the caller.
  // With flags it goes on to regex_from_value, which raises the error.
  if (pattern_of(m.heap, pattern) && flags == 0) {
    incref(m.heap, pattern);
    return pattern;
  }
  std::shared_ptr<const Regex> regex = VESK_TRY(regex_from_value(m.heap, pattern, flags));
  const StrObject* text = heap_get<StrObject>(m.heap, pattern);
  return heap_alloc(m.heap, NativeHeapObject{std::make_unique<PatternObject>(
                                std::move(regex), text ? text->text : std::string())});
}

// One body serves all the searching functions. A string literal cannot be a template argument, so
// each name is passed as one of the constexpr arrays below, and the same array also serves
// pattern_method.
template <const char* Op>
VmResult<Value> re_function(Machine& m, const BoundArgs& args) {
  const int64_t flags = VESK_TRY(flags_arg(m, args));
  const std::shared_ptr<const Regex> regex =
      VESK_TRY(regex_from_value(m.heap, *bound_args_get(args, "pattern"), flags));
  return run_regex_op(m, regex, Op, args, false);
}

constexpr char kSearch[] = "search";
constexpr char kMatch[] = "match";
constexpr char kFullmatch[] = "fullmatch";
constexpr char kFindall[] = "findall";
constexpr char kFinditer[] = "finditer";
constexpr char kSub[] = "sub";
constexpr char kSubn[] = "subn";
constexpr char kSplit[] = "split";

VmResult<Value> re_escape(Machine& m, const BoundArgs& args) {
  const std::string text = VESK_TRY(text_arg(m.heap, *bound_args_get(args, "pattern"), "escape"));
  // Includes whitespace and "#", which mean something under the VERBOSE flag. All are ASCII, so
  // the bytes of a longer UTF-8 character never match and are copied unchanged. "a.b" becomes
  // "a\.b".
  static constexpr std::string_view kSpecial = "()[]{}?*+-|^$\\.&~# \t\n\r\v\f";
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    if (kSpecial.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return heap_new_str(m.heap, std::move(out));
}

VmResult<Value> re_purge(Machine&, const BoundArgs&) {
  compiled_cache().clear();
  return Value::none();
}

// Pattern and Match exist as names in the module, but calling them always raises, since instances
// come from compile and from matching.
VmResult<Value> re_pattern_class(Machine&, const BoundArgs&) {
  return vesk_pal::fail(pyerr_new("TypeError", "cannot create 're.Pattern' instances"));
}
VmResult<Value> re_match_class(Machine&, const BoundArgs&) {
  return vesk_pal::fail(pyerr_new("TypeError", "cannot create 're.Match' instances"));
}

// The signature text decides the names under which arguments are bound. The functions look them up
// by those names, some without a check, so a parameter renamed here must be renamed in the code
// too.
constexpr std::array<NativeEntry, 13> kEntries{{
    {"compile(pattern, flags=0)", re_compile},
    {"search(pattern, string, flags=0)", re_function<kSearch>},
    {"match(pattern, string, flags=0)", re_function<kMatch>},
    {"fullmatch(pattern, string, flags=0)", re_function<kFullmatch>},
    {"findall(pattern, string, flags=0)", re_function<kFindall>},
    {"finditer(pattern, string, flags=0)", re_function<kFinditer>},
    {"sub(pattern, repl, string, count=0, flags=0)", re_function<kSub>},
    {"subn(pattern, repl, string, count=0, flags=0)", re_function<kSubn>},
    {"split(pattern, string, maxsplit=0, flags=0)", re_function<kSplit>},
    {"escape(pattern)", re_escape},
    {"purge()", re_purge},
    {"Pattern(*args)", re_pattern_class, true},
    {"Match(*args)", re_match_class, true},
}};

// ---- Pattern methods ---------------------------------------------------------------------

template <const char* Op>
VmResult<Value> pattern_method(Machine& m, Value self, const BoundArgs& args) {
  // The VM dispatches these only on Pattern objects.
  const PatternObject* p = pattern_of(m.heap, self);
  if (!p) return vesk_pal::fail(pyerr_new("SystemError", "Pattern 的方法收到的不是 Pattern 对象"));
  // Copies the shared pointer, so the Regex stays alive for the whole operation without relying on
  // the Pattern object, even while sub runs script code.
  const std::shared_ptr<const Regex> regex = p->regex;
  return run_regex_op(m, regex, Op, args, true);
}

constexpr std::array<NativeMethod, 8> kPatternMethods{{
    {"search", "search(string, pos=0, endpos=None)", pattern_method<kSearch>},
    {"match", "match(string, pos=0, endpos=None)", pattern_method<kMatch>},
    {"fullmatch", "fullmatch(string, pos=0, endpos=None)", pattern_method<kFullmatch>},
    {"findall", "findall(string, pos=0, endpos=None)", pattern_method<kFindall>},
    {"finditer", "finditer(string, pos=0, endpos=None)", pattern_method<kFinditer>},
    {"sub", "sub(repl, string, count=0)", pattern_method<kSub>},
    {"subn", "subn(repl, string, count=0)", pattern_method<kSubn>},
    {"split", "split(string, maxsplit=0)", pattern_method<kSplit>},
}};

struct FlagConstant {
  std::string_view name;
  int64_t value;
};
// Short and long names share one value, and module_re_getattr searches the table in order by name.
constexpr std::array<FlagConstant, 15> kFlags{{
    {"NOFLAG", 0},        {"I", kIgnoreCase},  {"IGNORECASE", kIgnoreCase},
    {"L", kLocale},       {"LOCALE", kLocale}, {"M", kMultiline},
    {"MULTILINE", kMultiline}, {"S", kDotAll}, {"DOTALL", kDotAll},
    {"U", kUnicode},      {"UNICODE", kUnicode}, {"X", kVerbose},
    {"VERBOSE", kVerbose}, {"A", kAscii},      {"ASCII", kAscii},
}};

}  // namespace

std::span<const NativeMethod> PatternObject::methods() const { return kPatternMethods; }

std::span<const NativeEntry> module_entries() { return kEntries; }

// An empty result means that the name is neither a flag nor the exception, and leaves it to the
// caller to decide what follows.
std::optional<Value> module_re_getattr(Machine& m, std::string_view name) {
  for (const FlagConstant& f : kFlags)
    if (f.name == name) return Value::small_int(f.value);
  if (name == "error" || name == "PatternError") {
    // Looked up once and then kept. The result is dereferenced without a check, so "re.error" must
    // be among the built-in exceptions.
    static const uint8_t index = *builtin_exception_index("re.error");
    return intern_builtin_object(m, BuiltinId::exc(index));
  }
  return std::nullopt;
}

}  // namespace vorara_max::re
