// The four comprehensions, lowered to statements: a hidden accumulator, nested loops over
// hidden iterators with their filters, and the update of the accumulator. Loop variables live
// in hidden slots of their own, so they never leak into the enclosing scope; a loop variable a
// lambda captures gets one cell for the whole comprehension.
#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "../funcs/ast_walk.h"
#include "scope.h"
#include "vesk-pal/text.h"
#include "vorara/compiler/coerce.h"
#include "vorara/compiler/expr.h"
#include "vorara/compiler/names.h"
#include "vorara/isa.h"

namespace vorara {

using vesk_pal::cat;

namespace {

constexpr uint16_t ext(ExtOp o) { return static_cast<uint16_t>(o); }

LoweredStmt stmt(LoweredStmt::Node node) { return LoweredStmt{std::move(node)}; }

LoweredExpr load_local(uint8_t slot, SourceSpan span) {
  LoweredExpr e;
  e.node = lowered::LoadLocal{slot};
  e.type = StaticType::Object;
  e.span = span;
  return e;
}

uint8_t hidden_object(CompilerContext& ctx) {
  return declare_local(ctx, cat("$", ctx.builder.temporary_counter++), StaticType::Object, true);
}

std::optional<LoweredExpr> boxed(CompilerContext& ctx, const ast::AstExpr* e) {
  if (!e) return std::nullopt;
  auto v = compile_expr(ctx, *e);
  if (v) v = box_to_object(ctx, std::move(*v));
  return v;
}

// The parts of one comprehension node.
struct Comprehension {
  enum Kind { List, Set, Dict, Generator } kind = List;
  const ast::AstExpr* element = nullptr;  // the key of a dict comprehension
  const ast::AstExpr* value = nullptr;    // dict comprehensions
  const std::vector<ast::AstComprehension>* generators = nullptr;
};

Comprehension parts_of(const ast::AstExpr& e) {
  Comprehension c;
  if (const auto* l = e.as<ast::expr::ListComp>()) c = {Comprehension::List, l->elt.get(), nullptr, &l->generators};
  else if (const auto* s = e.as<ast::expr::SetComp>()) c = {Comprehension::Set, s->elt.get(), nullptr, &s->generators};
  else if (const auto* d = e.as<ast::expr::DictComp>()) c = {Comprehension::Dict, d->key.get(), d->value.get(), &d->generators};
  else if (const auto* g = e.as<ast::expr::GeneratorExp>())
    c = {Comprehension::Generator, g->elt.get(), nullptr, &g->generators};
  return c;
}

void collect_names(const ast::AstExpr& e, std::set<std::string>& out) {
  if (const auto* n = e.as<ast::expr::Name>()) out.insert(n->id);
  scope::for_each_subexpr(e, [&](const ast::AstExpr& sub) { collect_names(sub, out); });
}

void lambda_param_names(const ast::AstArguments* args, std::set<std::string>& out) {
  if (!args) return;
  for (const auto* list : {&args->posonlyargs, &args->args, &args->kwonlyargs})
    for (const ast::AstArg& a : *list) out.insert(a.name.name);
  for (const ast::AstArg* star : {args->vararg.get(), args->kwarg.get()})
    if (star) out.insert(star->name.name);
}

// Every name a lambda inside `e` reads that is not one of that lambda's parameters.
void collect_lambda_captures(const ast::AstExpr& e, std::set<std::string>& out) {
  if (const auto* l = e.as<ast::expr::Lambda>()) {
    std::set<std::string> names;
    std::set<std::string> params;
    if (l->body) collect_names(*l->body, names);
    lambda_param_names(l->args.get(), params);
    for (const std::string& n : names)
      if (!params.count(n)) out.insert(n);
  }
  scope::for_each_subexpr(e, [&](const ast::AstExpr& sub) { collect_lambda_captures(sub, out); });
}

void collect_walrus_targets(const ast::AstExpr& e, std::vector<std::string>& out) {
  if (e.as<ast::expr::Lambda>()) return;
  if (const auto* w = e.as<ast::expr::NamedExpr>())
    if (const auto* n = w->target ? w->target->as<ast::expr::Name>() : nullptr) out.push_back(n->id);
  scope::for_each_subexpr(e, [&](const ast::AstExpr& sub) { collect_walrus_targets(sub, out); });
}

struct Lowering {
  CompilerContext& ctx;
  const Comprehension& c;
  uint8_t accumulator = 0;
  SourceSpan span;
  size_t scoped_at = 0;  // scoped_bindings' length before the comprehension
  std::optional<uint8_t> element_slot;  // where a list's computed element waits for its append

