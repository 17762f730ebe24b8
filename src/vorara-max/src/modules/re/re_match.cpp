// The backtracking matcher: a tree-walking interpreter in continuation form whose
// continuations and choice points live on heap vectors.
//
// Matching a node at a position either fails (the newest choice point is resumed) or goes on
// with its continuation, a frame in `conts_` naming what is left of the pattern. Frames are
// immutable and shared by choice points; a choice point records how many frames, captures
// and trail entries existed when it was made, and resuming it cuts everything newer away, so
// memory follows the live path, not the work done. Capture changes are undone through the
// trail. A lookaround pushes a marker choice point; its inner match ends in a frame that cuts
// the choice stack back to the marker, so the inner match is never re-entered.
//
// Steps: one per node entry, one more per pass into a non-capturing group body, and one per
// continuation call of the single-character repetition loops; past kStepLimit the search
// stops with the step-limit error.
#include <unicode/uchar.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <functional>
#include <string>

#include "cont/str_chars.h"
#include "vesk-pal/text.h"
#include "vorara-max/modules/re_engine.h"

namespace vorara_max::re {

namespace {

using Kind = Node::Kind;

constexpr uint32_t kFinal = 0;

bool ascii_word(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_word(char32_t c, bool ascii) {
  if (c < 0x80 || ascii) return ascii_word(c);
  return str_chars::is_alpha(c) || str_chars::is_numeric(c);
}

bool is_digit_class(char32_t c, bool ascii) {
  if (c < 0x80 || ascii) return c >= '0' && c <= '9';
  return str_chars::is_numeric(c);
}

bool is_space_class(char32_t c, bool ascii) {
  if ((c >= 0x09 && c <= 0x0D) || c == ' ') return true;
  if (ascii) return false;
  if (c >= 0x1C && c <= 0x1F) return true;
  return c >= 0x80 && str_chars::is_space(c);
}

char32_t first_char(const std::string& s, char32_t fallback) {
  if (s.empty()) return fallback;
  size_t i = 0;
  return vesk_pal::utf8_next(s, i);
}

// Characters that no case mapping changes (all of CJK, digits, punctuation) answer without
// building a mapping.
char32_t lower_form(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (!u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CHANGES_WHEN_LOWERCASED)) return c;
  std::string s;
  str_chars::append_lower(s, c);
  return first_char(s, c);
}

char32_t upper_form(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  if (!u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CHANGES_WHEN_UPPERCASED)) return c;
  std::string s;
  str_chars::append_upper(s, c);
  return first_char(s, c);
}

bool set_has(const CharSet& set, char32_t c, bool ascii) {
  for (const SetItem& item : set.items) {
    switch (item.kind) {
      case SetItem::Kind::Char:
        if (c == item.first) return true;
        break;
      case SetItem::Kind::Range:
        if (c >= item.first && c <= item.last) return true;
        break;
      case SetItem::Kind::Cls: {
        bool in = false;
        switch (item.cls) {
          case ClsKind::Digit: in = is_digit_class(c, ascii); break;
          case ClsKind::Word: in = is_word(c, ascii); break;
          case ClsKind::Space: in = is_space_class(c, ascii); break;
        }
        if (in != item.negated) return true;
        break;
      }
    }
  }
  return false;
}

bool set_test(const Node& n, char32_t c) {
  const CharSet& set = *n.set;
  bool in = set_has(set, c, n.fl.ascii);
  if (!in && n.fl.icase) {
    const char32_t lo = lower_form(c);
    in = (lo != c && set_has(set, lo, n.fl.ascii));
    if (!in) {
      const char32_t up = upper_form(c);
      in = up != c && set_has(set, up, n.fl.ascii);
    }
  }
  return in != set.neg;
}

bool set_contains(const Node& n, char32_t c) {
  if (c < 0x80) return (n.ascii_in[c >> 6] >> (c & 63)) & 1;
  return set_test(n, c);
}

bool char_equal(char32_t a, char32_t b, bool icase) {
  return a == b || (icase && lower_form(a) == lower_form(b));
}

// Whether the single-character node `n` matches `c` (c at a position before the end bound).
bool single_matches(const Node& n, char32_t c) {
  switch (n.kind) {
    case Kind::Char: return char_equal(c, n.ch, n.fl.icase);
    case Kind::Any: return c != '\n' || n.fl.dotall;
    case Kind::Set: return set_contains(n, c);
    default: return false;
  }
}

bool is_single(const Node& n) {
  return n.kind == Kind::Char || n.kind == Kind::Any || n.kind == Kind::Set;
}

enum class ContKind : uint8_t { Final, ConcatNext, GroupEnd, IterK, LookDone };

struct Cont {
  const Node* node;
  uint64_t a;  // ConcatNext: next item; GroupEnd: group start; IterK: count; LookDone: position
  uint64_t b;  // IterK: start of the iteration
  uint32_t next;
  ContKind kind;
};

enum class ChoiceKind : uint8_t { AltNext, GreedyElse, LazyMore, GreedyLoop, LazyLoop, LookMarker };

struct Choice {
  const Node* node;
  uint64_t pos;
  uint64_t a;  // AltNext: next branch; Greedy/LazyMore: count; GreedyLoop: lowest end;
               // LazyLoop: characters taken; LookMarker: current start (lookbehind)
  uint32_t k;
  uint32_t conts_mark;
  uint32_t trail_mark;
  ChoiceKind kind;
};

struct TrailEntry {
  uint64_t group;
  std::optional<Span> old;
};

// The vectors a matcher works in, kept between calls on the same thread so that a search
// starts with room it has already grown (a call nested in another's callback takes another).
struct Scratch {
  std::vector<Cont> conts;
  std::vector<Choice> choices;
  std::vector<TrailEntry> trail;
  StartMemo memo;
  uint64_t memo_serial = 0;  // the pattern whose start answers `memo` holds
};

// Vectors grown past this many elements are given back when the call ends.
constexpr size_t kKeptScratch = 1 << 14;
constexpr size_t kSpareScratches = 4;

std::vector<std::unique_ptr<Scratch>>& spare_scratches() {
  thread_local std::vector<std::unique_ptr<Scratch>> spare;
  return spare;
}

class ScratchLease {
 public:
  ScratchLease() {
    auto& spare = spare_scratches();
    if (spare.empty()) {
      own_ = std::make_unique<Scratch>();
    } else {
      own_ = std::move(spare.back());
      spare.pop_back();
    }
  }
  ~ScratchLease() {
    if (own_->conts.capacity() > kKeptScratch) std::vector<Cont>().swap(own_->conts);
    if (own_->choices.capacity() > kKeptScratch) std::vector<Choice>().swap(own_->choices);
    if (own_->trail.capacity() > kKeptScratch) std::vector<TrailEntry>().swap(own_->trail);
    auto& spare = spare_scratches();
    if (spare.size() < kSpareScratches) spare.push_back(std::move(own_));
  }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  Scratch& get() { return *own_; }

