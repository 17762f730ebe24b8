// Strings in compiled code: typed strings (CONST_STR and the string instructions) in the v0
// profiles with the string bits, objects in max; conversions of values to text and `+` of two.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "vorara/compiler/context.h"
#include "vorara/compiler/lowered.h"

namespace vorara_parser {
struct AstExpr;
}

namespace vorara {

// A text constant: LOAD_CONST_OBJ in object mode, else a constant-flagged `ConstStr`.
std::optional<LoweredExpr> text_constant_value(CompilerContext& ctx, std::string_view text, SourceSpan span);
// The text of a value for str() and print(): folded for constants in typed mode, else the
// conversion instruction of its type (none is VP_TYPE_009); in object mode str(v).
std::optional<LoweredExpr> to_str_value(CompilerContext& ctx, LoweredExpr value);
// `left + right` of two strings: object addition in object mode, two constants joined now,
// else STR_CONCAT.
std::optional<LoweredExpr> concat_strings(CompilerContext& ctx, LoweredExpr left, LoweredExpr right, SourceSpan span);
// `a OP b` of two typed strings, OP a comparison code 0 (==) to 5 (>=): folded for two constants,
// else STR_EQ … STR_GE.
std::optional<LoweredExpr> compare_strings(CompilerContext& ctx, uint8_t op, LoweredExpr left, LoweredExpr right,
                                           SourceSpan span);
// int(s), float(s), bool(s), len(s) of a typed string by builtin kind (4, 5, 6, 14); bool and len
// of a constant fold.
std::optional<LoweredExpr> string_builtin(CompilerContext& ctx, uint8_t kind, LoweredExpr operand, SourceSpan span);

// An f-string of the typed profiles with the string instructions: literal pieces and plain
// `{x}` fields turned into text and joined (conversions, specs and `{x=}` are refused).
std::optional<LoweredExpr> compile_typed_joined_str(CompilerContext& ctx, const vorara_parser::AstExpr& joined);

}  // namespace vorara
