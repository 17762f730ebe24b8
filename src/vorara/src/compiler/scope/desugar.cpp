// Desugaring under object mode, before any analysis: `async def` becomes a generator function,
// `await` becomes `yield from`, `async for` and `async with` become ordinary statements built
// from source templates that drive the asynchronous protocol, and positional-only parameters
// join the ordinary positional ones (their count is kept for argument binding).
#include "../funcs/ast_walk.h"
#include "scope.h"
#include "vesk-pal/text.h"
#include "vorara-parser/parser.h"

namespace vorara {

using vesk_pal::cat;

namespace {

// The walks give const views of nodes the desugaring owns; it writes through them.
template <class T>
T& mut(const T& node) {
  // Sound only because the walks here start from mutable nodes; a node declared const must not be
  // passed through.
  return const_cast<T&>(node);
}

// For `def f(a, b, /, c)` the count becomes 2 and args becomes a, b, c. A second call finds
// posonlyargs empty and returns early, so the recorded count survives.
void merge_positional_only(ast::AstArguments* args) {
  if (!args || args->posonlyargs.empty()) return;
  args->merged_posonly = args->posonlyargs.size();
  for (auto& a : args->args) args->posonlyargs.push_back(std::move(a));
  args->args = std::move(args->posonlyargs);
  args->posonlyargs.clear();
}

// The number of a hole marker "__VP_E7__" / "__VP_B0__" of `kind`, or none.
std::optional<size_t> marker_number(std::string_view name, char kind) {
  // Nine characters is the shortest marker: five of prefix, the kind, one digit and two
  // underscores. The length test also makes reading name[5] valid.
  if (name.size() < 9 || !name.starts_with("__VP_") || name[5] != kind || !name.ends_with("__")) return std::nullopt;
  std::string_view digits = name.substr(6, name.size() - 8);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  // Nine digits give at most 999999999, so the sum below cannot overflow even a 32-bit size_t.
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  size_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  return n;
}

// Holds references only, so it must not outlive the vectors it was built from; the filling copies
// out of them and leaves them unchanged.
struct Template {
  const std::vector<const ast::AstExpr*>& exprs;
  const std::vector<const std::vector<ast::AstStmt>*>& blocks;

  void fill_expr(ast::AstExpr& e) {
    if (const auto* n = e.as<ast::expr::Name>()) {
      // A number beyond the supplied expressions is no hole, and the name stays as it is.
      if (auto k = marker_number(n->id, 'E'); k && *k < exprs.size()) {
        // Read before the assignment, because `n` points into `e` and dangles once the node is
        // replaced.
        const ast::ExprContext role = n->ctx;
        e = *exprs[*k];
        // A copied target keeps its role of store target.
        if (auto* name = std::get_if<ast::expr::Name>(&e.node)) name->ctx = role;
        // The inserted copy is not walked, so names in it that happen to look like markers stay
        // untouched.
        return;
      }
    }
    scope::for_each_subexpr(e, [&](const ast::AstExpr& sub) { fill_expr(mut(sub)); });
  }

