// Builtin calls of the typed profiles (and the names imported from `vorara` in object mode),
// expanded into typed instructions at compile time, or native calls for msg and print.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "vorara/compiler/context.h"
#include "vorara/compiler/lowered.h"

namespace vorara_parser {
struct AstExpr;
namespace expr {
struct Call;
}
}  // namespace vorara_parser

namespace vorara {

// A call expression of the builtin of `kind` (the codes of builtin_kind_of), its name as written.
std::optional<LoweredExpr> compile_typed_builtin_call(CompilerContext& ctx, uint8_t kind, std::string_view name,
                                                      const vorara_parser::AstExpr& call);
// The one positional argument of a one-argument builtin, compiled (a typed string only for the
// kinds that take one).
std::optional<LoweredExpr> single_builtin_arg(CompilerContext& ctx, uint8_t kind, std::string_view name,
                                              const vorara_parser::expr::Call& call, SourceSpan span);

}  // namespace vorara
