// The skill.json format: each record as an object keyed by field name or as an array of the
// field values in declaration order. Texts are taken exactly as written; enumerations match
// exactly. The error texts are never shown to anyone, so they stay short.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "skill-defs/skill_defs.h"
#include "vesk-pal/strict_json.h"

namespace skill_defs {

namespace {

using vesk_pal::fail;
using vesk_pal::Result;

constexpr int kMaxJsonDepth = 128;

// The fields of each record in declaration order (the order of the positional form).
constexpr std::array<std::string_view, 12> kSkillFields{
    "id",    "name",   "version", "summary", "phase", "applies_to", "required_props",
    "props", "events", "steps",   "rules",   "source"};
constexpr std::array<std::string_view, 5> kPropFields{"name", "zh", "type", "default", "options"};
constexpr std::array<std::string_view, 3> kEventFields{"name", "zh", "params"};
constexpr std::array<std::string_view, 5> kStepFields{"id", "title", "instructions", "gate", "confirm_point"};

// What a JSON container stands for in a skill file. A record's field given twice is an error;
// a key that is no field, and a value the format leaves free (a property's default, anything
// under a key that is not a field), are taken as they come and not checked.
enum class Shape { Skill, Prop, Event, Step, Props, Events, Steps, Checked, Free };

template <size_t N>
std::optional<std::string_view> field_at(const std::array<std::string_view, N>& names, std::string_view key,
                                         std::optional<size_t> index) {
  if (index) return *index < N ? std::optional<std::string_view>(names[*index]) : std::nullopt;
  for (std::string_view name : names)
    if (name == key) return name;
  return std::nullopt;
}

// The shape of a container that is the member `key` (of an object) or element `index` (of an
// array) of a container of shape `parent`.
Shape child_shape(Shape parent, std::string_view key, std::optional<size_t> index) {
  std::optional<std::string_view> field;
  switch (parent) {
    case Shape::Free: return Shape::Free;
    case Shape::Checked: return Shape::Checked;
    case Shape::Props: return Shape::Prop;
    case Shape::Events: return Shape::Event;
    case Shape::Steps: return Shape::Step;
    case Shape::Skill:
      field = field_at(kSkillFields, key, index);
      if (field == "props") return Shape::Props;
      if (field == "events") return Shape::Events;
      if (field == "steps") return Shape::Steps;
      break;
    case Shape::Prop:
      field = field_at(kPropFields, key, index);
      if (field == "default") return Shape::Free;
      break;
    case Shape::Event: field = field_at(kEventFields, key, index); break;
    case Shape::Step: field = field_at(kStepFields, key, index); break;
  }
  return field ? Shape::Checked : Shape::Free;
}

// Whether `key` given twice in an object of this shape is an error: a field of a record, or any
// key of an enumeration object; a record's other keys are ignored however often they appear.
bool key_checked(Shape shape, std::string_view key) {
  switch (shape) {
    case Shape::Free: return false;
    case Shape::Skill: return field_at(kSkillFields, key, std::nullopt).has_value();
    case Shape::Prop: return field_at(kPropFields, key, std::nullopt).has_value();
    case Shape::Event: return field_at(kEventFields, key, std::nullopt).has_value();
    case Shape::Step: return field_at(kStepFields, key, std::nullopt).has_value();
    case Shape::Props:
    case Shape::Events:
    case Shape::Steps:
    case Shape::Checked: return true;
  }
  return true;
}

// Whether a key given twice in the object at `path` is refused: the shape of each container on
// the way decides what the next one stands for.
bool skill_key_checked(std::span<const vesk_pal::JsonStep> path, std::string_view key) {
  Shape shape = Shape::Skill;
  for (const vesk_pal::JsonStep& step : path) shape = child_shape(shape, step.key, step.index);
  return key_checked(shape, key);
}

// The fields of one record in either form: one slot per field name, null when absent.
template <size_t N>
Result<std::array<const Json*, N>> record_fields(const Json& value,
                                                 const std::array<std::string_view, N>& names,
                                                 std::string_view record) {
  std::array<const Json*, N> slots{};
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      for (size_t i = 0; i < N; ++i) {
        if (it.key() != names[i]) continue;
        if (slots[i]) return fail("duplicate field `" + it.key() + "` in " + std::string(record));
        slots[i] = &it.value();
      }
    }
    return slots;
  }
  if (value.is_array()) {
    if (value.size() > N) return fail("too many elements for " + std::string(record));
    for (size_t i = 0; i < value.size(); ++i) slots[i] = &value[i];
    return slots;
  }
  return fail(std::string(record) + " must be an object or an array");
}

std::string missing(std::string_view field) { return "missing field `" + std::string(field) + "`"; }

Result<std::string> read_text(const Json* v, std::string_view field) {
  if (!v) return fail(missing(field));
  // GCC 12 at -O3 sees an overlapping copy in "`" + std::string(...) (its bug 105329: the
  // string's insert inlined with a length it cannot bound); the two strings are separate.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  if (!v->is_string()) return fail("`" + std::string(field) + "` must be a string");
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  return v->get<std::string>();
}

