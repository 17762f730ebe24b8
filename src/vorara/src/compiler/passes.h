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
// Checks one `from … import …` at module level and records the names it imports.
void check_from_import(CompilerContext& ctx, const ast::AstStmt& stmt);
// The builtin kind of a name (imported names first), or none.
std::optional<uint8_t> builtin_kind_of(const CompilerContext& ctx, std::string_view name);
// Checks the form classes and returns the functions to register.
std::vector<ModuleFunctionEntry> form_pass(CompilerContext& ctx, const std::vector<ast::AstStmt>& stmts);
// The static type of an annotation; none after VP_TYPE_001. `none_allowed` for return values.
std::optional<StaticType> annotation_type(CompilerContext& ctx, const ast::AstExpr& annotation, bool none_allowed);

// A literal default value: a bool, a 32-bit int or a float (minus signs folded), or none.
struct LiteralConstant {
  StaticType type = StaticType::None;
  uint64_t word = 0;
};
std::optional<LiteralConstant> literal_constant(const ast::AstExpr& expr);

// Ports of the contract by name, and the names that clash with a port or a port group.
std::optional<uint16_t> find_port_index(const CompilerContext& ctx, std::string_view name);
bool port_name_clash(const CompilerContext& ctx, std::string_view name);
// Records a contract port as used by the program (first use keeps its place).
void mark_port_used(CompilerContext& ctx, uint16_t position);
// Closure scopes of every def and lambda.
void collect_function_scopes(CompilerContext& ctx, const std::vector<ast::AstStmt>& stmts);
// The module body and one function body, lowered.
std::vector<LoweredStmt> compile_module_body(CompilerContext& ctx, const std::vector<ast::AstStmt>& stmts);
std::vector<LoweredStmt> compile_function_body(CompilerContext& ctx, const ModuleFunctionEntry& entry,
                                               uint16_t number);
// Resolves the collected pub entries against the finished function and global tables.
void resolve_public_points(CompilerContext& ctx, const std::vector<ast::AstStmt>& stmts);

}  // namespace vorara
