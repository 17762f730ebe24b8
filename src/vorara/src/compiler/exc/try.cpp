// `try` and `with` statements: try records with their except clauses, else and finally blocks
// and definite assignment across them; `with` lowered into `__enter__`, a protected body and
// `__exit__` on every way out.
#include "vorara/compiler/exc.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "../scope/scope.h"
#include "vesk-pal/text.h"
#include "vorara-parser/ast.h"
#include "vorara/compiler/coerce.h"
#include "vorara/compiler/expr.h"
#include "vorara/compiler/names.h"
#include "vorara/compiler/stmt.h"
#include "vorara/compiler/store.h"
#include "vorara/isa.h"

namespace vorara {

namespace ast = vorara_parser;
using vesk_pal::cat;

namespace {

constexpr uint16_t ext(ExtOp o) { return static_cast<uint16_t>(o); }

template <class T>
LoweredStmt stmt(T node) {
  LoweredStmt s;
  s.node = std::move(node);
  return s;
}

LoweredExpr load_object(uint8_t slot, SourceSpan span) {
  LoweredExpr e;
  e.node = lowered::LoadLocal{slot};
  e.type = StaticType::Object;
  e.span = span;
  return e;
}

LoweredExpr ext0(ExtOp o, SourceSpan span) { return make_ext({}, ext(o), 0, StaticType::Object, span); }

using NameSet = std::set<std::string>;

NameSet intersect(const NameSet& a, const NameSet& b) {
  NameSet out;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.begin()));
  return out;
}

// `if truth(cond): pass` / `else: body` as an If of two arms.
std::optional<LoweredStmt> unless(CompilerContext& ctx, LoweredExpr cond, std::vector<LoweredStmt> body,
                                  uint32_t offset) {
  auto truth = truth_value(ctx, std::move(cond));
  if (!truth) return std::nullopt;
  lowered::If chain;
  IfBranch pass;
  pass.condition = LoweredCond{lowered::CondExpr{std::move(*truth)}};
  pass.jump_to_end = true;
  pass.offset = offset;
  IfBranch otherwise;
  otherwise.condition = LoweredCond{lowered::BoolConst{true}};
  otherwise.body = std::move(body);
  otherwise.offset = offset;
  chain.branches.push_back(std::move(pass));
  chain.branches.push_back(std::move(otherwise));
  return stmt(std::move(chain));
}

