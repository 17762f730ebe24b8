// The skill.fm format: a "Skill <id>:" document whose top-level keys describe the skill and
// whose Prop, Event and Step blocks list its parameters, events and steps.
#include <cmath>

#include "skill-defs/skill_defs.h"
#include "vesk-pal/text.h"

namespace skill_defs {

namespace {

using vesk_fm::FmLiteralKind;
using vesk_fm::FmProperty;
using vesk_pal::ascii_lower;
using vesk_pal::trim_unicode;

// With a duplicated key the first property wins. The pointer refers into `props`, so it is valid
// only while that vector is alive and unchanged.
const FmProperty* find_property(const std::vector<FmProperty>& props, std::string_view key) {
  for (const FmProperty& p : props)
    if (p.name == key) return &p;
  return nullptr;
}

// The fallback covers whatever skill_fm_text reports as absent: a missing key, a null literal or
// an empty block. A value that is present but empty is kept as empty text.
std::string text_or(const std::vector<FmProperty>& props, std::string_view key,
                    std::string fallback) {
  auto text = skill_fm_text(props, key);
  return text ? std::move(*text) : std::move(fallback);
}

// With exceptions turned off, malformed text comes back as a discarded value, which becomes
// nullopt here. The valid text `null` still yields a Json null, so callers can tell the two apart.
std::optional<Json> parse_json_quietly(std::string_view text) {
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// The three known words match in any ASCII case, so " Check " gives Kind::Check. Other non-blank
// text becomes a Custom gate that keeps its own casing, and blank text means no gate.
std::optional<SkillGate> gate_from_text(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string trimmed(trim_unicode(*text));
  if (trimmed.empty()) return std::nullopt;
  const std::string lower = ascii_lower(trimmed);
  if (lower == "compare") return SkillGate{SkillGate::Kind::Compare, {}};
  if (lower == "check") return SkillGate{SkillGate::Kind::Check, {}};
  if (lower == "screenshot_audit") return SkillGate{SkillGate::Kind::ScreenshotAudit, {}};
  return SkillGate{SkillGate::Kind::Custom, trimmed};
}

bool flag_from_text(const std::optional<std::string>& text) {
  if (!text) return false;
  const std::string lower = ascii_lower(trim_unicode(*text));
  return lower == "true" || lower == "1" || lower == "yes";
}

SkillProp read_prop(const vesk_fm::FmNode& block) {
  const auto& props = block.body.properties;
  SkillProp prop;
  prop.name = text_or(props, "name", block.name);
  // Falls back to the resolved name, so `name` has to be read first.
  prop.zh = text_or(props, "zh", prop.name);
  prop.type = text_or(props, "type", "string");
  prop.default_value = skill_fm_default_value(props);
  prop.options = skill_fm_list(props, "options");
  return prop;
}

SkillEvent read_event(const vesk_fm::FmNode& block) {
  const auto& props = block.body.properties;
  SkillEvent event;
  const std::string written = text_or(props, "name", block.name);
  // The fallback is the name as written, before the snake case conversion below, so the label
  // keeps the author's spelling.
  event.zh = text_or(props, "zh", written);
  event.params = skill_fm_list(props, "params");
  event.name = vesk_fm::event_name_to_snake_case(written);
  return event;
}

SkillStep read_step(const vesk_fm::FmNode& block) {
  const auto& props = block.body.properties;
  SkillStep step;
  step.id = text_or(props, "id", block.name);
  // The title falls back to the resolved id, which itself falls back to the block's name.
  step.title = text_or(props, "title", step.id);
  step.instructions = text_or(props, "instructions", "");
  step.gate = gate_from_text(skill_fm_text(props, "gate"));
  step.confirm_point = flag_from_text(skill_fm_text(props, "confirm_point"));
  return step;
}

}  // namespace

std::string skill_text_unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The length test keeps the read of the next character in bounds and lets a final backslash
    // through unchanged.
    if (c != '\\' || i + 1 == text.size()) {
      out.push_back(c);
      continue;
    }
    // Both characters of a pair are consumed together, so an escaped backslash followed by `n`
    // decodes to a backslash and an `n`, not to a line break.
    const char next = text[++i];
    switch (next) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      default:
        out.push_back('\\');
        out.push_back(next);
        break;
    }
  }
  return out;
}

std::optional<std::string> skill_fm_text(const std::vector<FmProperty>& props,
                                         std::string_view key) {
  const FmProperty* p = find_property(props, key);
  if (!p) return std::nullopt;
  // Block items become lines: items `a` and `b` give "a\nb". An empty item stays as an empty line,
  // whereas skill_fm_list drops it.
  if (p->value.is_block()) {
    if (p->value.items.empty()) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < p->value.items.size(); ++i) {
      if (i) out.push_back('\n');
      out += skill_text_unescape(p->value.items[i].title);
    }
    return out;
  }
  if (p->value.kind() == FmLiteralKind::Null) return std::nullopt;
  return skill_text_unescape(p->value.text());
}

