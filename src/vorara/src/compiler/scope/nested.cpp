// Nested defs and lambdas: each becomes a function of the program, registered where it stands
// (its closure value built there) and compiled after the functions registered before it.
#include <algorithm>
#include <set>

#include "../funcs/ast_walk.h"
#include "../funcs/funcs.h"
#include "scope.h"
#include "vesk-pal/text.h"
#include "vorara/compiler/coerce.h"
#include "vorara/compiler/expr.h"
#include "vorara/compiler/names.h"
#include "vorara/compiler/stmt.h"
#include "vorara/compiler/store.h"
#include "vorara/isa.h"

namespace vorara {

using vesk_pal::cat;

namespace {

constexpr uint16_t ext(ExtOp o) { return static_cast<uint16_t>(o); }

// A name read twice is listed twice; the caller's set removes the repeats.
void collect_expr_names(const ast::AstExpr& e, std::vector<std::string>& out) {
  if (const auto* n = e.as<ast::expr::Name>()) out.push_back(n->id);
  scope::for_each_subexpr(e, [&](const ast::AstExpr& sub) { collect_expr_names(sub, out); });
}

// Matches just the bare names; a missing annotation gives false. Registered nested functions have
// return type Object, which leaves no place for a fixed-width result.
bool fixed_width_annotation(const ast::AstExpr* e) {
  const auto* n = e ? e->as<ast::expr::Name>() : nullptr;
  return n && (n->id == "i32" || n->id == "f32");
}

}  // namespace

// Appends the function's entry and its pending body; its number, or none past the table's limit.
std::optional<uint16_t> register_nested_function(CompilerContext& ctx, std::string name, const Signature& sig,
                                          uint32_t offset, SourceSpan span, PendingFunction pending) {
  // Numbers are 16 bits and start at 1, so a table of 65533 entries still takes one more, numbered
  // 65534, and the next is refused.
  if (ctx.function_table.size() >= 0xFFFE) {
    push_error(ctx, "VP_LIMIT_001", span, "函数太多（最多 65534 个）");
    return std::nullopt;
  }
  FunctionEntry fe;
  fe.name = std::move(name);
  fe.params = sig.params;
  fe.return_type = StaticType::Object;
  fe.def_line = source_line_col(ctx.line_starts, ctx.source, offset).line;
  fe.kwonly_count = static_cast<uint8_t>(std::min<size_t>(sig.kwonly_count, 255));
  fe.has_varargs = sig.has_varargs;
  fe.has_kwargs = sig.has_kwargs;
  fe.posonly_count = sig.posonly_count;
  ctx.function_table.push_back(std::move(fe));
  // The number is the table's size after the append, so entry k lies at index k - 1.
  pending.number = static_cast<uint16_t>(ctx.function_table.size());
  // A method of a class body belongs to that class; any other nested function to the scope
  // of the function it stands in.
  if (!pending.class_prefix) {
    // Taken from the builder now, because by the time the queued body is compiled ctx.builder has
    // been replaced.
    pending.class_prefix = ctx.builder.class_prefix;
    pending.member_alias = ctx.builder.member_alias;
    pending.form_method = ctx.builder.form_method;
  }
  ctx.pending_functions.push_back(pending);
  return pending.number;
}

std::optional<LoweredExpr> closure_value(CompilerContext& ctx, uint16_t number, Signature sig, uint32_t position,
                                         SourceSpan span) {
  const std::vector<std::string> names =
      signature_names(sig.params, sig.positional_count, sig.posonly_count, sig.kwonly_count,
                      sig.has_varargs, sig.has_kwargs);
  std::vector<std::string> free_names;
  // Closures are looked up by the source position where the def or lambda starts; without an entry
  // the function captures nothing.
  if (auto it = ctx.closures.find(position); it != ctx.closures.end()) free_names = it->second.free_names;
  return build_function_object(ctx, number, &names, std::move(sig.positional_defaults),
                               std::move(sig.kwonly_defaults), free_names, span);
}

// Works in the order the statement runs: decorators, parameter defaults, closure value, decorator
// calls, then the store. The function is registered in between, and its body waits in the queue.
// Any exit before the closure value exists adds the name to silenced_names, as nothing will be
// stored in it.
void compile_nested_def(CompilerContext& ctx, const ast::AstStmt& stmt, std::vector<LoweredStmt>& out) {
  const auto& def = *stmt.as<ast::stmt::FunctionDef>();
  const std::string& name = def.name.name;
  out.push_back(LoweredStmt{lowered::LineMark{stmt.span.start}});
  const std::string shown = cat("函数 ", name);
  auto give_up = [&] { ctx.builder.silenced_names.insert(name); };
  if (def.is_async) {
    push_error(ctx, "VP_UNSUPPORTED_001", stmt.span, "不支持 async 函数");
    return give_up();
  }
  if (fixed_width_annotation(def.returns.get())) {
    CompileDiagnostic& d = push_error(ctx, "VP_TYPE_004", def.name.span, cat(shown, " 写在函数里，返回值不能标注 i32/f32"));
    set_hint(d, "嵌套的函数返回对象；去掉返回类型标注");
    return give_up();
  }
  // Decorators run before the defaults, as in Python.
  std::vector<LoweredExpr> decorators;
  bool failed = false;
  for (const ast::AstDecorator& d : def.decorators) {
    auto v = compile_expr(ctx, d.expr);
    if (v) v = box_to_object(ctx, std::move(*v));
    if (v) decorators.push_back(std::move(*v));
    else failed = true;
  }
  // Compiled even when a decorator has failed, so that errors in the parameter list are reported
  // too; the failure is acted on afterwards.
  auto sig = compile_param_list(ctx, shown, def.args.get());
  if (failed || !sig) return give_up();

  PendingFunction pending;
  // The queue holds a pointer to the statement, so the tree must stay in place until the body has
  // been compiled.
  pending.def = &stmt;
  // A def in a block of the module body is named as a top-level one; one in a block of a class
  // body as a method of that class.
  const std::optional<std::string> cls = ctx.builder.class_body;
  const std::string member = cls ? cat(*cls, ".", name) : name;
  // In a function `outer`, a def `f` is named `outer.<locals>.f`; in a block of the body of a
  // module-level class C it is `C.f`.
  std::string qualified = ctx.builder.module_level ? member : cat(ctx.builder.name, ".<locals>.", member);
  if (cls) pending.class_prefix = *cls;
  const auto number = register_nested_function(ctx, std::move(qualified), *sig, stmt.span.start, stmt.span, pending);
  if (!number) return give_up();
  // Registration only reads the signature, while this call moves it away with its defaults, so the
  // two cannot change places.
  auto value = closure_value(ctx, *number, std::move(*sig), stmt.span.start, stmt.span);
  if (!value) return give_up();
  // The decorator nearest the def is applied first. For `@a` above `@b`, i = 1 gives b(f) and i =
  // 0 then gives a(b(f)); each call lists the callee before its argument.
  for (size_t i = decorators.size(); i-- > 0;) {
    std::vector<LoweredExpr> call;
    call.push_back(std::move(decorators[i]));
    call.push_back(std::move(*value));
    value = make_ext(std::move(call), ext(ExtOp::CALL_OBJ), 1, StaticType::Object, stmt.span);
  }
  // Inside a class body the function becomes an item of the namespace dict, and no variable of
  // that name is stored.
  if (cls) {
    // __vpns__["name"] = value
    auto ns = compile_name(ctx, "__vpns__", def.name.span);
    ConstantEntry key;
    key.kind = ConstantEntry::Text;
    key.bytes = name;
    const auto index = ns ? add_object_constant(ctx, std::move(key), def.name.span) : std::nullopt;
    if (!index) return;
    std::vector<LoweredExpr> ops;
    ops.push_back(std::move(*ns));
    ops.push_back(make_ext({}, ext(ExtOp::LOAD_CONST_OBJ), *index, StaticType::Object, def.name.span));
    ops.push_back(std::move(*value));
    out.push_back(LoweredStmt{lowered::ExprStmt{make_ext(std::move(ops), ext(ExtOp::SETITEM), 0, StaticType::Object, stmt.span)}});
    return;
  }
  auto store = resolve_store_name(ctx, name, def.name.span, *value);
  if (!store) return;
  mark_assigned(ctx, *store);
  out.push_back(LoweredStmt{lowered::Assign{std::move(*value), store->target}});
}

std::optional<LoweredExpr> compile_lambda(CompilerContext& ctx, const ast::AstExpr& e) {
  const auto& l = *e.as<ast::expr::Lambda>();
  auto sig = compile_param_list(ctx, "lambda", l.args.get());
  if (!sig) return std::nullopt;
  const FunctionBuilder& b = ctx.builder;
  std::string prefix;
  // Keeps the part of the enclosing function's name up to its first dot: in `Point.move` the
  // lambda is named `Point.<lambda>7` if it gets number 7.
  if (b.class_prefix && b.name.find('.') != std::string::npos) prefix = b.name.substr(0, b.name.find('.')) + ".";
  // Inside a comprehension, the loop variables the body reads are captured through their cells.
  if (!b.scoped_bindings.empty() && l.body) {
    // Parameters hide loop variables of the same name. In `[lambda x: x + i for i in r]` the
    // body's names are x and i; x is a parameter and is skipped, so only i is captured.
    std::set<std::string> params;
    std::vector<std::string> names;
    collect_expr_names(*l.body, names);
    if (l.args) {
      for (const auto* list : {&l.args->posonlyargs, &l.args->args, &l.args->kwonlyargs})
        for (const ast::AstArg& a : *list) params.insert(a.name.name);
      for (const ast::AstArg* star : {l.args->vararg.get(), l.args->kwarg.get()})
        if (star) params.insert(star->name.name);
    }
    std::set<std::string> captured;
    if (auto it = ctx.closures.find(e.span.start); it != ctx.closures.end())
      captured.insert(it->second.free_names.begin(), it->second.free_names.end());
    const size_t before = captured.size();
    for (const std::string& name : names) {
      if (params.count(name)) continue;
      const bool scoped = std::any_of(b.scoped_bindings.begin(), b.scoped_bindings.end(),
                                      [&](const auto& binding) { return binding.first == name; });
      if (!scoped) continue;
      // The capture shares the variable's cell, so the comprehension must have made one before the
      // lambda is compiled.
      if (!b.comprehension_cells.count(name)) {
        push_error(ctx, "VP_INTERNAL_001", e.span, cat("推导式的循环变量 ", name, " 没有单元（这是编译器的错误）"));
        return std::nullopt;
      }
      captured.insert(name);
    }
    // Written back to ctx.closures because both closure_value below and bind_closure_slots, when
    // the body is compiled, look the names up at this position and must agree on them. The set
    // gives them in sorted order; when nothing was added, the existing entry keeps its own order.
    if (captured.size() != before) ctx.closures[e.span.start].free_names.assign(captured.begin(), captured.end());
  }
  // The number that registration is about to assign, which makes the lambda's name unique in the
  // table.
  const size_t n = ctx.function_table.size() + 1;
  PendingFunction pending;
  pending.lambda = &e;
  const auto number = register_nested_function(ctx, cat(prefix, "<lambda>", n), *sig, e.span.start, e.span, pending);
  if (!number) return std::nullopt;
  return closure_value(ctx, *number, std::move(*sig), e.span.start, e.span);
}

// Replaces ctx.builder with a new one for this function and does not restore the old one. The
// pending entry must hold either a def or a lambda, since the lambda's span is read whenever there
// is no def.
std::vector<LoweredStmt> compile_pending_function(CompilerContext& ctx, const PendingFunction& pending) {
  std::vector<LoweredStmt> out;
  if (pending.number == 0 || pending.number > ctx.function_table.size()) return out;
  // A copy: nested defs and lambdas of the body append to the table.
  const FunctionEntry fe = ctx.function_table[pending.number - 1];
  FunctionBuilder b = FunctionBuilder::named(fe.name);
  b.module_level = false;
  b.class_prefix = pending.class_prefix;
  b.member_alias = pending.member_alias;
  b.form_method = pending.form_method;
  b.return_type = StaticType::Object;
  for (const auto& [name, type] : fe.params) {
    b.parameter_names.insert(name);
    b.local_names.insert(name);
    // Parameters take slots 0, 1, 2 and so on in order. The size is read before the push_back, so
    // it is the index of the slot being added.
    b.local_slots.emplace(name, static_cast<uint8_t>(std::min<size_t>(b.slots.size(), 255)));
    b.slots.push_back({name, true, type});
    b.assigned_names.insert(name);
  }
  const auto* def = pending.def ? pending.def->as<ast::stmt::FunctionDef>() : nullptr;
  const auto* lambda = pending.lambda ? pending.lambda->as<ast::expr::Lambda>() : nullptr;
  std::optional<ScopeInfo> scope;
  if (def) {
    scope = analyze_scope(def->body);
    for (const std::string& g : scope->global_names)
      if (b.parameter_names.count(g))
        push_error(ctx, "VP_NAME_006", pending.def->span, cat(g, " 是参数，不能声明为 global"));
    for (const auto& [name, span] : scope->nonlocal_declarations)
      if (b.parameter_names.count(name)) push_error(ctx, "VP_NAME_006", span, cat(name, " 是参数，不能声明为 nonlocal"));
    // The body's own names are entered before any statement is compiled, so that a read standing
    // above the first assignment already finds a local.
    for (const std::string& n : typed_local_names(*scope, {})) b.local_names.insert(n);
  }
  ctx.builder = std::move(b);
  const uint32_t position = def ? pending.def->span.start : pending.lambda->span.start;
  const SourceSpan span = def ? pending.def->span : pending.lambda->span;
  // Runs on the new builder with the parameters already in their slots, and emits the cells before
  // any code of the body can use them.
  bind_closure_slots(ctx, position, fe.params.size(), span, out);

  if (def) {
    if (contains_yield(def->body)) out.push_back(LoweredStmt{lowered::GenStart{}});
    compile_block(ctx, def->body, out);
  } else if (lambda && lambda->body) {
    // A lambda's body is a single expression, returned boxed because the function's return type is
    // Object.
    out.push_back(LoweredStmt{lowered::LineMark{lambda->body->span.start}});
    auto v = compile_expr(ctx, *lambda->body);
    if (v) v = box_to_object(ctx, std::move(*v));
    if (v) out.push_back(LoweredStmt{lowered::Return{std::move(*v)}});
  }
  return out;
}

}  // namespace vorara
