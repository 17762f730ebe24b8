// Event-handler wiring: which function of a form class handles which event of which object,
// from the handler names, the form's objects and the descriptions of their types.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "vesk-pal/result.h"

namespace vorara {

struct HandlerKeyHash {
  size_t operator()(const std::pair<std::string, std::string>& k) const {
    return std::hash<std::string>()(k.first) * 31 + std::hash<std::string>()(k.second);
  }
};
// (target, event key) → full name of the handler function.
using HandlerMap = std::unordered_map<std::pair<std::string, std::string>, std::string, HandlerKeyHash>;

struct FormWiring {
  std::vector<std::string> equipment_names;
  std::map<std::string, std::string> equipment_bindings;            // object → equipment object
  std::map<std::string, std::vector<std::string>> program_outputs;  // object → output ports
  std::map<std::string, std::vector<std::string>> program_inputs;   // object → input names
};

// The handler map, or the message of the first problem.
vesk_pal::Result<HandlerMap> wire_form_handlers(const std::vector<std::string>& functions, const std::string& class_name,
                                                const std::string& form_name,
                                                const std::vector<std::pair<std::string, std::string>>& controls,
                                                const nlohmann::ordered_json& type_descriptions,
                                                const std::vector<std::string>& menu_commands, const FormWiring& wiring);

// A method of the form class named like a handler, an object's name, "_" and an event one of the
// form's objects has, where no object of the form has that name: it is no handler (the wiring
// passes over it), but most likely a misspelt one. Its object part as written, and the closest
// name of the form's objects when one is near.
struct StrayHandler {
  std::string function;
  std::string object;
  std::optional<std::string> suggestion;
};
std::vector<StrayHandler> stray_handlers(const std::vector<std::string>& functions, const std::string& class_name,
                                         const std::string& form_name,
                                         const std::vector<std::pair<std::string, std::string>>& controls,
                                         const nlohmann::ordered_json& type_descriptions, const FormWiring& wiring);

}  // namespace vorara
