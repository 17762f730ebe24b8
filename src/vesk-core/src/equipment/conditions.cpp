// The text forms of point references, condition values, conditions and action writes, and
// how a condition is evaluated against a point's current value.
#include <array>
#include <cmath>

#include "vesk-comm/convert.h"
#include "vesk-core/equipment/model.h"
#include "vesk-pal/text.h"

namespace vesk_core {
namespace {

using vesk_pal::cat;
using vesk_pal::fail;

std::optional<double> numeric_view(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  return std::nullopt;
}

std::string_view trim_quotes(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

}  // namespace

vesk_pal::Result<PointRef> parse_point_ref(std::string_view text) {
  const std::string_view t = vesk_pal::trim_unicode(text);
  const size_t dot = t.find('.');
  if (dot != std::string_view::npos) {
    const std::string_view object = vesk_pal::trim_unicode(t.substr(0, dot));
    const std::string_view point = vesk_pal::trim_unicode(t.substr(dot + 1));
    if (!object.empty() && !point.empty()) return PointRef{std::string(object), std::string(point)};
  }
  return fail(cat("“", t, "”要写成 对象.点位"));
}

Json parse_condition_value(std::string_view text) {
  const std::string_view t = vesk_pal::trim_unicode(text);
  // Project files are written in Chinese as often as not: 真 and 假 are the booleans too.
  if (t == "True" || t == "true" || t == "真") return true;
  if (t == "False" || t == "false" || t == "假") return false;
  const std::string_view digits = t.starts_with('+') || t.starts_with('-') ? t.substr(1) : t;
  if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos)
    if (auto i = vesk_pal::parse_i64(t)) return *i;
  if (auto f = vesk_pal::parse_f64(t); f && std::isfinite(*f)) return *f;
  return std::string(trim_quotes(t));
}

vesk_pal::Result<RuleCondition> parse_rule_condition(std::string_view text) {
  RuleCondition c;
  const std::string_view t = vesk_pal::trim_unicode(text);
  c.text = std::string(t);
  static constexpr std::array<std::pair<std::string_view, ConditionOp>, 6> kOps = {{
      {">=", ConditionOp::GreaterEqual},
      {"<=", ConditionOp::LessEqual},
      {"==", ConditionOp::Equal},
      {"!=", ConditionOp::NotEqual},
      {">", ConditionOp::Greater},
      {"<", ConditionOp::Less},
  }};
  for (const auto& [written, op] : kOps) {
    const size_t at = t.find(written);
    if (at == std::string_view::npos) continue;
    c.point = VESK_TRY(parse_point_ref(t.substr(0, at)));
    c.value = parse_condition_value(t.substr(at + written.size()));
    c.op = op;
    return c;
  }
  c.point = VESK_TRY(parse_point_ref(t));
  c.op = ConditionOp::Truthy;
  c.value = true;
  return c;
}

vesk_pal::Result<std::pair<PointRef, Json>> parse_action_write(std::string_view text) {
  const std::string_view t = vesk_pal::trim_unicode(text);
  const size_t eq = t.find('=');
  const std::string_view left = t.substr(0, eq);
  if (eq == std::string_view::npos || t.substr(eq + 1).starts_with('=') || left.ends_with('!') ||
      left.ends_with('<') || left.ends_with('>'))
    return fail(cat("“", t, "”要写成 对象.点位 = 值"));
  PointRef target = VESK_TRY(parse_point_ref(left));
  return std::pair{std::move(target), parse_condition_value(t.substr(eq + 1))};
}

std::string point_value_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return vesk_comm::compact_json(value);
}

bool json_truthy(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return false;
    case Json::value_t::boolean: return v.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return v.get<double>() != 0;
    case Json::value_t::string: return !v.get_ref<const std::string&>().empty();
    default: return true;
  }
}

bool evaluate_condition(const RuleCondition& c, const Json& current) {
  if (c.op == ConditionOp::Truthy) return json_truthy(current);
  int order;
  const auto a = numeric_view(current), b = numeric_view(c.value);
  if (a && b) {
    if (std::isnan(*a) || std::isnan(*b)) return false;
    order = *a < *b ? -1 : *a > *b ? 1 : 0;
  } else {
    const int cmp = point_value_text(current).compare(point_value_text(c.value));
    order = cmp < 0 ? -1 : cmp > 0 ? 1 : 0;
  }
  switch (c.op) {
    case ConditionOp::Greater: return order > 0;
    case ConditionOp::GreaterEqual: return order >= 0;
    case ConditionOp::Less: return order < 0;
    case ConditionOp::LessEqual: return order <= 0;
    case ConditionOp::Equal: return order == 0;
    case ConditionOp::NotEqual: return order != 0;
    case ConditionOp::Truthy: break;
  }
  return false;
}

}  // namespace vesk_core
