// Assignment statements: plain and chained assignment, augmented assignment on names,
// attributes and items, and the compile-time constants of `NAME = const(expr)`.
#include "vorara/compiler/assign.h"

#include "../passes.h"
#include "vesk-pal/text.h"
#include "vorara-parser/ast.h"
#include "vorara/compiler/coerce.h"
#include "vorara/compiler/expr.h"
#include "vorara/compiler/form.h"
#include "vorara/compiler/host_objects.h"
#include "vorara/compiler/names.h"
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

LoweredExpr load_local(uint8_t slot, StaticType type, SourceSpan span) {
  LoweredExpr e;
  e.node = lowered::LoadLocal{slot};
  e.type = type;
  e.span = span;
  return e;
}

// `a = b = value` with plain names only (or any targets in the typed profiles).
void assign_names(CompilerContext& ctx, const std::vector<ast::AstExpr>& targets, LoweredExpr value,
                  std::vector<LoweredStmt>& out) {
  if (ctx.object_mode() && value.type != StaticType::I32 && value.type != StaticType::F32 &&
      value.type != StaticType::Object) {
    auto boxed = box_to_object(ctx, std::move(value));
    if (!boxed) return;
    value = std::move(*boxed);
  }
  std::vector<StoreResolution> stores;
  for (const ast::AstExpr& t : targets) {
    auto store = resolve_store_target(ctx, t, value);
    if (!store) return;
    stores.push_back(std::move(*store));
  }
  // DUP and core conversions cannot move a value between a typed slot and an object one: then
  // the value is kept in a temporary and each target gets its own conversion.
  bool core_conversions = true;
  for (const StoreResolution& s : stores)
    if (s.type != value.type && (s.type == StaticType::Object || value.type == StaticType::Object))
      core_conversions = false;
  if (core_conversions) {
    lowered::AssignMulti multi;
    const StaticType from = value.type;
    multi.value = std::move(value);
    for (const StoreResolution& s : stores) multi.targets.emplace_back(conversion_opcodes(from, s.type), s.target);
    out.push_back(stmt(std::move(multi)));
  } else {
    const SourceSpan span = value.span;
    const StaticType type = value.type;
    const uint8_t slot = declare_temporary(ctx, type);
    std::vector<LoweredStmt> stores_out;
    for (const StoreResolution& s : stores) {
      auto converted = convert_expr(ctx, load_local(slot, type, span), s.type);
      if (!converted) return;
      stores_out.push_back(stmt(lowered::Assign{std::move(*converted), s.target}));
    }
    out.push_back(stmt(lowered::Assign{std::move(value), StoreTarget::local(slot)}));
    for (LoweredStmt& s : stores_out) out.push_back(std::move(s));
  }
  for (const StoreResolution& s : stores) mark_assigned(ctx, s);
}

void unsupported_aug_target(CompilerContext& ctx, const ast::AstExpr& target) {
  push_error(ctx, "VP_UNSUPPORTED_006", target.span, "增量赋值的目标只能是变量或端口");
}

