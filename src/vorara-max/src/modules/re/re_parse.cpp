// The pattern parser: pattern text and integer flags to a Regex tree, with every re.error text
// and its character position.
//
// Global inline flags switch things on for the whole pattern: when a parse ends with flags or
// the verbose switch changed, the pattern is parsed once more starting from the final state.
#include <string>

#include "cont/str_chars.h"
#include "vesk-pal/text.h"
#include "vorara-max/modules/re_engine.h"

namespace vorara_max::re {

namespace {

using vesk_pal::fail;

// The position is a character index, not a byte offset, because the parser walks decoded char32_t
// text. For "é)" the stray parenthesis is at position 1.
std::string at(std::string text, uint64_t position) {
  text += " at position ";
  text += std::to_string(position);
  return text;
}

std::string utf8_of(char32_t c) {
  std::string s;
  vesk_pal::utf8_append(s, c);
  return s;
}

std::string utf8_of(std::u32string_view text) {
  std::string s;
  for (char32_t c : text) vesk_pal::utf8_append(s, c);
  return s;
}

bool is_ascii_alnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

bool is_white_space(char32_t c) { return str_chars::is_space(c); }

Node leaf(Node::Kind kind, Fl fl) {
  Node n;
  n.kind = kind;
  n.fl = fl;
  return n;
}

Node char_node(char32_t c, Fl fl) {
  Node n = leaf(Node::Kind::Char, fl);
  n.ch = c;
  return n;
}

// Turns \d, \S and the like outside brackets into a set with a single item, so they take the same
// form as "[\d]". prepare_set comes last because it works on a node whose flags and items are
// already filled in.
Node class_node(ClsKind kind, bool negated, Fl fl) {
  auto set = std::make_shared<CharSet>();
  SetItem item;
  item.kind = SetItem::Kind::Cls;
  item.cls = kind;
  item.negated = negated;
  set->items.push_back(item);
  Node n = leaf(Node::Kind::Set, fl);
  n.set = std::move(set);
  prepare_set(n);
  return n;
}

// The wrapper keeps default flags; only the leaves made through leaf() carry the flags in force
// where they were read.
Node wrap(Node::Kind kind, Node inner) {
  Node n;
  n.kind = kind;
  n.kids.push_back(std::move(inner));
  return n;
}

// An upper-case letter gives the same kind as its lower-case one with `negated` set: 'D' yields
// Digit and true. `negated` is written even when the result is absent, so read it only after a
// hit.
std::optional<ClsKind> class_letter(char32_t c, bool& negated) {
  negated = c == 'D' || c == 'S' || c == 'W';
  switch (c) {
    case 'd': case 'D': return ClsKind::Digit;
    case 's': case 'S': return ClsKind::Space;
    case 'w': case 'W': return ClsKind::Word;
    default: return std::nullopt;
  }
}

// A group whose body is being parsed, with what surrounds it: the branch and the finished
// branches of the level it opened in, and the flags a scoped flag group restores at its end.
struct OpenGroup {
  size_t m = 0;  // position of the "("
  // Absent for groups that capture nothing: (?:…), lookarounds and scoped flag groups.
  std::optional<uint64_t> number;
  bool look = false;
  bool behind = false;
  bool negative = false;
  bool restores = false;
  // Meaningful only when `restores` is set, as is saved_verbose.
  Fl saved_fl;
  bool saved_verbose = false;
  std::vector<Node> items;
  std::vector<Node> branches;
};

// A single-use parser over one pattern. parse_regex runs the main loop, and the helpers all
// advance the shared cursor i_ and read or change fl_ and verbose_. Flags, names and the group
// count are to be read only after parse_regex has succeeded, since they build up during the parse.
class RegexParser {
 public:
  RegexParser(std::u32string_view chars, Fl fl, bool verbose)
      : p_(chars), fl_(fl), verbose_(verbose) {}

