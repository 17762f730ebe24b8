// Moving values between static types (coercion with the type rules, unchecked conversion,
// boxing and unboxing) and the compile-time folding of core operations.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorara/compiler/context.h"
#include "vorara/compiler/lowered.h"
#include "vorara/num.h"

namespace vorara {

// The value as `target`, under the rules that a construct requiring `target` applies; nothing
// after a diagnostic. `description` begins the message and names the place.
std::optional<LoweredExpr> coerce_expr(CompilerContext& ctx, LoweredExpr expr, StaticType target, bool widening,
                                       std::string_view description);
// The hint of a VP_TYPE_002 between a value's type and the type it must have.
std::string type_mismatch_hint(StaticType actual, StaticType target);
// The conversion instructions to `target`, without checking that the move is allowed.
std::optional<LoweredExpr> convert_expr(CompilerContext& ctx, LoweredExpr expr, StaticType target);
std::optional<LoweredExpr> box_to_object(CompilerContext& ctx, LoweredExpr expr);
std::optional<LoweredExpr> unbox_to_type(CompilerContext& ctx, LoweredExpr expr, StaticType target);
// Core conversion opcodes from one type to another (bool counts as int); empty when the two
// share their representation.
ConversionOps conversion_opcodes(StaticType from, StaticType to);
// One conversion opcode applied: a Const folds, anything else is wrapped in Unary.
std::optional<LoweredExpr> apply_conversion_step(CompilerContext& ctx, uint8_t opcode, LoweredExpr expr,
                                                 StaticType target, SourceSpan span);

// Folding: a Const operand (both for a binary) is computed now with the run-time semantics; a
// failure is the warning VP_CONST_001 and the operation stays in the program.
std::optional<LoweredExpr> fold_unary_op(CompilerContext& ctx, uint8_t opcode, LoweredExpr operand, StaticType result,
                                         SourceSpan span);
std::optional<LoweredExpr> fold_binary_op(CompilerContext& ctx, uint8_t opcode, LoweredExpr left, LoweredExpr right,
                                          StaticType result, SourceSpan span);
void report_const_error(CompilerContext& ctx, CoreOpError error, SourceSpan span);
// True (after one VP_TYPE_004) when an operand is a typed string.
bool reject_string_operands(CompilerContext& ctx, const std::vector<const LoweredExpr*>& operands, SourceSpan span);

}  // namespace vorara