 private:
  std::unique_ptr<Scratch> own_;
};

class Matcher {
 public:
  Matcher(const Regex& regex, Subject& subject, uint64_t end, Scratch& w)
      : re_(regex), s_(subject), n_(end), conts_(w.conts), choices_(w.choices),
        trail_(w.trail), memo_(w.memo) {
    // The memo's answers belong to one start set: another one's are forgotten.
    if (w.memo_serial != regex.serial || regex.serial == 0) {
      memo_.renew();
      w.memo_serial = regex.serial;
    }
  }

  bool limit_hit() const { return limit_; }
  StartMemo& memo() { return memo_; }

  // One start: the end of the match, or none (also when the step limit was hit).
  std::optional<uint64_t> run_start(uint64_t s, MatchMode mode, bool after_empty, Spans& spans) {
    spans_ = &spans;
    start_ = s;
    mode_ = mode;
    after_empty_ = after_empty;
    done_ = false;
    conts_.clear();
    conts_.push_back(Cont{nullptr, 0, 0, 0, ContKind::Final});
    choices_.clear();
    trail_.clear();
    if (!run(&re_.node, s, kFinal)) return std::nullopt;
    return final_end_;
  }

  // A new search call: its own step budget, from `pos`.
  void begin_search(uint64_t pos) {
    search_begin_ = pos;
    steps_ = 0;
    limit_ = false;
  }