  // Groups are parsed without native recursion: an open group keeps the sequence and the
  // branches around it on `open_`, and its closing ")" puts them back with the group appended.
  vesk_pal::Result<Node> parse_regex() {
    std::vector<Node> items;     // the current branch so far
    std::vector<Node> branches;  // the finished branches of the current alternation
    for (;;) {
      // Blanks and comments go before the end test, so that those in front of "|", ")" or the end
      // of the pattern are not taken for an atom.
      if (verbose_) skip_verbose();
      if (at_end() || peek() == '|' || peek() == ')') {
        // An empty branch is legal and becomes a Concat with no children, so "a|" is an
        // alternation of 'a' and the empty sequence.
        Node branch = make_sequence(std::move(items));
        // The vector was moved from, which leaves its content unspecified; clearing makes it
        // usable for the next branch.
        items.clear();
        if (!at_end() && peek() == '|') {
          ++i_;
          branches.push_back(std::move(branch));
          continue;
        }
        Node body = make_alternation(std::move(branches), std::move(branch));
        branches.clear();
        if (open_.empty()) {
          // With no group open, the only character that can stop here is a stray ")", since "|"
          // was handled above and the end is a normal finish.
          if (!at_end()) return fail(at("unbalanced parenthesis", i_));
          return body;
        }
        OpenGroup g = std::move(open_.back());
        open_.pop_back();
        // Flags go back before anything after the ")" is read, so a scoped group's letters, and
        // any global flag group inside it, end with it. Other groups restore nothing: in
        // "(a(?i))b" the flag stays on after the ")".
        if (g.restores) {
          fl_ = g.saved_fl;
          verbose_ = g.saved_verbose;
        }
        // The group just popped is the innermost one, so "((a" reports position 1, not 0.
        if (at_end()) return fail(at("missing ), unterminated subpattern", g.m));
        ++i_;
        Node node = wrap(g.look ? Node::Kind::Look : Node::Kind::Group, std::move(body));
        node.group = g.number;
        // Node::flag depends on the kind: lookbehind for Look, greedy for Repeat, and \b as
        // against \B for WordB.
        node.flag = g.behind;
        node.negative = g.negative;
        // Return to the level the group opened in; the finished group is then appended there as an
        // ordinary item, which may carry a quantifier.
        items = std::move(g.items);
        branches = std::move(g.branches);
        // In verbose mode a quantifier may stand apart from its atom, as in "(a) +". This uses the
        // verbose state restored above, not the one inside the group.
        if (verbose_) skip_verbose();
        items.push_back(VESK_TRY(parse_quantifier(std::move(node))));
        continue;
      }
      std::optional<Node> atom;
      if (peek() == '(') {
        GroupStart start = VESK_TRY(parse_group());
        if (start.body) {
          // Park the surrounding branch in the open group and start the body with empty lists. The
          // matching ")" takes them back.
          start.body->items = std::move(items);
          start.body->branches = std::move(branches);
          items.clear();
          branches.clear();
          open_.push_back(std::move(*start.body));
          continue;
        }
        atom = std::move(start.atom);
      } else {
        atom = VESK_TRY(parse_atom());
      }
      // A comment or a global flag group leaves no item and skips the quantifier step. A "*" right
      // after it therefore reaches parse_atom: "a(?#x)*" fails with "nothing to repeat" at
      // position 6.
      if (!atom) continue;
      if (verbose_) skip_verbose();
      items.push_back(VESK_TRY(parse_quantifier(std::move(*atom))));
    }
  }

  Fl fl() const { return fl_; }
  bool verbose() const { return verbose_; }
  std::vector<std::pair<std::string, uint64_t>>& names() { return names_; }
  uint64_t groups() const { return groups_; }

 private:
  bool at_end() const { return i_ >= p_.size(); }
  // Returns 0 past the end, which a NUL character in the pattern also gives. Use at_end() or has()
  // where the difference matters.
  char32_t peek(size_t ahead = 0) const { return i_ + ahead < p_.size() ? p_[i_ + ahead] : 0; }
  bool has(size_t ahead) const { return i_ + ahead < p_.size(); }

