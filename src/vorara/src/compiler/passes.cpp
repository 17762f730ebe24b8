// Entry points of the module-level passes that the program pass drives. The module body and
// function bodies are refused statement by statement until the statement compiler takes them.
#include "passes.h"

#include "vesk-pal/text.h"

namespace vorara {

void desugar_statement(CompilerContext&, ast::AstStmt&) {}

void collect_public_points(CompilerContext&, std::vector<ast::AstStmt>&) {}

void check_from_import(CompilerContext&, const ast::AstStmt&) {}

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

std::optional<StaticType> annotation_type(CompilerContext&, const ast::AstExpr* annotation) {
  if (!annotation) return std::nullopt;
  if (const auto* name = annotation->as<ast::expr::Name>()) {
    static constexpr std::pair<const char*, StaticType> kNames[] = {
        {"bool", StaticType::Bool}, {"int", StaticType::Int},     {"i32", StaticType::I32},
        {"f32", StaticType::F32},   {"float", StaticType::Float}, {"str", StaticType::Str},
        {"object", StaticType::Object}};
    for (const auto& [text, type] : kNames)
      if (name->id == text) return type;
  }
  if (annotation->as<ast::expr::None>()) return StaticType::None;
  return StaticType::Object;
}

void collect_function_scopes(CompilerContext&, const std::vector<ast::AstStmt>&) {}

namespace {
std::vector<LoweredStmt> refuse_statements(CompilerContext& ctx, const std::vector<ast::AstStmt>& stmts) {
  for (const ast::AstStmt& s : stmts) {
    if (s.as<ast::stmt::Pass>() || s.as<ast::stmt::FunctionDef>()) continue;
    if (!ctx.object_mode() && (s.as<ast::stmt::ImportFrom>() || s.as<ast::stmt::Import>())) continue;
    push_error(ctx, "VP_UNSUPPORTED_001", s.span, "编译器还不能翻译这条语句");
  }
  return {};
}
}  // namespace

std::vector<LoweredStmt> compile_module_body(CompilerContext& ctx, const std::vector<ast::AstStmt>& stmts) {
  return refuse_statements(ctx, stmts);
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
  return refuse_statements(ctx, def.body);
}

void resolve_public_points(CompilerContext&) {}

}  // namespace vorara
