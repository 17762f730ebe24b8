// The call check that runs after parsing, and the builtin table it and the evaluator share.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vesk3d/expr/expr.h"

namespace vesk3d::expr {

Builtin builtin_of(std::string_view name);

// The first call problem of the tree (depth first, a call before its arguments), or none.
std::optional<std::string> check_expr_calls(const Expr& tree,
                                            std::span<const std::string_view> extra_functions);

}  // namespace vesk3d::expr