// `obj.attr op= value`: obj once into a temporary, then SETATTR of the in-place result.
void aug_assign_attribute(CompilerContext& ctx, const ast::expr::Attribute& a, uint8_t op, const ast::AstExpr& value,
                          SourceSpan span, std::vector<LoweredStmt>& out) {
  if (!a.value) return;
  auto object = compile_expr(ctx, *a.value);
  if (object) object = box_to_object(ctx, std::move(*object));
  auto v = compile_expr(ctx, value);
  const auto name = intern_name(ctx, a.attr.name, a.attr.span);
  if (!object || !v || !name) return;
  const SourceSpan at = a.value->span;
  // An object in a plain local is read again rather than copied, when the value (a constant or
  // a load) cannot rebind that local between the read and the store.
  const lowered::LoadLocal* local = object->as<lowered::LoadLocal>();
  const lowered::Ext* leaf = v->as<lowered::Ext>();
  const bool simple_value = v->as<lowered::Const>() || v->as<lowered::LoadLocal>() || v->as<lowered::LoadGlobal>() ||
                            v->as<lowered::ConstStr>() || v->as<lowered::LoadDeref>() || (leaf && leaf->operands.empty());
  const bool reread = local && object->type == StaticType::Object && simple_value;
  const uint8_t o = reread ? local->slot : declare_temporary(ctx, StaticType::Object);
  std::vector<LoweredExpr> get;
  get.push_back(load_local(o, StaticType::Object, at));
  auto result = object_binary_op(ctx, make_ext(std::move(get), ext(ExtOp::GETATTR), *name, StaticType::Object, span),
                                 std::move(*v), op, true, span);
  if (!result) return;
  std::vector<LoweredExpr> set;
  set.push_back(load_local(o, StaticType::Object, at));
  set.push_back(std::move(*result));
  if (!reread) out.push_back(stmt(lowered::Assign{std::move(*object), StoreTarget::local(o)}));
  out.push_back(stmt(lowered::ExprStmt{make_ext(std::move(set), ext(ExtOp::SETATTR), *name, StaticType::Object, span)}));
}

// `c[i] op= value`: container and index once into temporaries, then SETITEM of the result.
void aug_assign_item(CompilerContext& ctx, const ast::expr::Subscript& x, uint8_t op, const ast::AstExpr& value,
                     SourceSpan span, std::vector<LoweredStmt>& out) {
  if (!x.value || !x.slice) return;
  auto container = compile_expr(ctx, *x.value);
  if (container) container = box_to_object(ctx, std::move(*container));
  auto index = compile_subscript_index(ctx, *x.slice);
  auto v = compile_expr(ctx, value);
  if (!container || !index || !v) return;
  // A container in a plain local with a constant or plain-local index is read again rather than
  // copied: both reads come before the value is computed, so nothing can rebind them between.
  const lowered::LoadLocal* local = container->as<lowered::LoadLocal>();
  const lowered::Ext* e = index->as<lowered::Ext>();
  const bool constant_index =
      e && ((e->operands.empty() && (e->opcode == ext(ExtOp::LOAD_CONST_OBJ) || e->opcode == ext(ExtOp::LOAD_NONE) ||
                                     e->opcode == ext(ExtOp::LOAD_TRUE) || e->opcode == ext(ExtOp::LOAD_FALSE))) ||
            (e->operands.size() == 1 && e->operands[0].as<lowered::Const>() &&
             (e->opcode == ext(ExtOp::BOX_INT) || e->opcode == ext(ExtOp::BOX_I32) ||
              e->opcode == ext(ExtOp::BOX_F64))));
  const bool simple_index = (index->as<lowered::LoadLocal>() && index->type == StaticType::Object) ||
                            index->as<lowered::ConstStr>() || constant_index;
  const bool reread = local && container->type == StaticType::Object && simple_index;
  const uint8_t c = reread ? local->slot : declare_temporary(ctx, StaticType::Object);
  const uint8_t i = reread ? 0 : declare_temporary(ctx, StaticType::Object);
  const SourceSpan cs = x.value->span, is = x.slice->span;
  const auto index_copy = [&]() { return reread ? *index : load_local(i, StaticType::Object, is); };
  std::vector<LoweredExpr> get;
  get.push_back(load_local(c, StaticType::Object, cs));
  get.push_back(index_copy());
  auto result = object_binary_op(ctx, make_ext(std::move(get), ext(ExtOp::GETITEM), 0, StaticType::Object, span),
                                 std::move(*v), op, true, span);
  if (!result) return;
  std::vector<LoweredExpr> set;
  set.push_back(load_local(c, StaticType::Object, cs));
  set.push_back(index_copy());
  set.push_back(std::move(*result));
  if (!reread) {
    out.push_back(stmt(lowered::Assign{std::move(*container), StoreTarget::local(c)}));
    out.push_back(stmt(lowered::Assign{std::move(*index), StoreTarget::local(i)}));
  }
  out.push_back(stmt(lowered::ExprStmt{make_ext(std::move(set), ext(ExtOp::SETITEM), 0, StaticType::Object, span)}));
}

