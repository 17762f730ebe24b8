// `match` statements: the subject is kept in a hidden variable, each case pattern becomes the
// source text of a test over it (captures bound inside the test by named expressions), and the
// parsed tests with the case bodies are compiled as one if chain.
#include <algorithm>
#include <array>
#include <memory>

#include "../funcs/ast_walk.h"
#include "scope.h"
#include "vesk-pal/text.h"
#include "vorara-parser/parser.h"
#include "vorara/compiler/coerce.h"
#include "vorara/compiler/expr.h"
#include "vorara/compiler/stmt.h"

namespace vorara {

using vesk_pal::cat;

namespace {

namespace pt = ast::pattern;

// In UTF-8 the bytes after a character's first have the form 10xxxxxx, so the mask keeps the top
// two bits: 0x87 gives 0x80 and is one, 0xE5 gives 0xC0 and is not.
bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The source characters of a span; empty when the span is not a run of whole characters.
std::string source_text(const CompilerContext& ctx, SourceSpan span) {
  const std::string_view src = ctx.source;
  if (span.end <= span.start || span.end > src.size()) return {};
  // An end equal to the source's size is a valid boundary, so the byte there is looked at only
  // when it exists.
  if (continuation_byte(src[span.start]) || (span.end < src.size() && continuation_byte(src[span.end]))) return {};
  return std::string(src.substr(span.start, span.end - span.start));
}

// Names of a statement-running class body were rewritten into items of its namespace, nodes
// that keep the name's span (__vpns__["K"] in place of K).
void namespace_items(const ast::AstExpr& e, std::vector<std::pair<SourceSpan, std::string>>& out) {
  if (const auto* x = e.as<ast::expr::Subscript>(); x && x->value && x->slice) {
    const auto* ns = x->value->as<ast::expr::Name>();
    const auto* key = x->slice->as<ast::expr::Str>();
    // In a subscript as written, `a[b]`, the value's span is shorter than the whole; equal spans
    // mark the rewritten node. Its own parts are not searched further.
    if (ns && key && ns->id == "__vpns__" && x->value->span.start == e.span.start && x->value->span.end == e.span.end) {
      out.emplace_back(e.span, key->value);
      return;
    }
  }
  scope::for_each_subexpr(e, [&](const ast::AstExpr& sub) { namespace_items(sub, out); });
}

// The text of a pattern's value, key or class: its source, with the class body's names read
// from the namespace as everywhere else in that body.
std::string expr_text(const CompilerContext& ctx, const ast::AstExpr& e) {
  std::string text = source_text(ctx, e.span);
  if (text.empty()) return text;
  std::vector<std::pair<SourceSpan, std::string>> items;
  namespace_items(e, items);
  // Replacing from the last span to the first keeps the earlier offsets valid, because each
  // replacement changes the text's length. With the expression at 100 reading `K.x` and K at 100
  // to 101, offset 0, length 1 becomes `__vpns__["K"]`, giving `__vpns__["K"].x`.
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first.start > b.first.start; });
  for (const auto& [span, name] : items) {
    if (span.start < e.span.start || span.end > e.span.end || span.end < span.start) continue;
    text.replace(span.start - e.span.start, span.end - span.start, cat("__vpns__[\"", name, "\"]"));
  }
  return text;
}

// The outer parentheses let the result stand inside another `and` or `or` without regrouping its
// operands.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  return cat("(", vesk_pal::join(parts, separator), ")");
}

// A list of one element is true whatever it holds, so a capture succeeds even when the captured
// value is 0, None or empty. `bool([x := __vpm3__])` binds x and yields True.
std::string capture(std::string_view name, std::string_view subject) {
  return cat("bool([", name, " := ", subject, "])");
}

// Classes whose single positional subpattern matches the subject itself.
bool self_matching_class(const ast::AstExpr* cls) {
  static constexpr std::array<std::string_view, 11> kNames = {
      "int", "str", "set", "bool", "dict", "list", "float", "bytes", "tuple", "bytearray", "frozenset"};
  const auto* n = cls ? cls->as<ast::expr::Name>() : nullptr;
  // Only a bare name counts; a dotted class such as `m.int`, or no class at all, gives false.
  return n && std::find(kNames.begin(), kNames.end(), n->id) != kNames.end();
}

// Builds the test by recursion: condition() picks the form, and the sequence, mapping and class
// forms call it again with a longer subject text such as `__vpm3__[0]`. The subject text is
// repeated in many places and evaluated at each, so callers pass something cheap to read again,
// such as a variable. An empty result anywhere makes the whole pattern's result empty.
struct Conditions {
  CompilerContext& ctx;

