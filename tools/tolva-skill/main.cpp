// tolva-skill: a skills folder as the VeskSkill control reads it.
//
//   tolva-skill DIR [--builtin FILE.json] [--find ID]
//
// The built-in skills of FILE.json (one skill or an array of skills, each in the skill.json
// form) go into an empty catalogue first, then DIR is loaded over them. Prints the catalogue,
// or the skill of that id, as JSON in the object form of skill.json. Exit 1 when the built-in
// file is unreadable or the id is not found; 2 on usage.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "skill-defs/skill_defs.h"

namespace {

int usage() {
  std::fputs("usage: tolva-skill DIR [--builtin FILE.json] [--find ID]\n", stderr);
  return 2;
}

bool load_builtin(skill_defs::SkillCatalogue& catalogue, const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  auto json = skill_defs::Json::parse(buffer.str(), nullptr, false);
  if (json.is_discarded()) return false;
  std::vector<skill_defs::Json> items;
  // An array whose first element is a record is a list of skills; otherwise it is one skill
  // in the positional form.
  if (json.is_array() && !json.empty() && (json[0].is_object() || json[0].is_array()))
    items.assign(json.begin(), json.end());
  else
    items.push_back(json);
  for (const auto& item : items) {
    auto skill = skill_defs::parse_skill_json(item.dump());
    if (!skill) {
      std::fprintf(stderr, "tolva-skill: %s: %s\n", file.c_str(), skill.error().c_str());
      return false;
    }
    skill_defs::skill_catalogue_upsert(catalogue, std::move(*skill));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  std::string dir;
  std::string builtin;
  std::string find;
  bool want_find = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--builtin" && i + 1 < args.size()) {
      builtin = args[++i];
    } else if (args[i] == "--find" && i + 1 < args.size()) {
      find = args[++i];
      want_find = true;
    } else if (dir.empty() && !args[i].starts_with("--")) {
      dir = args[i];
    } else {
      return usage();
    }
  }
  if (dir.empty()) return usage();

  skill_defs::SkillCatalogue catalogue;
  if (!builtin.empty() && !load_builtin(catalogue, builtin)) {
    std::fprintf(stderr, "tolva-skill: cannot read the built-in skills of %s\n", builtin.c_str());
    return 1;
  }
  skill_defs::load_skill(catalogue, dir);

  skill_defs::Json out;
  if (want_find) {
    const skill_defs::SkillDef* skill = skill_defs::skill_catalogue_find(catalogue, find);
    if (!skill) {
      std::fprintf(stderr, "tolva-skill: no skill %s\n", find.c_str());
      return 1;
    }
    out = skill_defs::skill_def_to_json(*skill);
  } else {
    out = skill_defs::Json::array();
    for (const auto& skill : catalogue) out.push_back(skill_defs::skill_def_to_json(skill));
  }
  std::printf("%s\n", out.dump(2, ' ', false, skill_defs::Json::error_handler_t::replace).c_str());
  return 0;
}