  // Counts the steps a start would spend before failing on its first character.
  bool charge(uint64_t steps) {
    steps_ += steps;
    if (steps_ > kStepLimit) {
      limit_ = true;
      return false;
    }
    return true;
  }

 private:
  bool step() {
    if (++steps_ > kStepLimit) {
      limit_ = true;
      return false;
    }
    return true;
  }

  uint32_t push_cont(ContKind kind, const Node* node, uint64_t a, uint64_t b, uint32_t next) {
    conts_.push_back(Cont{node, a, b, next, kind});
    return static_cast<uint32_t>(conts_.size() - 1);
  }

  void push_choice(ChoiceKind kind, const Node* node, uint64_t pos, uint64_t a, uint32_t k) {
    choices_.push_back(Choice{node, pos, a, k, static_cast<uint32_t>(conts_.size()),
                              static_cast<uint32_t>(trail_.size()), kind});
  }

  void set_span(uint64_t g, Span s) {
    trail_.push_back(TrailEntry{g, (*spans_)[g]});
    (*spans_)[g] = s;
  }

  void undo_to(uint32_t trail_mark) {
    while (trail_.size() > trail_mark) {
      (*spans_)[trail_.back().group] = trail_.back().old;
      trail_.pop_back();
    }
  }

  // What the machine does next: match a node at a position, or call a continuation.
  struct Next {
    bool is_match;
    const Node* node;
    uint64_t pos;
    uint32_t k;
  };

  bool run(const Node* root, uint64_t start, uint32_t k0) {
    Next next{true, root, start, k0};
    for (;;) {
      bool ok;
      if (next.is_match)
        ok = match_node(next);
      else
        ok = call_cont(next);
      if (ok) {
        if (done_) return true;
        continue;
      }
      if (limit_) return false;
      if (!backtrack(next)) return false;
    }
  }

  // Resumes the newest choice point into `next`; false when none is left.
  bool backtrack(Next& next) {
    for (;;) {
      if (limit_ || choices_.empty()) return false;
      Choice ch = choices_.back();
      choices_.pop_back();
      undo_to(ch.trail_mark);
      conts_.resize(ch.conts_mark);
      switch (ch.kind) {
        case ChoiceKind::AltNext: {
          const Node& alt = *ch.node;
          if (ch.a + 1 < alt.kids.size())
            push_choice(ChoiceKind::AltNext, ch.node, ch.pos, ch.a + 1, ch.k);
          next = Next{true, &alt.kids[ch.a], ch.pos, ch.k};
          return true;
        }
        case ChoiceKind::GreedyElse:
          if (ch.a < ch.node->number) continue;
          next = Next{false, nullptr, ch.pos, ch.k};
          return true;
        case ChoiceKind::LazyMore:
          next = Next{true, &ch.node->kids[0], ch.pos,
                      push_cont(ContKind::IterK, ch.node, ch.a, ch.pos, ch.k)};
          return true;
        case ChoiceKind::GreedyLoop: {
          const uint64_t e = ch.pos - 1;
          if (!step()) return false;
          if (e > ch.a) push_choice(ChoiceKind::GreedyLoop, ch.node, e, ch.a, ch.k);
          next = Next{false, nullptr, e, ch.k};
          return true;
        }
        case ChoiceKind::LazyLoop: {
          const Node& rep = *ch.node;
          if ((rep.max && ch.a >= *rep.max) || ch.pos >= n_ ||
              !single_matches(rep.kids[0], s_.at(ch.pos)))
            continue;
          const uint64_t e = ch.pos + 1;
          if (!step()) return false;
          push_choice(ChoiceKind::LazyLoop, ch.node, e, ch.a + 1, ch.k);
          next = Next{false, nullptr, e, ch.k};
          return true;
        }
        case ChoiceKind::LookMarker: {
          // The inner match failed from the current start.
          const Node& look = *ch.node;
          if (look.flag && ch.a > 0) {
            const uint64_t s = ch.a - 1;
            push_choice(ChoiceKind::LookMarker, ch.node, ch.pos, s, ch.k);
            next = Next{true, &look.kids[0], s,
                        push_cont(ContKind::LookDone, ch.node, ch.pos, 0, kFinal)};
            return true;
          }
          if (!look.negative) continue;
          next = Next{false, nullptr, ch.pos, ch.k};
          return true;
        }
      }
    }
  }