  std::optional<std::string> sequence(const pt::MatchSequence& seq, const std::string& s) {
    const size_t n = seq.patterns.size();
    std::optional<size_t> star;
    for (size_t i = 0; i < n && !star; ++i)
      if (seq.patterns[i].as<pt::MatchStar>()) star = i;
    std::vector<std::string> parts{cat("isinstance(", s, ", (list, tuple, range))")};
    // The type and length tests come first, since `and` stops at the first false one and the
    // element reads behind them then stay in range. A star may match nothing, so `[a, *r, b]`,
    // with n = 3, needs a length of at least 2.
    parts.push_back(star ? cat("len(", s, ") >= ", n - 1) : cat("len(", s, ") == ", n));
    bool ok = true;
    for (size_t i = 0; i < n; ++i) {
      const ast::AstPattern& p = seq.patterns[i];
      // Only the first star is taken here; a second one goes on to condition(), which reports it.
      // For `[a, *r, b]`, i = 1 and r gets `list(s[1:len(s) - 1])`. An unnamed star adds no test.
      if (star && i == *star) {
        if (const auto& name = p.as<pt::MatchStar>()->name)
          parts.push_back(cat("bool([", name->name, " := list(", s, "[", i, ":len(", s, ") - ", n - i - 1, "])])"));
        continue;
      }
      // Elements after the star are counted from the end, because their distance from the front
      // depends on the subject's length: b in `[a, *r, b]` has i = 2 and n = 3, so it is read as
      // `s[-1]`. The subtraction is signed since its result is negative.
      const std::string element =
          star && i > *star ? cat(s, "[", static_cast<int64_t>(i) - static_cast<int64_t>(n), "]") : cat(s, "[", i, "]");
      auto c = condition(p, element);
      if (c) parts.push_back(std::move(*c));
      else ok = false;  // the other subpatterns still report
    }
    if (!ok) return std::nullopt;
    return joined(parts, " and ");
  }

  std::optional<std::string> mapping(const pt::MatchMapping& m, const std::string& s) {
    std::vector<std::string> parts{cat("isinstance(", s, ", dict)")};
    std::vector<std::string> keys;
    bool ok = true;
    for (size_t i = 0; i < m.keys.size(); ++i) {
      const std::string key = cat("(", expr_text(ctx, m.keys[i]), ")");
      keys.push_back(key);
      if (i >= m.patterns.size()) continue;
      // The membership test precedes the read, so a missing key makes the case fail instead of
      // raising KeyError.
      parts.push_back(cat(key, " in ", s));
      auto c = condition(m.patterns[i], cat(s, "[", key, "]"));
      if (c) parts.push_back(std::move(*c));
      else ok = false;
    }
    if (!ok) return std::nullopt;
    if (m.rest) {
      // The trailing comma makes a single key a tuple. Without it `("ab")` would be a plain
      // string, and `not in` would look for substrings.
      const std::string tuple = keys.empty() ? std::string("()") : cat("(", vesk_pal::join(keys, ", "), ",)");
      // The one-element list keeps the test true when no pairs are left over and the rest is an
      // empty dict.
      parts.push_back(cat("bool([", m.rest->name, " := {__vpk: __vpv for __vpk, __vpv in ", s,
                          ".items() if __vpk not in ", tuple, "}]) "));
    }
    return joined(parts, " and ");
  }

  std::optional<std::string> class_pattern(const pt::MatchClass& c, const std::string& s) {
    const std::string cls = cat("(", c.cls ? expr_text(ctx, *c.cls) : std::string(), ")");
    std::vector<std::string> parts{cat("isinstance(", s, ", ", cls, ")")};
    bool ok = true;
    const bool itself = self_matching_class(c.cls.get());
    for (size_t i = 0; i < c.patterns.size(); ++i) {
      // `int(x)` tests x against the subject itself. `Point(0, y)` reads its attribute names from
      // the class: `getattr(s, (Point).__match_args__[0])` for the 0, index 1 for y.
      const std::string subject = i == 0 && itself ? s : cat("getattr(", s, ", ", cls, ".__match_args__[", i, "])");
      auto sub = condition(c.patterns[i], subject);
      if (sub) parts.push_back(std::move(*sub));
      else ok = false;
    }
    const size_t pairs = std::min(c.kwd_attrs.size(), c.kwd_patterns.size());
    for (size_t i = 0; i < pairs; ++i) {
      const std::string& attr = c.kwd_attrs[i].name;
      parts.push_back(cat("hasattr(", s, ", \"", attr, "\")"));
      auto sub = condition(c.kwd_patterns[i], cat(s, ".", attr));
      if (sub) parts.push_back(std::move(*sub));
      else ok = false;
    }
    if (!ok) return std::nullopt;
    return joined(parts, " and ");
  }

