// The simulator source and the reading of its points from a Simulator block.
#include <cmath>

#include "vesk-comm/convert.h"
#include "vesk-core/equipment/tag_source.h"
#include "point_fields.h"
#include "vesk-pal/text.h"

namespace vesk_core {

// The pointer refers into `entry` and is valid only as long as the entry and its field list stay
// unchanged.
const vesk_fm::FmProperty* literal_field(const vesk_fm::FmItem& entry, std::string_view name) {
  for (const vesk_fm::FmProperty& f : entry.fields)
    if (f.name == name) return f.value.is_literal() ? &f : nullptr;
  return nullptr;
}

// The integer words all become one Int type; their width and sign are not kept, so "uint16" sets
// no range. None lets a caller notice an unknown word, whereas type_of turns it into Float.
std::optional<PointType> point_type_word(std::string_view text) {
  const std::string t = vesk_pal::ascii_lower(text);
  if (t == "bool" || t == "boolean") return PointType::Bool;
  if (t == "int" || t == "integer" || t == "int16" || t == "int32" || t == "uint16" || t == "uint32")
    return PointType::Int;
  if (t == "string" || t == "text" || t == "str") return PointType::Text;
  if (t == "float") return PointType::Float;
  return std::nullopt;
}

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Shortest sine period in seconds. It keeps a period of zero or less from dividing by zero or
// running the wave backwards.
constexpr double kMinPeriod = 0.1;

// The literal text of an entry's first field of that name, as written; none when missing or
// when it holds a value block.
std::optional<std::string> field_text(const vesk_fm::FmItem& entry, std::string_view name) {
  const vesk_fm::FmProperty* f = literal_field(entry, name);
  return f ? std::optional(f->value.text()) : std::nullopt;
}

// The fallback covers a missing field, a value block and text that does not parse. A parsed result
// may still be non-finite, so callers guard against that where it matters.
double field_number(const vesk_fm::FmItem& entry, std::string_view name, double fallback) {
  const auto text = field_text(entry, name);
  if (!text) return fallback;
  return vesk_pal::parse_f64(*text).value_or(fallback);
}

PointType type_of(std::string_view text) { return point_type_word(text).value_or(PointType::Float); }

// JSON has no NaN or infinity, so such a result becomes null.
Json finite_or_null(double v) {
  return std::isfinite(v) ? Json(v) : Json();
}

// Negative durations count as zero, so simulated time does not run backwards. Whole seconds and
// the remainder are converted separately to keep precision: 2,500,000,000 ns gives 2 + 0.5.
double elapsed_seconds(std::chrono::nanoseconds d) {
  const int64_t n = d.count() < 0 ? 0 : d.count();
  return static_cast<double>(n / 1'000'000'000) + static_cast<double>(n % 1'000'000'000) / 1e9;
}

// Builds one point from an entry, replacing bad or missing fields with defaults instead of
// failing. An unlisted `sim` word leaves the default kind of `s.sim`.
SimPointSpec read_spec(const vesk_fm::FmItem& entry) {
  SimPointSpec s;
  s.name = entry.title;
  s.type = type_of(field_text(entry, "type").value_or("float"));
  double min = field_number(entry, "min", 0), max = field_number(entry, "max", 100);
  const std::string kind = field_text(entry, "sim").value_or("");
  if (kind == "tank") {
    // A level needs ordered bounds: NaN takes the default, a reversed pair is swapped.
    if (std::isnan(min)) min = 0;
    // Poll passes these bounds to std::clamp, whose behaviour is undefined when the lower one is
    // above the upper. Bounds of 100 and 0 become 0 and 100, and the corrected `min` also serves
    // as the default start level below.
    if (std::isnan(max)) max = 100;
    if (min > max) std::swap(min, max);
    s.sim = sim::Tank{field_text(entry, "pump").value_or(""), field_number(entry, "inflow", 0.1),
                      field_number(entry, "outflow", 0.3), min, max};
  } else if (kind == "sine") {
    // The bounds may stay reversed here: the formula in poll then merely swings the other way.
    s.sim = sim::Sine{min, max, field_number(entry, "period", 10)};
  }
  const auto initial = field_text(entry, "initial");
  switch (s.type) {
    // Only the word "true", in any case, starts the point as true; a missing field or any other
    // text means false.
    case PointType::Bool: s.initial = initial && vesk_pal::ascii_iequals(*initial, "true"); break;
    case PointType::Int: {
      const auto i = initial ? vesk_pal::parse_i64(*initial) : std::nullopt;
      s.initial = i.value_or(0);
      break;
    }
    case PointType::Float: {
      const auto f = initial ? vesk_pal::parse_f64(*initial) : std::nullopt;
      // Without a usable number the point starts at its lower bound, which for a tank is the bound
      // after correction.
      s.initial = finite_or_null(f.value_or(min));
      break;
    }
    case PointType::Text: s.initial = initial.value_or(""); break;
  }
  const auto writable = field_text(entry, "writable");
  // Points are read-only unless the entry says "true". The flag is enforced by point_gate, not by
  // SimulatorSource::set.
  s.writable = writable && vesk_pal::ascii_iequals(*writable, "true");
  s.unit = field_text(entry, "unit").value_or("");
  return s;
}

}  // namespace

