// `for` loops: the counted loop over `range()` on three hidden int slots (FOR_PREP, FOR_NEXT),
// and the iterator loop of the max profile (GET_ITER, FOR_ITER) with unpacking targets.
#include <algorithm>
#include <iterator>

#include "../passes.h"
#include "vesk-pal/text.h"
#include "vorara-parser/ast.h"
#include "vorara/compiler/assign.h"
#include "vorara/compiler/coerce.h"
#include "vorara/compiler/expr.h"
#include "vorara/compiler/stmt.h"
#include "vorara/compiler/store.h"

namespace vorara {

namespace ast = vorara_parser;

namespace {

template <class T>
LoweredStmt stmt(T node) {
  LoweredStmt s;
  s.node = std::move(node);
  return s;
}

LoweredExpr load_local(uint8_t slot, StaticType type, SourceSpan span) {
  LoweredExpr e;
  e.node = lowered::LoadLocal{slot};
  e.type = type;
  e.span = span;
  return e;
}

// A call `range(a[, b[, c]])` of the builtin, with plain positional arguments only.
const ast::expr::Call* range_call(const CompilerContext& ctx, const ast::AstExpr& iterable) {
  const auto* call = iterable.as<ast::expr::Call>();
  if (!call || !call->func || !call->keywords.empty() || call->args.empty() || call->args.size() > 3) return nullptr;
  const auto* callee = call->func->as<ast::expr::Name>();
  if (!callee || callee->id != "range" || builtin_kind_of(ctx, "range") != 9) return nullptr;
  for (const ast::AstExpr& a : call->args)
    if (a.as<ast::expr::Starred>()) return nullptr;
  if (ctx.object_mode() && (ctx.global_index.count("range") || ctx.function_index.count("range") ||
                            ctx.builder.local_slots.count("range")))
    return nullptr;
  return call;
}

// The names definitely assigned after a loop: those after the else block, narrowed by every
// `break` the body took.
std::set<std::string> merge_assigned_sets(const LoopFrame& frame, const std::set<std::string>& after_else) {
  if (!frame.has_break || !frame.break_snapshot) return after_else;
  std::set<std::string> out;
  std::set_intersection(after_else.begin(), after_else.end(), frame.break_snapshot->begin(),
                        frame.break_snapshot->end(), std::inserter(out, out.begin()));
  return out;
}

// Body and else block of a loop whose record is `loop`, starting from `before`; the names
// assigned by the loop's own stores (already added) count only inside the body.
template <class Loop>
bool compile_loop_blocks(CompilerContext& ctx, const ast::stmt::For& f, const std::set<std::string>& before,
                         Loop& loop) {
  FunctionBuilder& b = ctx.builder;
  const size_t deletions = b.deleted_names.size();
  b.loop_frames.push_back({});
  compile_block(ctx, f.body, loop.body);
  const LoopFrame frame = std::move(b.loop_frames.back());
  b.loop_frames.pop_back();
  // The body may run zero times, or delete a name before it ends or continues.
  b.assigned_names = before;
  b.forget_deleted(b.assigned_names, deletions);
  const bool else_falls = compile_block(ctx, f.orelse, loop.else_body);
  b.assigned_names = merge_assigned_sets(frame, b.assigned_names);
  return else_falls || frame.has_break;
}

// After the loop's header failed: the body and else block are still compiled for their own
// diagnostics, with the target's names silenced, and nothing is appended.
bool discard_loop(CompilerContext& ctx, const ast::stmt::For& f) {
  silence_target_names(ctx, *f.target);
  const std::set<std::string> before = ctx.builder.assigned_names;
  lowered::While scratch;
  compile_loop_blocks(ctx, f, before, scratch);
  ctx.builder.assigned_names = before;
  return true;
}

bool counted_loop(CompilerContext& ctx, const ast::AstStmt& s, const ast::expr::Call& range,
                  std::vector<LoweredStmt>& out) {
  const auto& f = *s.as<ast::stmt::For>();
  std::vector<LoweredExpr> args;
  bool failed = false;
  for (const ast::AstExpr& a : range.args) {
    auto v = compile_expr(ctx, a);
    if (v) v = coerce_expr(ctx, std::move(*v), StaticType::Int, false, "range() 的参数");
    if (v) args.push_back(std::move(*v));
    else failed = true;
  }
  if (failed) return discard_loop(ctx, f);
  lowered::ForRange loop;
  if (args.size() == 1) {
    loop.stop = std::move(args[0]);
  } else {
    loop.start = std::move(args[0]);
    loop.stop = std::move(args[1]);
    if (args.size() == 3) loop.step = std::move(args[2]);
  }
  if (loop.step) {
    const auto* k = loop.step->as<lowered::Const>();
    if (k && (k->word & 0xFFFFFFFFull) == 0)
      set_hint(range_step_zero_warning(ctx, f.iter->span), "执行到这里一定会引发 ValueError");
    loop.prepare = !k || (k->word & 0xFFFFFFFFull) == 0;
  }
  auto store = resolve_store_target(ctx, *f.target, make_const(0, StaticType::Int, f.target->span));
  if (!store) return discard_loop(ctx, f);
  loop.box = store->type == StaticType::Object;
  loop.slot = alloc_temp_int(ctx);
  alloc_temp_int(ctx);
  alloc_temp_int(ctx);
  loop.target = store->target;
  if (store->type == StaticType::F32 || store->type == StaticType::Float) {
    // FOR_NEXT pushes an int: a float variable takes the counter converted from a temporary.
    const uint8_t counter = alloc_temp_int(ctx);
    loop.target = StoreTarget::local(counter);
    auto converted = convert_expr(ctx, load_local(counter, StaticType::Int, f.target->span), store->type);
    if (!converted) return discard_loop(ctx, f);
    loop.body.push_back(stmt(lowered::Assign{std::move(*converted), store->target}));
  }
  const std::set<std::string> before = ctx.builder.assigned_names;
  mark_assigned(ctx, *store);
  const bool falls = compile_loop_blocks(ctx, f, before, loop);
  out.push_back(stmt(std::move(loop)));
  return falls;
}

bool iterator_loop(CompilerContext& ctx, const ast::AstStmt& s, std::vector<LoweredStmt>& out) {
  const auto& f = *s.as<ast::stmt::For>();
  auto iterable = compile_expr(ctx, *f.iter);
  if (iterable) iterable = box_to_object(ctx, std::move(*iterable));
  if (!iterable) return discard_loop(ctx, f);
  lowered::ForIter loop;
  loop.iterable = std::move(*iterable);
  loop.iterator_slot = alloc_temp_object(ctx);
  // The loop's targets count as assigned only inside the body: the loop may run zero times.
  const std::set<std::string> before = ctx.builder.assigned_names;
  std::optional<UnpackPlan> plan;
  bool unpack = false;
  if (const auto* t = f.target->as<ast::expr::Tuple>()) {
    plan = plan_unpack(ctx, t->elts);
    unpack = true;
  } else if (const auto* l = f.target->as<ast::expr::List>()) {
    plan = plan_unpack(ctx, l->elts);
    unpack = true;
  } else {
    plan = plan_unpack_one(ctx, *f.target);
  }
  if (!plan) {
    ctx.builder.assigned_names = before;
    return discard_loop(ctx, f);
  }
  if (!plan->starred) {
    loop.targets = std::move(plan->targets);
    loop.unpack = unpack;
  } else {
    const size_t count = plan->targets.size();
    const uint8_t item = alloc_temp_object(ctx);
    loop.targets.push_back(StoreTarget::local(item));
    auto values = call_unpack_ex(ctx, load_local(item, StaticType::Object, f.target->span), *plan->starred, count);
    if (!values) {
      ctx.builder.assigned_names = before;
      return discard_loop(ctx, f);
    }
    loop.body.push_back(stmt(lowered::Unpack{std::move(*values), std::move(plan->targets)}));
  }
  for (LoweredStmt& follow : plan->follow_up) loop.body.push_back(std::move(follow));
  const bool falls = compile_loop_blocks(ctx, f, before, loop);
  out.push_back(stmt(std::move(loop)));
  return falls;
}

}  // namespace

bool compile_for(CompilerContext& ctx, const ast::AstStmt& s, std::vector<LoweredStmt>& out) {
  const auto& f = *s.as<ast::stmt::For>();
  if (!f.target || !f.iter) return true;
  if (f.is_async) {
    push_error(ctx, "VP_UNSUPPORTED_001", s.span, "不支持 async for");
    return discard_loop(ctx, f);
  }
  const ast::expr::Call* range = range_call(ctx, *f.iter);
  const bool name_target = f.target->as<ast::expr::Name>() != nullptr;
  if (!ctx.object_mode()) {
    if (!name_target) {
      push_error(ctx, "VP_UNSUPPORTED_006", f.target->span, "for 的循环变量只能是一个名字");
      return discard_loop(ctx, f);
    }
    if (!range) {
      set_hint(push_error(ctx, "VP_UNSUPPORTED_002", f.iter->span, "v0 的 for 只支持 range(...)"),
               "例如 `for i in range(10):`");
      return discard_loop(ctx, f);
    }
  }
  if (range && name_target) return counted_loop(ctx, s, *range, out);
  return iterator_loop(ctx, s, out);
}

}  // namespace vorara
