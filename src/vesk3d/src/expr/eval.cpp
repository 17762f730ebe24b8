// The evaluator: a direct walk of the tree. Operands are evaluated completely before they are
// converted, `and`/`or` and the conditional evaluate only what decides, and builtins are found
// before the environment, so an environment cannot replace them.
#include <cmath>
#include <cstring>
#include <limits>

#include "vesk-pal/text.h"
#include "vesk3d/expr/expr.h"

namespace vesk3d {

namespace {

using vesk_pal::Result;
using vesk_pal::fail;

// Scripts work in degrees: sin, cos and tan multiply their argument by this, and atan2 multiplies
// its result by the inverse factor below.
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

Result<ExprValue> eval(const Expr& e, const ExprEnv& env);

Result<double> number_of(const Expr& e, const ExprEnv& env) {
  ExprValue v = VESK_TRY(eval(e, env));
  return expr_as_number(v);
}

Result<bool> bool_of(const Expr& e, const ExprEnv& env) {
  ExprValue v = VESK_TRY(eval(e, env));
  return expr_as_bool(v);
}

// Two booleans compare exactly. A boolean beside a number counts as 1 or 0, so true equals 1, and
// numbers less than 1e-6 apart are equal, so 0.1 + 0.2 equals 0.3. NaN equals nothing, itself
// included. Unchecked dereferences are fine here because both sides are already known to convert.
// Mixed kinds such as text and number are an error, not false.
Result<bool> equal(const ExprValue& a, const ExprValue& b) {
  bool a_num = a.is_number() || a.is_bool(), b_num = b.is_number() || b.is_bool();
  if (a.is_bool() && b.is_bool()) return a.as_bool_unchecked() == b.as_bool_unchecked();
  if (a_num && b_num) return std::fabs(*expr_as_number(a) - *expr_as_number(b)) < 1e-6;
  if (a.is_text() && b.is_text()) return a.as_text_unchecked() == b.as_text_unchecked();
  if (a.is_color() && b.is_color()) return a.as_color_unchecked() == b.as_color_unchecked();
  return fail(vesk_pal::cat("不能拿", expr_kind_name(a), "和", expr_kind_name(b), "比较"));
}

Result<ExprValue> binary(const Expr& e, const ExprEnv& env) {
  const Expr& l = e.operands[0];
  const Expr& r = e.operands[1];
  // This has to come before both operands are evaluated, or a guard such as x != 0 and 1 / x > 2
  // would fail on its right side. The result is a boolean, never the operand's own value.
  if (e.op == ExprOp::And || e.op == ExprOp::Or) {
    bool left = VESK_TRY(bool_of(l, env));
    if (e.op == ExprOp::And && !left) return ExprValue::boolean(false);
    if (e.op == ExprOp::Or && left) return ExprValue::boolean(true);
    return ExprValue::boolean(VESK_TRY(bool_of(r, env)));
  }
  // Both sides are evaluated before either is converted, so a failing right side is reported ahead
  // of a left side of the wrong kind.
  ExprValue a = VESK_TRY(eval(l, env));
  ExprValue b = VESK_TRY(eval(r, env));
  switch (e.op) {
    case ExprOp::Eq: return ExprValue::boolean(VESK_TRY(equal(a, b)));
    case ExprOp::Ne: return ExprValue::boolean(!VESK_TRY(equal(a, b)));
    case ExprOp::Div:
    case ExprOp::Rem: {
      // The divisor first: 'a' / 0 is a division by zero, not a type error.
      double y = VESK_TRY(expr_as_number(b));
      if (y == 0) return fail("除数是 0");
      double x = VESK_TRY(expr_as_number(a));
      if (e.op == ExprOp::Div) return ExprValue::number(x / y);
      double rem = std::fmod(x, y);
      // fmod takes the sign of the dividend; adding the divisor's size makes the remainder
      // non-negative. -7 by 3 gives -1, then 2; 7 by -3 gives 1 and stays.
      if (rem < 0) rem += std::fabs(y);
      return ExprValue::number(rem);
    }
    default: break;
  }
  // From here the left operand is converted first, so its error wins when both are of the wrong
  // kind. Booleans count as 1 and 0, and text cannot be added or ordered.
  double x = VESK_TRY(expr_as_number(a));
  double y = VESK_TRY(expr_as_number(b));
  switch (e.op) {
    case ExprOp::Add: return ExprValue::number(x + y);
    case ExprOp::Sub: return ExprValue::number(x - y);
    case ExprOp::Mul: return ExprValue::number(x * y);
    case ExprOp::Lt: return ExprValue::boolean(x < y);
    case ExprOp::Le: return ExprValue::boolean(x <= y);
    case ExprOp::Gt: return ExprValue::boolean(x > y);
    case ExprOp::Ge: return ExprValue::boolean(x >= y);
    default: return ExprValue::boolean(false);  // every operator is handled above
  }
}

// min and max: every argument is evaluated first; then the first that is no number is the
// error; NaN arguments are skipped.
Result<ExprValue> extreme(const Expr& e, const ExprEnv& env, bool want_max) {
  // Starting from the opposite infinity lets any ordinary number replace it. If every argument is
  // NaN, this start value is the result.
  double best = want_max ? -std::numeric_limits<double>::infinity()
                         : std::numeric_limits<double>::infinity();
  std::optional<std::string> conversion_error;
  for (const Expr& arg : e.operands) {
    ExprValue v = VESK_TRY(eval(arg, env));
    // The loop goes on after a conversion error because a later argument that fails to evaluate
    // must still be reported in its place.
    if (conversion_error) continue;
    Result<double> x = expr_as_number(v);
    if (!x) {
      conversion_error = std::move(x).error();
      continue;
    }
    if (std::isnan(*x)) continue;
    if (want_max ? *x > best : *x < best) best = *x;
  }
  if (conversion_error) return fail(std::move(*conversion_error));
  return ExprValue::number(best);
}

// The bounds may come in either order: 5 between 10 and 0 stays 5. One NaN bound takes the value
// of the other, so 5 with bounds NaN and 3 gives 3. A NaN x is returned unchanged.
double clamp_between(double x, double a, double b) {
  if (std::isnan(x)) return x;
  if (std::isnan(a)) a = b;
  if (std::isnan(b)) b = a;
  if (std::isnan(a)) return x;  // no range at all: nothing to limit to
  double lo = std::fmin(a, b), hi = std::fmax(a, b);
  return x < lo ? lo : x > hi ? hi : x;
}

Result<ExprValue> mix(const ExprValue& a, const ExprValue& b, const ExprValue& tv) {
  // The factor is converted before the kinds of a and b are looked at, so its error comes first.
  // It is then held to 0..1: mix(10, 20, 0.25) is 12.5 and mix(10, 20, 3) is 20. NaN skips the
  // limit and reaches the result.
  double t = VESK_TRY(expr_as_number(tv));
  if (!std::isnan(t)) t = t < 0 ? 0 : t > 1 ? 1 : t;
  if (a.is_number() && b.is_number()) {
    double x = a.as_number_unchecked(), y = b.as_number_unchecked();
    return ExprValue::number(x + t * (y - x));
  }
  if (a.is_color() && b.is_color()) {
    const Vec4 &x = a.as_color_unchecked(), &y = b.as_color_unchecked();
    float tf = static_cast<float>(t);
    Vec4 out;
    for (size_t i = 0; i < 4; ++i) out[i] = x[i] + tf * (y[i] - x[i]);
    return ExprValue::color(out);
  }
  return fail(vesk_pal::cat("mix 要两个数或两个颜色，得到", expr_kind_name(a), "和", expr_kind_name(b)));
}

// Takes arguments that call has already evaluated and converts them by position. It trusts the
// call check for their number. The order of the conversions decides which argument's error is
// reported.
Result<ExprValue> builtin(const Expr& e, const ExprValue* v) {
  auto num = [&](size_t i) { return expr_as_number(v[i]); };
  switch (e.builtin) {
    case Builtin::Mix: return mix(v[0], v[1], v[2]);
    case Builtin::Step: {
      // The value is the second argument and the edge the first, but the value is converted first.
      // An equal pair counts as reached: step(3, 3) is 1.
      double x = VESK_TRY(num(1));
      double edge = VESK_TRY(num(0));
      return ExprValue::number(edge <= x ? 1 : 0);
    }
    case Builtin::Pow:
    case Builtin::Atan2: {
      double a = VESK_TRY(num(0));
      double b = VESK_TRY(num(1));
      return ExprValue::number(e.builtin == Builtin::Pow ? std::pow(a, b) : std::atan2(a, b) * kRadToDeg);
    }
    case Builtin::Clamp: {
      double x = VESK_TRY(num(0));
      double a = VESK_TRY(num(1));
      double b = VESK_TRY(num(2));
      return ExprValue::number(clamp_between(x, a, b));
    }
    default: break;
  }
  // Every builtin still left takes exactly one number.
  double x = VESK_TRY(num(0));
  switch (e.builtin) {
    case Builtin::Abs: return ExprValue::number(std::fabs(x));
    case Builtin::Sin: return ExprValue::number(std::sin(x * kDegToRad));
    case Builtin::Cos: return ExprValue::number(std::cos(x * kDegToRad));
    case Builtin::Tan: return ExprValue::number(std::tan(x * kDegToRad));
    case Builtin::Sqrt:
      if (x < 0) return fail("sqrt 的参数是负数");
      return ExprValue::number(std::sqrt(x));
    case Builtin::Floor: return ExprValue::number(std::floor(x));
    case Builtin::Ceil: return ExprValue::number(std::ceil(x));
    case Builtin::Round: return ExprValue::number(std::round(x));
    case Builtin::Sign: return ExprValue::number(std::isnan(x) ? x : x == 0 ? 0.0 : x < 0 ? -1.0 : 1.0);
    case Builtin::Radians: return ExprValue::number(x * kDegToRad);
    case Builtin::Degrees: return ExprValue::number(x * kRadToDeg);
    default: return fail("没有函数 " + e.name);
  }
}

// Arguments live in a small buffer on the stack; only calls with more arguments than that, which
// go to the environment, take a heap block.
constexpr size_t kInlineArgs = 8;

Result<ExprValue> call(const Expr& e, const ExprEnv& env) {
  // min and max leave before the argument loop because extreme evaluates the operands itself;
  // going through both would evaluate them twice.
  if (e.builtin == Builtin::Min || e.builtin == Builtin::Max) return extreme(e, env, e.builtin == Builtin::Max);
  ExprValue inline_args[kInlineArgs];
  std::vector<ExprValue> heap_args;
  ExprValue* args = inline_args;
  size_t n = e.operands.size();
  if (n > kInlineArgs) {
    // The vector gets its full size before its pointer is taken and is not resized later, so args
    // stays valid.
    heap_args.resize(n);
    args = heap_args.data();
  }
  for (size_t i = 0; i < n; ++i) args[i] = VESK_TRY(eval(e.operands[i], env));
  if (e.builtin != Builtin::None) return builtin(e, args);
  // The span points into this call's own storage, so an environment must not keep it. No answer
  // means the name is unknown; an answer holding an error is passed on unchanged.
  std::optional<Result<ExprValue>> answer = env.call(e.name, std::span<const ExprValue>(args, n));
  if (!answer) return fail("没有函数 " + e.name);
  return std::move(*answer);
}

Result<ExprValue> eval(const Expr& e, const ExprEnv& env) {
  switch (e.kind) {
    case Expr::Kind::Literal: return e.value;
    case Expr::Kind::Name: {
      std::optional<ExprValue> v = env.lookup(e.name);
      if (!v) return fail(vesk_pal::cat("没有叫 ", e.name, " 的参数或状态"));
      return std::move(*v);
    }
    case Expr::Kind::Neg: return ExprValue::number(-VESK_TRY(number_of(e.operands[0], env)));
    case Expr::Kind::Not: return ExprValue::boolean(!VESK_TRY(bool_of(e.operands[0], env)));
    case Expr::Kind::Binary: return binary(e, env);
    case Expr::Kind::Conditional: {
      // Operands are condition, then-branch, else-branch. The branch not chosen is never
      // evaluated, so an error in it stays silent.
      bool c = VESK_TRY(bool_of(e.operands[0], env));
      return eval(e.operands[c ? 1 : 2], env);
    }
    case Expr::Kind::Call: return call(e, env);
  }
  return fail("表达式不完整");
}

}  // namespace

const char* expr_kind_name(ExprKind kind) {
  switch (kind) {
    case ExprKind::Number: return "数";
    case ExprKind::Bool: return "布尔";
    case ExprKind::Text: return "字符串";
    case ExprKind::Color: return "颜色";
  }
  return "数";
}

Result<double> expr_as_number(const ExprValue& v) {
  if (v.is_number()) return v.as_number_unchecked();
  if (v.is_bool()) return v.as_bool_unchecked() ? 1.0 : 0.0;
  return fail(vesk_pal::cat("需要数，得到", expr_kind_name(v)));
}

Result<bool> expr_as_bool(const ExprValue& v) {
  // NaN is not equal to 0, so it counts as true, as does 0.5.
  if (v.is_number()) return v.as_number_unchecked() != 0;
  if (v.is_bool()) return v.as_bool_unchecked();
  return fail(vesk_pal::cat("需要布尔，得到", expr_kind_name(v)));
}

Result<ExprValue> eval_scene_expr(const Expr& expr, const ExprEnv& env) { return eval(expr, env); }

// --- environments ----------------------------------------------------------------------------

void ExprVars::set(std::string name, ExprValue value) { map_.insert_or_assign(std::move(name), std::move(value)); }

const ExprValue* ExprVars::find(std::string_view name) const {
  auto it = map_.find(name);
  return it == map_.end() ? nullptr : &it->second;
}

std::optional<ExprValue> ExprVars::lookup(std::string_view name) const {
  const ExprValue* v = find(name);
  if (!v) return std::nullopt;
  return *v;
}

// Looks a name up from the innermost scope outwards. The scope is empty or ends in a dot: with
// scope "a.b." and name "x" it tries "a.b.x", "a.x", then "x", and the first hit wins.
std::optional<ExprValue> scoped_lookup(const ExprEnv& inner, std::string_view scope,
                                       std::string_view name) {
  // The candidate names are built in a stack buffer: a lookup allocates nothing unless the
  // name is longer than any sensible variable name.
  char buffer[256];
  std::string spill;
  for (;;) {
    std::string_view candidate;
    size_t len = scope.size() + name.size();
    // Each round overwrites the buffer, so the candidate is good only for the lookup that follows.
    if (len <= sizeof buffer) {
      if (!scope.empty()) std::memcpy(buffer, scope.data(), scope.size());
      if (!name.empty()) std::memcpy(buffer + scope.size(), name.data(), name.size());
      candidate = std::string_view(buffer, len);
    } else {
      spill.assign(scope);
      spill.append(name);
      candidate = spill;
    }
    if (std::optional<ExprValue> v = inner.lookup(candidate)) return v;
    // Tested after the lookup, so the bare name gets its turn before the search gives up.
    if (scope.empty()) return std::nullopt;
    // The closing dot is cut off first, or rfind would find that one and the scope would never
    // shrink. "a.b." becomes "a.b", whose last dot leaves "a."; "a." has none left and becomes
    // empty.
    std::string_view shorter = scope.substr(0, scope.size() - 1);
    size_t dot = shorter.rfind('.');
    scope = dot == std::string_view::npos ? std::string_view() : scope.substr(0, dot + 1);
  }
}

}  // namespace vesk3d
