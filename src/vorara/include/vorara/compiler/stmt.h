// The statement compiler: one block of parsed statements into lowered statements, with the
// fall-through analysis and the unreachable-code warning.
#pragma once

#include <vector>

#include "vorara/compiler/context.h"
#include "vorara/compiler/lowered.h"

namespace vorara_parser {
struct AstStmt;
}

namespace vorara {

// Appends the block's statements to `out`; true when control can reach the end of the block.
bool compile_block(CompilerContext& ctx, const std::vector<vorara_parser::AstStmt>& stmts,
                   std::vector<LoweredStmt>& out);

}  // namespace vorara