  // The newest marker of a lookaround (the inner match's choice points lie above it).
  size_t marker_index() const {
    for (size_t i = choices_.size(); i-- > 0;)
      if (choices_[i].kind == ChoiceKind::LookMarker && choices_[i].conts_mark <= look_frame_)
        return i;
    return choices_.size();
  }

  bool call_cont(Next& next) {
    const Cont c = conts_[next.k];
    const uint64_t e = next.pos;
    switch (c.kind) {
      case ContKind::Final:
        if (mode_ == MatchMode::Whole && e != n_) return false;
        if (after_empty_ && e == start_ && start_ == search_begin_) return false;
        final_end_ = e;
        done_ = true;
        return true;
      case ContKind::ConcatNext: {
        const Node& cat = *c.node;
        // Single-character items before the last are matched here in a row, a step each as
        // their own entry would count, without a frame per item.
        uint64_t item = c.a;
        uint64_t at = e;
        while (item + 1 < cat.kids.size() && is_single(cat.kids[item])) {
          if (!step()) return false;
          if (at >= n_ || !single_matches(cat.kids[item], s_.at(at))) return false;
          ++at;
          ++item;
        }
        const uint32_t k = item + 1 < cat.kids.size()
                               ? push_cont(ContKind::ConcatNext, c.node, item + 1, 0, c.next)
                               : c.next;
        next = Next{true, &cat.kids[item], at, k};
        return true;
      }
      case ContKind::GroupEnd:
        set_span(*c.node->group, Span{c.a, e});
        next = Next{false, nullptr, e, c.next};
        return true;
      case ContKind::IterK: {
        const Node& rep = *c.node;
        if (e == c.b && c.a >= rep.number) return false;
        return repeat_step(next, rep, c.a + 1, e, c.next);
      }
      case ContKind::LookDone: {
        const Node& look = *c.node;
        const uint64_t i = c.a;
        if (look.flag && e != i) return false;
        // Find this lookaround's marker: the newest one whose frames predate this frame.
        look_frame_ = next.k;
        const size_t mi = marker_index();
        const Choice marker = choices_[mi];
        choices_.resize(mi);
        if (look.negative) {
          undo_to(marker.trail_mark);
          return false;
        }
        next = Next{false, nullptr, i, marker.k};
        return true;
      }
    }
    return false;
  }

  // R(count, j) of a counted repetition.
  bool repeat_step(Next& next, const Node& rep, uint64_t count, uint64_t j, uint32_t k) {
    const bool more = !rep.max || count < *rep.max;
    if (rep.flag) {
      if (more) {
        push_choice(ChoiceKind::GreedyElse, &rep, j, count, k);
        next = Next{true, &rep.kids[0], j, push_cont(ContKind::IterK, &rep, count, j, k)};
        return true;
      }
      if (count < rep.number) return false;
      next = Next{false, nullptr, j, k};
      return true;
    }
    if (count >= rep.number) {
      if (more) push_choice(ChoiceKind::LazyMore, &rep, j, count, k);
      next = Next{false, nullptr, j, k};
      return true;
    }
    if (!more) return false;
    next = Next{true, &rep.kids[0], j, push_cont(ContKind::IterK, &rep, count, j, k)};
    return true;
  }

