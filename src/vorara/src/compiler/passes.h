// The module-level passes the program pass drives, in its order. Each is the entry point of its
// own pass; the ones not built yet here accept an empty module and refuse what they cannot
// translate with a diagnostic, so no module ever compiles into code that misses its statements.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorara-parser/ast.h"
#include "vorara/compiler/context.h"

namespace vorara {

namespace ast = vorara_parser;

// One function to register, in source order, as the form pass returns them.
struct ModuleFunctionEntry {
  std::string name;
  std::optional<std::pair<std::string, std::string>> sender;  // (parameter, control)
  const ast::AstStmt* def = nullptr;                          // a FunctionDef statement
  bool host_callable = false;
  uint8_t implicit_params = 0;
};

// Rewrites one top-level statement of an object-mode module in place.
void desugar_statement(CompilerContext& ctx, ast::AstStmt& stmt);
// Collects the pub table of a static-mode module and removes it from the statements.
void collect_public_points(CompilerContext& ctx, std::vector<ast::AstStmt>& stmts);
// Checks one `from … import …` at module level.
void check_from_import(CompilerContext& ctx, const ast::AstStmt& stmt);
// Checks the form classes and returns the functions to register.
std::vector<ModuleFunctionEntry> form_pass(CompilerContext& ctx, const std::vector<ast::AstStmt>& stmts);
// The static type of an annotation (absent: none given).
std::optional<StaticType> annotation_type(CompilerContext& ctx, const ast::AstExpr* annotation);
// Closure scopes of every def and lambda.
void collect_function_scopes(CompilerContext& ctx, const std::vector<ast::AstStmt>& stmts);
// The module body and one function body, lowered.
std::vector<LoweredStmt> compile_module_body(CompilerContext& ctx, const std::vector<ast::AstStmt>& stmts);
std::vector<LoweredStmt> compile_function_body(CompilerContext& ctx, const ModuleFunctionEntry& entry,
                                               uint16_t number);
void resolve_public_points(CompilerContext& ctx);

}  // namespace vorara