  void skip_verbose() {
    while (!at_end()) {
      const char32_t c = p_[i_];
      if (is_white_space(c)) {
        ++i_;
      } else if (c == '#') {
        while (!at_end() && p_[i_] != '\n') ++i_;
        // The newline that ends a "#" comment is consumed too; a comment may also run to the end
        // of the pattern.
        if (!at_end()) ++i_;
      } else {
        break;
      }
    }
  }

  static Node make_sequence(std::vector<Node> items) {
    // A lone item stands for itself, without a Concat around it.
    if (items.size() == 1) return std::move(items[0]);
    Node seq;
    seq.kind = Node::Kind::Concat;
    seq.kids = std::move(items);
    return seq;
  }

  static Node make_alternation(std::vector<Node> branches, Node last) {
    // Without a "|" the only branch is returned as it is, so an Alt node has at least two
    // children.
    if (branches.empty()) return last;
    Node alt;
    alt.kind = Node::Kind::Alt;
    alt.kids = std::move(branches);
    alt.kids.push_back(std::move(last));
    return alt;
  }

  // Decimal digits from the current position; absent when there are none or they overflow.
  std::optional<uint64_t> parse_decimal(bool& any) {
    uint64_t n = 0;
    bool overflow = false;
    any = false;
    while (!at_end() && is_digit(peek())) {
      any = true;
      const uint64_t d = peek() - '0';
      // Tests whether n * 10 + d would pass UINT64_MAX before computing it. With n =
      // 1844674407370955161, d = 5 just fits and d = 6 overflows. The remaining digits are still
      // consumed, and `any` lets the caller tell an overflow from no digits.
      if (n > (UINT64_MAX - d) / 10) overflow = true;
      n = n * 10 + d;
      ++i_;
    }
    if (!any || overflow) return std::nullopt;
    return n;
  }

  struct Bounds {
    uint64_t min = 0;
    std::optional<uint64_t> max;
  };

  // The {…} forms at the current `{`; absent (position unchanged) when it is no quantifier.
  std::optional<Bounds> parse_braces() {
    // Accepted are {3} (exactly 3), {2,} (2 or more), {,5} (0 to 5) and {,} (0 or more). For
    // anything else, such as {} or {x}, the cursor goes back here so that the "{" can be read
    // again.
    const size_t start = i_;
    ++i_;
    bool any_low = false, any_high = false;
    const std::optional<uint64_t> low = parse_decimal(any_low);
    if (any_low && !low) {
      i_ = start;
      return std::nullopt;
    }
    if (!at_end() && peek() == '}') {
      ++i_;
      if (!low) {
        i_ = start;
        return std::nullopt;
      }
      return Bounds{*low, *low};
    }
    if (at_end() || peek() != ',') {
      i_ = start;
      return std::nullopt;
    }
    ++i_;
    const std::optional<uint64_t> high = parse_decimal(any_high);
    if ((any_high && !high) || at_end() || peek() != '}') {
      i_ = start;
      return std::nullopt;
    }
    ++i_;
    return Bounds{low.value_or(0), high};
  }