  // A block hole is a statement made of a bare marker name. It may expand to any number of
  // statements, or none, so the list is rebuilt rather than edited in place.
  void fill_block(std::vector<ast::AstStmt>& body) {
    std::vector<ast::AstStmt> out;
    for (ast::AstStmt& s : body) {
      const auto* x = s.as<ast::stmt::Expr>();
      const auto* n = x && x->value ? x->value->as<ast::expr::Name>() : nullptr;
      if (auto k = n ? marker_number(n->id, 'B') : std::nullopt; k && *k < blocks.size()) {
        for (const ast::AstStmt& copy : *blocks[*k]) out.push_back(copy);
        continue;
      }
      scope::for_each_stmt_expr(s, [&](const ast::AstExpr& e) { fill_expr(mut(e)); });
      scope::for_each_nested_block(s, [&](const std::vector<ast::AstStmt>& inner) { fill_block(mut(inner)); });
      out.push_back(std::move(s));
    }
    body = std::move(out);
  }
};

}  // namespace

std::vector<ast::AstStmt> instantiate_template(std::string_view text, const std::vector<const ast::AstExpr*>& exprs,
                                               const std::vector<const std::vector<ast::AstStmt>*>& blocks,
                                               uint32_t start) {
  ast::ParsedModule parsed = ast::parse_module(text);
  // Done before the holes are filled, so the template's own statements point at the construct they
  // replace while the spliced ones keep their own spans.
  for (ast::AstStmt& s : parsed.statements) ast::stmt_set_span(s, start, start);
  Template{exprs, blocks}.fill_block(parsed.statements);
  return std::move(parsed.statements);
}

namespace {

struct Desugar {
  uint32_t extra_level = 0;  // names of the inner levels of split `async with` statements
  // Base for the numbers of split levels: starting past the end of the source keeps them apart
  // from the statement offsets that number the other helper names.
  uint32_t source_size = 0;

  void expr(ast::AstExpr& e) {
    if (auto* l = std::get_if<ast::expr::Lambda>(&e.node)) merge_positional_only(l->args.get());
    scope::for_each_subexpr(e, [&](const ast::AstExpr& sub) { expr(mut(sub)); });
    // Children come first, so in `await (await x)` the inner node is already converted when the
    // outer one takes it over. The operand moves to a local before the assignment, which destroys
    // the Await that `a` points to.
    if (auto* a = std::get_if<ast::expr::Await>(&e.node)) {
      ast::expr::YieldFrom y;
      y.value = std::move(a->value);
      e.node = std::move(y);
    }
  }

  void block(std::vector<ast::AstStmt>& body) {
    for (ast::AstStmt& s : body) stmt(s);
  }

  // Works from the inside out: nested blocks are rewritten before the statement itself, because
  // async_for and async_with copy the body into a template whose result is not visited again.
  void stmt(ast::AstStmt& s) {
    if (auto* d = std::get_if<ast::stmt::FunctionDef>(&s.node)) merge_positional_only(d->args.get());
    scope::for_each_stmt_expr(s, [&](const ast::AstExpr& e) { expr(mut(e)); });
    scope::for_each_nested_block(s, [&](const std::vector<ast::AstStmt>& inner) { block(mut(inner)); });
    if (auto* d = std::get_if<ast::stmt::FunctionDef>(&s.node)) {
      block(d->body);
      if (d->is_async) {
        d->is_async = false;
        // The branch never runs, but the `yield` in it makes the function a generator even when
        // its body awaits nothing. It goes after a docstring, which must remain the first
        // statement to count as one.
        auto marker = instantiate_template("if False:\n    yield\n", {}, {}, s.span.start);
        const bool doc = !d->body.empty() && d->body.front().as<ast::stmt::Expr>() &&
                         d->body.front().as<ast::stmt::Expr>()->value &&
                         d->body.front().as<ast::stmt::Expr>()->value->as<ast::expr::Str>();
        if (!marker.empty()) d->body.insert(d->body.begin() + (doc ? 1 : 0), std::move(marker.front()));
      }
    } else if (auto* c = std::get_if<ast::stmt::ClassDef>(&s.node)) {
      block(c->body);
    } else if (auto* f = std::get_if<ast::stmt::For>(&s.node); f && f->is_async) {
      async_for(s, *f);
    } else if (auto* w = std::get_if<ast::stmt::With>(&s.node); w && w->is_async) {
      async_with(s, *w, s.span.start);
    }
  }