// `port.state op= value` and `control.property op= value`: the current value read through the
// port or the host's property native, the typed operator, and the store back into the same place.
// The object expression of a control names a control at compile time, so nothing is evaluated
// twice.
void aug_assign_typed(CompilerContext& ctx, const ast::AstExpr& target, const ast::expr::Attribute& a, uint8_t op,
                      const ast::AstExpr& value, SourceSpan span, std::vector<LoweredStmt>& out) {
  if (!a.value) return;
  const ControlPropLookup property = resolve_control_property(ctx, *a.value, a.attr.name, target.span, true);
  if (property.outcome == ControlPropLookup::Outcome::Failed) return;
  std::optional<LoweredExpr> current;
  StoreTarget store;
  StaticType type = StaticType::Object;
  bool conversions = false;
  std::string description;
  if (property.outcome == ControlPropLookup::Outcome::Found) {
    current = host_property_load(ctx, property.ref, target.span);
    auto t = host_property_store(ctx, property.ref, target.span);
    if (!current || !t) return;
    store = *t;
    type = ctx.object_mode() ? StaticType::Object : static_cast<StaticType>(property.ref.static_type);
    conversions = true;
    description = cat("属性 ", property.ref.control, ".", property.ref.property);
  } else {
    // Neither a property nor a port: the port lookup reports it.
    const auto port = resolve_port(ctx, target, target.span, true, true);
    if (!port) return;
    const PortEntry& entry = ctx.contract->ports[ctx.used_ports[*port]];
    LoweredExpr read;
    read.node = lowered::PortRead{*port};
    read.type = entry.value_type;
    read.span = target.span;
    current = std::move(read);
    store = StoreTarget::port(*port);
    type = entry.value_type;
    description = cat("端口 ", entry.name);
  }
  auto v = compile_expr(ctx, value);
  if (!v) return;
  auto result = compile_binary_op(ctx, std::move(*current), op, std::move(*v), span);
  if (!result) return;
  auto converted = coerce_expr(ctx, std::move(*result), type, conversions, description);
  if (!converted) return;
  out.push_back(stmt(lowered::Assign{std::move(*converted), store}));
}

void aug_assign_name(CompilerContext& ctx, const ast::AstExpr& target, std::string_view name, uint8_t op,
                     const ast::AstExpr& value, SourceSpan span, std::vector<LoweredStmt>& out) {
  auto current = compile_name(ctx, name, target.span);
  auto v = compile_expr(ctx, value);
  if (!current || !v) return;
  std::optional<LoweredExpr> result;
  if (ctx.object_mode() && current->type == StaticType::Object)
    result = object_binary_op(ctx, std::move(*current), std::move(*v), op, true, span);
  else
    result = compile_binary_op(ctx, std::move(*current), op, std::move(*v), span);
  if (!result) return;
  auto store = resolve_store_target(ctx, target, *result);
  if (!store) return;
  auto converted = coerce_expr(ctx, std::move(*result), store->type, store->conversions, cat("变量 ", name));
  if (!converted) return;
  out.push_back(stmt(lowered::Assign{std::move(*converted), store->target}));
  mark_assigned(ctx, *store);
}

}  // namespace

bool is_const_call(const CompilerContext& ctx, const ast::AstExpr& value) {
  const auto* call = value.as<ast::expr::Call>();
  if (!call || !call->func) return false;
  const auto* callee = call->func->as<ast::expr::Name>();
  return callee && builtin_kind_of(ctx, callee->id) == 10;
}

