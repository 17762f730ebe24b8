// Walks over the syntax tree that the scope analysis needs: the direct sub-expressions of an
// expression, the expressions a statement holds itself, and its nested blocks.
#pragma once

#include <functional>
#include <vector>

#include "vorara-parser/ast.h"

#include <set>
#include <string>

namespace vorara::scope {

namespace ast = vorara_parser;

using ExprVisitor = std::function<void(const ast::AstExpr&)>;
using BlockVisitor = std::function<void(const std::vector<ast::AstStmt>&)>;

// Each direct sub-expression, f-string fields and comprehension clauses included.
void for_each_subexpr(const ast::AstExpr& e, const ExprVisitor& f);
// Each expression the statement holds directly, not those inside its nested blocks. For a def
// or a class: the decorators, defaults, annotations and bases (evaluated where it stands).
void for_each_stmt_expr(const ast::AstStmt& s, const ExprVisitor& f);
// Each nested block of a compound statement; never the body of a def or a class.
void for_each_nested_block(const ast::AstStmt& s, const BlockVisitor& f);

// The names a store target binds: a name, through a starred target, each element of a tuple
// or list; attributes and subscripts bind nothing.
void target_bound_names(const ast::AstExpr& target, std::set<std::string>& out);

}  // namespace vorara::scope
