// The expression variables of a scene's devices (their values, then the live values of the
// controls standing for them, then the time), the conversion of property and point values into
// parameters of a declared type, and the scenario steps that fall due in a tick.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "vesk-pal/text.h"
#include "vesk-ui/scene3d.h"

namespace vesk_ui {

using vesk3d::ExprValue;
using vesk3d::ParamType;

namespace {

// The whole text must be one number: "+1.5" gives 1.5, while "1.5x", "+" and a value too large for
// a double give nothing. The plus sign is dropped by hand because from_chars does not accept one.
std::optional<double> parse_decimal(std::string_view t) {
  if (t.empty()) return std::nullopt;
  if (t.front() == '+') t.remove_prefix(1);
  double v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  if (ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

// A non-negative integer JSON number as an ARGB word.
std::optional<ExprValue> color_from_number(const Json& v) {
  uint64_t word = 0;
  // The unsigned test comes first because is_number_integer is also true for unsigned values. A
  // fractional type such as 255.0 reaches the last branch and is refused.
  if (v.is_number_unsigned()) {
    word = v.get<uint64_t>();
  } else if (v.is_number_integer()) {
    const int64_t i = v.get<int64_t>();
    if (i < 0) return std::nullopt;
    word = static_cast<uint64_t>(i);
  } else {
    return std::nullopt;
  }
  // Checked before the narrowing cast, which would otherwise turn 0x100000000 into 0.
  if (word > 0xFFFFFFFFull) return std::nullopt;
  return ExprValue::color(vesk3d::argb_to_rgba(static_cast<uint32_t>(word)));
}

}  // namespace

// An empty result means the value has no reading in the declared type, and build_scene_vars then
// writes nothing for it. Integer shares the path of Float, so 2.5 is not rounded here.
std::optional<ExprValue> param_value_from_json(const Json& v, ParamType type) {
  switch (type) {
    case ParamType::Float:
    case ParamType::Integer:
      if (v.is_boolean()) return ExprValue::number(v.get<bool>() ? 1 : 0);
      if (v.is_number()) return ExprValue::number(v.get<double>());
      if (v.is_string()) {
        if (auto d = parse_decimal(vesk_pal::trim(v.get_ref<const std::string&>()))) return ExprValue::number(*d);
      }
      return std::nullopt;
    case ParamType::Boolean:
      if (v.is_boolean()) return ExprValue::boolean(v.get<bool>());
      if (v.is_number()) return ExprValue::boolean(v.get<double>() != 0);  // NaN counts as true
      if (v.is_string()) {
        const std::string t = vesk_pal::ascii_lower(vesk_pal::trim(v.get_ref<const std::string&>()));
        if (t == "true") return ExprValue::boolean(true);
        if (t == "false") return ExprValue::boolean(false);
      }
      return std::nullopt;
    case ParamType::String:
      // This case does not fail on a type mismatch: a value that is not a string becomes its JSON
      // text, so null turns into "null".
      return ExprValue::text(v.is_string() ? v.get<std::string>() : v.dump());
    case ParamType::Color:
      if (v.is_number()) return color_from_number(v);
      if (v.is_string()) {
        if (auto c = vesk3d::parse_color(v.get_ref<const std::string&>())) return ExprValue::color(*c);
      }
      return std::nullopt;
  }
  return std::nullopt;
}

// The unchecked getters need the matching kind, which the switch has established.
Json expr_value_to_json(const ExprValue& v) {
  switch (v.kind()) {
    case vesk3d::ExprKind::Number: return v.as_number_unchecked();
    case vesk3d::ExprKind::Bool: return v.as_bool_unchecked();
    case vesk3d::ExprKind::Text: return v.as_text_unchecked();
    case vesk3d::ExprKind::Color: {
      const vesk3d::Vec4& c = v.as_color_unchecked();
      // 0.5 becomes 127.5, rounds to 128 and prints as 80. NaN has to be replaced before the cast,
      // since converting it to an integer is undefined.
      auto byte = [](float f) {
        const float r = std::round(f * 255);
        return static_cast<unsigned>(std::isnan(r) ? 0 : std::clamp(r, 0.0f, 255.0f));
      };
      char buf[16];
      std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", byte(c[0]), byte(c[1]), byte(c[2]), byte(c[3]));
      return std::string(buf);
    }
  }
  return nullptr;
}

// The interval is open at after and closed at until, so ticks that pass the last until as the next
// after take a step once: one at 2.0 falls in (1.5, 2.0] and not in (2.0, 2.5]. Results keep the
// order of steps.
std::vector<DueScenarioStep> scenario_steps_due(std::span<const vesk3d::ScenarioStep> steps, float after,
                                                float until) {
  std::vector<DueScenarioStep> due;
  for (const vesk3d::ScenarioStep& s : steps)
    if (after < s.at && s.at <= until) due.push_back({s.device, s.param, expr_value_to_json(s.value)});
  return due;
}

vesk3d::ExprVars build_scene_vars(const FormState& form, const std::vector<vesk3d::SceneDevice>& devices,
                                  float time) {
  vesk3d::ExprVars vars;
  for (const vesk3d::SceneDevice& d : devices)
    for (const auto& [name, value] : d.values) vars.set(d.scope + name, value);
  // A second pass, so live control values are set after the stored values of all devices, even
  // where scopes coincide.
  for (const vesk3d::SceneDevice& d : devices) {
    const auto path = find_control_path(form, d.path);
    if (!path) continue;
    const ControlNode& control = control_at_path(form, *path);
    for (const auto* decls : {&d.params, &d.states})
      for (const vesk3d::ParamDecl& p : *decls) {
        auto it = control.props.find(p.name);
        if (it == control.props.end()) continue;
        // A property that does not convert is skipped, leaving what the first pass set for that
        // name.
        if (auto v = param_value_from_json(it->second, p.type)) vars.set(d.scope + p.name, std::move(*v));
      }
  }
  vars.set("time", ExprValue::number(time));
  return vars;
}

}  // namespace vesk_ui
