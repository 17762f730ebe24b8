// Name resolution: what a name read means (scoped temporary, local, global, builtin, …), and
// the table of every name the compiler may load with LOAD_BUILTIN.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "vorara/compiler/context.h"
#include "vorara/compiler/lowered.h"

namespace vorara {

std::optional<LoweredExpr> compile_name(CompilerContext& ctx, std::string_view name, SourceSpan span);

// Every name that LOAD_BUILTIN may carry: the builtins a program can name, in lookup order,
// then the internal helpers the lowering calls ("__apply__", "__merge__", "__raise_from__", …).
std::span<const std::string_view> builtin_names();
// Whether a source name resolves to a builtin (the first part of builtin_names()).
bool is_builtin_name(std::string_view name);
// `__import__("_vp_builtins").name`: the members of the embedded builtins module.
std::optional<LoweredExpr> compile_builtins_member(CompilerContext& ctx, std::string_view name, SourceSpan span);
// A LOAD_BUILTIN of `name`, or nothing when the name pool is full.
std::optional<LoweredExpr> load_builtin(CompilerContext& ctx, std::string_view name, SourceSpan span);

}  // namespace vorara