// Several `points` blocks are joined in order; a `points` property that holds a literal is
// ignored.
std::vector<SimPointSpec> parse_simulator_points(const std::vector<vesk_fm::FmProperty>& props) {
  std::vector<SimPointSpec> specs;
  for (const vesk_fm::FmProperty& p : props)
    if (p.name == "points" && p.value.is_block())
      for (const vesk_fm::FmItem& entry : p.value.items) specs.push_back(read_spec(entry));
  return specs;
}

// If a name occurs twice, both specs stay but share one value, which starts at the later initial.
SimulatorSource::SimulatorSource(std::vector<SimPointSpec> specs) : specs_(std::move(specs)) {
  for (const SimPointSpec& s : specs_) values_[s.name] = s.initial;
}

std::vector<PointInfo> SimulatorSource::points() const {
  std::vector<PointInfo> out;
  out.reserve(specs_.size());
  for (const SimPointSpec& s : specs_) out.push_back(PointInfo{s.name, s.unit, s.initial, s.writable, s.type});
  return out;
}

// Advances the simulation by `elapsed` and returns only points whose value changed. Specs run in
// order, so a tank sees the values that earlier points got in this same poll. Points that are
// neither sine nor tank keep their value until set() changes it.
std::vector<std::pair<std::string, Json>> SimulatorSource::poll(std::chrono::nanoseconds elapsed) {
  const double dt = elapsed_seconds(elapsed);
  t_ += dt;
  std::vector<std::pair<std::string, Json>> changed;
  for (const SimPointSpec& s : specs_) {
    double v;
    if (const auto* sine = std::get_if<sim::Sine>(&s.sim)) {
      // The sine is mapped onto 0 to 1 and then onto the bounds. With 0 to 100 and a period of 10,
      // t = 0 gives 50, t = 2.5 gives 100 and t = 7.5 gives 0. fmax also picks kMinPeriod when the
      // period is NaN.
      v = sine->min + (sine->max - sine->min) *
                          (0.5 + 0.5 * std::sin(kTwoPi * t_ / std::fmax(sine->period, kMinPeriod)));
    } else if (const auto* tank = std::get_if<sim::Tank>(&s.sim)) {
      auto own = values_.find(s.name);
      // The level continues from the stored value, so a written level is where the tank goes on
      // from. A stored value that is not a number restarts it at the lower bound.
      const double level = own != values_.end() && own->second.is_number() ? own->second.get<double>() : tank->min;
      auto pump = values_.find(tank->pump);
      // The pump is another point of this same source and must hold boolean true; the number 1
      // does not count as running.
      const bool draining = pump != values_.end() && pump->second.is_boolean() && pump->second.get<bool>();
      // Rates are per second. From 50, with inflow 0.1 and outflow 0.3, one second gives 49.8 with
      // the pump on and 50.1 with it off.
      v = std::clamp(level + (tank->inflow - (draining ? tank->outflow : 0)) * dt, tank->min, tank->max);
    } else {
      continue;
    }
    // Rounds to three decimals before the comparison, so smaller movements are not reported as
    // changes.
    const Json value = finite_or_null(std::round(v * 1000) / 1000);
    auto [it, fresh] = values_.try_emplace(s.name, value);
    if (!fresh && vesk_comm::json_values_equal(it->second, value)) continue;
    it->second = value;
    changed.emplace_back(s.name, value);
  }
  return changed;
}

// Checks neither type nor write permission; point_gate does both beforehand. Poll does not report
// the written value as a change, because it is already stored.
vesk_pal::Status SimulatorSource::set(const std::string& point, const Json& value) {
  auto it = values_.find(point);
  if (it == values_.end()) return vesk_pal::fail(vesk_pal::cat("仿真对象没有点位 ", point));
  it->second = value;
  return {};
}

}  // namespace vesk_core
