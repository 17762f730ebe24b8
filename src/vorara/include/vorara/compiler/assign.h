// Assignment statements and loops: plain, chained and augmented assignment, `const()`
// definitions, and `for` loops (counted over `range()` and over iterators).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vorara/compiler/context.h"
#include "vorara/compiler/lowered.h"

namespace vorara_parser {
struct AstExpr;
struct AstStmt;
}  // namespace vorara_parser

namespace vorara {

// `t1 = t2 = value`; appends nothing when it fails.
void compile_assign(CompilerContext& ctx, const std::vector<vorara_parser::AstExpr>& targets,
                    const vorara_parser::AstExpr& value, std::vector<LoweredStmt>& out);
// `target op= value` with the syntax tree's operator code (0 `+` … 12 `//`).
void compile_aug_assign(CompilerContext& ctx, const vorara_parser::AstExpr& target, uint8_t op,
                        const vorara_parser::AstExpr& value, SourceSpan statement, std::vector<LoweredStmt>& out);
// Whether `value` is a call of the `const` helper.
bool is_const_call(const CompilerContext& ctx, const vorara_parser::AstExpr& value);
// `NAME = const(expr)` (also `NAME: T = const(expr)`): records a compile-time constant and emits
// nothing.
void compile_const_def(CompilerContext& ctx, std::string_view name, SourceSpan name_span,
                       const vorara_parser::AstExpr& call, std::optional<StaticType> annotation);
// A `for` statement; true when control can continue after it.
bool compile_for(CompilerContext& ctx, const vorara_parser::AstStmt& statement, std::vector<LoweredStmt>& out);

}  // namespace vorara