  // Applies the quantifier at the cursor to `atom`, or hands `atom` back untouched when there is
  // none. parse_regex calls it once after each atom and each closed group.
  vesk_pal::Result<Node> parse_quantifier(Node atom) {
    if (at_end()) return atom;
    const size_t q = i_;
    const char32_t c = peek();
    Bounds b;
    if (c == '*') {
      b = {0, std::nullopt};
      ++i_;
    } else if (c == '+') {
      b = {1, std::nullopt};
      ++i_;
    } else if (c == '?') {
      b = {0, 1};
      ++i_;
    } else if (c == '{') {
      std::optional<Bounds> braces = parse_braces();
      if (!braces) return atom;
      b = *braces;
    } else {
      return atom;
    }
    // Bare anchors and word boundaries cannot be repeated. The test looks at the outermost node
    // only, so "^*" fails while "(?:^)*" passes as a Group.
    switch (atom.kind) {
      case Node::Kind::Bol: case Node::Kind::Eol: case Node::Kind::Start:
      case Node::Kind::End: case Node::Kind::WordB:
        return fail(at("nothing to repeat", q));
      default: break;
    }
    if (b.max && *b.max < b.min) return fail(at("min repeat greater than max repeat", q));
    bool greedy = true;
    if (!at_end() && peek() == '?') {
      greedy = false;
      ++i_;
    } else if (!at_end() && (peek() == '*' || peek() == '+' || peek() == '?')) {
      return fail(at("multiple repeat", i_));
    }
    Node rep = wrap(Node::Kind::Repeat, std::move(atom));
    rep.number = b.min;
    rep.max = b.max;
    rep.flag = greedy;
    return rep;
  }

  // An atom; absent for a comment or a global flag group.
  vesk_pal::Result<std::optional<Node>> parse_atom() {
    const size_t m = i_;
    const char32_t c = peek();
    // "(", "|" and ")" do not get here, because parse_regex deals with them first. "]" and "}"
    // have no case of their own and stand for themselves.
    switch (c) {
      case '.': ++i_; return std::optional<Node>(leaf(Node::Kind::Any, fl_));
      case '^': ++i_; return std::optional<Node>(leaf(Node::Kind::Bol, fl_));
      case '$': ++i_; return std::optional<Node>(leaf(Node::Kind::Eol, fl_));
      case '[': return std::optional<Node>(VESK_TRY(parse_set()));
      case '\\': return std::optional<Node>(VESK_TRY(parse_escape()));
      case '*': case '+': case '?': return fail(at("nothing to repeat", m));
      case '{': {
        // A "{" that starts an atom is literal unless digits and then "}" or "," follow it. So
        // "{x" matches a brace, while "{3}" has nothing to repeat.
        size_t j = m + 1;
        while (j < p_.size() && is_digit(p_[j])) ++j;
        if (j > m + 1 && j < p_.size() && (p_[j] == '}' || p_[j] == ','))
          return fail(at("nothing to repeat", m));
        ++i_;
        return std::optional<Node>(char_node('{', fl_));
      }
      default: ++i_; return std::optional<Node>(char_node(c, fl_));
    }
  }

