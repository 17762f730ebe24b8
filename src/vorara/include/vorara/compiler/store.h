// Name binding and store targets: where a stored value goes (`resolve_store_target`,
// `bind_object_name`), which names may become variables, and stores into any assignment target
// with unpacking and the temporaries it needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorara/compiler/context.h"
#include "vorara/compiler/lowered.h"

namespace vorara_parser {
struct AstExpr;
}

namespace vorara {

// Where one store goes: the variable's name (absent for ports), the target, its static type
// and whether implicit numeric conversions into it are allowed.
struct StoreResolution {
  std::optional<std::string> name;
  StoreTarget target;
  StaticType type = StaticType::Object;
  bool conversions = false;
};

// The store of `value` (only its static type, literal flag and span are read) into `target`,
// with an optional annotation; new variables are declared here. Nothing after a diagnostic.
std::optional<StoreResolution> resolve_store_target(CompilerContext& ctx, const vorara_parser::AstExpr& target,
                                                    const LoweredExpr& value,
                                                    std::optional<StaticType> annotation = std::nullopt);
// The same for a bare name (import bindings, declarations).
std::optional<StoreResolution> resolve_store_name(CompilerContext& ctx, std::string_view name, SourceSpan span,
                                                  const LoweredExpr& value,
                                                  std::optional<StaticType> annotation = std::nullopt);
// Whether `name` may become a new variable; reports VP_PORT_004, VP_CONST_003 or VP_NAME_003.
bool check_assignable_name(CompilerContext& ctx, std::string_view name, SourceSpan span);
// The object variable a statement binds (`except … as NAME`); marks it assigned.
std::optional<StoreTarget> bind_object_name(CompilerContext& ctx, std::string_view name, SourceSpan span);
// An annotated store `NAME: T = value`: the target and the value converted to it.
struct AnnotatedStore {
  StoreResolution store;
  LoweredExpr value;
};
std::optional<AnnotatedStore> compile_annotated_store(CompilerContext& ctx, const vorara_parser::AstExpr& target,
                                                      LoweredExpr value, StaticType annotation);

// Appends the stores of a compiled value into any target (names, attributes, items, ports,
// unpacking); appends nothing when the target fails.
void assign_to_target(CompilerContext& ctx, const vorara_parser::AstExpr& target, LoweredExpr value,
                      std::vector<LoweredStmt>& out);
// The SETATTR or SETITEM statement of an attribute or subscript target.
std::optional<LoweredStmt> store_attr_or_item(CompilerContext& ctx, const vorara_parser::AstExpr& target,
                                              LoweredExpr value);

// The stores of an unpacking, one per element in order, and the statements that move the
// values of elements that are not plain object variables from their temporaries.
struct UnpackPlan {
  std::vector<StoreTarget> targets;
  std::vector<LoweredStmt> follow_up;
  std::optional<size_t> starred;
};
std::optional<UnpackPlan> plan_unpack(CompilerContext& ctx, const std::vector<vorara_parser::AstExpr>& elements);
// The plan of a single target (a `for` loop's plain target).
std::optional<UnpackPlan> plan_unpack_one(CompilerContext& ctx, const vorara_parser::AstExpr& target);
// `__unpack_ex__(value, starred, count)`: the values of a starred unpacking.
std::optional<LoweredExpr> call_unpack_ex(CompilerContext& ctx, LoweredExpr value, size_t starred, size_t count);

uint8_t alloc_temp_int(CompilerContext& ctx);
uint8_t alloc_temp_object(CompilerContext& ctx);
CompileDiagnostic& range_step_zero_warning(CompilerContext& ctx, SourceSpan span);
void mark_assigned(CompilerContext& ctx, const StoreResolution& store);
// After a value failed: later reads of the names the target binds stay silent.
void silence_target_names(CompilerContext& ctx, const vorara_parser::AstExpr& target);

// The mismatch check of a store: whether a value of type `value` (a literal when `literal`)
// fits a target of type `target`.
bool is_assignable(StaticType value, bool literal, StaticType target, bool conversions);

}  // namespace vorara