// One item of a `with` statement around the remaining items and the body.
void compile_with_items(CompilerContext& ctx, const std::vector<ast::AstWithItem>& items, size_t k,
                        const std::vector<ast::AstStmt>& body, std::vector<LoweredStmt>& out) {
  if (k == items.size()) {
    compile_block(ctx, body, out);
    return;
  }
  const ast::AstWithItem& item = items[k];
  const SourceSpan span = item.span;
  // Each item nests the rest one level deeper, as a nested statement would.
  const LoweringDepthGuard guard(ctx, span);
  if (!guard.ok()) return;
  auto manager = compile_expr(ctx, item.context_expr);
  if (manager) manager = box_to_object(ctx, std::move(*manager));
  if (!manager) {
    if (item.optional_vars) silence_target_names(ctx, *item.optional_vars);
    std::vector<LoweredStmt> discarded;  // still compiled for its diagnostics
    compile_with_items(ctx, items, k + 1, body, discarded);
    return;
  }
  const uint8_t m = alloc_temp_object(ctx);
  out.push_back(stmt(lowered::Assign{std::move(*manager), StoreTarget::local(m)}));
  // __enter__ runs before the protected region: when it or the store fails, __exit__ is not called.
  auto entered = method_call_expr(ctx, load_object(m, span), "__enter__", {}, span);
  if (entered) {
    if (item.optional_vars) assign_to_target(ctx, *item.optional_vars, std::move(*entered), out);
    else out.push_back(stmt(lowered::ExprStmt{std::move(*entered)}));
  }
  const uint8_t inner_handler = alloc_temp_object(ctx);
  const uint8_t outer_handler = alloc_temp_object(ctx);
  const uint8_t finally_slot = alloc_temp_object(ctx);
  const uint8_t caught = alloc_temp_object(ctx);
  const uint8_t raised = alloc_temp_object(ctx);
  out.push_back(stmt(lowered::Assign{ext0(ExtOp::LOAD_FALSE, span), StoreTarget::local(raised)}));

  const NameSet before = ctx.builder.assigned_names;
  const size_t deletions = ctx.builder.deleted_names.size();
  lowered::Try inner;
  inner.handler_slot = inner_handler;
  compile_with_items(ctx, items, k + 1, body, inner.body);
  // An exception that __exit__ swallows leaves the body at any point, also after a del.
  ctx.builder.assigned_names = intersect(before, ctx.builder.assigned_names);
  ctx.builder.forget_deleted(ctx.builder.assigned_names, deletions);

  // except: raised = True; if not __exit__(type(X), X, None): raise X
  auto type_of = load_builtin(ctx, "type", span);
  std::optional<LoweredExpr> exit_with_error;
  if (type_of) {
    std::vector<LoweredExpr> call;
    call.push_back(std::move(*type_of));
    call.push_back(load_object(caught, span));
    std::vector<LoweredExpr> args;
    args.push_back(make_ext(std::move(call), ext(ExtOp::CALL_OBJ), 1, StaticType::Object, span));
    args.push_back(load_object(caught, span));
    args.push_back(ext0(ExtOp::LOAD_NONE, span));
    exit_with_error = method_call_expr(ctx, load_object(m, span), "__exit__", std::move(args), span);
  }
  std::vector<LoweredExpr> none_args;
  for (int i = 0; i < 3; ++i) none_args.push_back(ext0(ExtOp::LOAD_NONE, span));
  auto exit_normally = method_call_expr(ctx, load_object(m, span), "__exit__", std::move(none_args), span);
  if (!exit_with_error || !exit_normally) return;

  std::vector<LoweredStmt> reraise;
  reraise.push_back(stmt(lowered::Raise{load_object(caught, span)}));
  auto check = unless(ctx, std::move(*exit_with_error), std::move(reraise), span.start);
  std::vector<LoweredStmt> close;
  close.push_back(stmt(lowered::ExprStmt{std::move(*exit_normally)}));
  auto finally_check = unless(ctx, load_object(raised, span), std::move(close), span.start);
  if (!check || !finally_check) return;

  ExceptHandler handler;
  handler.name = StoreTarget::local(caught);
  handler.span = span;
  handler.jump_to_end = true;
  handler.body.push_back(stmt(lowered::Assign{ext0(ExtOp::LOAD_TRUE, span), StoreTarget::local(raised)}));
  handler.body.push_back(std::move(*check));
  inner.handlers.push_back(std::move(handler));

  lowered::Try outer;
  outer.has_finally = true;
  outer.finally_slot = finally_slot;
  outer.handler_slot = outer_handler;
  outer.body.push_back(stmt(std::move(inner)));
  outer.finally_body.push_back(std::move(*finally_check));
  out.push_back(stmt(std::move(outer)));
}

}  // namespace

void report_v0_unsupported(CompilerContext& ctx, SourceSpan span, std::string_view keyword) {
  set_hint(push_error(ctx, "VP_UNSUPPORTED_001", span, cat("v0 不支持 ", keyword)), "换用 max 档（VoraRa Dez）");
}

std::optional<LoweredExpr> method_call_expr(CompilerContext& ctx, LoweredExpr receiver, std::string_view name,
                                            std::vector<LoweredExpr> args, SourceSpan span) {
  const auto index = intern_name(ctx, name, span);
  if (!index) return std::nullopt;
  const auto count = static_cast<uint32_t>(args.size());
  std::vector<LoweredExpr> operands;
  operands.push_back(std::move(receiver));
  for (LoweredExpr& a : args) operands.push_back(std::move(a));
  return make_ext(std::move(operands), ext(ExtOp::CALL_METHOD), count << 16 | *index, StaticType::Object, span);
}