  bool match_node(Next& next) {
    if (!step()) return false;
    const Node& node = *next.node;
    const uint64_t i = next.pos;
    const uint32_t k = next.k;
    auto go = [&](uint64_t e) {
      next = Next{false, nullptr, e, k};
      return true;
    };
    switch (node.kind) {
      case Kind::Char:
      case Kind::Any:
      case Kind::Set:
        if (i >= n_ || !single_matches(node, s_.at(i))) return false;
        return go(i + 1);
      case Kind::Bol:
        if (i == 0 || (node.fl.multi && s_.at(i - 1) == '\n')) return go(i);
        return false;
      case Kind::Eol:
        if (i == n_ || (i + 1 == n_ && s_.at(i) == '\n') || (node.fl.multi && i < n_ && s_.at(i) == '\n'))
          return go(i);
        return false;
      case Kind::Start:
        return i == 0 && go(i);
      case Kind::End:
        return i == n_ && go(i);
      case Kind::WordB: {
        const bool before = i > 0 && is_word(s_.at(i - 1), node.fl.ascii);
        const bool after = i < n_ && is_word(s_.at(i), node.fl.ascii);
        return (before != after) == node.flag && go(i);
      }
      case Kind::Group:
        if (!node.group) {
          if (!step()) return false;
          next = Next{true, &node.kids[0], i, k};
          return true;
        }
        next = Next{true, &node.kids[0], i, push_cont(ContKind::GroupEnd, &node, i, 0, k)};
        return true;
      case Kind::Concat:
        if (node.kids.empty()) return go(i);
        next = Next{true, &node.kids[0], i,
                    node.kids.size() > 1 ? push_cont(ContKind::ConcatNext, &node, 1, 0, k) : k};
        return true;
      case Kind::Alt:
        push_choice(ChoiceKind::AltNext, &node, i, 1, k);
        next = Next{true, &node.kids[0], i, k};
        return true;
      case Kind::Repeat:
        if (is_single(node.kids[0])) return single_repeat(next, node, i, k);
        return repeat_step(next, node, 0, i, k);
      case Kind::Backref: {
        if (node.number >= spans_->size() || !(*spans_)[node.number]) return false;
        const auto [a, b] = *(*spans_)[node.number];
        const uint64_t len = b - a;
        if (i + len > n_) return false;
        for (uint64_t t = 0; t < len; ++t)
          if (!char_equal(s_.at(a + t), s_.at(i + t), node.fl.icase)) return false;
        return go(i + len);
      }
      case Kind::Look: {
        push_choice(ChoiceKind::LookMarker, &node, i, i, k);
        next = Next{true, &node.kids[0], i, push_cont(ContKind::LookDone, &node, i, 0, kFinal)};
        return true;
      }
    }
    return false;
  }

  bool single_repeat(Next& next, const Node& rep, uint64_t i, uint32_t k) {
    const Node& x = rep.kids[0];
    const uint64_t lowest = i + rep.number;
    if (rep.flag) {
      uint64_t m = 0;
      const uint64_t room = n_ - i;
      const uint64_t cap = rep.max && *rep.max < room ? *rep.max : room;
      while (m < cap && single_matches(x, s_.at(i + m))) ++m;
      if (m < rep.number) return false;
      const uint64_t e = i + m;
      if (!step()) return false;
      if (e > lowest) push_choice(ChoiceKind::GreedyLoop, &rep, e, lowest, k);
      next = Next{false, nullptr, e, k};
      return true;
    }
    if (rep.number > n_ - i) return false;
    for (uint64_t t = 0; t < rep.number; ++t)
      if (!single_matches(x, s_.at(i + t))) return false;
    if (!step()) return false;
    push_choice(ChoiceKind::LazyLoop, &rep, lowest, rep.number, k);
    next = Next{false, nullptr, lowest, k};
    return true;
  }

