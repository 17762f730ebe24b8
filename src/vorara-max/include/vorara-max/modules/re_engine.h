// The regular-expression engine of the re module: the pattern tree, its parser, and the
// backtracking matcher that runs it over a subject's code points.
//
// The matcher keeps every choice point and continuation on heap vectors, so no native frame
// is spent per node or per repetition: a subject of any length is matched in constant native
// stack. The parser keeps open groups on a heap stack too and refuses nesting beyond
// kMaxNesting, which also bounds the recursion of copying and freeing a tree.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-pal/result.h"

namespace vorara_max::re {

// Flag bits of the module's constants.
inline constexpr int64_t kIgnoreCase = 2;
inline constexpr int64_t kLocale = 4;
inline constexpr int64_t kMultiline = 8;
inline constexpr int64_t kDotAll = 16;
inline constexpr int64_t kUnicode = 32;
inline constexpr int64_t kVerbose = 64;
inline constexpr int64_t kAscii = 256;

// Group and lookaround bodies nested deeper than this are refused, so that parsing and
// freeing a tree stay within a small native stack.
inline constexpr int kMaxNesting = 1000;
// One search call gives up after this many steps.
inline constexpr uint64_t kStepLimit = 10'000'000;

inline constexpr std::string_view kStepLimitMessage =
    "正则表达式回溯太多（超过一千万步），换一种写法";
inline constexpr std::string_view kNestingMessage = "正则表达式嵌套太深（超过 1000 层）";

// The flags in force where a node was parsed.
struct Fl {
  bool icase = false;
  bool multi = false;
  bool dotall = false;
  bool ascii = false;
  friend bool operator==(const Fl&, const Fl&) = default;
};

enum class ClsKind : uint8_t { Digit, Word, Space };

struct SetItem {
  enum class Kind : uint8_t { Char, Range, Cls } kind = Kind::Char;
  char32_t first = 0;  // Char, and the first of a Range
  char32_t last = 0;   // the last of a Range (inclusive)
  ClsKind cls = ClsKind::Digit;
  bool negated = false;  // Cls
};

struct CharSet {
  std::vector<SetItem> items;
  bool neg = false;
};

struct Node {
  enum class Kind : uint8_t {
    Char, Any, Set, Bol, Eol, Start, End, WordB, Group, Concat, Alt, Repeat, Backref, Look
  };
  Kind kind = Kind::Concat;
  Fl fl;
  char32_t ch = 0;            // Char
  bool flag = false;          // WordB: a boundary; Repeat: greedy; Look: behind
  bool negative = false;      // Look
  std::optional<uint64_t> group;  // Group (absent: non-capturing)
  uint64_t number = 0;        // Backref: the group referred to; Repeat: the minimum
  std::optional<uint64_t> max;    // Repeat (absent: unbounded)
  std::shared_ptr<const CharSet> set;  // Set
  uint64_t ascii_in[2] = {0, 0};  // Set: the answer of the set test for each ASCII character
  std::vector<Node> kids;     // Group, Repeat, Look: one; Concat: the items; Alt: the branches
};

// Fills a Set node's ASCII answers from its items and flags (the parser calls it).
void prepare_set(Node& node);

// What the first character of every match must be, learnt when a pattern is compiled, so that
// a search passes over the starts that cannot match without running the matcher there.
struct StartSet {
  // The single-character nodes one of which the first character satisfies; empty when a
  // match may begin otherwise (an anchor, an empty branch, an optional item …).
  std::vector<Node> leaves;
  // The steps a start spends before it has failed on every leaf.
  uint64_t cost = 0;
  // By the first byte of a character's UTF-8 form: 0 no leaf takes the character, 1 some
  // leaf does (only ASCII bytes), 2 the character must be decoded and asked.
  uint8_t by_byte[256] = {};
  // The UTF-8 form of the one leaf when it is a plain character, with the plain characters
  // every match has right after it, sought as bytes.
  std::string literal;
};

// Where a pattern's matches may begin.
enum class Anchor : uint8_t { None, Text, Line };

struct Regex {
  std::vector<std::pair<std::string, uint64_t>> names;  // in definition order
  Node node;
  uint64_t groups = 0;
  int64_t flags = 0;
  StartSet start;
  // A lookbehind may read any position before a start; without one, a start at s reads
  // nothing before s - 1.
  bool looks_behind = false;
  Anchor anchor = Anchor::None;
  // Tells compiled patterns apart for the matcher's memo of start answers (copies share it).
  uint64_t serial = 0;
};

// The answers of start_matches for characters outside ASCII, which texts repeat: the memo's
// generation << 32 | code point << 1 | answer, by the code point's low bits. An answer counts
// only in the generation it was written in, so a memo that moves to another StartSet starts a
// new generation instead of clearing its slots (0: none yet).
struct StartMemo {
  static constexpr size_t kSize = 1024;
  std::vector<uint64_t> slots;
  uint32_t generation = 1;
  // Forgets every answer.
  void renew() {
    if (++generation == 0) {
      std::fill(slots.begin(), slots.end(), 0);
      generation = 1;
    }
  }
};

// Fills `start` and `looks_behind` from the tree (compile_regex calls it).
void prepare_regex(Regex& regex);
// Whether character `c` may begin a match (`start` has leaves).
bool start_matches(const StartSet& start, char32_t c);

// The error text of a pattern that does not compile (raised as re.error).
vesk_pal::Result<Regex> compile_regex(std::u32string_view text, int64_t flags);
vesk_pal::Result<Regex> compile_regex(std::string_view utf8_text, int64_t flags);

enum class MatchMode : uint8_t { AtPos, Whole, Scan };

// Group 0 first, then groups 1 … n; absent for a group that took no part.
using Span = std::pair<uint64_t, uint64_t>;
using Spans = std::vector<std::optional<Span>>;

// A subject text as the matcher reads it: code point by index. An ASCII text is indexed
// directly; any other is decoded on demand, a window around the positions read, so that a
// search from a late `pos` or one that ends early never decodes the whole text. The window
// grows by doubling; positions released as no longer needed are dropped when it would grow,
// so a scan over a long text keeps a small window.
class Subject {
 public:
  // Where code point `i` starts in the text (0 <= i <= chars), for texts that keep an index.
  using Locate = size_t (*)(const void* context, uint64_t i);
  // `utf8` must outlive the subject. Without `locate`, offsets are counted from the start.
  Subject(std::string_view utf8, uint64_t chars, bool ascii, Locate locate = nullptr,
          const void* context = nullptr);
  static Subject of(std::string_view utf8);