  // The names the items of one tuple target bound so far, with their slots: a name repeated
  // among them (`_, _, price, _`) is one variable, as in a plain `for` loop, so each of its
  // stores replaces the one before and only the last item stays held.
  using Siblings = std::vector<std::pair<std::string_view, uint8_t>>;

  std::optional<StoreTarget> bind_target(const ast::AstExpr& target, std::vector<LoweredStmt>& post,
                                         Siblings* siblings = nullptr) {
    FunctionBuilder& b = ctx.builder;
    if (const auto* n = target.as<ast::expr::Name>()) {
      std::optional<uint8_t> shared;
      if (siblings)
        for (const auto& [name, at] : *siblings)
          if (name == n->id) shared = at;
      const uint8_t slot = shared ? *shared : hidden_object(ctx);
      if (siblings && !shared) siblings->emplace_back(n->id, slot);
      // Pushed again when shared, so that the name finds this slot even past a nested tuple
      // target that bound it in between (`_, (_, b), _`): the last store names the value.
      b.scoped_bindings.emplace_back(n->id, slot);
      if (auto cell = b.comprehension_cells.find(n->id); cell != b.comprehension_cells.end())
        post.push_back(stmt(lowered::Assign{load_local(slot, target.span), StoreTarget::cell(cell->second)}));
      return StoreTarget::local(slot);
    }
    const std::vector<ast::AstExpr>* items = nullptr;
    if (const auto* t = target.as<ast::expr::Tuple>()) items = &t->elts;
    else if (const auto* l = target.as<ast::expr::List>()) items = &l->elts;
    if (!items) {
      push_error(ctx, "VP_UNSUPPORTED_006", target.span, "推导式的循环变量只能是名字或名字的元组");
      return std::nullopt;
    }
    const uint8_t whole = hidden_object(ctx);
    lowered::Unpack unpack;
    unpack.value = load_local(whole, target.span);
    std::vector<LoweredStmt> inner;
    Siblings names;
    for (const ast::AstExpr& item : *items) {
      auto t = bind_target(item, inner, &names);
      if (!t) return std::nullopt;
      unpack.targets.push_back(*t);
    }
    post.push_back(stmt(std::move(unpack)));
    for (LoweredStmt& s : inner) post.push_back(std::move(s));
    return StoreTarget::local(whole);
  }

  std::optional<LoweredStmt> update() {
    if (c.kind == Comprehension::Dict) {
      auto key = boxed(ctx, c.element);
      auto value = key ? boxed(ctx, c.value) : std::nullopt;
      if (!key || !value) return std::nullopt;
      std::vector<LoweredExpr> ops;
      ops.push_back(load_local(accumulator, span));
      ops.push_back(std::move(*key));
      ops.push_back(std::move(*value));
      return stmt(lowered::ExprStmt{make_ext(std::move(ops), ext(ExtOp::SETITEM), 0, StaticType::Object, span)});
    }
    auto element = boxed(ctx, c.element);
    const auto method = intern_name(ctx, c.kind == Comprehension::Set ? "add" : "append", span);
    if (!element || !method) return std::nullopt;
    std::vector<LoweredStmt> steps;
    // A list's element that is no plain local is stored into a hidden one first, so that the
    // append reads two locals, which the machine runs as one step; the slot is cleared after
    // the loops (finish), so it keeps no item alive.
    if (c.kind != Comprehension::Set && !std::holds_alternative<lowered::LoadLocal>(element->node)) {
      if (!element_slot) element_slot = hidden_object(ctx);
      const SourceSpan at = element->span;
      steps.push_back(stmt(lowered::Assign{std::move(*element), StoreTarget::local(*element_slot)}));
      element = load_local(*element_slot, at);
    }
    std::vector<LoweredExpr> ops;
    ops.push_back(load_local(accumulator, span));
    ops.push_back(std::move(*element));
    steps.push_back(stmt(lowered::ExprStmt{
        make_ext(std::move(ops), ext(ExtOp::CALL_METHOD), *method | 1u << 16, StaticType::Object, span)}));
    if (steps.size() == 1) return std::move(steps[0]);
    return stmt(lowered::BlockStmt{std::move(steps)});
  }

  // The statement that lets the hidden element slot go, when the lowering made one.
  std::optional<LoweredStmt> finish() {
    if (!element_slot) return std::nullopt;
    LoweredExpr none = make_ext({}, ext(ExtOp::LOAD_NONE), 0, StaticType::Object, span);
    return stmt(lowered::Assign{std::move(none), StoreTarget::local(*element_slot)});
  }

