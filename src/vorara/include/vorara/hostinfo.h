// Host information: what the runtime provides to a form's script (the form's class and object
// names, its controls with their properties and methods from the component catalogue, the host's
// global names), copied out of the catalogue so the compiler needs no catalogue while compiling.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vorara {

// Static type code of a property whose type has no static form (spacings, lists, assets, …):
// the value is handled as an object.
inline constexpr uint8_t kNoStaticType = 255;

struct PropertyInfo {
  std::string name;       // the catalogue's own name, whatever key led here
  std::string type_text;  // as the catalogue writes it ("Integer", "Color", "Array<String>")
  uint8_t static_type = kNoStaticType;
  bool writable = true;
};

struct MethodInfo {
  std::string name;  // the catalogue's own name
  std::vector<std::string> params;
};

struct MemberInfo {
  std::string type_name;                          // as the caller gave it ("Form" for the form)
  std::map<std::string, PropertyInfo> properties;  // own names, aliases and Chinese names
  std::map<std::string, MethodInfo> methods;       // own names and Chinese names
};
using HostMember = MemberInfo;

struct HostInfo {
  std::string form_class_name;  // empty when the record only carries global names
  std::string form_name;        // the form object's host name
  std::map<std::string, MemberInfo> members;  // the form under its form name, then its controls
  std::unordered_set<std::string> known_globals;
  // Board controls: member name → port name → the port's parameter names.
  std::map<std::string, std::map<std::string, std::vector<std::string>>> board_ports;
};

// The static type code of a catalogue property type text: Boolean 1, Integer 2, Float 5,
// String/Text/Color and enumerations 6, anything else kNoStaticType.
uint8_t property_static_type(std::string_view type_text);

// The record for a form and its controls ((control name, type name) in form order). Never fails:
// a type the catalogue does not know gives a member with empty maps.
HostInfo build_host_info(std::string form_class_name, std::string form_name,
                         const std::vector<std::pair<std::string, std::string>>& controls);

}  // namespace vorara
