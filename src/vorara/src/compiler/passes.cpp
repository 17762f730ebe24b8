// Entry points of the module-level passes that the program pass drives; the module body and
// function bodies go through the statement compiler.
#include "passes.h"

#include "vorara/compiler/stmt.h"

namespace vorara {

void desugar_statement(CompilerContext&, ast::AstStmt&) {}

void collect_public_points(CompilerContext&, std::vector<ast::AstStmt>&) {}

std::optional<uint16_t> find_port_index(const CompilerContext& ctx, std::string_view name) {
  if (!ctx.contract) return std::nullopt;
  for (size_t i = 0; i < ctx.contract->ports.size(); ++i)
    if (ctx.contract->ports[i].name == name) return static_cast<uint16_t>(i);
  return std::nullopt;
}

bool port_name_clash(const CompilerContext& ctx, std::string_view name) {
  if (!ctx.contract) return false;
  for (const PortEntry& p : ctx.contract->ports) {
    if (p.kind == 1) continue;
    const std::string_view whole = p.name;
    if (whole.substr(0, whole.find('.')) == name) return true;
  }
  return false;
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

void resolve_public_points(CompilerContext&) {}

}  // namespace vorara