  std::optional<LoweredStmt> loops(size_t g) {
    const auto& gens = *c.generators;
    if (g == gens.size()) return update();
    const ast::AstComprehension& gen = gens[g];
    if (gen.is_async) {
      push_error(ctx, "VP_UNSUPPORTED_001", gen.span, "不支持 async 推导式");
      return std::nullopt;
    }
    auto iterable = boxed(ctx, gen.iter.get());
    if (!iterable || !gen.target) return std::nullopt;
    lowered::ForIter loop;
    loop.iterable = std::move(*iterable);
    loop.iterator_slot = hidden_object(ctx);
    std::vector<LoweredStmt> post;
    const std::vector<ast::AstExpr>* items = nullptr;
    if (const auto* t = gen.target->as<ast::expr::Tuple>()) items = &t->elts;
    if (items) {
      Siblings names;
      for (const ast::AstExpr& item : *items) {
        auto t = bind_target(item, post, &names);
        if (!t) return std::nullopt;
        loop.targets.push_back(*t);
      }
      loop.unpack = true;
    } else {
      auto t = bind_target(*gen.target, post);
      if (!t) return std::nullopt;
      loop.targets.push_back(*t);
    }
    auto inner = loops(g + 1);
    if (!inner) return std::nullopt;
    for (size_t i = gen.ifs.size(); i-- > 0;) {
      auto cond = compile_condition(ctx, gen.ifs[i]);
      if (!cond) return std::nullopt;
      IfBranch branch;
      branch.condition = std::move(*cond);
      branch.body.push_back(std::move(*inner));
      branch.offset = gen.ifs[i].span.start;
      lowered::If chain;
      chain.branches.push_back(std::move(branch));
      inner = stmt(std::move(chain));
    }
    loop.body = std::move(post);
    loop.body.push_back(std::move(*inner));
    return stmt(std::move(loop));
  }
};

}  // namespace

std::optional<LoweredExpr> compile_comprehension(CompilerContext& ctx, const ast::AstExpr& e) {
  const Comprehension c = parts_of(e);
  if (!c.generators || !c.element) return std::nullopt;
  FunctionBuilder& b = ctx.builder;
  if (b.module_level) {
    std::vector<std::string> walrus;
    collect_walrus_targets(e, walrus);
    for (const std::string& n : walrus)
      if (!ctx.global_index.count(n)) declare_late_global(ctx, n, StaticType::Object, false);
  }

  std::vector<LoweredStmt> stmts;
  Lowering l{ctx, c, hidden_object(ctx), e.span, b.scoped_bindings.size(), std::nullopt};
  const ExtOp start = c.kind == Comprehension::Set ? ExtOp::BUILD_SET
                      : c.kind == Comprehension::Dict ? ExtOp::BUILD_DICT
                                                      : ExtOp::BUILD_LIST;
  stmts.push_back(stmt(lowered::Assign{make_ext({}, ext(start), 0, StaticType::Object, e.span),
                                       StoreTarget::local(l.accumulator)}));

  // One cell per loop variable that a lambda inside captures, shared by all those lambdas.
  std::set<std::string> targets;
  for (const ast::AstComprehension& g : *c.generators)
    if (g.target) scope::target_bound_names(*g.target, targets);
  std::set<std::string> captured;
  collect_lambda_captures(e, captured);
  std::vector<std::string> added_cells;
  for (const std::string& n : targets) {
    if (!captured.count(n) || b.comprehension_cells.count(n)) continue;
    const uint8_t slot = hidden_object(ctx);
    stmts.push_back(stmt(lowered::MakeCell{slot}));
    b.comprehension_cells[n] = slot;
    added_cells.push_back(n);
  }

  auto body = l.loops(0);
  FunctionBuilder& after = ctx.builder;
  after.scoped_bindings.resize(l.scoped_at);
  for (const std::string& n : added_cells) after.comprehension_cells.erase(n);
  if (!body) return std::nullopt;
  stmts.push_back(std::move(*body));
  if (auto done = l.finish()) stmts.push_back(std::move(*done));

  LoweredExpr result = load_local(l.accumulator, e.span);
  if (c.kind == Comprehension::Generator)
    result = make_ext_unary(std::move(result), ext(ExtOp::GET_ITER), StaticType::Object, e.span);
  lowered::Block block;
  block.stmts = std::move(stmts);
  block.result = ast::Box<LoweredExpr>(std::move(result));
  LoweredExpr out;
  out.node = std::move(block);
  out.type = StaticType::Object;
  out.span = e.span;
  return out;
}

}  // namespace vorara