  // The hexadecimal escape whose letter is at the current position; `backslash` for errors.
  vesk_pal::Result<char32_t> parse_hex_digits(size_t n, size_t backslash) {
    const char32_t letter = peek();
    ++i_;
    std::string msg = "incomplete escape \\" + utf8_of(letter);
    // Two failures share this text: too few characters left names only the letter, as for "\x4",
    // while a wrong digit adds the digits read, as in "incomplete escape \xzz".
    if (p_.size() - i_ < n) return fail(at(msg, backslash));
    uint32_t v = 0;
    const std::u32string_view digits = p_.substr(i_, n);
    for (char32_t d : digits) {
      uint32_t x;
      if (d >= '0' && d <= '9') x = d - '0';
      else if (d >= 'a' && d <= 'f') x = d - 'a' + 10;
      else if (d >= 'A' && d <= 'F') x = d - 'A' + 10;
      else return fail(at(msg + utf8_of(digits), backslash));
      // Eight digits, the most asked for, exactly fill 32 bits, so this cannot overflow. "\x41"
      // gives 4 * 16 + 1 = 65, the letter A.
      v = v * 16 + x;
    }
    i_ += n;
    // Surrogates and values above 0x10FFFF are not characters and have no valid UTF-8 form.
    if ((v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF)
      return fail(std::string("bad escape (invalid code point)"));
    return static_cast<char32_t>(v);
  }

  // A value escape whose letter is at the current position (the backslash just before it);
  // absent, with the position unchanged, when the letter starts none.
  vesk_pal::Result<std::optional<char32_t>> escape_char_value(size_t backslash, bool in_set) {
    const char32_t c = peek();
    switch (c) {
      case '0': {
        ++i_;
        uint32_t v = 0;
        // At most two octal digits follow the 0: "\012" is character 10, while "\08" is NUL
        // followed by a literal 8.
        for (int k = 0; k < 2 && !at_end() && peek() >= '0' && peek() <= '7'; ++k) {
          v = v * 8 + (peek() - '0');
          ++i_;
        }
        return std::optional<char32_t>(v);
      }
      case 'a': ++i_; return std::optional<char32_t>(7);
      case 'f': ++i_; return std::optional<char32_t>(12);
      case 'n': ++i_; return std::optional<char32_t>(10);
      case 'r': ++i_; return std::optional<char32_t>(13);
      case 't': ++i_; return std::optional<char32_t>(9);
      case 'v': ++i_; return std::optional<char32_t>(11);
      case 'b':
        // Outside a set \b is a word boundary, which parse_escape handles before calling here;
        // inside one it is a backspace.
        if (!in_set) return std::optional<char32_t>();
        ++i_;
        return std::optional<char32_t>(8);
      case 'x': return std::optional<char32_t>(VESK_TRY(parse_hex_digits(2, backslash)));
      case 'u': return std::optional<char32_t>(VESK_TRY(parse_hex_digits(4, backslash)));
      case 'U': return std::optional<char32_t>(VESK_TRY(parse_hex_digits(8, backslash)));
      default: return std::optional<char32_t>();
    }
  }

  vesk_pal::Result<Node> parse_escape() {
    const size_t m = i_;
    ++i_;
    if (at_end()) return fail(at("bad escape (end of pattern)", m));
    const char32_t c = peek();
    switch (c) {
      case 'A': ++i_; return leaf(Node::Kind::Start, fl_);
      case 'Z': case 'z': ++i_; return leaf(Node::Kind::End, fl_);
      case 'b': case 'B': {
        ++i_;
        Node n = leaf(Node::Kind::WordB, fl_);
        n.flag = c == 'b';
        return n;
      }
      default: break;
    }
    bool negated = false;
    if (std::optional<ClsKind> k = class_letter(c, negated)) {
      ++i_;
      return class_node(*k, negated, fl_);
    }
    // All following digits belong to the reference, so "(a)\10" means group 10 and fails at
    // position 4. A group counts from its "(", so a reference inside the group it names is
    // accepted.
    if (c >= '1' && c <= '9') {
      const size_t digits_at = i_;
      bool any = false;
      const std::optional<uint64_t> n = parse_decimal(any);
      if (!n || *n > groups_)
        return fail(at("invalid group reference " + utf8_of(p_.substr(digits_at, i_ - digits_at)),
                       m + 1));
      Node ref = leaf(Node::Kind::Backref, fl_);
      ref.number = *n;
      return ref;
    }
    if (std::optional<char32_t> v = VESK_TRY(escape_char_value(m, false))) return char_node(*v, fl_);
    // Only unknown ASCII letters are left to reject here, as digits were handled above.
    // Punctuation and non-ASCII characters stand for themselves.
    if (c < 0x80 && is_ascii_alnum(c)) return fail(at("bad escape \\" + utf8_of(c), m));
    ++i_;
    return char_node(c, fl_);
  }

  vesk_pal::Result<Node> parse_set() {
    const size_t m = i_;
    ++i_;
    auto set = std::make_shared<CharSet>();
    if (!at_end() && peek() == '^') {
      set->neg = true;
      ++i_;
    }
    bool first = true;
    for (;;) {
      if (at_end()) return fail(at("unterminated character set", m));
      const char32_t c = peek();
      // A "]" right after "[" or "[^" is a member, not the end: "[]a]" holds "]" and "a".
      if (c == ']' && !first) {
        ++i_;
        break;
      }
      first = false;
      char32_t start;
      if (c == '\\') {
        const size_t backslash = i_;
        ++i_;
        if (at_end()) return fail(std::string("bad escape (end of pattern)"));
        const char32_t e = peek();
        bool negated = false;
        if (std::optional<ClsKind> k = class_letter(e, negated)) {
          ++i_;
          SetItem item;
          item.kind = SetItem::Kind::Cls;
          item.cls = *k;
          item.negated = negated;
          set->items.push_back(item);
          // A class cannot start a range, so this skips the range test below. In "[\d-z]" the "-"
          // is then read as a plain member.
          continue;
        }
        if (std::optional<char32_t> v = VESK_TRY(escape_char_value(backslash, true))) {
          start = *v;
        } else if (e < 0x80 && is_ascii_alnum(e)) {
          return fail(at("bad escape \\" + utf8_of(e), backslash));
        } else {
          start = e;
          ++i_;
        }
      } else {
        start = c;
        ++i_;
      }
      // "-" makes a range only when a character other than "]" follows it; "[a-]" holds "a" and
      // "-".
      if (has(1) && peek() == '-' && peek(1) != ']') {
        ++i_;
        char32_t end;
        if (peek() == '\\') {
          const size_t backslash = i_;
          ++i_;
          if (at_end()) return fail(std::string("bad escape (end of pattern)"));
          const char32_t e = peek();
          bool negated = false;
          if (class_letter(e, negated))
            return fail("bad character range " + utf8_of(start) + "-\\" + utf8_of(e));
          std::optional<char32_t> v;
          if (e != 'b') v = VESK_TRY(escape_char_value(backslash, false));
          if (v) {
            end = *v;
          } else {
            end = e;
            ++i_;
          }
        } else {
          end = peek();
          ++i_;
        }
        // Equal ends are allowed and give a range of one character. With two unescaped ends, i_ -
        // 3 is the position of the first: "[z-a]" reports 1.
        if (end < start)
          return fail(at("bad character range " + utf8_of(start) + "-" + utf8_of(end), i_ - 3));
        SetItem item;
        item.kind = SetItem::Kind::Range;
        item.first = start;
        item.last = end;
        set->items.push_back(item);
        continue;
      }
      SetItem item;
      item.kind = SetItem::Kind::Char;
      item.first = start;
      set->items.push_back(item);
    }
    Node n = leaf(Node::Kind::Set, fl_);
    n.set = std::move(set);
    prepare_set(n);
    return n;
  }

  // The text up to terminator `t`, checked as an identifier; the position ends after `t`.
  vesk_pal::Result<std::string> parse_group_name(char32_t t) {
    const size_t s = i_;
    size_t j = s;
    while (j < p_.size() && p_[j] != t) ++j;
    if (j >= p_.size())
      return fail(at("missing " + utf8_of(t) + ", unterminated name", s));
    const std::u32string_view name = p_.substr(s, j - s);
    bool ok = !name.empty();
    for (size_t k = 0; ok && k < name.size(); ++k) {
      const char32_t c = name[k];
      // OR-ing with 0x20 folds ASCII capitals to lower case, so one range test covers both. Digits
      // are accepted from the second character on: "a1" is a name, "1a" is not.
      const bool letter = (c < 0x80) ? ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_'
                                     : str_chars::is_alpha(c);
      const bool digit = (c < 0x80) ? is_digit(c) : str_chars::is_numeric(c);
      ok = letter || (k > 0 && digit);
    }
    if (!ok) return fail(at("bad character in group name '" + utf8_of(name) + "'", s));
    i_ = j + 1;
    return utf8_of(name);
  }

  // A name is recorded when its group opens, so it can be found from inside that group as well as
  // after it.
  std::optional<uint64_t> group_number(std::string_view name) const {
    for (const auto& [n, k] : names_)
      if (n == name) return k;
    return std::nullopt;
  }

  // L and u are accepted letters without effect here, so "(?u)" parses as a flag group and changes
  // nothing.
  static bool flag_letter(char32_t c) {
    return c == 'L' || c == 'a' || c == 'i' || c == 'm' || c == 's' || c == 'u' || c == 'x';
  }

  void apply_flag_letters(std::u32string_view letters, bool on) {
    for (char32_t c : letters) {
      switch (c) {
        case 'a': fl_.ascii = on; break;
        case 'i': fl_.icase = on; break;
        case 'm': fl_.multi = on; break;
        case 's': fl_.dotall = on; break;
        case 'x': verbose_ = on; break;
        default: break;  // L and u change nothing
      }
    }
  }

  // A group opened at `(`: a body to parse, a finished atom, or neither (a comment or a
  // global flag group).
  struct GroupStart {
    std::optional<OpenGroup> body;
    std::optional<Node> atom;
  };

  static GroupStart body(size_t m, std::optional<uint64_t> number) {
    OpenGroup g;
    g.m = m;
    g.number = number;
    return GroupStart{std::move(g), std::nullopt};
  }

  static GroupStart look(size_t m, bool behind, bool negative) {
    OpenGroup g;
    g.m = m;
    g.look = true;
    g.behind = behind;
    g.negative = negative;
    return GroupStart{std::move(g), std::nullopt};
  }

  // Groups and extensions; the current position is at `(`.
  vesk_pal::Result<GroupStart> parse_group() {
    const size_t m = i_;
    ++i_;
    // Checked for each "(" before anything is pushed, so open_ holds at most kMaxNesting groups.
    // Comments and (?P=name) forms go through this check too.
    if (open_.size() >= static_cast<size_t>(kMaxNesting)) return fail(std::string(kNestingMessage));
    // Numbers are given at the opening parenthesis and start at 1: in "((a)b)" the outer group is
    // 1 and the inner one 2.
    if (at_end() || peek() != '?') return body(m, ++groups_);
    ++i_;
    if (at_end()) return fail(at("unknown extension ?", m));
    const char32_t c = peek();
    switch (c) {
      case ':':
        ++i_;
        return body(m, std::nullopt);
      case 'P': {
        ++i_;
        if (!at_end() && peek() == '<') {
          ++i_;
          std::string name = VESK_TRY(parse_group_name('>'));
          // Names must be unique, as group_number returns the first hit.
          if (group_number(name))
            return fail(at("redefinition of group name '" + name + "'", m));
          const uint64_t k = ++groups_;
          names_.emplace_back(std::move(name), k);
          return body(m, k);
        }
        if (!at_end() && peek() == '=') {
          ++i_;
          const std::string name = VESK_TRY(parse_group_name(')'));
          const std::optional<uint64_t> k = group_number(name);
          if (!k) return fail(at("unknown group name '" + name + "'", m));
          Node ref = leaf(Node::Kind::Backref, fl_);
          ref.number = *k;
          return GroupStart{std::nullopt, std::move(ref)};
        }
        return fail(at("unknown extension ?P", m));
      }
      case '=': case '!':
        ++i_;
        return look(m, false, c == '!');
      case '<':
        if (has(1) && (peek(1) == '=' || peek(1) == '!')) {
          const bool negative = peek(1) == '!';
          i_ += 2;
          return look(m, true, negative);
        }
        return fail(at("unknown extension ?<", m));
      case '#':
        while (!at_end() && peek() != ')') ++i_;
        if (at_end()) return fail(at("missing ), unterminated subpattern", m));
        ++i_;
        return GroupStart{};
      default: break;
    }
    // Inline flags.
    std::u32string on, off;
    bool in_off = false;
    while (!at_end() && (flag_letter(peek()) || peek() == '-')) {
      // After the first "-" every letter goes to `off`: "(?i-m:…)" turns i on and m off.
      if (peek() == '-') in_off = true;
      else (in_off ? off : on).push_back(peek());
      ++i_;
    }
    if (on.empty() && off.empty())
      return fail(at("unknown extension ?" + (at_end() ? std::string() : utf8_of(peek())), m));
    if (!at_end() && peek() == ':') {
      ++i_;
      GroupStart scoped = body(m, std::nullopt);
      scoped.body->restores = true;
      // The flags must be saved before the letters are applied, or the closing ")" would restore
      // the changed ones. `off` is applied second, so a letter on both sides ends up off.
      scoped.body->saved_fl = fl_;
      scoped.body->saved_verbose = verbose_;
      apply_flag_letters(on, true);
      apply_flag_letters(off, false);
      return scoped;
    }
    if (!at_end() && peek() == ')') {
      ++i_;
      // Nothing is saved here, so the change lasts until an enclosing scoped group closes or the
      // pattern ends. compile_regex sees what is left at the end through fl() and verbose().
      apply_flag_letters(on, true);
      return GroupStart{};
    }
    return fail(at("missing -, : or )", i_));
  }

  // A view, not a copy: the caller's text must outlive the parser.
  std::u32string_view p_;
  size_t i_ = 0;
  Fl fl_;
  bool verbose_;
  std::vector<OpenGroup> open_;
  uint64_t groups_ = 0;
  std::vector<std::pair<std::string, uint64_t>> names_;
};

}  // namespace

std::u32string decode_text(std::string_view utf8) {
  std::u32string out;
  // The byte count is an upper bound on the number of characters, so one allocation is enough for
  // valid UTF-8.
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
    } else {
      // The loop relies on utf8_next moving `i` past the character it decodes.
      out.push_back(vesk_pal::utf8_next(utf8, i));
    }
  }
  return out;
}