 private:
  uint64_t search_begin_ = 0;
  const Regex& re_;
  Subject& s_;
  uint64_t n_;
  uint64_t steps_ = 0;
  bool limit_ = false;
  bool done_ = false;
  Spans* spans_ = nullptr;
  uint64_t start_ = 0;
  MatchMode mode_ = MatchMode::Scan;
  bool after_empty_ = false;
  uint64_t final_end_ = 0;
  uint32_t look_frame_ = 0;
  std::vector<Cont>& conts_;
  std::vector<Choice>& choices_;
  std::vector<TrailEntry>& trail_;
  StartMemo& memo_;  // for re_.start
};

bool zero_width_assertion(const Node& n) {
  switch (n.kind) {
    case Kind::Bol: case Kind::Eol: case Kind::Start: case Kind::End: case Kind::WordB:
    case Kind::Look:
      return true;
    default:
      return false;
  }
}

// Where every match of `n` must begin: anywhere, at the text's start only (^ without
// MULTILINE, \A), or at a line's start (^ with MULTILINE).
Anchor anchor_of(const Node& n, int depth) {
  if (depth > 64) return Anchor::None;
  switch (n.kind) {
    case Kind::Bol: return n.fl.multi ? Anchor::Line : Anchor::Text;
    case Kind::Start: return Anchor::Text;
    case Kind::Concat: return n.kids.empty() ? Anchor::None : anchor_of(n.kids[0], depth + 1);
    case Kind::Group: return anchor_of(n.kids[0], depth + 1);
    case Kind::Alt: {
      // Every branch must be anchored; text starts are line starts too.
      Anchor a = Anchor::Text;
      for (const Node& branch : n.kids) {
        const Anchor b = anchor_of(branch, depth + 1);
        if (b == Anchor::None) return Anchor::None;
        if (b == Anchor::Line) a = Anchor::Line;
      }
      return a;
    }
    default: return Anchor::None;
  }
}

// The single-character nodes one of which every match of `n` begins with, and the steps a
// start spends before failing on all of them; false when a match may begin otherwise. An
// alternation asks each branch in turn, so its leaves are all of theirs and its cost their sum.
bool collect_start(const Node& n, std::vector<Node>& leaves, uint64_t& cost, int depth) {
  if (depth > 64) return false;
  switch (n.kind) {
    case Kind::Char: case Kind::Any: case Kind::Set:
      leaves.push_back(n);
      cost += 1;
      return true;
    case Kind::Concat: {
      // Assertions before the first item that takes a character take none themselves, so
      // that item's first character is the match's.
      cost += 1;
      size_t first = 0;
      while (first < n.kids.size() && zero_width_assertion(n.kids[first])) {
        cost += 1;
        ++first;
      }
      if (first == n.kids.size()) return false;
      return collect_start(n.kids[first], leaves, cost, depth + 1);
    }
    case Kind::Group:
      cost += n.group ? 1 : 2;
      return collect_start(n.kids[0], leaves, cost, depth + 1);
    case Kind::Repeat:
      if (n.number == 0 || !is_single(n.kids[0])) return false;
      leaves.push_back(n.kids[0]);
      cost += 1;
      return true;
    case Kind::Alt:
      cost += 1;
      for (const Node& branch : n.kids)
        if (!collect_start(branch, leaves, cost, depth + 1)) return false;
      return true;
    default:
      return false;
  }
}

// The plain character every match begins with, found as collect_start finds it, with the
// sequence it stands in and its place there (no sequence when the pattern is that character).
const Node* first_char_node(const Node& n, const Node*& seq, size_t& at, int depth) {
  if (depth > 64) return nullptr;
  switch (n.kind) {
    case Kind::Char:
      return &n;
    case Kind::Group:
      return first_char_node(n.kids[0], seq, at, depth + 1);
    case Kind::Concat: {
      size_t first = 0;
      while (first < n.kids.size() && zero_width_assertion(n.kids[first])) ++first;
      if (first == n.kids.size()) return nullptr;
      const Node& item = n.kids[first];
      if (item.kind == Kind::Char) {
        seq = &n;
        at = first;
        return &item;
      }
      return first_char_node(item, seq, at, depth + 1);
    }
    default:
      return nullptr;
  }
}

bool looks_behind(const Node& n) {
  if (n.kind == Kind::Look && n.flag) return true;
  for (const Node& k : n.kids)
    if (looks_behind(k)) return true;
  return false;
}

// Whether some character outside ASCII may satisfy the single-character node `n`.
bool may_take_non_ascii(const Node& n) {
  if (n.kind == Kind::Char) return n.ch >= 0x80 || n.fl.icase;
  if (n.kind != Kind::Set) return true;
  const CharSet& set = *n.set;
  if (set.neg || n.fl.icase) return true;
  for (const SetItem& item : set.items) {
    switch (item.kind) {
      case SetItem::Kind::Char: if (item.first >= 0x80) return true; break;
      case SetItem::Kind::Range: if (item.last >= 0x80) return true; break;
      case SetItem::Kind::Cls: if (item.negated || !n.fl.ascii) return true; break;
    }
  }
  return false;
}

// One search call on a matcher whose buffers may be reused from an earlier call: the step
// count starts again at 0.
// `spans` (regex.groups + 1 long) receives the match; false when there is none.
vesk_pal::Result<bool> search_with(Matcher& m, const Regex& regex, Subject& subject, uint64_t pos,
                                   uint64_t end, MatchMode mode, bool after_empty, Spans& spans) {
  m.begin_search(pos);
  const uint64_t last = mode == MatchMode::Scan ? end : pos;
  const StartSet& first = regex.start;
  const bool filtered = !first.leaves.empty();
  const Anchor anchor = mode == MatchMode::Scan ? regex.anchor : Anchor::None;
  for (uint64_t s = pos; s <= last; ++s) {
    // An anchored pattern is tried only where its anchor can hold: the text's start, or just
    // after a line feed (each start passed over charged as the two steps it would take).
    if (anchor == Anchor::Text && s > 0) break;
    if (anchor == Anchor::Line && s > 0 && subject.at(s - 1) != '\n') {
      static const StartSet line_feed = [] {
        StartSet lf;
        lf.by_byte[static_cast<unsigned char>('\n')] = 1;
        lf.literal = "\n";
        return lf;
      }();
      StartMemo unused;  // a literal is sought as bytes: no answers are kept
      const uint64_t t = subject.scan(line_feed, unused, s, end, !regex.looks_behind);
      if (t >= end) break;
      if (!m.charge((t + 1 - s) * 2)) return vesk_pal::fail(std::string(kStepLimitMessage));
      s = t + 1;
    }
    // The positions whose character cannot start a match are passed over in one go, charged
    // as one by one.
    // A position the scan stops at before `end` may begin a match.
    if (filtered && s < end) {
      const uint64_t t =
          subject.scan(first, m.memo(), s, std::min(end, last + 1), !regex.looks_behind);
      if (t != s) {
        if (!m.charge((t - s) * first.cost)) return vesk_pal::fail(std::string(kStepLimitMessage));
        s = t;
        if (s > last) break;
      }
    }
    if (filtered && s >= end) {
      if (!m.charge(first.cost)) return vesk_pal::fail(std::string(kStepLimitMessage));
      continue;
    }
    if (!regex.looks_behind) subject.release_before(s > 0 ? s - 1 : 0);
    std::fill(spans.begin(), spans.end(), std::nullopt);
    const std::optional<uint64_t> e = m.run_start(s, mode, after_empty, spans);
    if (m.limit_hit()) return vesk_pal::fail(std::string(kStepLimitMessage));
    if (e) {
      spans[0] = Span{s, *e};
      return true;
    }
  }
  return false;
}

}  // namespace

