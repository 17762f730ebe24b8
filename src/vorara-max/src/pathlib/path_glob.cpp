// glob and rglob: a pattern cut into segments, matched entry by entry while walking the
// host directories depth first.
#include <algorithm>
#include <unordered_set>

#include "cont/str_chars.h"
#include "pathlib/path_methods.h"
#include "platform-hostfs/hostfs.h"
#include "vesk-pal/text.h"
#include "vorara-max/cont/items.h"
#include "vorara-max/heap.h"
#include "vorara-max/machine.h"
#include "vorara-max/objects.h"
#include "vorara-max/ops/text.h"

namespace vorara_max::pathlib {
namespace {

namespace hostfs = platform_hostfs;

// Expands a glob pattern into an iterator over new path values. glob_common checks the pattern and
// cuts it into segments, glob_walk seeds the walk with the identity of the base directory, and
// walk recurses, using up one segment per level except under "**", which stays in force while it
// descends. Names are tested by glob_match on decoded code points, so "?" takes one character
// rather than one byte. Matches gather in one shared vector, and glob_common drops repeats before
// it builds the list.
std::u32string code_points(std::string_view text) {
  std::u32string out;
  size_t pos = 0;
  while (pos < text.size()) out.push_back(vesk_pal::utf8_next(text, pos));
  return out;
}

// Gives a string because the lower case of one character can be several characters long in
// Unicode.
std::string lower_of(char32_t c) {
  std::string out;
  str_chars::append_lower(out, c);
  return out;
}

char32_t ascii_lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

bool same_char(char32_t a, char32_t b, bool ci) {
  return a == b || (ci && lower_of(a) == lower_of(b));
}

// One unit of a compiled segment. c is meaningful for Char; negated, ranges and singles are
// meaningful for Set.
struct Token {
  enum class Kind : uint8_t { Char, Any, Star, Set } kind = Kind::Char;
  char32_t c = 0;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;  // single members as (c, c)
  std::u32string singles;
};

std::vector<Token> compile(const std::u32string& seg) {
  std::vector<Token> out;
  for (size_t i = 0; i < seg.size(); ++i) {
    Token t;
    const char32_t c = seg[i];
    if (c == '?') {
      t.kind = Token::Kind::Any;
    } else if (c == '*') {
      // Two stars within a longer segment, as in "a**b", become two Star tokens and match like
      // one; walk handles a segment that is exactly "**" before it gets here.
      t.kind = Token::Kind::Star;
    } else if (c == '[' && i + 2 < seg.size() && seg.find(U']', i + 2) != std::u32string::npos) {
      // The search starts two places after "[", so a "]" directly after it is a member: "[]a]"
      // holds "]" and "a". A "[" with no such closing bracket falls through to the last branch and
      // matches itself.
      const size_t end = seg.find(U']', i + 2);
      std::u32string members = seg.substr(i + 1, end - i - 1);
      t.kind = Token::Kind::Set;
      if (!members.empty() && members[0] == '!') {
        t.negated = true;
        members.erase(0, 1);
      }
      for (size_t k = 0; k < members.size();) {
        // A range needs a character on both sides of the dash. "a-cx" gives the range a to c and
        // the single x, while the dash in "a-" is an ordinary member.
        if (k + 2 < members.size() && members[k + 1] == '-') {
          t.ranges.emplace_back(members[k], members[k + 2]);
          k += 3;
        } else {
          t.singles.push_back(members[k]);
          ++k;
        }
      }
      // Leaves i on the closing bracket; the loop's own increment then steps past it.
      i = end;
    } else {
      t.c = c;
    }
    out.push_back(std::move(t));
  }
  return out;
}

bool set_matches(const Token& t, char32_t c, bool ci) {
  bool hit = false;
  for (char32_t s : t.singles) hit = hit || same_char(s, c, ci);
  for (const auto& [lo, hi] : t.ranges) {
    hit = hit || (lo <= c && c <= hi);
    // Ranges fold ASCII letters one to one, because a bound has to stay a single character to be
    // ordered. With ci, "[a-f]" accepts "D": it folds to "d", which lies between a and f.
    if (ci) hit = hit || (ascii_lower(lo) <= ascii_lower(c) && ascii_lower(c) <= ascii_lower(hi));
  }
  return hit != t.negated;
}

bool token_matches(const Token& t, char32_t c, bool ci) {
  switch (t.kind) {
    case Token::Kind::Any: return true;
    case Token::Kind::Set: return set_matches(t, c, ci);
    case Token::Kind::Char: return same_char(t.c, c, ci);
    // A star has no fixed width, so glob_match deals with it before it asks here.
    case Token::Kind::Star: return false;
  }
  return false;
}

struct Entry {
  std::string name;
  bool is_dir = false;
  uint64_t device = 0, inode = 0;
};

// Device and inode together name a directory whatever path led to it, which is how a loop is
// noticed.
struct Identity {
  uint64_t device, inode;
  friend bool operator==(const Identity&, const Identity&) = default;
};

struct Walk {
  std::vector<PathData>& found;
  // The directories from the base down to the one being listed. A directory link back to
  // one of them would make "**" recurse without end, so such a directory is not entered again.
  std::vector<Identity> on_path;
};

std::vector<Entry> read_listing(const std::string& dir) {
  std::vector<Entry> entries;
  hostfs::HostResult<std::vector<std::string>> names = hostfs::list_dir(dir);
  // A directory that can't be listed counts as empty, so the walk goes on without an error.
  if (!names) return entries;
  // Sorting makes the result order independent of the order the host lists names in.
  std::sort(names->begin(), names->end());
  for (std::string& name : *names) {
    Entry e;
    // When metadata fails the entry stays with is_dir false: it can still match a last segment but
    // is not entered.
    if (const auto md = hostfs::metadata(hostfs::join_path(dir, name))) {
      // A symlink is not treated as a directory here, so walk does not descend through one.
      e.is_dir = md->is_dir && !md->is_symlink;
      e.device = md->device;
      e.inode = md->inode;
    }
    e.name = std::move(name);
    entries.push_back(std::move(e));
  }
  return entries;
}

// Appends to w.found the paths under base that match the remaining segments. Running out of
// segments means base itself is a match.
void walk(Walk& w, const PathData& base, std::span<const std::string> segments) {
  if (segments.empty()) {
    w.found.push_back(base);
    return;
  }
  const std::vector<Entry> entries = read_listing(path_text(base));
  if (segments.front() == "**") {
    walk(w, base, segments.subspan(1));
    for (const Entry& e : entries) {
      if (!e.is_dir) continue;
      const Identity id{e.device, e.inode};
      if (std::find(w.on_path.begin(), w.on_path.end(), id) != w.on_path.end()) continue;
      w.on_path.push_back(id);
      walk(w, path_child(base, e.name), segments);
      w.on_path.pop_back();
    }
    return;
  }
  const bool last = segments.size() == 1;
  for (const Entry& e : entries) {
    if (!glob_match(e.name, segments.front(), base.win)) continue;
    if (!last && !e.is_dir) continue;
    // Every push is paired with a pop after the recursion, so on_path describes just the current
    // branch. No loop check is needed here, since this step uses up a segment and so bounds the
    // depth.
    w.on_path.push_back({e.device, e.inode});
    walk(w, path_child(base, e.name), segments.subspan(1));
    w.on_path.pop_back();
  }
}

bool is_separator(bool win, char c) { return c == '/' || (win && c == '\\'); }

VmResult<Value> glob_common(Machine& m, Value self, const BoundArgs& args, bool recursive) {
  const PathData& p = self_path(m, self);
  if (std::optional<PyErr> refused = refuse_pure(p, recursive ? "rglob" : "glob"))
    return vesk_pal::fail(std::move(*refused));
  const Value pattern_value = bound_args_get(args, "pattern").value_or(Value::none());
  std::string pattern;
  if (const StrObject* s = heap_get<StrObject>(m.heap, pattern_value))
    pattern = s->text;
  else if (std::optional<PathData> as_path = path_from_value(m.heap, pattern_value))
    pattern = path_text(*as_path);
  else
    return vesk_pal::fail(pyerr_new("TypeError", "glob() 的 pattern 要是 str"));
  if (pattern.empty())
    return vesk_pal::fail(pyerr_new("ValueError", "Unacceptable pattern: " + str_repr(pattern)));
  if (is_separator(p.win, pattern[0]) || (p.win && pattern.size() >= 2 && pattern[1] == ':'))
    return vesk_pal::fail(pyerr_new("NotImplementedError", "Non-relative patterns are unsupported"));

  std::vector<std::string> segments;
  if (recursive) segments.emplace_back("**");
  size_t start = 0;
  // Runs one step past the end so that the last segment is cut too. "a//./b" gives "a" and "b", as
  // empty and "." segments are dropped.
  for (size_t i = 0; i <= pattern.size(); ++i) {
    if (i < pattern.size() && !is_separator(p.win, pattern[i])) continue;
    std::string seg = pattern.substr(start, i - start);
    start = i + 1;
    if (seg.empty() || seg == ".") continue;
    if (seg == "**" && !segments.empty() && segments.back() == "**") continue;
    segments.push_back(std::move(seg));
  }

  std::vector<PathData> found;
  glob_walk(p, segments, found);

  // Patterns with several "**" can reach one path by different routes. The folded text is the key,
  // so on the Windows flavour names differing in case alone count as one, and the first found is
  // kept.
  std::unordered_set<std::string> seen;
  std::vector<Value> items;
  for (PathData& f : found)
    if (seen.insert(path_folded_text(f)).second) items.push_back(path_new_value(m.heap, std::move(f)));
  const Value list = heap_new_list(m.heap, std::move(items));
  VmResult<Value> it = make_iterator(m.heap, list);
  // Drops this function's own reference to the list whether or not make_iterator succeeded, which
  // is why the result is returned only afterwards.
  value_decref(m.heap, list);
  return it;
}

}  // namespace

bool glob_match(std::string_view name, std::string_view segment, bool ci) {
  const std::u32string text = code_points(name);
  const std::vector<Token> tokens = compile(code_points(segment));
  // The classic wildcard walk: on a mismatch, let the last star take one more character.
  size_t t = 0, n = 0;
  // Where the last star stands and how far its text reaches; both are empty until a star is met.
  std::optional<size_t> star_token, star_text;
  while (n < text.size()) {
    if (t < tokens.size() && tokens[t].kind == Token::Kind::Star) {
      star_token = t++;
      star_text = n;
    } else if (t < tokens.size() && token_matches(tokens[t], text[n], ci)) {
      ++t;
      ++n;
    } else if (star_token) {
      // Retries from just after the star with one more character given to it. For "*b" on "abcb",
      // the b at index 1 matches but leaves text over, so the star grows to "abc" and the final b
      // matches.
      t = *star_token + 1;
      n = ++*star_text;
    } else {
      return false;
    }
  }
  while (t < tokens.size() && tokens[t].kind == Token::Kind::Star) ++t;
  // Trailing stars may match nothing, but any other token left over means the name was too short.
  return t == tokens.size();
}

void glob_walk(const PathData& base, std::span<const std::string> segments,
               std::vector<PathData>& found) {
  Walk w{found, {}};
  // Without the base on the path, a loop leading back to it would be entered once more before
  // being noticed.
  if (const auto md = hostfs::metadata(path_text(base))) w.on_path.push_back({md->device, md->inode});
  walk(w, base, segments);
}

VmResult<Value> path_glob_method(Machine& m, Value self, const BoundArgs& args) {
  return glob_common(m, self, args, false);
}

VmResult<Value> path_rglob_method(Machine& m, Value self, const BoundArgs& args) {
  return glob_common(m, self, args, true);
}

}  // namespace vorara_max::pathlib
