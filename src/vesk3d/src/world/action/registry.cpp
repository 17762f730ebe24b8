// The registry queries over the table of registry_table.cpp.
#include <algorithm>
#include <string>

#include "vesk3d/world/registry.h"

namespace vesk3d {

namespace {

// Changes only ASCII A to Z, so the result does not depend on the locale and UTF-8 bytes pass
// through unchanged.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// An exact, case-sensitive match on the canonical name or an alias. The comparison with a
// string_view is by content, not by pointer.
bool names(const RegistryEntry& e, std::string_view name) {
  if (e.canonical == name) return true;
  return std::any_of(e.aliases.begin(), e.aliases.end(), [&](const char* a) { return a == name; });
}

}  // namespace

nlohmann::ordered_json registry_entry_json(const RegistryEntry& e) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["id"] = e.id;
  j["class"] = e.class_name;
  j["canonical"] = e.canonical;
  nlohmann::ordered_json aliases = nlohmann::ordered_json::array();
  for (const char* a : e.aliases) aliases.push_back(a);
  j["aliases"] = std::move(aliases);
  j["kind"] = e.kind;
  j["params"] = e.params;
  j["returns"] = e.returns;
  j["readonly"] = e.readonly;
  j["threejs_compat"] = e.threejs_compat;
  j["since"] = e.since;
  j["summary"] = e.summary;
  j["example"] = e.example;
  return j;
}

// The first row in table order wins when classes share a name: "update" gives the AnimationMixer
// row, not the Skeleton one.
const RegistryEntry* registry_entry(std::string_view name) {
  for (const RegistryEntry& e : registry_entries())
    if (names(e, name)) return &e;
  return nullptr;
}

// Tries "Class.member" first, then a class name, then a bare member or alias. "World3D.pick" gives
// the raycast row, "World3D" a member list, and "pick" the raycast row again. No match gives JSON
// null.
nlohmann::ordered_json registry_describe(std::string_view query) {
  if (size_t dot = query.find('.'); dot != std::string_view::npos) {
    std::string_view cls = query.substr(0, dot), member = query.substr(dot + 1);
    for (const RegistryEntry& e : registry_entries())
      if (e.class_name == cls && names(e, member)) return registry_entry_json(e);
    return nullptr;
  }
  nlohmann::ordered_json members = nlohmann::ordered_json::array();
  for (const RegistryEntry& e : registry_entries())
    if (e.class_name == query) members.push_back(registry_entry_json(e));
  if (!members.empty()) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["class"] = std::string(query);
    j["members"] = std::move(members);
    return j;
  }
  if (const RegistryEntry* e = registry_entry(query)) return registry_entry_json(*e);
  return nullptr;
}

// Matches substrings without regard to case, in table order; an empty keyword matches each row.
// The pointers refer to the static table, so the caller must not free them.
std::vector<const RegistryEntry*> registry_search(std::string_view keyword) {
  const std::string key = lower(keyword);
  std::vector<const RegistryEntry*> out;
  for (const RegistryEntry& e : registry_entries()) {
    bool hit = lower(e.canonical).find(key) != std::string::npos || lower(e.class_name).find(key) != std::string::npos ||
               lower(e.summary).find(key) != std::string::npos ||
               std::any_of(e.aliases.begin(), e.aliases.end(),
                           [&](const char* a) { return lower(a).find(key) != std::string::npos; });
    if (hit) out.push_back(&e);
  }
  return out;
}

}  // namespace vesk3d
