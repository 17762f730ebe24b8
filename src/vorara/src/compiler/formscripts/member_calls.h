// Calls bound to the host in form scripts: methods of the form's members and of the form
// itself, the dialog builtins and globals().
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "../passes.h"

namespace vorara {

// `R.M(...)` where the object resolved to member (or form) `member`.
std::optional<LoweredExpr> compile_member_call(CompilerContext& ctx, const std::string& member, const ast::expr::Call& call,
                                               SourceSpan span);
// `self.M(...)` in object mode: a method of the form class, a form attribute, or a form method.
std::optional<LoweredExpr> compile_form_method_call(CompilerContext& ctx, const ast::AstExpr& object,
                                                    std::string_view method, const ast::expr::Call& call,
                                                    SourceSpan span, SourceSpan callee_span);
// input_box / message_dialog and their Chinese names.
bool is_dialog_name(std::string_view name);
std::optional<LoweredExpr> compile_dialog_call(CompilerContext& ctx, std::string_view name, const ast::expr::Call& call,
                                               SourceSpan span);
// `globals()` without arguments.
std::optional<LoweredExpr> compile_globals_call(CompilerContext& ctx, SourceSpan span);

}  // namespace vorara
