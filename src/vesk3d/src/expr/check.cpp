// Builtin names with their arities, and the call check: builtins by arity, every other name
// must be one the caller's environment answers.
#include "check.h"

#include <algorithm>

#include "vesk-pal/text.h"

namespace vesk3d {

namespace {

struct BuiltinRow {
  std::string_view name;
  Builtin builtin;
  int arity;  // -1: one or more
};

// The one list of builtin names: builtin_arity, builtin_of and the call check all scan it through
// find_builtin. A new row also needs its own case in the evaluator, because the evaluator's switch
// refuses a builtin it has no case for.
constexpr BuiltinRow kBuiltins[] = {
    {"abs", Builtin::Abs, 1},         {"sin", Builtin::Sin, 1},
    {"cos", Builtin::Cos, 1},         {"tan", Builtin::Tan, 1},
    {"sqrt", Builtin::Sqrt, 1},       {"floor", Builtin::Floor, 1},
    {"ceil", Builtin::Ceil, 1},       {"round", Builtin::Round, 1},
    {"radians", Builtin::Radians, 1}, {"degrees", Builtin::Degrees, 1},
    {"sign", Builtin::Sign, 1},       {"pow", Builtin::Pow, 2},
    {"step", Builtin::Step, 2},       {"atan2", Builtin::Atan2, 2},
    {"clamp", Builtin::Clamp, 3},     {"mix", Builtin::Mix, 3},
    {"min", Builtin::Min, -1},        {"max", Builtin::Max, -1},
};

const BuiltinRow* find_builtin(std::string_view name) {
  for (const BuiltinRow& row : kBuiltins)
    if (row.name == name) return &row;
  return nullptr;
}

std::optional<std::string> check_calls(const Expr& e, std::span<const std::string_view> extra) {
  if (e.kind == Expr::Kind::Call) {
    const BuiltinRow* row = find_builtin(e.name);
    size_t count = e.operands.size();
    // The evaluator reads a builtin's arguments by index without counting them, so this test is
    // what keeps clamp, which reads three, from running with two. Arity -1 must not reach the
    // cast, where it would become a huge count.
    if (row && row->arity >= 0 && count != static_cast<size_t>(row->arity))
      return vesk_pal::cat("函数 ", e.name, " 要 ", row->arity, " 个参数，写了 ", count);
    if (row && row->arity < 0 && count == 0) return vesk_pal::cat("函数 ", e.name, " 至少要一个参数");
    // Only the name is compared here, so the argument count of an environment function is left to
    // the environment. A builtin's name never needs to be in the list.
    if (!row && std::find(extra.begin(), extra.end(), e.name) == extra.end())
      return "没有函数 " + e.name;
  }
  for (const Expr& operand : e.operands)
    if (auto problem = check_calls(operand, extra)) return problem;
  return std::nullopt;
}

}  // namespace

std::optional<int> builtin_arity(std::string_view name) {
  const BuiltinRow* row = find_builtin(name);
  if (!row) return std::nullopt;
  // The -1 of min and max is passed on as it is, so callers must read it as "one or more"; an
  // unknown name gives no value instead.
  return row->arity;
}

namespace expr {

Builtin builtin_of(std::string_view name) {
  const BuiltinRow* row = find_builtin(name);
  return row ? row->builtin : Builtin::None;
}

std::optional<std::string> check_expr_calls(const Expr& tree,
                                            std::span<const std::string_view> extra_functions) {
  return check_calls(tree, extra_functions);
}

}  // namespace expr
}  // namespace vesk3d
