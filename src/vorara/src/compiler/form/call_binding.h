// Calls bound at compile time: the arguments of a call matched to a known parameter list and
// converted to the parameters' types, and the calls of module functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../passes.h"

namespace vorara {

// A `Call` with one value per parameter, in parameter order (defaults filled in), and an
// evaluation plan when keywords are written out of order; nothing after a diagnostic.
// `description` names the callee in messages ("函数 f", "命令 motor.start").
std::optional<lowered::Call> bind_typed_call_args(CompilerContext& ctx, const std::vector<ast::AstExpr>& args,
                                                  const std::vector<ast::AstKeyword>& keywords, SourceSpan span,
                                                  const std::vector<std::pair<std::string, StaticType>>& params,
                                                  const std::vector<std::optional<LoweredExpr>>& defaults,
                                                  std::string_view description, lowered::CallKind kind,
                                                  uint16_t index);
// CALL of module function `function` (1-based) with its arguments bound; its result type is the
// function's declared one.
std::optional<LoweredExpr> compile_function_call(CompilerContext& ctx, uint16_t function,
                                                 const ast::expr::Call& call, SourceSpan span, std::string_view name);

}  // namespace vorara