Result<std::string> read_text_or(const Json* v, std::string_view field, std::string fallback) {
  if (!v) return fallback;
  return read_text(v, field);
}

Result<std::vector<std::string>> read_list(const Json* v, std::string_view field) {
  std::vector<std::string> out;
  if (!v) return out;
  if (!v->is_array()) return fail("`" + std::string(field) + "` must be an array");
  for (const Json& element : *v) {
    if (!element.is_string()) return fail("`" + std::string(field) + "` holds a non-string");
    out.push_back(element.get<std::string>());
  }
  return out;
}

// An enumeration value: a bare name, or {"name": null} for a value without data, or
// {"name": data} for a value that carries some. Returns the name and the data (null if none).
struct Variant {
  std::string name;
  const Json* data = nullptr;
};

Result<Variant> read_variant(const Json& v, std::string_view field) {
  if (v.is_string()) return Variant{v.get<std::string>(), nullptr};
  if (v.is_object() && v.size() == 1) {
    const Json& data = v.begin().value();
    return Variant{v.begin().key(), data.is_null() ? nullptr : &data};
  }
  // GCC 12 at -O3 sees an overlapping copy in "`" + std::string(...) (its bug 105329: the
  // string's insert inlined with a length it cannot bound); the two strings are separate.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  return fail("`" + std::string(field) + "` is not a known value");
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
}

Result<SkillMode> read_phase(const Json* v) {
  if (!v) return SkillMode::Design;
  auto variant = read_variant(*v, "phase");
  if (!variant) return fail(variant.error());
  if (!variant->data) {
    if (variant->name == "design") return SkillMode::Design;
    if (variant->name == "runtime") return SkillMode::Runtime;
    if (variant->name == "both") return SkillMode::Both;
  }
  return fail("unknown phase `" + variant->name + "`");
}

Result<std::optional<SkillGate>> read_gate(const Json* v) {
  if (!v || v->is_null()) return std::optional<SkillGate>{};
  auto variant = read_variant(*v, "gate");
  if (!variant) return fail(variant.error());
  const std::string& name = variant->name;
  if (!variant->data) {
    if (name == "compare") return std::optional<SkillGate>{SkillGate{SkillGate::Kind::Compare, {}}};
    if (name == "check") return std::optional<SkillGate>{SkillGate{SkillGate::Kind::Check, {}}};
    if (name == "screenshot_audit")
      return std::optional<SkillGate>{SkillGate{SkillGate::Kind::ScreenshotAudit, {}}};
  } else if (name == "custom" && variant->data->is_string()) {
    return std::optional<SkillGate>{
        SkillGate{SkillGate::Kind::Custom, variant->data->get<std::string>()}};
  }
  return fail("unknown gate `" + name + "`");
}

Result<SkillSource> read_source(const Json* v) {
  if (!v) return SkillSource{};
  auto variant = read_variant(*v, "source");
  if (!variant) return fail(variant.error());
  const std::string& name = variant->name;
  if (!variant->data) {
    if (name == "builtin") return SkillSource{SkillSource::Kind::Builtin, {}};
    if (name == "user") return SkillSource{SkillSource::Kind::User, {}};
  } else if (name == "project" && variant->data->is_string()) {
    return SkillSource{SkillSource::Kind::Project, variant->data->get<std::string>()};
  }
  return fail("unknown source `" + name + "`");
}

// Unwraps a Result into `target`, or returns its error from the enclosing function.
#define SKILL_TRY(target, expr)                    \
  do {                                             \
    auto result_ = (expr);                         \
    if (!result_) return fail(result_.error());    \
    target = std::move(*result_);                  \
  } while (0)

Result<SkillProp> read_prop(const Json& v) {
  auto fields = record_fields(v, kPropFields, "SkillProp");
  if (!fields) return fail(fields.error());
  const auto& f = *fields;
  SkillProp prop;
  SKILL_TRY(prop.name, read_text(f[0], "name"));
  SKILL_TRY(prop.zh, read_text(f[1], "zh"));
  SKILL_TRY(prop.type, read_text(f[2], "type"));
  if (!f[3]) return fail(missing("default"));
  prop.default_value = *f[3];
  SKILL_TRY(prop.options, read_list(f[4], "options"));
  return prop;
}

Result<SkillEvent> read_event(const Json& v) {
  auto fields = record_fields(v, kEventFields, "SkillEvent");
  if (!fields) return fail(fields.error());
  const auto& f = *fields;
  SkillEvent event;
  SKILL_TRY(event.name, read_text(f[0], "name"));
  SKILL_TRY(event.zh, read_text(f[1], "zh"));
  SKILL_TRY(event.params, read_list(f[2], "params"));
  return event;
}

