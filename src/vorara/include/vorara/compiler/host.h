// What a caller hands the compiler besides the source: the port contract (ports and events a
// program may bind) and, for a form script, the host information.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "vorara/compiler/lowered.h"

namespace vorara {

// One port of a contract.
struct PortEntry {
  std::string name;
  uint16_t id = 0;
  uint8_t kind = 0;  // 1 event, 2 value (state), 3 call (command), as in the image
  uint8_t access = 0;
  StaticType value_type = StaticType::None;
  std::vector<StaticType> payload_types;
  uint32_t signature_hash = 0;
};

struct PortContract {
  std::vector<PortEntry> ports;
};

// A member the host knows on a form (a control or a form field) and its sub-tables.
struct HostMember {
  std::string type_name;
  std::map<std::string, std::string> properties;
  std::map<std::string, std::string> methods;
};

struct HostInfo {
  std::string form_class_name;
  std::string form_name;
  std::map<std::string, HostMember> members;
  std::unordered_set<std::string> known_globals;
};

}  // namespace vorara
