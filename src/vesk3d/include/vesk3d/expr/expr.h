// The scene expression language: values, parsed trees, environments, parsing and evaluation.
//
// Expressions are parsed once (while a scene compiles) into an immutable tree shared by
// reference count, and evaluated many times against an environment. Evaluation walks the tree
// directly and allocates nothing but the texts of Text values. There is no assignment, no loop
// and no user function; nothing has a side effect except an environment's own `call`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk3d/geom/math.h"

namespace vesk3d {

// --- values ----------------------------------------------------------------------------------

enum class ExprKind : uint8_t { Number, Bool, Text, Color };

// A number (f64), a truth value, a text, or a colour (r, g, b, a in 0..1, f32).
class ExprValue {
 public:
  ExprValue() : v_(0.0) {}
  static ExprValue number(double v) { return ExprValue(Storage(std::in_place_index<0>, v)); }
  static ExprValue boolean(bool v) { return ExprValue(Storage(std::in_place_index<1>, v)); }
  static ExprValue text(std::string v) { return ExprValue(Storage(std::in_place_index<2>, std::move(v))); }
  static ExprValue color(const Vec4& v) { return ExprValue(Storage(std::in_place_index<3>, v)); }

  ExprKind kind() const { return static_cast<ExprKind>(v_.index()); }
  bool is_number() const { return v_.index() == 0; }
  bool is_bool() const { return v_.index() == 1; }
  bool is_text() const { return v_.index() == 2; }
  bool is_color() const { return v_.index() == 3; }
  double as_number_unchecked() const { return std::get<0>(v_); }
  bool as_bool_unchecked() const { return std::get<1>(v_); }
  const std::string& as_text_unchecked() const { return std::get<2>(v_); }
  const Vec4& as_color_unchecked() const { return std::get<3>(v_); }

  bool operator==(const ExprValue&) const = default;  // exact, for tests and caches

 private:
  using Storage = std::variant<double, bool, std::string, Vec4>;
  explicit ExprValue(Storage v) : v_(std::move(v)) {}
  Storage v_;
};

// "数", "布尔", "字符串", "颜色": the kind words of messages.
const char* expr_kind_name(ExprKind kind);
inline const char* expr_kind_name(const ExprValue& v) { return expr_kind_name(v.kind()); }

// Number is itself, Bool 1 or 0; otherwise "需要数，得到{kind}".
vesk_pal::Result<double> expr_as_number(const ExprValue& v);
// Number is true unless 0 (NaN is true), Bool itself; otherwise "需要布尔，得到{kind}".
vesk_pal::Result<bool> expr_as_bool(const ExprValue& v);

// --- trees -----------------------------------------------------------------------------------

enum class ExprOp : uint8_t { Add, Sub, Mul, Div, Rem, Eq, Ne, Lt, Le, Gt, Ge, And, Or };

// The builtin a call resolves to when parsed; None for names the environment answers.
enum class Builtin : uint8_t {
  None, Abs, Sin, Cos, Tan, Sqrt, Floor, Ceil, Round, Sign, Radians, Degrees,
  Pow, Step, Atan2, Clamp, Mix, Min, Max,
};

// One node of a parsed expression. A node owns its operands; parentheses leave no node and the
// tree keeps no source positions.
struct Expr {
  enum class Kind : uint8_t { Literal, Name, Neg, Not, Binary, Conditional, Call };
  Kind kind = Kind::Literal;
  ExprOp op = ExprOp::Add;         // Binary
  Builtin builtin = Builtin::None;  // Call
  ExprValue value;                 // Literal
  std::string name;                // Name (dots included) and Call
  std::vector<Expr> operands;      // Neg, Not: 1; Binary: 2; Conditional: 3; Call: the arguments
};
using SharedExpr = std::shared_ptr<const Expr>;

// A parse error: the message and the 1-based character column it belongs to. Shown as
// "第 {column} 个字符：{message}".
struct ExprParseError {
  std::string message;
  size_t column = 1;
};
std::string expr_parse_error_text(const ExprParseError& error);

// Trees nest at most this deep (parentheses, operators and arguments all count), so that neither
// the parser nor the evaluator can run out of stack on written input.
constexpr size_t kMaxExprDepth = 100;

// Parses one expression, refuses anything after it, and checks the calls: builtins by arity,
// every other name must be one of `extra_functions` (which the caller's environment answers).
vesk_pal::Result<SharedExpr, ExprParseError> parse_scene_expr(
    std::string_view text, std::span<const std::string_view> extra_functions);
vesk_pal::Result<SharedExpr, ExprParseError> parse_scene_expr_plain(std::string_view text);

// The arity class of a builtin name: none for names that are no builtin, -1 for min and max
// (one or more arguments).
std::optional<int> builtin_arity(std::string_view name);

// --- environments ----------------------------------------------------------------------------

// What an evaluation reads: variables by their whole dotted name, and the functions that are
// not builtin. `call` answers none when it does not handle the name.
class ExprEnv {
 public:
  virtual ~ExprEnv() = default;
  virtual std::optional<ExprValue> lookup(std::string_view name) const = 0;
  virtual std::optional<vesk_pal::Result<ExprValue>> call(std::string_view name,
                                                          std::span<const ExprValue> args) const {
    (void)name;
    (void)args;
    return std::nullopt;
  }
};

// The ordinary environment: a hash map from variable name to value; handles no call.
class ExprVars final : public ExprEnv {
 public:
  void set(std::string name, ExprValue value);
  const ExprValue* find(std::string_view name) const;
  size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }
  std::optional<ExprValue> lookup(std::string_view name) const override;

  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Map = std::unordered_map<std::string, ExprValue, Hash, std::equal_to<>>;
  const Map& entries() const { return map_; }

 private:
  Map map_;
};

// The first of scope+name, then the scope without its last component, … down to the name alone,
// that `inner` knows; with scope "line1.pump1." the name rpm is tried as line1.pump1.rpm,
// line1.rpm and rpm.
std::optional<ExprValue> scoped_lookup(const ExprEnv& inner, std::string_view scope,
                                       std::string_view name);

// The environment of node, joint and device expressions: `inner` seen through a Part instance's
// scope. Calls are not handled (and not passed on).
class ScopedEnv final : public ExprEnv {
 public:
  ScopedEnv(const ExprEnv& inner, std::string_view scope) : inner_(inner), scope_(scope) {}
  std::optional<ExprValue> lookup(std::string_view name) const override {
    return scoped_lookup(inner_, scope_, name);
  }

 private:
  const ExprEnv& inner_;
  std::string_view scope_;
};

// --- evaluation ------------------------------------------------------------------------------

// The value of the tree in `env`, or the first error's text.
vesk_pal::Result<ExprValue> eval_scene_expr(const Expr& expr, const ExprEnv& env);

}  // namespace vesk3d
