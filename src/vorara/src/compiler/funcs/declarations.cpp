// Module-level declarations: `import` and `from … import` in object mode, `global` inside a
// function, annotated assignments and declarations, the binding of a module def (its evaluated defaults, and its value with the
// decorators applied where a global of its name exists), and the field initialisers of the
// script's form class.
#include <algorithm>
#include <unordered_map>

#include "funcs.h"
#include "../scope/scope.h"
#include "vesk-pal/text.h"
#include "vorara/compiler/coerce.h"
#include "vorara/compiler/assign.h"
#include "vorara/compiler/expr.h"
#include "vorara/compiler/store.h"
#include "vorara/isa.h"

namespace vorara {

using vesk_pal::cat;

namespace {

constexpr uint16_t ext(ExtOp o) { return static_cast<uint16_t>(o); }

template <class T>
LoweredStmt stmt(T node) {
  LoweredStmt s;
  s.node = std::move(node);
  return s;
}

LoweredStmt line_mark(uint32_t offset) { return stmt(lowered::LineMark{offset}); }

// The store of an imported module or member into the name it binds.
void bind_imported(CompilerContext& ctx, const ast::AstIdent& name, LoweredExpr value, std::vector<LoweredStmt>& out) {
  auto store = resolve_store_name(ctx, name.name, name.span, value);
  if (!store) return;
  auto converted = convert_expr(ctx, std::move(value), store->type);
  if (!converted) return;
  out.push_back(stmt(lowered::Assign{std::move(*converted), store->target}));
  mark_assigned(ctx, *store);
}

std::optional<LoweredExpr> import_module(CompilerContext& ctx, std::string_view module, SourceSpan span) {
  const auto index = intern_name(ctx, module, span);
  if (!index) return std::nullopt;
  ctx.capabilities |= 0x100;
  return make_ext({}, ext(ExtOp::IMPORT), *index, StaticType::Object, span);
}

// Decorators that the compiler reads itself and that never run as values.
bool compile_time_decorator(const ast::AstDecorator& d) {
  return event_decorator_port(d).has_value() || is_ai_tool_decorator(d);
}

// IMPORT of the packages between the first name of `dotted` and `dotted` itself, outermost
// first, each for its effect only ("a.b.c": "a.b" and "a.b.c").
void import_inner(CompilerContext& ctx, const std::string& dotted, SourceSpan span,
                  std::vector<LoweredStmt>& out) {
  for (size_t i = dotted.find('.') + 1; i <= dotted.size(); ++i) {
    if (i < dotted.size() && dotted[i] != '.') continue;
    if (auto value = import_module(ctx, dotted.substr(0, i), span))
      out.push_back(stmt(lowered::ExprStmt{std::move(*value)}));
  }
}

}  // namespace

void compile_import(CompilerContext& ctx, const ast::AstStmt& s, std::vector<LoweredStmt>& out) {
  out.push_back(line_mark(s.span.start));
  for (const ast::AstAlias& alias : s.as<ast::stmt::Import>()->names) {
    const std::string& dotted = alias.name.name;
    const std::string first = dotted.substr(0, dotted.find('.'));
    const ast::AstIdent bound = alias.asname ? *alias.asname : ast::AstIdent{first, alias.name.span};
    const std::string module = alias.asname ? dotted : first;
    if (module == "vorara" || module == "tolva" || module == "__future__") continue;
    // `import a.b.c` imports a, a.b and a.b.c and binds a; `import a.b.c as x` binds a.b.c.
    auto value = import_module(ctx, module, alias.span);
    if (value) bind_imported(ctx, bound, std::move(*value), out);
    if (!alias.asname && dotted != first) import_inner(ctx, dotted, alias.span, out);
  }
}

void compile_from_import(CompilerContext& ctx, const ast::AstStmt& s, std::vector<LoweredStmt>& out) {
  const auto& from = *s.as<ast::stmt::ImportFrom>();
  out.push_back(line_mark(s.span.start));
  if (from.level > 0 || !from.module) {
    set_hint(push_error(ctx, "VP_UNSUPPORTED_003", s.span, "相对导入（from . import …）还不支持"),
             "写模块的名字：from 模块名 import …");
    return;
  }
  const std::string& module = from.module->name;
  if (module == "__future__" || module == "tolva") return;
  for (const ast::AstAlias& alias : from.names)
    if (alias.name.name == "*") {
      push_error(ctx, "VP_UNSUPPORTED_003", s.span, "不支持 `from … import *`，请写出要用的名字");
      return;
    }
  auto value = import_module(ctx, module, from.module->span);
  if (!value) return;
  const uint8_t holder = declare_temporary(ctx, StaticType::Object);
  out.push_back(stmt(lowered::Assign{std::move(*value), StoreTarget::local(holder)}));
  for (const ast::AstAlias& alias : from.names) {
    const auto name = intern_name(ctx, alias.name.name, alias.name.span);
    if (!name) continue;
    LoweredExpr load;
    load.node = lowered::LoadLocal{holder};
    load.type = StaticType::Object;
    load.span = alias.span;
    std::vector<LoweredExpr> operands;
    operands.push_back(std::move(load));
    LoweredExpr member = make_ext(std::move(operands), ext(ExtOp::GETATTR), *name, StaticType::Object, alias.span);
    bind_imported(ctx, alias.asname ? *alias.asname : alias.name, std::move(member), out);
  }
}

void compile_annotated_assign(CompilerContext& ctx, const ast::AstStmt& s, std::vector<LoweredStmt>& out) {
  const auto& a = *s.as<ast::stmt::AnnAssign>();
  if (!a.target || !a.annotation) return;
  const auto* target = a.target->as<ast::expr::Name>();
  if (!target) {
    push_error(ctx, "VP_UNSUPPORTED_006", a.target->span, "只能给变量名加类型标注");
    return;
  }
  FunctionBuilder& b = ctx.builder;
  const std::string& name = target->id;
  const SourceSpan span = a.target->span;
  const auto type = annotation_type(ctx, *a.annotation, false);
  if (!type) {
    b.silenced_names.insert(name);
    return;
  }
  if (a.value) {
    if (is_const_call(ctx, *a.value)) {
      compile_const_def(ctx, name, span, *a.value, *type);
      return;
    }
    auto value = compile_expr(ctx, *a.value);
    if (!value) {
      b.silenced_names.insert(name);
      return;
    }
    auto stored = compile_annotated_store(ctx, *a.target, std::move(*value), *type);
    if (!stored) return;
    out.push_back(stmt(lowered::Assign{std::move(stored->value), stored->store.target}));
    mark_assigned(ctx, stored->store);
    return;
  }

  // A declaration: the variable gets its type now and its value later.
  if (!check_assignable_name(ctx, name, span)) return;
  if (b.module_level) {
    if (ctx.global_index.count(name)) {
      push_error(ctx, "VP_TYPE_002", span, cat("全局变量 ", name, " 已经定义过"));
      return;
    }
    const uint16_t index = declare_late_global(ctx, name, *type, false);
    ctx.globals[index].annotated = true;
    return;
  }
  if (b.cell_slots.count(name)) {
    // An inner function shares the variable through a cell, which holds an object.
    if (*type != StaticType::Object)
      set_hint(push_error(ctx, "VP_TYPE_002", span, cat("变量 ", name, " 被里面的函数用到，不能标注为 ", type_name(*type))),
               "去掉 i32/f32 标注（max 档没写类型就是对象）");
  } else if (b.declared_globals.count(name)) {
    push_error(ctx, "VP_UNSUPPORTED_006", span, "global 变量不能在函数里重新标注类型");
  } else if (b.local_slots.count(name)) {
    push_error(ctx, "VP_TYPE_002", span, cat("变量 ", name, " 已经有类型"));
  } else {
    declare_local(ctx, name, *type, true);
    b.local_names.insert(name);
  }
}

void compile_global(CompilerContext& ctx, const ast::AstStmt& s) {
  for (const ast::AstIdent& n : s.as<ast::stmt::Global>()->names) {
    const auto g = ctx.global_index.find(n.name);
    // A name another function only read is no more defined for that.
    if (g == ctx.global_index.end() || ctx.globals[g->second].undefined)
      set_hint(push_error(ctx, "VP_NAME_006", n.span, cat("全局变量 ", n.name, " 没有在模块级定义")),
               "先在模块级赋初值，例如 `count = 0`，类型由初值确定");
    ctx.builder.declared_globals.insert(n.name);
  }
}

void compile_module_def(CompilerContext& ctx, const ast::AstStmt& s, std::vector<LoweredStmt>& out) {
  const auto& def = *s.as<ast::stmt::FunctionDef>();
  if (ctx.builder.block_depth > 1) {
    // A def inside an if, a loop or a try is not registered by the program pass: under max it
    // becomes a function value stored in its global where it runs, unless a top-level def of
    // the same name is called directly elsewhere.
    // In a block of a class body it is a method, stored in the class's namespace.
    if (ctx.object_mode() && (ctx.builder.class_body || !ctx.function_index.count(def.name.name)))
      return compile_nested_def(ctx, s, out);
    push_error(ctx, "VP_UNSUPPORTED_001", s.span, "编译器还不能翻译这条语句");
    return;
  }
  const std::string& plain = def.name.name;
  std::string name = plain;
  if (auto it = ctx.module_defs.internal_names.find(s.span.start); it != ctx.module_defs.internal_names.end())
    name = it->second;
  const auto fn = ctx.function_index.find(name);

  // Where a global holds the function, its value (decorators applied) is stored there;
  // otherwise the function is called directly and a read builds the value. An event handler is
  // bound to its port, never run as a value (other decorators on it are refused when it is
  // registered).
  const auto global = ctx.global_index.find(plain);
  const bool binds = fn != ctx.function_index.end() && ctx.object_mode() && global != ctx.global_index.end() &&
                     !ctx.function_table[fn->second - 1].event_port_id;

  // As in Python: the decorator expressions first, then the defaults, then the decorators
  // applied from the last to the first.
  std::vector<LoweredExpr> decorators;
  bool failed = false;
  if (binds) {
    for (const ast::AstDecorator& d : def.decorators) {
      if (compile_time_decorator(d)) continue;
      auto v = compile_expr(ctx, d.expr);
      if (v) v = box_to_object(ctx, std::move(*v));
      if (v) decorators.push_back(std::move(*v));
      else failed = true;
    }
  }
  std::vector<LoweredStmt> defaults;
  emit_def_defaults(ctx, fn != ctx.function_index.end() ? name : plain, defaults);
  std::vector<LoweredStmt> early;  // decorator values kept while the defaults run
  if (!failed && !defaults.empty()) {
    for (LoweredExpr& d : decorators) {
      const uint8_t holder = declare_temporary(ctx, StaticType::Object);
      const SourceSpan span = d.span;
      early.push_back(stmt(lowered::Assign{std::move(d), StoreTarget::local(holder)}));
      d = LoweredExpr{};
      d.node = lowered::LoadLocal{holder};
      d.type = StaticType::Object;
      d.span = span;
    }
  }
  std::optional<LoweredExpr> value;
  if (binds) value = function_value(ctx, fn->second, plain, def.name.span);
  const bool stores = binds && !failed && value;
  if (early.empty() && defaults.empty() && !stores) return;

  // The def's own line, where its defaults and decorators run.
  out.push_back(line_mark(s.span.start));
  if (stores)
    for (LoweredStmt& e : early) out.push_back(std::move(e));
  for (LoweredStmt& d : defaults) out.push_back(std::move(d));
  if (!stores) return;
  for (size_t i = decorators.size(); i-- > 0;) {
    std::vector<LoweredExpr> operands;
    operands.push_back(std::move(decorators[i]));
    operands.push_back(std::move(*value));
    value = make_ext(std::move(operands), ext(ExtOp::CALL_OBJ), 1, StaticType::Object, s.span);
  }
  out.push_back(stmt(lowered::Assign{std::move(*value), StoreTarget::global(global->second)}));
  ctx.builder.assigned_names.insert(plain);
}

void compile_form_fields(CompilerContext& ctx, const ast::AstStmt& s, std::vector<LoweredStmt>& out) {
  const auto& cls = *s.as<ast::stmt::ClassDef>();
  const auto form = ctx.global_index.find("<form>");
  if (!ctx.object_mode() || !ctx.host || form == ctx.global_index.end() || cls.name.name != ctx.host->form_class_name)
    return;
  for (const ast::AstStmt& member : cls.body) {
    const ast::AstExpr* value = nullptr;
    std::vector<const ast::AstExpr*> targets;
    if (const auto* a = member.as<ast::stmt::AnnAssign>(); a && a->value && a->target && a->target->as<ast::expr::Name>()) {
      value = a->value.get();
      targets.push_back(a->target.get());
    } else if (const auto* a = member.as<ast::stmt::Assign>(); a && a->value) {
      value = a->value.get();
      for (const ast::AstExpr& t : a->targets) targets.push_back(&t);
    }
    bool plain = value != nullptr;
    for (const ast::AstExpr* t : targets) plain = plain && t->as<ast::expr::Name>();
    if (!plain) continue;
    out.push_back(line_mark(member.span.start));
    auto v = compile_expr(ctx, *value);
    if (v) v = box_to_object(ctx, std::move(*v));
    if (!v) continue;
    const uint8_t holder = declare_temporary(ctx, StaticType::Object);
    out.push_back(stmt(lowered::Assign{std::move(*v), StoreTarget::local(holder)}));
    for (const ast::AstExpr* t : targets) {
      const auto name = intern_name(ctx, t->as<ast::expr::Name>()->id, t->span);
      if (!name) continue;
      LoweredExpr object;
      object.node = lowered::LoadGlobal{form->second};
      object.type = StaticType::Object;
      object.span = t->span;
      LoweredExpr held;
      held.node = lowered::LoadLocal{holder};
      held.type = StaticType::Object;
      held.span = t->span;
      std::vector<LoweredExpr> operands;
      operands.push_back(std::move(object));
      operands.push_back(std::move(held));
      out.push_back(stmt(lowered::ExprStmt{make_ext(std::move(operands), ext(ExtOp::SETATTR), *name, StaticType::Object, t->span)}));
    }
  }
}

void declare_def_globals(CompilerContext& ctx, const std::vector<ast::AstStmt>& stmts) {
  if (!ctx.object_mode()) return;
  std::unordered_map<std::string, uint32_t> counts;
  for (const ast::AstStmt& s : stmts)
    if (const auto* def = s.as<ast::stmt::FunctionDef>()) ++counts[def->name.name];
  for (const ast::AstStmt& s : stmts) {
    const auto* def = s.as<ast::stmt::FunctionDef>();
    if (!def || ctx.global_index.count(def->name.name)) continue;
    size_t run_time = 0;
    for (const ast::AstDecorator& d : def->decorators) run_time += compile_time_decorator(d) ? 0 : 1;
    if (run_time > 0 || counts[def->name.name] > 1)
      declare_late_global(ctx, def->name.name, StaticType::Object, true);
  }
}

}  // namespace vorara
