// Entry points of the module-level passes that the program pass drives; the module body and
// function bodies go through the statement compiler.
#include "passes.h"

#include "vorara/compiler/stmt.h"

namespace vorara {

void desugar_statement(CompilerContext&, ast::AstStmt&) {}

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

}  // namespace vorara