  uint64_t length() const { return chars_; }
  char32_t at(uint64_t i) {
    if (ascii_) return static_cast<unsigned char>(text_[i]);
    const uint64_t k = i - lo_;
    return k < window_.size() ? window_[k] : decode_at(i);
  }
  // The first index in [from, stop) whose code point may begin a match of `start` (which has
  // leaves); `stop` when none does. Characters past the decoded window are read as bytes and
  // not decoded unless a leaf must be asked.
  // `memo` keeps answers for characters outside ASCII; it belongs to one StartSet. With
  // `may_drop`, nothing before the position found is read again, and a window that does not
  // reach it is dropped and begun there; otherwise the window grows to it when it is read.
  uint64_t scan(const StartSet& start, StartMemo& memo, uint64_t from, uint64_t stop,
                bool may_drop);
  // Positions before `i` will not be read again (a hint: reading one still works), so the
  // window may drop them instead of growing.
  void release_before(uint64_t i) { keep_ = i; }
  // The bytes of code points [a, b).
  std::string_view slice(uint64_t a, uint64_t b);

 private:
  char32_t decode_at(uint64_t i);
  size_t byte_of(uint64_t i);
  void extend_forward(uint64_t through);
  void extend_backward(uint64_t from);
  // Makes the window begin at code point `i`, which starts at byte `b`, unless it holds `i`.
  void place(uint64_t i, size_t b);
  // The byte of code point `i`, walked from code point `k` at byte `b`.
  size_t walk(uint64_t k, size_t b, uint64_t i);
  // start_matches, its answers outside ASCII kept in `memo`.
  static bool takes(const StartSet& start, StartMemo& memo, char32_t c);

  std::string_view text_;
  uint64_t chars_;
  bool ascii_;
  Locate locate_;
  const void* context_;
  uint64_t lo_ = 0;                 // the code point window_[0] stands for
  uint64_t keep_ = 0;               // positions below it may be dropped
  uint64_t seen_char_ = UINT64_MAX;  // the last position found outside the window …
  size_t seen_byte_ = 0;            // … and its byte
  // Growing the window writes every new element itself, so new ones are left unset.
  template <class T>
  struct Unset : std::allocator<T> {
    template <class U>
    struct rebind {
      using other = Unset<U>;
    };
    Unset() = default;
    template <class U>
    Unset(const Unset<U>&) {}
    template <class U>
    void construct(U* p) {
      ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  };
  std::vector<char32_t, Unset<char32_t>> window_;
  std::vector<uint32_t, Unset<uint32_t>> offsets_;  // byte offset of each window character, then of its end
};

// The step-limit error (kStepLimitMessage), or no match, or the spans of the match.
vesk_pal::Result<std::optional<Spans>> search_at(const Regex& regex, Subject& subject,
                                                 uint64_t pos, uint64_t endpos, MatchMode mode,
                                                 bool after_empty);
// Calls `each` with every match from pos on in order (at most `limit`, 0 for no limit) while
// the subject's window still holds it, so that its slices are found cheaply; the number of
// matches, or the step-limit error (after the matches before it were passed on).
vesk_pal::Result<uint64_t> for_each_match(const Regex& regex, Subject& subject, uint64_t pos,
                                          uint64_t endpos, uint64_t limit,
                                          const std::function<void(const Spans&)>& each);
// Every match from pos on in order (at most `limit`, 0 for no limit), or the step-limit error.
vesk_pal::Result<std::vector<Spans>> find_all_matches(const Regex& regex, Subject& subject,
                                                      uint64_t pos, uint64_t endpos,
                                                      uint64_t limit);

// The code points of a UTF-8 text.
std::u32string decode_text(std::string_view utf8);

}  // namespace vorara_max::re
