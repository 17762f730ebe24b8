// Read-only queries over the component catalogue and the Chinese name tables: base chains,
// effective members after inheritance, property names with case folding and legacy spellings,
// legacy type names and the per-type Chinese-name maps. Each forces the tables it reads.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk_metadata {

struct ComponentType;
struct PropertyDef;
struct EventDef;
struct MethodDef;
struct BehaviorDef;

// Type names are exact (case-sensitive); a name written by a user goes through
// metadata_resolve_alias first. Results point into the process-wide catalogue.
const ComponentType* type_table_get(std::string_view type);

// Root first, the named type last; empty for an undeclared name.
std::vector<const ComponentType*> metadata_type_chain(std::string_view type);

// Effective members along the chain: a derived property or method replaces the base one in
// place; a redeclared event keeps the base's; behaviours are all kept, root first.
std::vector<const PropertyDef*> metadata_type_properties(std::string_view type);
std::vector<const EventDef*> metadata_type_events(std::string_view type);
std::vector<const MethodDef*> metadata_type_methods(std::string_view type);
std::vector<const BehaviorDef*> metadata_type_behaviors(std::string_view type);

const PropertyDef* metadata_find_property(std::string_view type, std::string_view property);

// Exact name, else ASCII case-insensitive name, else a legacy alias ignoring ASCII case.
std::optional<std::string_view> metadata_canonical_property_name(std::string_view type,
                                                                 std::string_view written);

// A Type name stays as it is; a legacy name (ASCII case ignored) gives its Type; anything else
// is returned unchanged.
std::string metadata_resolve_alias(std::string_view written);

bool metadata_type_derives_from(std::string_view type, std::string_view ancestor);

// True for types deriving from Control, and for names that are not a Type after alias
// resolution (unknown kinds are drawn as controls).
bool metadata_is_control(std::string_view written);

// Chinese name -> property name over the type's effective properties; the first table entry
// wins when a Chinese word serves several properties.
std::map<std::string, std::string> metadata_property_names_zh(std::string_view type);

// Chinese name -> method name over the methods table entries of the type's chain; the last
// matching entry wins.
std::map<std::string, std::string> metadata_method_names_zh(std::string_view type);

// on_click -> click, onValueChanged -> value_changed, on_KeyDown -> key_down.
std::string event_behavior_name(std::string_view event);

// (Chinese name, event name) for each event that the events table names.
std::vector<std::pair<std::string, std::string>> event_names_zh(
    const std::vector<std::string>& events);

}  // namespace vesk_metadata
