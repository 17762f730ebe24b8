// Closures inside the compiler: which variables live in cells, their slots in a body, nested
// defs and lambdas registered as functions of their own and compiled after the others.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "../funcs/funcs.h"
#include "../passes.h"
#include "vorara/isa.h"

namespace vorara {

// The asynchronous forms of one top-level statement rewritten in place (object mode).
void desugar_stmt(CompilerContext& ctx, ast::AstStmt& stmt);
// A template parsed as a module, with its expression holes (`__VP_E0__`, …) and block holes
// (`__VP_B0__`, …) filled with copies of the given expressions and statement lists.
std::vector<ast::AstStmt> instantiate_template(std::string_view text, const std::vector<const ast::AstExpr*>& exprs,
                                               const std::vector<const std::vector<ast::AstStmt>*>& blocks,
                                               uint32_t start);
// Refuses user identifiers of the shapes the compiler's hidden names take (VP_SYNTAX_001).
void check_reserved_names(CompilerContext& ctx, const std::vector<ast::AstStmt>& stmts);
// Gives the free names and cells of the function whose def or lambda starts at `position` their
// slots, and appends one MakeCell per cell to `out`. `param_count` parameters come first.
void bind_closure_slots(CompilerContext& ctx, uint32_t position, size_t param_count, SourceSpan span,
                        std::vector<LoweredStmt>& out);
// Appends a nested def's, method's or lambda's entry to the function table and queues its body;
// its number, or none past the table's limit.
std::optional<uint16_t> register_nested_function(CompilerContext& ctx, std::string name, const Signature& sig,
                                                 uint32_t offset, SourceSpan span, PendingFunction pending);
// The function object of a registered nested function, with its defaults and closure cells.
std::optional<LoweredExpr> closure_value(CompilerContext& ctx, uint16_t number, Signature sig, uint32_t position,
                                         SourceSpan span);
// A class statement (not a form class): its namespace built in one dict of pairs, or by the
// body's statements storing into a hidden dict; `__class__` makes the class.
void compile_class_def(CompilerContext& ctx, const ast::AstStmt& stmt, std::vector<LoweredStmt>& out);
// A def inside a function: registers the nested function and stores its closure in its name.
void compile_nested_def(CompilerContext& ctx, const ast::AstStmt& stmt, std::vector<LoweredStmt>& out);
// A lambda: registers its function and returns the expression that creates its closure.
std::optional<LoweredExpr> compile_lambda(CompilerContext& ctx, const ast::AstExpr& lambda);
// A list, set or dict comprehension or a generator expression (evaluated eagerly into a list;
// its value is an iterator over that list).
std::optional<LoweredExpr> compile_comprehension(CompilerContext& ctx, const ast::AstExpr& comprehension);
// `name := value`: stores the boxed value into the name and reads it back.
std::optional<LoweredExpr> compile_named_expr(CompilerContext& ctx, const ast::AstExpr& e);
// The test of one case pattern over the subject written as `subject`, as VoraRa source text
// whose named expressions bind the pattern's captures; none after a diagnostic.
std::optional<std::string> pattern_condition(CompilerContext& ctx, const ast::AstPattern& pattern,
                                             const std::string& subject);
// A match statement: the subject in a hidden variable, the cases an if chain over their tests.
bool compile_match(CompilerContext& ctx, const ast::AstStmt& stmt, std::vector<LoweredStmt>& out);
// A `try` with `except*` clauses as a plain `try` statement; none after a diagnostic.
std::optional<ast::AstStmt> lower_except_star(CompilerContext& ctx, const ast::AstStmt& stmt);
// BUILD_LIST, BUILD_TUPLE, BUILD_SET or BUILD_DICT (operands: keys and values alternating)
// over boxed operands; a large display is built in runs that keep the operand stack short.
std::optional<LoweredExpr> build_display(CompilerContext& ctx, std::vector<LoweredExpr> operands, ExtOp build,
                                         SourceSpan span);
// One target of a `del` statement.
void compile_del_target(CompilerContext& ctx, const ast::AstExpr& target, std::vector<LoweredStmt>& out);
// `yield` and `yield from` inside a function.
std::optional<LoweredExpr> compile_yield(CompilerContext& ctx, const ast::AstExpr& e);
// The body of a registered nested def or lambda.
std::vector<LoweredStmt> compile_pending_function(CompilerContext& ctx, const PendingFunction& pending);

}  // namespace vorara