std::vector<std::string> skill_fm_list(const std::vector<FmProperty>& props,
                                       std::string_view key) {
  std::vector<std::string> out;
  const FmProperty* p = find_property(props, key);
  if (!p) return out;
  if (p->value.is_block()) {
    for (const auto& item : p->value.items) {
      std::string text = skill_text_unescape(item.title);
      if (!text.empty()) out.push_back(std::move(text));
    }
    return out;
  }
  // A JSON array of strings is taken as written; anything else is a comma-separated text.
  if (auto json = parse_json_quietly(p->value.text()); json && json->is_array()) {
    // Elements that are not strings are dropped: `["a", 1, "b"]` gives a and b. An empty array
    // ends here with an empty list and is not split at commas.
    for (const Json& element : *json)
      if (element.is_string()) out.push_back(element.get<std::string>());
    return out;
  }
  // Unescaping comes before the split and there is no escape for a comma, so a comma always
  // separates. `a, b,,c` gives a, b and c.
  const std::string text = skill_text_unescape(p->value.text());
  if (trim_unicode(text).empty()) return out;
  for (std::string_view piece : vesk_pal::split(text, ',')) {
    piece = trim_unicode(piece);
    if (!piece.empty()) out.emplace_back(piece);
  }
  return out;
}

Json skill_fm_default_value(const std::vector<FmProperty>& props) {
  const FmProperty* p = find_property(props, "default");
  if (!p) return nullptr;
  if (p->value.is_block()) {
    // Items stay strings even when they look like numbers, and an empty block gives an empty
    // array, not null.
    Json list = Json::array();
    for (const auto& item : p->value.items) list.push_back(skill_text_unescape(item.title));
    return list;
  }
  const std::string& text = p->value.text();
  switch (p->value.kind()) {
    case FmLiteralKind::Null:
      return nullptr;
    case FmLiteralKind::Bool:
      return vesk_pal::ascii_iequals(text, "true");
    case FmLiteralKind::Integer: {
      auto v = vesk_pal::parse_i64(text);
      if (!v) return nullptr;
      // Non-negative values are stored as unsigned, the type the JSON parser also gives them, so 7
      // has the same number type from either format; -3 stays signed.
      if (*v >= 0) return static_cast<uint64_t>(*v);
      return *v;
    }
    case FmLiteralKind::Float: {
      auto v = vesk_pal::parse_f64(text);
      // JSON has no infinity or NaN, so such values count as no default.
      if (!v || !std::isfinite(*v)) return nullptr;
      return *v;
    }
    case FmLiteralKind::List:
    case FmLiteralKind::Map:
      // A list or map literal that is not valid JSON is kept as its unescaped text and not lost.
      if (auto json = parse_json_quietly(text)) return std::move(*json);
      return skill_text_unescape(text);
    default:
      return skill_text_unescape(text);
  }
}

vesk_pal::Result<SkillDef> parse_skill_fm(std::string_view text) {
  auto doc = vesk_fm::fm_parse_document(text);
  if (!doc) return vesk_pal::fail(doc.error());
  const std::string& root = doc->root;
  std::string root_id;
  // Skips the six characters of "Skill ". The trimmed text is copied into a string within this
  // statement because the substring is a temporary.
  if (root.starts_with("Skill ")) root_id = std::string(trim_unicode(root.substr(6)));
  if (root_id.empty())
    return vesk_pal::fail("skill .fm root must be `Skill <id>:`, got `" + root + "`");

  const auto& props = doc->body.properties;
  SkillDef skill;
  // An `id` property overrides the id in the root line, though the root must still carry one. The
  // name then falls back to whichever id was chosen.
  skill.id = text_or(props, "id", root_id);
  skill.name = text_or(props, "name", skill.id);
  skill.version = text_or(props, "version", "1.0.0");
  skill.summary = text_or(props, "summary", "");
  if (auto phase = skill_fm_text(props, "phase")) {
    // Case is ignored, and an unrecognised word selects Design, the same as a missing key.
    const std::string lower = ascii_lower(*phase);
    skill.phase = lower == "runtime" ? SkillMode::Runtime
                  : lower == "both"  ? SkillMode::Both
                                     : SkillMode::Design;
  }
  skill.applies_to = skill_fm_list(props, "applies_to");
  skill.required_props = skill_fm_list(props, "required_props");
  skill.rules = skill_fm_list(props, "rules");

  // Blocks keep their document order within each list, and repeated names are not merged. Blocks
  // of other kinds are ignored without an error.
  for (const vesk_fm::FmNode& block : doc->body.children) {
    if (block.kind == "Prop" || block.kind == "Property")
      skill.props.push_back(read_prop(block));
    else if (block.kind == "Event")
      skill.events.push_back(read_event(block));
    else if (block.kind == "Step")
      skill.steps.push_back(read_step(block));
  }
  return skill;
}

}  // namespace skill_defs
