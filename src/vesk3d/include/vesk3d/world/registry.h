// The API registry: a fixed table documenting the World3D programming interface row by row
// (class, canonical name, aliases, signature, summary, example), and its queries.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vesk3d {

struct RegistryEntry {
  const char* class_name;
  const char* canonical;
  std::span<const char* const> aliases;
  const char* params;
  const char* returns;
  const char* since;
  const char* summary;
  const char* example;
  uint32_t id;
  const char* threejs_compat;  // "Equivalent", "Partial", "Alternative", "Unsupported", "NotApplicable"
  const char* kind;  // "class", "method", "property", "function"
  bool readonly;
};

// The table, in its order.
std::span<const RegistryEntry> registry_entries();
// {"id", "class", "canonical", "aliases", "kind", "params", "returns", "readonly",
// "threejs_compat", "since", "summary", "example"}.
nlohmann::ordered_json registry_entry_json(const RegistryEntry& entry);
// "Class.member" → that row; a class name → {"class", "members"}; else a row by name; null.
nlohmann::ordered_json registry_describe(std::string_view query);
// Rows whose canonical name, class, summary or an alias holds the keyword, ASCII case folded.
std::vector<const RegistryEntry*> registry_search(std::string_view keyword);
// The first row whose canonical name or an alias is `name`.
const RegistryEntry* registry_entry(std::string_view name);

}  // namespace vesk3d
