// The statement compiler: one block of parsed statements into lowered statements, with the
// fall-through analysis and the unreachable-code warning.
#pragma once

#include <vector>

#include "vorara/compiler/context.h"
#include "vorara/compiler/lowered.h"

namespace vorara_parser {
struct AstStmt;
struct AstExpr;
}

namespace vorara {

// Appends the block's statements to `out`; true when control can reach the end of the block.
bool compile_block(CompilerContext& ctx, const std::vector<vorara_parser::AstStmt>& stmts,
                   std::vector<LoweredStmt>& out);

// One clause of an if chain: its test (null for `else`), its body and the span it starts at.
struct IfClause {
  const vorara_parser::AstExpr* test;
  const std::vector<vorara_parser::AstStmt>* body;
  SourceSpan span;
};
// The clauses as one if/elif/else chain; true when control can pass it.
bool compile_if_chain(CompilerContext& ctx, const std::vector<IfClause>& clauses, std::vector<LoweredStmt>& out);

}  // namespace vorara