  std::optional<std::string> condition(const ast::AstPattern& p, const std::string& s) {
    if (const auto* v = p.as<pt::MatchValue>())
      return cat("(", s, " == (", v->value ? expr_text(ctx, *v->value) : std::string(), "))");
    // Singletons are compared by identity: 1 == True holds, but 1 must not match `case True`.
    if (const auto* v = p.as<pt::MatchSingleton>()) {
      const char* word = v->value == ast::SingletonKind::None ? "None" : v->value == ast::SingletonKind::True ? "True" : "False";
      return cat("(", s, " is ", word, ")");
    }
    if (const auto* v = p.as<pt::MatchSequence>()) return sequence(*v, s);
    if (const auto* v = p.as<pt::MatchMapping>()) return mapping(*v, s);
    if (const auto* v = p.as<pt::MatchClass>()) return class_pattern(*v, s);
    if (p.as<pt::MatchStar>()) {
      push_error(ctx, "VP_UNSUPPORTED_001", p.span, "`*名字` 只能写在序列模式里");
      return std::nullopt;
    }
    if (const auto* v = p.as<pt::MatchAs>()) {
      if (v->pattern) {
        // The capture follows the subpattern in the `and`, so the name is bound only once the
        // subpattern has matched. With neither pattern nor name this is the wildcard, whose test
        // is `True`.
        auto sub = condition(*v->pattern, s);
        if (!sub || !v->name) return sub;
        return cat("(", *sub, " and ", capture(v->name->name, s), ")");
      }
      return v->name ? capture(v->name->name, s) : std::string("True");
    }
    if (const auto* v = p.as<pt::MatchOr>()) {
      std::vector<std::string> parts;
      bool ok = true;
      // Each alternative is visited even after one has failed, so that all their diagnostics
      // appear.
      for (const ast::AstPattern& q : v->patterns) {
        auto c = condition(q, s);
        if (c) parts.push_back(std::move(*c));
        else ok = false;
      }
      if (!ok) return std::nullopt;
      return joined(parts, " or ");
    }
    return std::nullopt;
  }
};

}  // namespace

std::optional<std::string> pattern_condition(CompilerContext& ctx, const ast::AstPattern& pattern,
                                             const std::string& subject) {
  return Conditions{ctx}.condition(pattern, subject);
}

bool compile_match(CompilerContext& ctx, const ast::AstStmt& s, std::vector<LoweredStmt>& out) {
  const auto& m = *s.as<ast::stmt::Match>();
  if (!m.subject) return true;
  auto subject = compile_expr(ctx, *m.subject);
  if (subject) subject = box_to_object(ctx, std::move(*subject));
  if (!subject) return true;
  // No source name can contain `$`, so the variable itself cannot be reached from user code. The
  // generated tests read it through the scoped binding instead, which must be in place before they
  // are compiled; slot 3 is read as `__vpm3__`.
  const uint8_t slot = declare_local(ctx, cat("$", ctx.builder.temporary_counter++), StaticType::Object, true);
  const std::string name = cat("__vpm", static_cast<unsigned>(slot), "__");
  ctx.builder.scoped_bindings.emplace_back(name, slot);
  out.push_back(LoweredStmt{lowered::LineMark{m.subject->span.start}});
  out.push_back(LoweredStmt{lowered::Assign{std::move(*subject), StoreTarget::local(slot)}});

  // The tests live as long as the compilation: lambdas in guards are compiled later and point
  // into them, as the clauses do.
  auto owned = std::make_shared<std::vector<ast::AstExpr>>();
  ctx.kept_trees.push_back(owned);
  std::vector<ast::AstExpr>& tests = *owned;
  // Runs parallel to `tests`: a case whose pattern fails is left out of both, so index i means the
  // same case in each.
  std::vector<const ast::AstMatchCase*> kept;
  tests.reserve(m.cases.size());
  for (const ast::AstMatchCase& c : m.cases) {
    auto text = pattern_condition(ctx, c.pattern, name);
    if (!text) continue;
    auto parsed = ast::parse_expression(*text);
    if (!parsed) {
      push_error(ctx, "VP_UNSUPPORTED_001", c.pattern.span, "这个 case 的模式 VoraRa 还不会编译");
      continue;
    }
    ast::AstExpr test = std::move(*parsed);
    // The parsed spans count from the start of the generated text; the pattern's span replaces
    // them so that diagnostics point into the module.
    ast::expr_set_span(test, c.pattern.span.start, c.pattern.span.end);
    if (c.guard) {
      // The guard keeps its own spans, so that its diagnostics point at what was written.
      ast::expr::BoolOp both;
      both.op = ast::BoolOpKind::And;
      // The test is the left operand, so the captures are bound before the guard reads them.
      both.values.push_back(std::move(test));
      both.values.push_back(*c.guard);
      ast::AstExpr joined_test;
      joined_test.node = std::move(both);
      joined_test.span = SourceSpan{c.pattern.span.start, c.guard->span.end};
      test = std::move(joined_test);
    }
    tests.push_back(std::move(test));
    kept.push_back(&c);
  }
  std::vector<IfClause> clauses;
  // Pointers into `tests` are taken only after the last push_back, which could otherwise move the
  // elements.
  for (size_t i = 0; i < tests.size(); ++i) clauses.push_back({&tests[i], &kept[i]->body, kept[i]->span});
  const bool falls = clauses.empty() || compile_if_chain(ctx, clauses, out);

  auto& scoped = ctx.builder.scoped_bindings;
  auto it = std::find(scoped.begin(), scoped.end(), std::make_pair(name, slot));
  if (it != scoped.end()) scoped.erase(it);
  return falls;
}

}  // namespace vorara