bool compile_try(CompilerContext& ctx, const ast::AstStmt& s, std::vector<LoweredStmt>& out) {
  const auto& t = *s.as<ast::stmt::Try>();
  if (!ctx.object_mode()) {
    report_v0_unsupported(ctx, s.span, "try");
    return true;
  }
  if (t.is_star) {
    auto plain = lower_except_star(ctx, s);
    if (!plain) return true;
    // Kept for the whole compilation: nested functions of the clauses point into it.
    auto kept = std::make_shared<const ast::AstStmt>(std::move(*plain));
    ctx.kept_trees.push_back(kept);
    return compile_try(ctx, *kept, out);
  }
  FunctionBuilder& b = ctx.builder;
  const NameSet saved = b.assigned_names;
  std::vector<NameSet> exits;  // the assigned names on every path that reaches the end
  lowered::Try record;
  record.handler_slot = alloc_temp_object(ctx);
  // An exception may leave the body after any of its deletions: a clause starts without them,
  // and the finally block without those of the whole try/except part.
  const size_t deletions = b.deleted_names.size();
  const bool body_falls = compile_block(ctx, t.body, record.body);
  NameSet clause_entry = saved;
  b.forget_deleted(clause_entry, deletions);
  const bool else_falls = compile_block(ctx, t.orelse, record.else_body);
  bool falls = body_falls && else_falls;
  if (falls) exits.push_back(b.assigned_names);

  for (size_t i = 0; i < t.handlers.size(); ++i) {
    const ast::AstExceptHandler& h = t.handlers[i];
    b.assigned_names = clause_entry;
    ExceptHandler handler;
    handler.span = h.span;
    bool usable = true;
    if (!h.type) {
      if (i + 1 < t.handlers.size()) push_error(ctx, "VP_FLOW_005", h.span, "不带类型的 except 必须是最后一个");
    } else {
      auto type = compile_expr(ctx, *h.type);
      if (type) type = box_to_object(ctx, std::move(*type));
      if (type) handler.type = std::move(*type);
      else usable = false;
    }
    if (h.name) handler.name = bind_object_name(ctx, h.name->name, h.name->span);
    b.handler_slots.push_back(record.handler_slot);
    const bool clause_falls = compile_block(ctx, h.body, handler.body);
    b.handler_slots.pop_back();
    if (clause_falls) {
      exits.push_back(b.assigned_names);
      falls = true;
    }
    handler.jump_to_end = clause_falls;
    if (usable) record.handlers.push_back(std::move(handler));
  }

  NameSet after = saved;
  if (!exits.empty()) {
    after = exits.front();
    for (size_t i = 1; i < exits.size(); ++i) after = intersect(after, exits[i]);
  }
  if (!t.finalbody.empty()) {
    NameSet entry = saved;
    b.forget_deleted(entry, deletions);
    b.assigned_names = entry;
    const size_t finally_deletions = b.deleted_names.size();
    record.has_finally = true;
    record.finally_slot = alloc_temp_object(ctx);
    const bool finally_falls = compile_block(ctx, t.finalbody, record.finally_body);
    // After the statement: what the try/except part left, less what the finally block may have
    // deleted, and what the finally block assigned itself.
    b.forget_deleted(after, finally_deletions);
    for (const std::string& name : b.assigned_names)
      if (!entry.count(name)) after.insert(name);
    falls = falls && finally_falls;
  }
  b.assigned_names = std::move(after);
  out.push_back(stmt(std::move(record)));
  return falls;
}

bool compile_with(CompilerContext& ctx, const ast::AstStmt& s, std::vector<LoweredStmt>& out) {
  const auto& w = *s.as<ast::stmt::With>();
  compile_with_items(ctx, w.items, 0, w.body, out);
  return true;
}

}  // namespace vorara