vesk_pal::Result<Regex> compile_regex(std::u32string_view text, int64_t flags) {
  if (flags & kLocale) return fail(std::string("cannot use LOCALE flag with a str pattern"));
  const Fl initial{(flags & kIgnoreCase) != 0, (flags & kMultiline) != 0, (flags & kDotAll) != 0,
                   (flags & kAscii) != 0};
  const bool initial_verbose = (flags & kVerbose) != 0;
  RegexParser first(text, initial, initial_verbose);
  Node root = VESK_TRY(first.parse_regex());
  Fl final_fl = first.fl();
  bool final_verbose = first.verbose();
  Regex r;
  // Leaves read before a global flag group were built with the old flags. For "a(?i)b" the second
  // parse starts with i on, so "a" ignores case as well. Names and the group count must come from
  // the same pass as the tree.
  if (final_fl != initial || final_verbose != initial_verbose) {
    RegexParser second(text, final_fl, final_verbose);
    r.node = VESK_TRY(second.parse_regex());
    r.names = std::move(second.names());
    r.groups = second.groups();
  } else {
    r.node = std::move(root);
    r.names = std::move(first.names());
    r.groups = first.groups();
  }
  // Start from the caller's bits and add what the pattern switched on. ASCII clears Unicode and
  // otherwise Unicode is set: "(?i)a" with flags 0 ends as kIgnoreCase | kUnicode.
  int64_t f = flags;
  if (final_fl.icase) f |= kIgnoreCase;
  if (final_fl.multi) f |= kMultiline;
  if (final_fl.dotall) f |= kDotAll;
  if (final_verbose) f |= kVerbose;
  if (final_fl.ascii) f = (f | kAscii) & ~kUnicode;
  else f |= kUnicode;
  r.flags = f;
  // Runs last, once the tree, names, group count and flags are all in place.
  prepare_regex(r);
  return r;
}

vesk_pal::Result<Regex> compile_regex(std::string_view utf8_text, int64_t flags) {
  // The decoded temporary lives until the end of the return expression, so the view stays valid
  // for the whole compile.
  return compile_regex(std::u32string_view(decode_text(utf8_text)), flags);
}

}  // namespace vorara_max::re
