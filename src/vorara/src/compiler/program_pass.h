// The program pass and the profile checks it applies, shared by the compile entry and tests.
#pragma once

#include <vector>

#include "passes.h"
#include "vorara/compiler/pipeline.h"
#include "vorara/vbc.h"

namespace vorara {

// Fills `result` from the parsed statements; never fails by itself.
void program_pass(CompilerContext& ctx, std::vector<ast::AstStmt>& stmts, CompileResult& result);

uint32_t type_feature_bit(StaticType type);

}  // namespace vorara
