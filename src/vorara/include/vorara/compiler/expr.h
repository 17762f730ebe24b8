// The expression compiler: one parsed expression into a typed `LoweredExpr`, with operators,
// comparisons, conditions, calls and the local-slot allocator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorara/compiler/context.h"
#include "vorara/compiler/lowered.h"

namespace vorara_parser {
struct AstExpr;
}

namespace vorara {

// The value of an expression, or nothing after at least one diagnostic.
std::optional<LoweredExpr> compile_expr(CompilerContext& ctx, const vorara_parser::AstExpr& expr);
// Each item compiled and boxed; nothing when one failed (all are tried).
std::optional<std::vector<LoweredExpr>> boxed_items(CompilerContext& ctx, const std::vector<vorara_parser::AstExpr>& items);
// `value.name` and `value[index]` on objects.
std::optional<LoweredExpr> compile_getattr(CompilerContext& ctx, const vorara_parser::AstExpr& value,
                                           std::string_view name, SourceSpan span);
// A subscript's index as an object; a slice `lo:hi:st` becomes BUILD_SLICE (absent parts None).
std::optional<LoweredExpr> compile_subscript_index(CompilerContext& ctx, const vorara_parser::AstExpr& index);
std::optional<LoweredExpr> compile_getitem(CompilerContext& ctx, const vorara_parser::AstExpr& value,
                                           const vorara_parser::AstExpr& index, SourceSpan span);
// The dotted text of a name or of attributes on a name ("motor.speed"); false for anything else.
bool dotted_name(const vorara_parser::AstExpr& expr, std::string& out);
// Whether a dotted callee or attribute names a port, a port group, or clashes with one.
bool is_port_reference(const CompilerContext& ctx, const vorara_parser::AstExpr& expr);
// The operand of a conditional jump.
std::optional<LoweredCond> compile_condition(CompilerContext& ctx, const vorara_parser::AstExpr& expr);

// A new local slot of the active function (255 for the 256th and later; finish_function reports it).
uint8_t declare_local(CompilerContext& ctx, std::string_view name, StaticType type, bool fixed_type);
// A hidden temporary "$n" of type `type`.
uint8_t declare_temporary(CompilerContext& ctx, StaticType type);

// A value whose truth a conditional jump can test (f32, float and objects become bool).
std::optional<LoweredExpr> truth_value(CompilerContext& ctx, LoweredExpr value);
// A condition turned back into a bool value.
LoweredExpr not_as_value(LoweredCond cond, SourceSpan span);

using ExprPair = std::pair<LoweredExpr, LoweredExpr>;
// Alternatives of one result (and/or, conditional expressions): literal adaption, else objects
// in max, else VP_TYPE_005.
std::optional<ExprPair> unify_branch_types(CompilerContext& ctx, LoweredExpr a, LoweredExpr b,
                                           std::string_view description);
// Operands of an operator or comparison: bool reads as int, int/float widen, literals adapt to
// fixed types; else VP_TYPE_003.
std::optional<ExprPair> unify_operand_types(CompilerContext& ctx, LoweredExpr left, LoweredExpr right,
                                            std::string_view symbol, SourceSpan span);

// Binary operators by their syntax-tree code (0 `+` … 12 `//`).
std::optional<LoweredExpr> compile_binary_op(CompilerContext& ctx, LoweredExpr left, uint8_t op, LoweredExpr right,
                                             SourceSpan span);
std::optional<LoweredExpr> compile_typed_binary(CompilerContext& ctx, uint8_t op, LoweredExpr left, LoweredExpr right,
                                                SourceSpan span);
// The object form: both boxed, EXT BINARY with the operator's BINARY code.
std::optional<LoweredExpr> object_binary_op(CompilerContext& ctx, LoweredExpr left, LoweredExpr right, uint8_t op,
                                            bool in_place, SourceSpan span);
// BINARY's operand for a syntax-tree operator code.
uint8_t binary_code(uint8_t op);

}  // namespace vorara