bool start_matches(const StartSet& start, char32_t c) {
  if (c < 0x80) return start.by_byte[c] != 0;
  for (const Node& leaf : start.leaves)
    if (single_matches(leaf, c)) return true;
  return false;
}

void prepare_regex(Regex& regex) {
  regex.anchor = anchor_of(regex.node, 0);
  static std::atomic<uint64_t> serials{0};
  regex.serial = ++serials;
  regex.looks_behind = looks_behind(regex.node);
  StartSet start;
  if (!collect_start(regex.node, start.leaves, start.cost, 0)) start = StartSet();
  if (!start.leaves.empty()) {
    for (char32_t c = 0; c < 0x80; ++c)
      for (const Node& leaf : start.leaves)
        if (single_matches(leaf, c)) start.by_byte[c] = 1;
    bool wide = false;
    for (const Node& leaf : start.leaves) wide = wide || may_take_non_ascii(leaf);
    if (wide)
      for (int b = 0xC0; b < 0x100; ++b) start.by_byte[b] = 2;
    const Node& only = start.leaves[0];
    if (start.leaves.size() == 1 && only.kind == Kind::Char && !only.fl.icase) {
      vesk_pal::utf8_append(start.literal, only.ch);
      // The plain characters that follow it in its sequence belong to every match too, so
      // the scan seeks them all and passes over the starts that have only the first.
      const Node* seq = nullptr;
      size_t at = 0;
      if (first_char_node(regex.node, seq, at, 0) && seq)
        for (size_t k = at + 1; k < seq->kids.size(); ++k) {
          const Node& next = seq->kids[k];
          if (next.kind != Kind::Char || next.fl.icase) break;
          vesk_pal::utf8_append(start.literal, next.ch);
        }
    }
  }
  regex.start = std::move(start);
}