  void async_for(ast::AstStmt& s, ast::stmt::For& f) {
    if (!f.iter || !f.target) return;
    const std::string n = cat(s.span.start);
    // Only `__anext__` stands inside the `try`, so a StopAsyncIteration raised by the loop body is
    // not mistaken for the end of the loop. The flag turns True on exhaustion alone, so a `break`
    // in the body skips the `else` part. The outer `if True:` makes the result a single statement
    // that can replace `s`.
    const std::string text = cat("if True:\n    __vpai", n, "__ = (__VP_E0__).__aiter__()\n    __vpaf", n,
                                 "__ = False\n    while True:\n        try:\n            __VP_E1__ = yield from __vpai", n,
                                 "__.__anext__()\n        except StopAsyncIteration:\n            __vpaf", n,
                                 "__ = True\n            break\n        __VP_B0__\n    if __vpaf", n,
                                 "__:\n        __VP_B1__\n");
    std::vector<ast::AstStmt> orelse = std::move(f.orelse);
    // An empty block would leave the final `if` of the template without a body.
    if (orelse.empty()) orelse = ast::parse_module("pass\n").statements;
    const std::vector<ast::AstStmt> body = std::move(f.body);
    // The expressions still belong to `f`, which lives inside `s`; they are copied here, before
    // the assignment below destroys it.
    auto out = instantiate_template(text, {f.iter.get(), f.target.get()}, {&body, &orelse}, s.span.start);
    if (!out.empty()) s = std::move(out.front());
  }

  void async_with(ast::AstStmt& s, ast::stmt::With& w, uint32_t number) {
    if (w.items.empty()) return;
    if (w.items.size() > 1) {
      // The remaining items nest one level deeper, with names of their own.
      ast::stmt::With rest;
      rest.is_async = true;
      rest.items.assign(std::make_move_iterator(w.items.begin() + 1), std::make_move_iterator(w.items.end()));
      rest.body = std::move(w.body);
      w.items.resize(1);
      ast::AstStmt inner;
      inner.node = std::move(rest);
      inner.span = s.span;
      w.body.clear();
      w.body.push_back(std::move(inner));
      auto& nested = std::get<ast::stmt::With>(w.body.front().node);
      // The inner statement is lowered now, since the outer template only copies it. With a
      // 500-byte source, `async with a, b, c` at offset 40 uses the numbers 40, 501 and 502.
      async_with(w.body.front(), nested, source_size + ++extra_level);
    }
    const ast::AstWithItem& item = w.items.front();
    const std::string n = cat(number);
    const std::string enter = item.optional_vars ? "__VP_E1__ = " : "";
    // The flag is set before `__aexit__` is called with the exception, so the `finally` does not
    // call it again, even if that call raises or suppresses. Normal completion, `return` and
    // `break` leave it False and get the call with three Nones. A failing `__aenter__` is outside
    // the `try`, so no exit follows it.
    const std::string text =
        cat("if True:\n    __vpaw", n, "__ = __VP_E0__\n    __vpax", n, "__ = False\n    ", enter, "yield from __vpaw", n,
            "__.__aenter__()\n    try:\n        try:\n            __VP_B0__\n        except BaseException as __vpae", n,
            "__:\n            __vpax", n, "__ = True\n            if not (yield from __vpaw", n, "__.__aexit__(type(__vpae",
            n, "__), __vpae", n, "__, None)):\n                raise\n    finally:\n        if not __vpax", n,
            "__:\n            yield from __vpaw", n, "__.__aexit__(None, None, None)\n");
    std::vector<const ast::AstExpr*> exprs{&item.context_expr};
    // The second expression is supplied exactly when `enter` put its hole in the text.
    if (item.optional_vars) exprs.push_back(item.optional_vars.get());
    const std::vector<ast::AstStmt> body = std::move(w.body);
    auto out = instantiate_template(text, exprs, {&body}, s.span.start);
    if (!out.empty()) s = std::move(out.front());
  }
};

}  // namespace

// Rewrites the statement in place. The level counter starts afresh on each call, so split-level
// numbers are distinct only within one top-level statement.
void desugar_stmt(CompilerContext& ctx, ast::AstStmt& stmt) {
  Desugar d;
  d.source_size = static_cast<uint32_t>(ctx.source.size());
  d.stmt(stmt);
}

}  // namespace vorara
