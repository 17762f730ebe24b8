// The component catalogue: the built-in description of every control and component type a
// form or project may hold, loaded once per process from the embedded "metadata/components.fm".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vesk-pal/result.h"

namespace vesk_metadata {

// One property of a Type. The default stays text: each user turns it into its own value form.
// The empty default means "no value"; "Net Default" means the value of the owning pipe network.
struct PropertyDef {
  std::string name;
  std::string zh;
  std::string type;                  // a type text (see value_checks.h)
  std::string default_value;         // as the .fm reader delivers it; lists and maps as source text
  std::string category;              // property-panel group; free text, empty when not written
  std::vector<std::string> aliases;  // older spellings of the name (TextColor for text_color)
  std::map<std::string, std::vector<std::string>> visible_when;  // property -> allowed values
  bool bindable = false;
  bool writable = true;
  bool serialize = true;
  bool advanced = false;
  bool checked_write = false;
};

struct EventDef {
  std::string name;  // snake case with the "on_" prefix (on_value_changed)
  std::string zh;
};

struct MethodDef {
  std::string name;
  std::string zh;
  std::vector<std::string> params;
};

struct BehaviorDef {
  std::string name;
  std::string zh;
  std::optional<uint64_t> interval_ms;
};

// One Type block. Members are inherited along the base chain (see lookups.h).
struct ComponentType {
  std::string name;
  std::string zh;
  std::optional<std::string> base;  // absent only for the root type Object
  std::string category;             // empty, or Core, Standard, Data, Comm, Industrial, AI, Game
  std::vector<PropertyDef> properties;
  std::vector<EventDef> events;
  std::vector<BehaviorDef> behaviors;
  std::vector<MethodDef> methods;
  bool project_only = false;
  bool palette = true;
  bool checked_writes = false;
};

// One field of an entry-list model.
struct FieldDef {
  std::string name;
  std::string zh;
  std::string type;
  std::string default_value;  // empty: automatic
  bool required = false;
};

// The type of an entry-list property (tag tables, trend series, menus, tree nodes).
struct ModelDef {
  std::string name;
  std::string zh;
  std::string entry_zh;
  std::string entry_prefix;
  std::string title_key;
  std::vector<FieldDef> fields;
  bool children = false;  // entries may hold entries (a tree)
};

// Lets the types map be searched with a string_view without building a string.
struct TypeNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

struct ComponentCatalog {
  // Exact, case-sensitive names.
  std::unordered_map<std::string, ComponentType, TypeNameHash, std::equal_to<>> types;
  std::vector<std::string> type_order;                    // Type blocks in text order
  std::map<std::string, std::vector<std::string>> enums;  // values in the order written
  std::map<std::string, ModelDef> models;
  std::map<std::string, std::string> aliases;  // legacy type name -> Type name
};

// The name of the embedded catalogue text, which prefixes every load message.
inline constexpr std::string_view kComponentsFile = "metadata/components.fm";

// Parses and validates a catalogue text; the error is "metadata/components.fm：" + message.
vesk_pal::Result<ComponentCatalog> load_components_from_text(std::string_view text);

// Parses and validates the embedded catalogue text.
vesk_pal::Result<ComponentCatalog> load_components();

// Forces the one-time load of the process-wide catalogue; later calls return at once. A load
// failure is a defect of the build and ends the process as a fatal internal error.
void ensure_components_loaded();

// The process-wide catalogue (loaded on first use).
const ComponentCatalog& component_catalog();

}  // namespace vesk_metadata
