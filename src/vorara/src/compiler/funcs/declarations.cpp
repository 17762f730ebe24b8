// Module-level declarations: `import` and `from … import` in object mode, `global` inside a
// function, the binding of a module def (its evaluated defaults, and its value with the
// decorators applied where a global of its name exists), and the field initialisers of the
// script's form class.
#include <unordered_map>

#include "funcs.h"
#include "vesk-pal/text.h"
#include "vorara/compiler/coerce.h"
#include "vorara/compiler/expr.h"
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

// Where a statement that binds a name to an object stores it: the global in module code (or
// for a name declared global), else a local of the function; the variable must hold objects.
std::optional<StoreTarget> object_name_target(CompilerContext& ctx, const std::string& name, SourceSpan span) {
  FunctionBuilder& b = ctx.builder;
  auto wrong_type = [&](StaticType t) -> std::optional<StoreTarget> {
    push_error(ctx, "VP_TYPE_002", span, cat("变量 ", name, " 是 ", type_name(t), "，不能用来接异常"));
    return std::nullopt;
  };
  std::optional<StoreTarget> target;
  if (!b.module_level && !b.declared_globals.count(name)) {
    if (auto it = b.local_slots.find(name); it != b.local_slots.end()) {
      if (b.slots[it->second].type != StaticType::Object) return wrong_type(b.slots[it->second].type);
      target = StoreTarget::local(it->second);
    } else {
      target = StoreTarget::local(declare_local(ctx, name, StaticType::Object, false));
    }
  } else if (auto g = ctx.global_index.find(name); g != ctx.global_index.end()) {
    if (ctx.globals[g->second].type != StaticType::Object) return wrong_type(ctx.globals[g->second].type);
    target = StoreTarget::global(g->second);
  } else {
    target = StoreTarget::global(declare_late_global(ctx, name, StaticType::Object, false));
  }
  b.assigned_names.insert(name);
  return target;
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

}  // namespace

void compile_import(CompilerContext& ctx, const ast::AstStmt& s, std::vector<LoweredStmt>& out) {
  out.push_back(line_mark(s.span.start));
  for (const ast::AstAlias& alias : s.as<ast::stmt::Import>()->names) {
    const std::string& dotted = alias.name.name;
    const std::string first = dotted.substr(0, dotted.find('.'));
    const std::string bound = alias.asname ? alias.asname->name : first;
    const std::string module = alias.asname ? dotted : first;
    if (module == "vorara" || module == "tolva" || module == "__future__") continue;
    auto value = import_module(ctx, module, alias.span);
    if (!value) continue;
    auto target = object_name_target(ctx, bound, alias.asname ? alias.asname->span : alias.name.span);
    if (target) out.push_back(stmt(lowered::Assign{std::move(*value), *target}));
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
    const ast::AstIdent& shown = alias.asname ? *alias.asname : alias.name;
    auto target = object_name_target(ctx, shown.name, shown.span);
    if (target) out.push_back(stmt(lowered::Assign{std::move(member), *target}));
  }
}

void compile_global(CompilerContext& ctx, const ast::AstStmt& s) {
  for (const ast::AstIdent& n : s.as<ast::stmt::Global>()->names) {
    if (!ctx.global_index.count(n.name))
      set_hint(push_error(ctx, "VP_NAME_006", n.span, cat("全局变量 ", n.name, " 没有在模块级定义")),
               "先在模块级赋初值，例如 `count = 0`，类型由初值确定");
    ctx.builder.declared_globals.insert(n.name);
  }
}

void compile_module_def(CompilerContext& ctx, const ast::AstStmt& s, std::vector<LoweredStmt>& out) {
  const auto& def = *s.as<ast::stmt::FunctionDef>();
  const std::string& plain = def.name.name;
  std::string name = plain;
  if (auto it = ctx.module_defs.internal_names.find(s.span.start); it != ctx.module_defs.internal_names.end())
    name = it->second;
  const auto fn = ctx.function_index.find(name);

  // The defaults run when the def does, so they point at the def's line.
  const size_t first = out.size();
  std::vector<LoweredStmt> defaults;
  emit_def_defaults(ctx, fn != ctx.function_index.end() ? name : plain, defaults);
  if (!defaults.empty()) out.push_back(line_mark(s.span.start));
  for (LoweredStmt& d : defaults) out.push_back(std::move(d));
  if (fn == ctx.function_index.end() || !ctx.object_mode()) return;
  const auto global = ctx.global_index.find(plain);
  if (global == ctx.global_index.end()) return;  // called directly; a read builds the value
  // An event handler is bound to its port, never run as a value (other decorators on it are
  // refused when it is registered).
  if (ctx.function_table[fn->second - 1].event_port_id) return;

  std::vector<LoweredExpr> decorators;
  bool failed = false;
  for (const ast::AstDecorator& d : def.decorators) {
    if (compile_time_decorator(d)) continue;
    auto v = compile_expr(ctx, d.expr);
    if (v) v = box_to_object(ctx, std::move(*v));
    if (v) decorators.push_back(std::move(*v));
    else failed = true;
  }
  auto value = function_value(ctx, fn->second, plain, def.name.span);
  if (failed || !value) return;
  for (size_t i = decorators.size(); i-- > 0;) {
    std::vector<LoweredExpr> operands;
    operands.push_back(std::move(decorators[i]));
    operands.push_back(std::move(*value));
    value = make_ext(std::move(operands), ext(ExtOp::CALL_OBJ), 1, StaticType::Object, s.span);
  }
  if (out.size() == first) out.push_back(line_mark(s.span.start));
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
