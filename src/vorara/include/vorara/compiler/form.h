// The call compiler: what a call means (a dynamic value or method, a builtin, `super()`, argument
// unpacking through `__apply__`), by the callee's shape and the profile.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "vorara/compiler/context.h"
#include "vorara/compiler/lowered.h"

namespace vorara_parser {
struct AstExpr;
struct AstKeyword;
}  // namespace vorara_parser

namespace vorara {

// A call expression; `as_statement` when its value is discarded.
std::optional<LoweredExpr> compile_call(CompilerContext& ctx, const vorara_parser::AstExpr& call, bool as_statement);

// Positional arguments compiled and boxed (at most 127); keywords as one BUILD_DICT of
// (name, value) pairs, absent without keywords.
std::optional<std::vector<LoweredExpr>> compile_call_args(CompilerContext& ctx,
                                                          const std::vector<vorara_parser::AstExpr>& args);
std::optional<std::optional<LoweredExpr>> compile_call_kwargs(CompilerContext& ctx,
                                                              const std::vector<vorara_parser::AstKeyword>& keywords,
                                                              SourceSpan span);

}  // namespace vorara
