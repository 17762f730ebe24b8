// Skill definitions: the recipes the assistant's VeskSkill control follows, read from a
// project's `skills` folder (`skill.fm`, `skill.json`, an optional `SKILL.md`) into a catalogue.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vesk-fm/document.h"
#include "vesk-pal/result.h"

namespace skill_defs {

using Json = nlohmann::ordered_json;

// When a skill is meant to run.
enum class SkillMode { Design, Runtime, Both };

// The acceptance check of a step; `text` only for Custom (the check written out in words).
struct SkillGate {
  enum class Kind { Compare, Check, ScreenshotAudit, Custom };
  Kind kind = Kind::Compare;
  std::string text;

  bool operator==(const SkillGate&) const = default;
};

// Where a skill came from; `path` only for Project (the definition file it was loaded from).
struct SkillSource {
  enum class Kind { Builtin, User, Project };
  Kind kind = Kind::Builtin;
  std::string path;

  bool operator==(const SkillSource&) const = default;
};

struct SkillProp {
  std::string name;
  std::string zh;
  std::string type;
  Json default_value;  // "default" in both formats; null when none
  std::vector<std::string> options;
};

struct SkillEvent {
  std::string name;  // snake case, "on_step"
  std::string zh;
  std::vector<std::string> params;
};

struct SkillStep {
  std::string id;
  std::string title;
  std::string instructions;
  std::optional<SkillGate> gate;
  bool confirm_point = false;
};

// One skill. The field order is the positional order of the JSON array form.
struct SkillDef {
  std::string id;
  std::string name;
  std::string version = "1.0.0";
  std::string summary;
  SkillMode phase = SkillMode::Design;
  std::vector<std::string> applies_to;
  std::vector<std::string> required_props;
  std::vector<SkillProp> props;
  std::vector<SkillEvent> events;
  std::vector<SkillStep> steps;
  std::vector<std::string> rules;
  SkillSource source;
};

// Ordered skills with distinct ids while filled only through skill_catalogue_upsert.
using SkillCatalogue = std::vector<SkillDef>;

// Reads every definition in `dir` into `catalogue`: `json` files before `fm` files, each
// group by path (component by component, bytewise), so the later file wins an id. A file that
// cannot be read or parsed is skipped and changes nothing. Never fails.
void load_skill(SkillCatalogue& catalogue, const std::filesystem::path& dir);

// A `skill.fm` text ("Skill <id>:" root); `source` is builtin.
vesk_pal::Result<SkillDef> parse_skill_fm(std::string_view text);
// A `skill.json` text: the object form or the positional array form, nesting at most 128.
vesk_pal::Result<SkillDef> parse_skill_json(std::string_view text);

// The readers of one .fm property list that parse_skill_fm is built on.
std::optional<std::string> skill_fm_text(const std::vector<vesk_fm::FmProperty>& props,
                                         std::string_view key);
std::vector<std::string> skill_fm_list(const std::vector<vesk_fm::FmProperty>& props,
                                       std::string_view key);
Json skill_fm_default_value(const std::vector<vesk_fm::FmProperty>& props);
// \" \\ \n \t decoded; any other backslash pair, and a final backslash, kept as written.
std::string skill_text_unescape(std::string_view text);

// Replaces the entry with the same id in place, or appends.
void skill_catalogue_upsert(SkillCatalogue& catalogue, SkillDef skill);
// The first entry whose id equals `id` byte for byte; null when none.
const SkillDef* skill_catalogue_find(const SkillCatalogue& catalogue, std::string_view id);

// The object form of `skill.json` (what parse_skill_json reads back).
Json skill_def_to_json(const SkillDef& skill);

}  // namespace skill_defs
