// Entry points of the module-level passes that the program pass drives; the module body and
// function bodies go through the statement compiler.
#include "passes.h"

#include "vorara/compiler/stmt.h"

#include <cstring>

#include "vesk-pal/text.h"

namespace vorara {

void desugar_statement(CompilerContext&, ast::AstStmt&) {}

void check_from_import(CompilerContext& ctx, const ast::AstStmt& stmt) {
  const auto& from = *stmt.as<ast::stmt::ImportFrom>();
  if (!from.module || from.module->name != "vorara" || from.level != 0) {
    push_error(ctx, "VP_UNSUPPORTED_003", stmt.span, "v0 只能 `from vorara import ...`，不支持导入其他模块");
    return;
  }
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
      ctx.imported_names[alias.asname ? alias.asname->name : name] = kind;
      known = true;
    }
    if (!known) {
      CompileDiagnostic& d = push_error(ctx, "VP_NAME_001", alias.name.span, vesk_pal::cat("vorara 没有 ", name));
      set_hint(d, "Mini/Tiny 提供 event、const、i32、f32、delay");
    }
  }
}

std::optional<uint8_t> builtin_kind_of(const CompilerContext& ctx, std::string_view name) {
  if (auto it = ctx.imported_names.find(std::string(name)); it != ctx.imported_names.end()) return it->second;
  const uint32_t caps = ctx.profile ? ctx.profile->capabilities : 0;
  if ((caps & 0x20) && (name == "msg" || name == "show_message" || name == "显示消息")) return 12;
  if (caps & 0x200) {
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

std::vector<ModuleFunctionEntry> form_pass(CompilerContext&, const std::vector<ast::AstStmt>& stmts) {
  std::vector<ModuleFunctionEntry> entries;
  for (const ast::AstStmt& s : stmts) {
    if (const auto* def = s.as<ast::stmt::FunctionDef>()) {
      ModuleFunctionEntry e;
      e.name = def->name.name;
      e.def = &s;
      entries.push_back(std::move(e));
    }
  }
  return entries;
}

std::optional<StaticType> annotation_type(CompilerContext& ctx, const ast::AstExpr& annotation, bool none_allowed) {
  const auto* name = annotation.as<ast::expr::Name>();
  auto error = [&]() -> std::optional<StaticType> {
    CompileDiagnostic& d = push_error(ctx, "VP_TYPE_001", annotation.span, "不认识的类型标注");
    if (name && (name->id == "i32" || name->id == "f32")) {
      set_hint(d, vesk_pal::cat("先 `from vorara import ", name->id, "`"));
    } else {
      set_hint(d, "可用 bool、int、float，以及 vorara 的 i32、f32");
    }
    return std::nullopt;
  };
  const auto fixed_width = [&](std::string_view id) -> std::optional<StaticType> {
    const auto kind = builtin_kind_of(ctx, id);
    if (kind == 7) return StaticType::I32;
    if (kind == 8) return StaticType::F32;
    return std::nullopt;
  };
  if (ctx.object_mode()) {
    if (annotation.as<ast::expr::None>()) return none_allowed ? StaticType::None : StaticType::Object;
    if (name && (name->id == "i32" || name->id == "f32")) {
      if (auto t = fixed_width(name->id)) return t;
      return error();
    }
    return StaticType::Object;
  }
  if (annotation.as<ast::expr::None>()) {
    if (none_allowed) return StaticType::None;
    return error();
  }
  if (name) {
    if (name->id == "int") return StaticType::Int;
    if (name->id == "bool") return StaticType::Bool;
    if (name->id == "float") return StaticType::Float;
    if (name->id == "str" && ctx.profile && (ctx.profile->capabilities & 0x10)) return StaticType::Str;
    if (auto t = fixed_width(name->id)) return t;
  }
  return error();
}

std::optional<LiteralConstant> literal_constant(const ast::AstExpr& expr) {
  if (const auto* b = expr.as<ast::expr::Bool>()) return LiteralConstant{StaticType::Bool, b->value ? 1u : 0u};
  if (const auto* n = expr.as<ast::expr::Number>()) {
    const ast::NumberValue& v = n->value;
    if (v.kind == ast::NumberValue::Kind::Int && v.int_value >= INT32_MIN && v.int_value <= INT32_MAX)
      return LiteralConstant{StaticType::Int, static_cast<uint32_t>(static_cast<int32_t>(v.int_value))};
    if (v.kind == ast::NumberValue::Kind::Float) {
      uint64_t w;
      std::memcpy(&w, &v.float_value, 8);
      return LiteralConstant{StaticType::Float, w};
    }
    return std::nullopt;
  }
  if (const auto* u = expr.as<ast::expr::UnaryOp>(); u && u->op == ast::UnaryOpKind::USub && u->operand) {
    if (const auto* n = u->operand->as<ast::expr::Number>();
        n && n->value.kind == ast::NumberValue::Kind::Int && n->value.int_value == 2147483648LL)
      return LiteralConstant{StaticType::Int, static_cast<uint32_t>(INT32_MIN)};
    auto inner = literal_constant(*u->operand);
    if (!inner) return std::nullopt;
    if (inner->type == StaticType::Int) {
      const auto v = static_cast<int32_t>(static_cast<uint32_t>(inner->word));
      if (v == INT32_MIN) return std::nullopt;
      return LiteralConstant{StaticType::Int, static_cast<uint32_t>(-v)};
    }
    if (inner->type == StaticType::Float) return LiteralConstant{StaticType::Float, inner->word ^ 0x8000000000000000ull};
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<uint16_t> find_port_index(const CompilerContext& ctx, std::string_view name) {
  if (!ctx.contract) return std::nullopt;
  return find_port_index(*ctx.contract, name);
}

bool port_name_clash(const CompilerContext& ctx, std::string_view name) {
  return ctx.contract && port_name_clash(ctx.contract->ports, name);
}

void mark_port_used(CompilerContext& ctx, uint16_t position) {
  for (uint16_t p : ctx.used_ports)
    if (p == position) return;
  ctx.used_ports.push_back(position);
}

void collect_function_scopes(CompilerContext&, const std::vector<ast::AstStmt>&) {}

std::vector<LoweredStmt> compile_module_body(CompilerContext& ctx, const std::vector<ast::AstStmt>& stmts) {
  std::vector<LoweredStmt> body;
  compile_block(ctx, stmts, body);
  return body;
}

std::vector<LoweredStmt> compile_function_body(CompilerContext& ctx, const ModuleFunctionEntry& entry, uint16_t number) {
  const auto& def = *entry.def->as<ast::stmt::FunctionDef>();
  const FunctionEntry& fe = ctx.function_table[number - 1];
  ctx.builder = FunctionBuilder::named(fe.name);
  ctx.builder.module_level = false;
  ctx.builder.form_method = fe.form_method;
  ctx.builder.member_alias = fe.member_alias;
  ctx.builder.return_type = fe.return_type;
  for (const auto& [name, type] : fe.params) {
    ctx.builder.parameter_names.insert(name);
    ctx.builder.local_names.insert(name);
    ctx.builder.local_slots.emplace(name, static_cast<uint8_t>(ctx.builder.slots.size()));
    ctx.builder.slots.push_back({name, true, type});
  }
  for (const auto& [name, type] : fe.params) ctx.builder.assigned_names.insert(name);
  std::vector<LoweredStmt> body;
  const bool falls_through = compile_block(ctx, def.body, body);
  // Object-mode defaults are values stored when the def runs; they need the expression compiler.
  if (ctx.object_mode() && def.args) {
    for (const auto* list : {&def.args->posonlyargs, &def.args->args, &def.args->kwonlyargs})
      for (const ast::AstArg& a : *list)
        if (a.default_value)
          push_error(ctx, "VP_UNSUPPORTED_001", a.default_value->span, "编译器还不能翻译参数默认值");
  }
  const StaticType ret = fe.return_type;
  if (falls_through && ret != StaticType::None && ret != StaticType::Object) {
    CompileDiagnostic& d = push_error(ctx, "VP_FLOW_003", def.name.span,
                                      vesk_pal::cat("函数 ", fe.name, " 可能在没有 return 的情况下结束"));
    set_expected_actual(d, type_name(ret), "None");
    set_hint(d, "Python 在这里返回 None，与声明的返回类型不符；在所有路径末尾 return 一个值");
  }
  return body;
}

}  // namespace vorara