void compile_assign(CompilerContext& ctx, const std::vector<ast::AstExpr>& targets, const ast::AstExpr& value,
                    std::vector<LoweredStmt>& out) {
  if (targets.empty()) return;
  if (const auto* n = targets[0].as<ast::expr::Name>(); n && targets.size() == 1 && is_const_call(ctx, value)) {
    compile_const_def(ctx, n->id, targets[0].span, value, std::nullopt);
    return;
  }
  // A call is compiled here, not by compile_expr, so that a call without a value gets the
  // assignment's own message.
  auto v = value.as<ast::expr::Call>() ? compile_call(ctx, value, false) : compile_expr(ctx, value);
  if (v && v->type == StaticType::None) {
    push_error(ctx, "VP_TYPE_009", value.span, "这个调用没有返回值，不能赋给变量");
    v.reset();
  }
  if (!v) {
    for (const ast::AstExpr& t : targets) silence_target_names(ctx, t);
    return;
  }
  if (targets.size() == 1) {
    assign_to_target(ctx, targets[0], std::move(*v), out);
    return;
  }
  bool all_names = true;
  for (const ast::AstExpr& t : targets) all_names = all_names && t.as<ast::expr::Name>();
  if (!ctx.object_mode() || all_names) {
    assign_names(ctx, targets, std::move(*v), out);
    return;
  }
  // Mixed targets: the value once into a temporary, then each target from left to right.
  auto boxed = box_to_object(ctx, std::move(*v));
  if (!boxed) return;
  const SourceSpan span = boxed->span;
  const uint8_t slot = declare_temporary(ctx, StaticType::Object);
  out.push_back(stmt(lowered::Assign{std::move(*boxed), StoreTarget::local(slot)}));
  for (const ast::AstExpr& t : targets) assign_to_target(ctx, t, load_local(slot, StaticType::Object, span), out);
}

void compile_aug_assign(CompilerContext& ctx, const ast::AstExpr& target, uint8_t op, const ast::AstExpr& value,
                        SourceSpan statement, std::vector<LoweredStmt>& out) {
  const bool objects = ctx.object_mode();
  if (const auto* a = target.as<ast::expr::Attribute>()) {
    // Ports and the typed properties of the form's controls (any profile); every other
    // attribute is an object's (max only).
    if (objects && !is_typed_attribute_store(ctx, target)) aug_assign_attribute(ctx, *a, op, value, statement, out);
    else aug_assign_typed(ctx, target, *a, op, value, statement, out);
    return;
  }
  if (const auto* x = target.as<ast::expr::Subscript>(); x && objects) {
    aug_assign_item(ctx, *x, op, value, statement, out);
    return;
  }
  if (const auto* n = target.as<ast::expr::Name>()) {
    aug_assign_name(ctx, target, n->id, op, value, statement, out);
    return;
  }
  unsupported_aug_target(ctx, target);
}

void compile_const_def(CompilerContext& ctx, std::string_view name, SourceSpan name_span, const ast::AstExpr& call,
                       std::optional<StaticType> annotation) {
  const auto& c = *call.as<ast::expr::Call>();
  const FunctionBuilder& b = ctx.builder;
  const std::string key(name);
  if (!b.module_level || b.block_depth > 1) {
    push_error(ctx, "VP_CONST_002", call.span, "const() 只能在模块级的顶层定义");
    ctx.builder.silenced_names.insert(key);
    return;
  }
  if (c.args.size() != 1 || !c.keywords.empty()) {
    push_error(ctx, "VP_CONST_002", call.span, "const() 需要正好一个参数");
    ctx.builder.silenced_names.insert(key);
    return;
  }
  if (ctx.const_definitions.count(key) || ctx.global_index.count(key)) {
    push_error(ctx, "VP_CONST_003", name_span, cat(name, " 已经定义过，常量不能重新赋值"));
    return;
  }
  const ast::AstExpr& argument = c.args[0];
  auto v = compile_expr(ctx, argument);
  if (v && annotation) v = coerce_expr(ctx, std::move(*v), *annotation, true, cat("常量 ", name));
  if (!v) {
    ctx.builder.silenced_names.insert(key);
    return;
  }
  const auto* k = v->as<lowered::Const>();
  if (!k) {
    push_error(ctx, "VP_CONST_002", argument.span, "const() 的参数必须能在编译期算出");
    ctx.builder.silenced_names.insert(key);
    return;
  }
  ctx.const_definitions[key] = ConstDefinition{v->type, k->word};
}

}  // namespace vorara