Result<SkillStep> read_step(const Json& v) {
  auto fields = record_fields(v, kStepFields, "SkillStep");
  if (!fields) return fail(fields.error());
  const auto& f = *fields;
  SkillStep step;
  SKILL_TRY(step.id, read_text(f[0], "id"));
  SKILL_TRY(step.title, read_text(f[1], "title"));
  SKILL_TRY(step.instructions, read_text(f[2], "instructions"));
  SKILL_TRY(step.gate, read_gate(f[3]));
  if (f[4]) {
    if (!f[4]->is_boolean()) return fail("`confirm_point` must be a boolean");
    step.confirm_point = f[4]->get<bool>();
  }
  return step;
}

template <class T, class Reader>
Result<std::vector<T>> read_records(const Json* v, std::string_view field, Reader reader) {
  std::vector<T> out;
  if (!v) return out;
  if (!v->is_array()) return fail("`" + std::string(field) + "` must be an array");
  for (const Json& element : *v) {
    auto record = reader(element);
    if (!record) return fail(record.error());
    out.push_back(std::move(*record));
  }
  return out;
}

Result<SkillDef> read_skill(const Json& v) {
  auto fields = record_fields(v, kSkillFields, "SkillDef");
  if (!fields) return fail(fields.error());
  const auto& f = *fields;
  SkillDef skill;
  SKILL_TRY(skill.id, read_text(f[0], "id"));
  SKILL_TRY(skill.name, read_text(f[1], "name"));
  SKILL_TRY(skill.version, read_text_or(f[2], "version", "1.0.0"));
  SKILL_TRY(skill.summary, read_text(f[3], "summary"));
  SKILL_TRY(skill.phase, read_phase(f[4]));
  SKILL_TRY(skill.applies_to, read_list(f[5], "applies_to"));
  SKILL_TRY(skill.required_props, read_list(f[6], "required_props"));
  SKILL_TRY(skill.props, read_records<SkillProp>(f[7], "props", read_prop));
  SKILL_TRY(skill.events, read_records<SkillEvent>(f[8], "events", read_event));
  SKILL_TRY(skill.steps, read_records<SkillStep>(f[9], "steps", read_step));
  SKILL_TRY(skill.rules, read_list(f[10], "rules"));
  SKILL_TRY(skill.source, read_source(f[11]));
  return skill;
}

#undef SKILL_TRY

const char* phase_name(SkillMode mode) {
  switch (mode) {
    case SkillMode::Runtime: return "runtime";
    case SkillMode::Both: return "both";
    case SkillMode::Design: break;
  }
  return "design";
}

Json gate_to_json(const std::optional<SkillGate>& gate) {
  if (!gate) return nullptr;
  switch (gate->kind) {
    case SkillGate::Kind::Compare: return "compare";
    case SkillGate::Kind::Check: return "check";
    case SkillGate::Kind::ScreenshotAudit: return "screenshot_audit";
    case SkillGate::Kind::Custom: break;
  }
  Json custom = Json::object();
  custom["custom"] = gate->text;
  return custom;
}

Json source_to_json(const SkillSource& source) {
  switch (source.kind) {
    case SkillSource::Kind::Builtin: return "builtin";
    case SkillSource::Kind::User: return "user";
    case SkillSource::Kind::Project: break;
  }
  Json project = Json::object();
  project["project"] = source.path;
  return project;
}

}  // namespace

Result<SkillDef> parse_skill_json(std::string_view text) {
  // One value, nesting at most 128, no record field or enumeration key given twice.
  auto json = vesk_pal::parse_strict_ordered_json(text, kMaxJsonDepth, skill_key_checked);
  if (!json) return fail("skill.json is not valid JSON");
  return read_skill(*json);
}

Json skill_def_to_json(const SkillDef& skill) {
  Json out = Json::object();
  out["id"] = skill.id;
  out["name"] = skill.name;
  out["version"] = skill.version;
  out["summary"] = skill.summary;
  out["phase"] = phase_name(skill.phase);
  out["applies_to"] = skill.applies_to;
  out["required_props"] = skill.required_props;
  Json props = Json::array();
  for (const SkillProp& p : skill.props) {
    Json prop = Json::object();
    prop["name"] = p.name;
    prop["zh"] = p.zh;
    prop["type"] = p.type;
    prop["default"] = p.default_value;
    prop["options"] = p.options;
    props.push_back(std::move(prop));
  }
  out["props"] = std::move(props);
  Json events = Json::array();
  for (const SkillEvent& e : skill.events) {
    Json event = Json::object();
    event["name"] = e.name;
    event["zh"] = e.zh;
    event["params"] = e.params;
    events.push_back(std::move(event));
  }
  out["events"] = std::move(events);
  Json steps = Json::array();
  for (const SkillStep& s : skill.steps) {
    Json step = Json::object();
    step["id"] = s.id;
    step["title"] = s.title;
    step["instructions"] = s.instructions;
    step["gate"] = gate_to_json(s.gate);
    step["confirm_point"] = s.confirm_point;
    steps.push_back(std::move(step));
  }
  out["steps"] = std::move(steps);
  out["rules"] = skill.rules;
  out["source"] = source_to_json(skill.source);
  return out;
}

}  // namespace skill_defs
