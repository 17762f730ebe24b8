// Exception handling statements: `try`/`except`/`else`/`finally` and `with`, lowered into try
// records, temporaries and method calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vorara/compiler/context.h"
#include "vorara/compiler/lowered.h"

namespace vorara_parser {
struct AstStmt;
}

namespace vorara {

// VP_UNSUPPORTED_001 "v0 不支持 {keyword}" with the hint to use the max profile.
void report_v0_unsupported(CompilerContext& ctx, SourceSpan span, std::string_view keyword);
// `receiver.name(args)`: CALL_METHOD, an object.
std::optional<LoweredExpr> method_call_expr(CompilerContext& ctx, LoweredExpr receiver, std::string_view name,
                                            std::vector<LoweredExpr> args, SourceSpan span);
// Each returns whether control can continue after the statement.
bool compile_try(CompilerContext& ctx, const vorara_parser::AstStmt& statement, std::vector<LoweredStmt>& out);
bool compile_with(CompilerContext& ctx, const vorara_parser::AstStmt& statement, std::vector<LoweredStmt>& out);

}  // namespace vorara
