// The readers of module-level declarations: `from vorara import`, the builtin kinds of the
// typed profiles, decorators, type annotations, star parameters and literal defaults.
#include <cstring>

#include "funcs.h"
#include "vesk-pal/text.h"

namespace vorara {

using vesk_pal::cat;

// Reads small pieces of syntax into types, builtin kinds, constants and decorator facts.
// check_from_import fills ctx.imported_names, builtin_kind_of looks there first, and
// annotation_type depends on that for i32 and f32, so an import must be read before the
// annotations that use it. The literal and decorator readers look only at the syntax tree and keep
// no state. Where a form does not match, they return an empty or catch-all result and push no
// diagnostic.
void check_from_import(CompilerContext& ctx, const ast::AstStmt& stmt) {
  const auto& from = *stmt.as<ast::stmt::ImportFrom>();
  // A relative import is refused even when its module is named vorara, and none of the statement's
  // names are recorded.
  if (!from.module || from.module->name != "vorara" || from.level != 0) {
    push_error(ctx, "VP_UNSUPPORTED_003", stmt.span, "v0 只能 `from vorara import ...`，不支持导入其他模块");
    return;
  }
  // These numbers share one numbering with builtin_kind_of, and annotation_type tests for 7 and 8,
  // so they must change together.
  static constexpr std::pair<const char*, uint8_t> kExports[] = {
      {"delay", 0}, {"event", 11}, {"const", 10}, {"i32", 7}, {"f32", 8}};
  for (const ast::AstAlias& alias : from.names) {
    const std::string& name = alias.name.name;
    if (name == "*") {
      push_error(ctx, "VP_UNSUPPORTED_003", alias.name.span, "不支持 `import *`，请写出要用的名字");
      continue;
    }
    bool known = false;
    for (const auto& [text, kind] : kExports) {
      if (name != text) continue;
      // Recorded under the name the script will use: `i32 as word` stores word with kind 7 and
      // leaves i32 itself unimported.
      ctx.imported_names[alias.asname ? alias.asname->name : name] = kind;
      known = true;
    }
    if (!known) {
      // An unknown name is reported by itself; the other names of the statement are still
      // imported.
      CompileDiagnostic& d = push_error(ctx, "VP_NAME_001", alias.name.span, cat("vorara 没有 ", name));
      set_hint(d, "Mini/Tiny 提供 event、const、i32、f32、delay");
    }
  }
}

std::optional<uint8_t> builtin_kind_of(const CompilerContext& ctx, std::string_view name) {
  // Imports come before the builtin names, so an alias such as `delay as abs` hides the builtin
  // abs.
  if (auto it = ctx.imported_names.find(std::string(name)); it != ctx.imported_names.end()) return it->second;
  // Without a profile no capability bit is set, and only imports and the kAlways names are found.
  const uint32_t caps = ctx.profile ? ctx.profile->capabilities : 0;
  if ((caps & 0x20) && (name == "msg" || name == "show_message" || name == "显示消息")) return 12;
  if (caps & 0x200) {
    // print needs both bits, 0x200 and 0x20, while str and len need 0x200 alone.
    if (name == "print" && (caps & 0x20)) return 15;
    if (name == "str") return 13;
    if (name == "len") return 14;
  }
  static constexpr std::pair<const char*, uint8_t> kAlways[] = {{"abs", 1}, {"min", 2},   {"max", 3},  {"int", 4},
                                                                {"float", 5}, {"bool", 6}, {"range", 9}};
  for (const auto& [text, kind] : kAlways)
    if (name == text) return kind;
  return std::nullopt;
}

// An empty result means that the error has already been pushed. none_allowed decides whether the
// annotation None stands for a type of its own.
std::optional<StaticType> annotation_type(CompilerContext& ctx, const ast::AstExpr& annotation, bool none_allowed) {
  const auto* name = annotation.as<ast::expr::Name>();
  auto error = [&]() -> std::optional<StaticType> {
    CompileDiagnostic& d = push_error(ctx, "VP_TYPE_001", annotation.span, "不认识的类型标注");
    // Reached for i32 or f32 when the name has no matching import, so the hint names the import to
    // add.
    if (name && (name->id == "i32" || name->id == "f32")) {
      set_hint(d, cat("先 `from vorara import ", name->id, "`"));
    } else {
      set_hint(d, "可用 bool、int、float，以及 vorara 的 i32、f32");
    }
    return std::nullopt;
  };
  const auto fixed_width = [&](std::string_view id) -> std::optional<StaticType> {
    const auto kind = builtin_kind_of(ctx, id);
    // An empty optional compares unequal to any number, so an unknown name falls through to
    // nullopt.
    if (kind == 7) return StaticType::I32;
    if (kind == 8) return StaticType::F32;
    return std::nullopt;
  };
  if (ctx.object_mode()) {
    // In object mode None is not an error where it is not allowed; it becomes Object like other
    // annotations.
    if (annotation.as<ast::expr::None>()) return none_allowed ? StaticType::None : StaticType::Object;
    if (name && (name->id == "i32" || name->id == "f32")) {
      if (auto t = fixed_width(name->id)) return t;
      return error();
    }
    // Annotations other than None, i32 and f32 do not narrow anything in object mode: `x: int`
    // gives Object here but Int below.
    return StaticType::Object;
  }
  if (annotation.as<ast::expr::None>()) {
    if (none_allowed) return StaticType::None;
    return error();
  }
  if (name) {
    // The plain names are tested before imports, so an import alias cannot change what int, bool
    // or float means here.
    if (name->id == "int") return StaticType::Int;
    if (name->id == "bool") return StaticType::Bool;
    if (name->id == "float") return StaticType::Float;
    if (name->id == "str" && ctx.profile && (ctx.profile->capabilities & 0x10)) return StaticType::Str;
    if (auto t = fixed_width(name->id)) return t;
  }
  return error();
}

// Folds a bool, a number or a negated number into a type and a raw word, and gives nullopt for any
// other expression. An int keeps its 32-bit two's complement pattern in the low half: -5 becomes
// 0xFFFFFFFB.
std::optional<LiteralConstant> literal_constant(const ast::AstExpr& expr) {
  if (const auto* b = expr.as<ast::expr::Bool>()) return LiteralConstant{StaticType::Bool, b->value ? 1u : 0u};
  if (const auto* n = expr.as<ast::expr::Number>()) {
    const ast::NumberValue& v = n->value;
    if (v.kind == ast::NumberValue::Kind::Int && v.int_value >= INT32_MIN && v.int_value <= INT32_MAX)
      return LiteralConstant{StaticType::Int, static_cast<uint32_t>(static_cast<int32_t>(v.int_value))};
    if (v.kind == ast::NumberValue::Kind::Float) {
      uint64_t w;
      // Copies the bits of the double unchanged; a conversion to an integer would lose the
      // fraction.
      std::memcpy(&w, &v.float_value, 8);
      return LiteralConstant{StaticType::Float, w};
    }
    return std::nullopt;
  }
  if (const auto* u = expr.as<ast::expr::UnaryOp>(); u && u->op == ast::UnaryOpKind::USub && u->operand) {
    // The lowest int arrives as a minus applied to 2147483648, which does not fit in 32 bits by
    // itself, so it must be caught before the recursive call rejects it.
    if (const auto* n = u->operand->as<ast::expr::Number>();
        n && n->value.kind == ast::NumberValue::Kind::Int && n->value.int_value == 2147483648LL)
      return LiteralConstant{StaticType::Int, static_cast<uint32_t>(INT32_MIN)};
    auto inner = literal_constant(*u->operand);
    if (!inner) return std::nullopt;
    if (inner->type == StaticType::Int) {
      const auto v = static_cast<int32_t>(static_cast<uint32_t>(inner->word));
      // Its negation does not fit in an int32_t, and -v would overflow, so -(-2147483648) is not a
      // constant.
      if (v == INT32_MIN) return std::nullopt;
      return LiteralConstant{StaticType::Int, static_cast<uint32_t>(-v)};
    }
    // Flips only the sign bit, which also gives a correct -0.0: 1.5 is 0x3FF8000000000000 and
    // becomes 0xBFF8000000000000.
    if (inner->type == StaticType::Float) return LiteralConstant{StaticType::Float, inner->word ^ 0x8000000000000000ull};
    return std::nullopt;
  }
  return std::nullopt;
}

// None is returned only for an empty list. Two or more decorators give Other even when one of them
// is staticmethod, and so does a decorator written as a call.
DecoratorKind decorator_kind(const std::vector<ast::AstDecorator>& decorators) {
  DecoratorKind k;
  if (decorators.empty()) return k;
  k.kind = DecoratorKind::Other;
  if (decorators.size() > 1) return k;
  const ast::AstExpr& e = decorators[0].expr;
  if (const auto* n = e.as<ast::expr::Name>()) {
    if (n->id == "staticmethod") k.kind = DecoratorKind::StaticMethod;
    else if (n->id == "classmethod") k.kind = DecoratorKind::ClassMethod;
    else if (n->id == "property") k.kind = DecoratorKind::Property;
  } else if (const auto* a = e.as<ast::expr::Attribute>()) {
    const auto* owner = a->value ? a->value->as<ast::expr::Name>() : nullptr;
    // `@size.setter` gives Setter with property "size". In `@a.b.setter` the owner is not a plain
    // name, so the kind stays Other.
    if (owner && (a->attr.name == "setter" || a->attr.name == "deleter")) {
      k.kind = a->attr.name == "setter" ? DecoratorKind::Setter : DecoratorKind::Deleter;
      k.property = owner->id;
    }
  }
  return k;
}

// Matches the spelling event, not an import alias. A keyword, a second argument or an argument
// that is not a string literal gives nullopt.
std::optional<std::string> event_decorator_port(const ast::AstDecorator& d) {
  const auto* call = d.expr.as<ast::expr::Call>();
  if (!call || !call->func || !call->keywords.empty() || call->args.size() != 1) return std::nullopt;
  const auto* callee = call->func->as<ast::expr::Name>();
  const auto* text = call->args[0].as<ast::expr::Str>();
  if (!callee || callee->id != "event" || !text) return std::nullopt;
  return text->value;
}

// Accepts the bare name and the called form alike, by stepping from the call to its callee; the
// arguments are not looked at.
bool is_ai_tool_decorator(const ast::AstDecorator& d) {
  const ast::AstExpr* e = &d.expr;
  if (const auto* call = e->as<ast::expr::Call>(); call && call->func) e = call->func.get();
  const auto* name = e->as<ast::expr::Name>();
  return name && (name->id == "ai_tool" || name->id == "AI工具");
}

void declare_star_param(CompilerContext& ctx, const ast::AstArg& param,
                        std::vector<std::pair<std::string, StaticType>>& params,
                        std::vector<std::optional<LoweredExpr>>& defaults) {
  if (param.annotation)
    if (const auto* n = param.annotation->as<ast::expr::Name>(); n && (n->id == "i32" || n->id == "f32"))
      push_error(ctx, "VP_TYPE_004", param.span, cat("参数 ", param.name.name, " 是元组或字典，不能标注 ", n->id));
  // Appended even after the annotation error, so the parameter list stays complete.
  params.emplace_back(param.name.name, StaticType::Object);
  // A star parameter has no default, but the empty entry keeps defaults[i] in line with params[i],
  // which function_value relies on.
  defaults.emplace_back();
}

}  // namespace vorara
