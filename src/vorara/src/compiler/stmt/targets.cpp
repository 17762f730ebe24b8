// Store targets: where a stored value goes (globals, locals, new variables and their static
// types), the names that may become variables, stores into attributes and items, and unpacking
// with its temporaries.
#include "vorara/compiler/store.h"

#include "../passes.h"
#include "vesk-pal/text.h"
#include "vorara-parser/ast.h"
#include "vorara/compiler/coerce.h"
#include "vorara/compiler/expr.h"
#include "vorara/compiler/host_objects.h"
#include "vorara/compiler/names.h"
#include "vorara/isa.h"

namespace vorara {

namespace ast = vorara_parser;
using vesk_pal::cat;

namespace {

constexpr uint16_t ext(ExtOp o) { return static_cast<uint16_t>(o); }

// These are the types that is_assignable lets cross to and from Object. Str and None are outside
// the set, so a Str value cannot go into an Object variable by that rule, nor an Object into a Str
// one.
bool numeric(StaticType t) {
  return t == StaticType::Bool || t == StaticType::Int || t == StaticType::I32 || t == StaticType::F32 ||
         t == StaticType::Float;
}

template <class T>
LoweredStmt stmt(T node) {
  LoweredStmt s;
  s.node = std::move(node);
  return s;
}

// The type is taken from the caller and not looked up from the slot, so it has to agree with how
// the slot was declared.
LoweredExpr load_local(uint8_t slot, StaticType type, SourceSpan span) {
  LoweredExpr e;
  e.node = lowered::LoadLocal{slot};
  e.type = type;
  e.span = span;
  return e;
}

// A dynamic attribute where only a typed store can go (a loop target, an annotated store) is
// not lowered yet: refused, so no program silently misses it.
void attribute_target_not_ready(CompilerContext& ctx, SourceSpan span) {
  push_error(ctx, "VP_UNSUPPORTED_001", span, "编译器还不能翻译这条语句");
}

bool assign_checked(CompilerContext& ctx, const ast::AstExpr& target, LoweredExpr value,
                    std::vector<LoweredStmt>& out);

// Unpacking into a tuple or list target (object mode).
bool assign_unpack(CompilerContext& ctx, const std::vector<ast::AstExpr>& elements, LoweredExpr value,
                   std::vector<LoweredStmt>& out) {
  // The value is boxed before the targets are planned, because both Unpack and `__unpack_ex__`
  // work on an object.
  auto boxed = box_to_object(ctx, std::move(value));
  if (!boxed) return false;
  auto plan = plan_unpack(ctx, elements);
  if (!plan) return false;
  // For `a, *b, c = v` the plan has starred = 1 and there are 3 elements, so the value becomes
  // `__unpack_ex__(v, 1, 3)` and its result is what Unpack spreads over the three targets.
  if (plan->starred) {
    boxed = call_unpack_ex(ctx, std::move(*boxed), *plan->starred, elements.size());
    if (!boxed) return false;
  }
  // Unpack has to come first: the follow-up statements read the temporaries that it fills.
  out.push_back(stmt(lowered::Unpack{std::move(*boxed), std::move(plan->targets)}));
  for (LoweredStmt& s : plan->follow_up) out.push_back(std::move(s));
  return true;
}

// Appends the statements of one store, or returns false when it cannot be lowered. In object mode
// it is recursive: a tuple target goes through assign_unpack and plan_elements, which comes back
// here for elements that are not plain names.
bool assign_checked(CompilerContext& ctx, const ast::AstExpr& target, LoweredExpr value,
                    std::vector<LoweredStmt>& out) {
  if (ctx.object_mode()) {
    if (const auto* t = target.as<ast::expr::Tuple>()) return assign_unpack(ctx, t->elts, std::move(value), out);
    if (const auto* l = target.as<ast::expr::List>()) return assign_unpack(ctx, l->elts, std::move(value), out);
    const bool attribute = target.as<ast::expr::Attribute>() != nullptr;
    // Ports and the properties of the form's controls take the typed store below.
    if ((attribute && !is_typed_attribute_store(ctx, target)) || target.as<ast::expr::Subscript>()) {
      auto s = store_attr_or_item(ctx, target, std::move(value));
      if (!s) return false;
      out.push_back(std::move(*s));
      return true;
    }
  }
  // The resolver only reads the value's type and constant flag, so the value can still be moved
  // into convert_expr afterwards. The name counts as assigned only once the conversion has
  // succeeded and the Assign is in place.
  auto store = resolve_store_target(ctx, target, value);
  if (!store) return false;
  auto converted = convert_expr(ctx, std::move(value), store->type);
  if (!converted) return false;
  out.push_back(stmt(lowered::Assign{std::move(*converted), store->target}));
  mark_assigned(ctx, *store);
  return true;
}

// The error sits on the value and not on the target, with the variable's type as the expected one
// and the value's type as the actual one.
void report_mismatch(CompilerContext& ctx, const LoweredExpr& value, StaticType target, std::string_view name) {
  CompileDiagnostic& d = push_error(ctx, "VP_TYPE_002", value.span,
                                    cat("不能把 ", type_name(value.type), " 赋给 ", type_name(target), " 类型的变量 ", name));
  set_expected_actual(d, type_name(target), type_name(value.type));
  set_hint(d, type_mismatch_hint(value.type, target));
}

}  // namespace

// Decides whether a value of type `v` may go into a target of type `t`. Identical types, crossings
// between Object and the numeric types, and the literal cases pass even when `conversions` is
// false. Float to Int or I32 is refused in either case, so 2.5 never goes into an Int variable by
// this rule.
bool is_assignable(StaticType v, bool literal, StaticType t, bool conversions) {
  if (v == t) return true;
  if (t == StaticType::Object && numeric(v)) return true;
  if (v == StaticType::Object && numeric(t)) return true;
  // A literal may narrow without `conversions`: 1 fits an F32 target, while an Int variable does
  // not. Float is not in this list, so even a literal 1 needs `conversions` to reach a Float
  // target.
  if (literal && ((v == StaticType::Int && (t == StaticType::I32 || t == StaticType::F32)) ||
                  (v == StaticType::Float && t == StaticType::F32)))
    return true;
  if (!conversions) return false;
  switch (t) {
    case StaticType::Int: return v == StaticType::Bool || v == StaticType::I32;
    case StaticType::I32: return v == StaticType::Bool || v == StaticType::Int;
    case StaticType::F32:
      return v == StaticType::Bool || v == StaticType::Int || v == StaticType::I32 || v == StaticType::Float;
    case StaticType::Float:
      return v == StaticType::Bool || v == StaticType::Int || v == StaticType::I32 || v == StaticType::F32;
    default: return false;
  }
}

// resolve_store_name asks this only when no variable of that name was found, so an existing
// variable is not checked again. The first rule that refuses the name reports it, in the order
// port, constant, function or builtin.
bool check_assignable_name(CompilerContext& ctx, std::string_view name, SourceSpan span) {
  const std::string key(name);
  if (port_name_clash(ctx, name)) {
    push_error(ctx, "VP_PORT_004", span, cat("变量名 ", name, " 与端口名冲突"));
    return false;
  }
  if (ctx.const_definitions.count(key)) {
    push_error(ctx, "VP_CONST_003", span, cat(name, " 是常量，不能赋值"));
    return false;
  }
  // Under max builtin names may be rebound; only the compile-time helpers and, at module
  // level, the program's own functions stay reserved.
  const bool checked = !ctx.object_mode() || name == "event" || name == "const" || name == "i32" || name == "f32" ||
                       (ctx.builder.module_level && ctx.function_index.count(key));
  // Both halves must hold for a refusal. Under max, assigning to the name of a program function is
  // refused at module level, but inside a function body `checked` is false and the name becomes a
  // local.
  if (checked && (ctx.function_index.count(key) || builtin_kind_of(ctx, name) || name == "int" || name == "float" ||
                  name == "bool")) {
    push_error(ctx, "VP_NAME_003", span, cat(name, " 已经是函数或内建名字，不能当变量"));
    return false;
  }
  return true;
}

// Finds or creates the variable behind a name and checks that the value fits it. The lookup order
// is globals (at module level or under `global`), then cells shared with inner functions, then
// local slots; a name found in none of them is declared. No code is emitted here, and the caller
// still has to convert the value to `type` and call mark_assigned.
std::optional<StoreResolution> resolve_store_name(CompilerContext& ctx, std::string_view name, SourceSpan span,
                                                  const LoweredExpr& value, std::optional<StaticType> annotation) {
  FunctionBuilder& b = ctx.builder;
  const std::string key(name);
  StoreResolution out;
  out.name = key;
  std::optional<StaticType> declared;  // an existing variable's type
  bool declared_annotated = false;
  if (b.module_level || b.declared_globals.count(key)) {
    if (auto g = ctx.global_index.find(key); g != ctx.global_index.end()) {
      out.target = StoreTarget::global(g->second);
      ctx.globals[g->second].undefined = false;  // the store binds a name only read so far
      declared = ctx.globals[g->second].type;
      declared_annotated = ctx.globals[g->second].annotated;
    } else if (!b.module_level) {
      return std::nullopt;  // `global` of a name the module never defines was reported there
    }
  } else if (auto c = b.cell_slots.find(key); c != b.cell_slots.end()) {
    // A cell holds an object: a typed annotation cannot be kept once an inner function shares it.
    if (annotation && *annotation != StaticType::Object) {
      CompileDiagnostic& d = push_error(ctx, "VP_TYPE_002", span,
                                        cat("变量 ", name, " 被里面的函数用到，不能标注为 ", type_name(*annotation)));
      set_hint(d, "去掉 i32/f32 标注（max 档没写类型就是对象）");
      return std::nullopt;
    }
    out.target = StoreTarget::cell(c->second);
    out.type = StaticType::Object;
    out.conversions = true;
    out.name = key;
    // A cell is an Object, so the numeric types and Object pass here and a Str value is reported
    // as a mismatch.
    if (!is_assignable(value.type, value.constant != 0, out.type, true)) {
      report_mismatch(ctx, value, out.type, name);
      b.silenced_names.insert(key);
      return std::nullopt;
    }
    return out;
  } else if (auto l = b.local_slots.find(key); l != b.local_slots.end()) {
    out.target = StoreTarget::local(l->second);
    declared = b.slots[l->second].type;
    declared_annotated = b.slots[l->second].fixed_type;
  }

  if (declared) {
    out.type = *declared;
    // Only an annotated variable accepts numeric conversions on later stores. If `x = 1.5` made an
    // unannotated Float, a later `x = 1` is refused, whereas with `x: float = 1.5` the 1 is
    // converted.
    out.conversions = declared_annotated;
    // Repeating an annotation is allowed only if the variable already had one of the same type;
    // annotating a variable whose type was inferred is an error even when the types agree.
    if (annotation && (*annotation != *declared || !declared_annotated)) {
      push_error(ctx, "VP_TYPE_002", span,
                 cat("变量 ", name, " 已经是 ", type_name(*declared), "，不能再标注为 ", type_name(*annotation)));
      return std::nullopt;
    }
  } else {
    if (!check_assignable_name(ctx, name, span)) return std::nullopt;
    if (annotation) {
      out.type = *annotation;
    } else if (ctx.object_mode()) {
      // Under max an unannotated variable becomes an Object, so `x = 1` stores a boxed value. I32
      // and F32 values are the exception and give the variable their own type.
      out.type = value.type == StaticType::I32 || value.type == StaticType::F32 ? value.type : StaticType::Object;
    } else {
      out.type = value.type;
    }
    // A `global` name without an entry has already returned above, so outside module level this
    // point is reached only by true locals.
    if (b.module_level) {
      const uint16_t index = declare_late_global(ctx, key, out.type, false);
      ctx.globals[index].annotated = annotation.has_value();
      out.target = StoreTarget::global(index);
    } else {
      out.target = StoreTarget::local(declare_local(ctx, key, out.type, annotation.has_value()));
      b.local_names.insert(key);
    }
    // The first store may convert, which is what lets `x: float = 1` turn the Int into a Float.
    out.conversions = true;
  }

  // This check runs after the declaration. For `x: i32 = 2.5` the I32 variable already exists when
  // the mismatch is reported, so the name is declared and also silenced.
  if (!is_assignable(value.type, value.constant != 0, out.type, out.conversions)) {
    report_mismatch(ctx, value, out.type, name);
    b.silenced_names.insert(key);
    return std::nullopt;
  }
  return out;
}

// Resolves the targets that can take a typed store: names and attributes. Any other target is
// refused with a diagnostic, including tuples and lists, which assign_checked takes out beforehand
// in object mode.
std::optional<StoreResolution> resolve_store_target(CompilerContext& ctx, const ast::AstExpr& target,
                                                    const LoweredExpr& value, std::optional<StaticType> annotation) {
  if (const auto* n = target.as<ast::expr::Name>()) return resolve_store_name(ctx, n->id, target.span, value, annotation);
  if (target.as<ast::expr::Attribute>()) {
    if (annotation) {
      push_error(ctx, "VP_UNSUPPORTED_006", target.span, "端口不能加类型标注");
      return std::nullopt;
    }
    const AttributeStore a = resolve_attribute_store(ctx, target);
    if (a.outcome != AttributeStore::Outcome::Found) {
      // Only the Dynamic outcome is reported at this point; every other failed outcome returns
      // without adding a diagnostic here.
      if (a.outcome == AttributeStore::Outcome::Dynamic) attribute_target_not_ready(ctx, target.span);
      return std::nullopt;
    }
    // Attributes are checked without conversions, so an F32 one takes the literal 1 but not an Int
    // variable.
    if (!is_assignable(value.type, value.constant != 0, a.value_type, false)) {
      CompileDiagnostic& d = push_error(ctx, "VP_TYPE_002", value.span,
                                        cat("不能把 ", type_name(value.type), " 写入 ", type_name(a.value_type), " 类型的", a.subject));
      set_expected_actual(d, type_name(a.value_type), type_name(value.type));
      set_hint(d, type_mismatch_hint(value.type, a.value_type));
      return std::nullopt;
    }
    // `name` stays unset for an attribute, which is how mark_assigned knows that there is no
    // variable to record.
    StoreResolution out;
    out.target = a.target;
    out.type = a.value_type;
    out.conversions = a.target.kind == StoreTarget::Kind::HostProperty;
    return out;
  }
  if (target.as<ast::expr::Tuple>() || target.as<ast::expr::List>()) {
    push_error(ctx, "VP_UNSUPPORTED_006", target.span, "v0 不支持解包赋值");
    return std::nullopt;
  }
  push_error(ctx, "VP_UNSUPPORTED_006", target.span, "只能给变量或端口赋值");
  return std::nullopt;
}

// Finds or creates a variable able to hold an exception object. There is no value to check, so the
// variable itself must be of type Object, and a typed one is refused. Unlike resolve_store_name,
// it records the name as assigned itself.
std::optional<StoreTarget> bind_object_name(CompilerContext& ctx, std::string_view name, SourceSpan span) {
  FunctionBuilder& b = ctx.builder;
  const std::string key(name);
  auto refuse = [&](StaticType type) -> std::optional<StoreTarget> {
    push_error(ctx, "VP_TYPE_002", span, cat("变量 ", name, " 是 ", type_name(type), "，不能用来接异常"));
    return std::nullopt;
  };
  StoreTarget target;
  if (!b.module_level && !b.declared_globals.count(key)) {
    if (auto c = b.cell_slots.find(key); c != b.cell_slots.end()) {
      target = StoreTarget::cell(c->second);
    } else if (auto l = b.local_slots.find(key); l != b.local_slots.end()) {
      const StaticType type = b.slots[l->second].type;
      if (type != StaticType::Object) return refuse(type);
      target = StoreTarget::local(l->second);
    } else {
      target = StoreTarget::local(declare_local(ctx, key, StaticType::Object, false));
      b.local_names.insert(key);
    }
  } else if (auto g = ctx.global_index.find(key); g != ctx.global_index.end()) {
    const StaticType type = ctx.globals[g->second].type;
    if (type != StaticType::Object) return refuse(type);
    ctx.globals[g->second].undefined = false;  // the store binds a name only read so far
    target = StoreTarget::global(g->second);
  } else {
    target = StoreTarget::global(declare_late_global(ctx, key, StaticType::Object, false));
  }
  b.assigned_names.insert(key);
  return target;
}

// Hands back the resolved store and the converted value without emitting anything. The caller has
// to build the Assign, and the name is not yet marked as assigned.
std::optional<AnnotatedStore> compile_annotated_store(CompilerContext& ctx, const ast::AstExpr& target,
                                                      LoweredExpr value, StaticType annotation) {
  auto store = resolve_store_target(ctx, target, value, annotation);
  if (!store) return std::nullopt;
  auto converted = convert_expr(ctx, std::move(value), store->type);
  if (!converted) return std::nullopt;
  return AnnotatedStore{std::move(*store), std::move(*converted)};
}

void assign_to_target(CompilerContext& ctx, const ast::AstExpr& target, LoweredExpr value,
                      std::vector<LoweredStmt>& out) {
  // Statements are collected apart and moved over only on success, so a failed assignment leaves
  // `out` as it was. Variables and temporaries declared on the way do stay declared.
  std::vector<LoweredStmt> appended;
  if (assign_checked(ctx, target, std::move(value), appended))
    for (LoweredStmt& s : appended) out.push_back(std::move(s));
}

std::optional<LoweredStmt> store_attr_or_item(CompilerContext& ctx, const ast::AstExpr& target, LoweredExpr value) {
  // A failure to box the value is not tested until the object, name or index has been compiled
  // too, so one bad part does not hide the diagnostics of the others.
  auto boxed = box_to_object(ctx, std::move(value));
  std::vector<LoweredExpr> operands;
  ExtOp opcode;
  uint32_t immediate = 0;
  if (const auto* a = target.as<ast::expr::Attribute>()) {
    if (!a->value) return std::nullopt;
    auto object = compile_expr(ctx, *a->value);
    if (object) object = box_to_object(ctx, std::move(*object));
    const auto name = intern_name(ctx, a->attr.name, a->attr.span);
    if (!boxed || !object || !name) return std::nullopt;
    operands.push_back(std::move(*object));
    opcode = ExtOp::SETATTR;
    immediate = *name;
  } else if (const auto* x = target.as<ast::expr::Subscript>()) {
    if (!x->value || !x->slice) return std::nullopt;
    auto container = compile_expr(ctx, *x->value);
    if (container) container = box_to_object(ctx, std::move(*container));
    auto index = compile_subscript_index(ctx, *x->slice);
    if (!boxed || !container || !index) return std::nullopt;
    operands.push_back(std::move(*container));
    operands.push_back(std::move(*index));
    opcode = ExtOp::SETITEM;
  } else {
    push_error(ctx, "VP_UNSUPPORTED_006", target.span, "只能给变量或端口赋值");
    return std::nullopt;
  }
  // The value is the last operand in both forms. `a.b = v` gives the operands a, v with the
  // interned name as the immediate; `a[i] = v` gives a, i, v with an immediate of 0.
  operands.push_back(std::move(*boxed));
  return stmt(lowered::ExprStmt{make_ext(std::move(operands), ext(opcode), immediate, StaticType::Object, target.span)});
}

namespace {

// Plans how each unpacked item reaches its element. On success `targets` has one entry per
// element, in source order, which Unpack needs and which iterator_loop relies on when it uses its
// size as the count.
std::optional<UnpackPlan> plan_elements(CompilerContext& ctx, const std::vector<const ast::AstExpr*>& elements) {
  // Exactly 255 elements are accepted; with 256 or more, the error points at index 255, the first
  // one over the limit.
  if (elements.size() > 255) {
    push_error(ctx, "VP_LIMIT_001", elements[255]->span, "解包的目标超过 255 个");
    return std::nullopt;
  }
  UnpackPlan plan;
  bool failed = false;
  for (size_t k = 0; k < elements.size(); ++k) {
    const ast::AstExpr* e = elements[k];
    if (const auto* star = e->as<ast::expr::Starred>()) {
      if (plan.starred) {
        push_error(ctx, "VP_SYNTAX_001", e->span, "multiple starred expressions in assignment");
        return std::nullopt;
      }
      // The position of the star is remembered and the expression under it takes its place, so
      // `*rest` is then planned like a plain `rest`.
      plan.starred = k;
      if (!star->value) return std::nullopt;
      e = star->value.get();
    }
    if (e->as<ast::expr::Name>()) {
      // The zero stands in for an item not known yet; only its Object type matters. Object and
      // numeric variables accept it, and a Str variable is refused.
      auto store = resolve_store_target(ctx, *e, make_const(0, StaticType::Object, e->span));
      if (!store) {
        failed = true;
        // Going on after a failure lets the remaining elements report their own errors; the
        // incomplete plan is dropped after the loop.
        continue;
      }
      // The name is marked during planning, before any statement is emitted. A caller for which
      // that is too early restores its own snapshot, as iterator_loop does.
      mark_assigned(ctx, *store);
      if (store->type == StaticType::Object) {
        plan.targets.push_back(store->target);
        continue;
      }
      // UNPACK pushes objects: a typed variable takes its value unboxed from a temporary.
      const uint8_t slot = alloc_temp_object(ctx);
      plan.targets.push_back(StoreTarget::local(slot));
      auto unboxed = convert_expr(ctx, load_local(slot, StaticType::Object, e->span), store->type);
      if (!unboxed) {
        failed = true;
        continue;
      }
      plan.follow_up.push_back(stmt(lowered::Assign{std::move(*unboxed), store->target}));
      continue;
    }
    // Attributes, items and nested patterns cannot be filled by Unpack directly. For `a, (b, c) =
    // v` with Object names, the targets are a and a temporary, and the follow-up unpacks that
    // temporary into b and c.
    const uint8_t slot = alloc_temp_object(ctx);
    plan.targets.push_back(StoreTarget::local(slot));
    if (!assign_checked(ctx, *e, load_local(slot, StaticType::Object, e->span), plan.follow_up)) failed = true;
  }
  if (failed) return std::nullopt;
  return plan;
}

}  // namespace

// The pointers borrow from `elements` for the length of the call, and the plan keeps none of them.
std::optional<UnpackPlan> plan_unpack(CompilerContext& ctx, const std::vector<ast::AstExpr>& elements) {
  std::vector<const ast::AstExpr*> pointers;
  for (const ast::AstExpr& e : elements) pointers.push_back(&e);
  return plan_elements(ctx, pointers);
}

// Gives a plan with a single target, which iterator_loop stores into without an Unpack. A target
// such as `a.b` still gets a temporary and a follow-up store.
std::optional<UnpackPlan> plan_unpack_one(CompilerContext& ctx, const ast::AstExpr& target) {
  return plan_elements(ctx, {&target});
}

// Builds the call `__unpack_ex__(value, starred, count)`, where `starred` is the zero-based
// position of the star and `count` includes the starred target. The immediate 3 is the number of
// arguments and leaves out the callee.
std::optional<LoweredExpr> call_unpack_ex(CompilerContext& ctx, LoweredExpr value, size_t starred, size_t count) {
  const SourceSpan span = value.span;
  auto callee = load_builtin(ctx, "__unpack_ex__", span);
  const auto s = add_constant(ctx, {ConstantEntry::Integer, cat(starred), 0.0}, span);
  const auto n = add_constant(ctx, {ConstantEntry::Integer, cat(count), 0.0}, span);
  if (!callee || !s || !n) return std::nullopt;
  std::vector<LoweredExpr> operands;
  operands.push_back(std::move(*callee));
  operands.push_back(std::move(value));
  operands.push_back(make_ext({}, ext(ExtOp::LOAD_CONST_OBJ), *s, StaticType::Object, span));
  operands.push_back(make_ext({}, ext(ExtOp::LOAD_CONST_OBJ), *n, StaticType::Object, span));
  return make_ext(std::move(operands), ext(ExtOp::CALL_OBJ), 3, StaticType::Object, span);
}

// counted_loop calls this three times in a row and records only the first slot, so it depends on
// successive calls giving adjacent slots.
uint8_t alloc_temp_int(CompilerContext& ctx) { return declare_temporary(ctx, StaticType::Int); }

uint8_t alloc_temp_object(CompilerContext& ctx) { return declare_temporary(ctx, StaticType::Object); }

CompileDiagnostic& range_step_zero_warning(CompilerContext& ctx, SourceSpan span) {
  // This is a warning, so the loop is still compiled; the reference is returned for the caller to
  // attach a hint.
  return push_diagnostic(ctx, "VP_CONST_001", kSeverityWarning, span.start, span.end, "range() 的步长为 0");
}

void silence_target_names(CompilerContext& ctx, const ast::AstExpr& target) {
  // Walks through stars and nested patterns down to the plain names. Attribute and item targets
  // introduce no variable, so they add nothing.
  if (const auto* n = target.as<ast::expr::Name>()) {
    ctx.builder.silenced_names.insert(n->id);
  } else if (const auto* s = target.as<ast::expr::Starred>()) {
    if (s->value) silence_target_names(ctx, *s->value);
  } else if (const auto* t = target.as<ast::expr::Tuple>()) {
    for (const ast::AstExpr& e : t->elts) silence_target_names(ctx, e);
  } else if (const auto* l = target.as<ast::expr::List>()) {
    for (const ast::AstExpr& e : l->elts) silence_target_names(ctx, e);
  }
}

void mark_assigned(CompilerContext& ctx, const StoreResolution& store) {
  if (store.name) ctx.builder.assigned_names.insert(*store.name);
}

}  // namespace vorara