void prepare_set(Node& node) {
  node.ascii_in[0] = node.ascii_in[1] = 0;
  for (char32_t c = 0; c < 0x80; ++c)
    if (set_test(node, c)) node.ascii_in[c >> 6] |= uint64_t{1} << (c & 63);
}

vesk_pal::Result<std::optional<Spans>> search_at(const Regex& regex, Subject& subject,
                                                 uint64_t pos, uint64_t endpos, MatchMode mode,
                                                 bool after_empty) {
  const uint64_t end = std::min<uint64_t>(subject.length(), endpos);
  ScratchLease lease;
  Matcher m(regex, subject, end, lease.get());
  Spans spans(regex.groups + 1);
  const bool found = VESK_TRY(search_with(m, regex, subject, pos, end, mode, after_empty, spans));
  if (!found) return std::optional<Spans>();
  return std::optional<Spans>(std::move(spans));
}

vesk_pal::Result<uint64_t> for_each_match(const Regex& regex, Subject& subject, uint64_t pos,
                                          uint64_t endpos, uint64_t limit,
                                          const std::function<void(const Spans&)>& each) {
  const uint64_t end = std::min<uint64_t>(subject.length(), endpos);
  ScratchLease lease;
  Matcher m(regex, subject, end, lease.get());
  Spans spans(regex.groups + 1);
  uint64_t count = 0;
  uint64_t b = pos;
  bool after_empty = false;
  while (b <= end && (limit == 0 || count < limit)) {
    const bool found =
        VESK_TRY(search_with(m, regex, subject, b, end, MatchMode::Scan, after_empty, spans));
    if (!found) break;
    const Span whole = *spans[0];
    after_empty = whole.first == whole.second;
    b = whole.second;
    ++count;
    each(spans);
  }
  return count;
}

vesk_pal::Result<std::vector<Spans>> find_all_matches(const Regex& regex, Subject& subject,
                                                      uint64_t pos, uint64_t endpos,
                                                      uint64_t limit) {
  std::vector<Spans> out;
  VESK_TRY(for_each_match(regex, subject, pos, endpos, limit,
                          [&](const Spans& spans) { out.push_back(spans); }));
  return out;
}

}  // namespace vorara_max::re
