// Small lookups shared by the host-object methods and attributes.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/text.h"
#include "vorara-max/host.h"
#include "vorara-max/host/form_modules.h"
#include "vorara-max/host/module_calls.h"
#include "vorara-max/host/session.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/ops/host_values.h"

namespace vorara_max {

// A form listed by the project or added to the session later.
inline bool is_project_form(const HostSession& s, const std::string& name) {
  return s.form_declarations.contains(name) || s.open_forms.contains(name);
}

inline std::optional<std::string> control_type(const FormRecord& record, const std::string& control) {
  for (const auto& [name, type] : record.controls)
    if (name == control) return type;
  return std::nullopt;
}

inline const vorara::MemberInfo* control_info(const FormRecord& record, const std::string& control) {
  auto it = record.host_info->members.find(control);
  return it == record.host_info->members.end() ? nullptr : &it->second;
}

// A value a script stores into a number or flag property, refused when the control would read it
// as 0 or false (a text such as "很大" for font_size, a list for a flag): a TypeError text naming
// the place "F.C.prop". None and values of the property's own kind pass.
std::optional<std::string> refused_property_store(const std::string& place, const vorara::PropertyInfo& property,
                                                  const HostValue& value);

inline bool is_board_type(const std::string& type) { return type == "VoraRa" || type == "VoraRaController"; }

inline std::string translated(const TextMap<std::string>& aliases, const std::string& name) {
  auto it = aliases.find(name);
  return it == aliases.end() ? name : it->second;
}

// The texts of an array member of `object`, in order.
inline std::vector<std::string> text_list(const Json& object, const char* key) {
  std::vector<std::string> out;
  if (!object.is_object()) return out;
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return out;
  for (const Json& item : *it)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

inline std::string listed(const std::vector<std::string>& names, const char* none) {
  return names.empty() ? std::string(none) : vesk_pal::join(names, "、");
}

// The object reached from `at` through the keys, when every step is an object.
inline const Json* json_path(const Json* at, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    if (!at || !at->is_object()) return nullptr;
    auto it = at->find(std::string(key));
    at = it == at->end() ? nullptr : &*it;
  }
  return at && at->is_object() ? at : nullptr;
}

inline const Json* find_equipment_object(const HostSession& s, const std::string& name) {
  auto it = s.object_descriptors.find(name);
  if (it == s.object_descriptors.end() || !it->second.is_object()) return nullptr;
  auto type = it->second.find("type_name");
  if (type == it->second.end() || !type->is_string() || type->get_ref<const std::string&>() != "Equipment")
    return nullptr;
  return &it->second;
}

// "{class}: {message}" of a script exception; the exception stays pending, so the machine
// raises the same object again.
inline std::string script_error_text(const PyErr& err) { return vesk_pal::cat(err.kind, ": ", err.message); }

inline HostResult<HostValue> host_result_of(Machine& m, VmResult<Value> r) {
  if (!r) return vesk_pal::fail(script_error_text(r.error()));
  HostValue out = to_host_value(m, *r);
  value_decref(m.heap, *r);
  return out;
}

// receiver.method(args) in the machine, its result as a HostValue.
inline HostResult<HostValue> call_script_method(Machine& m, Value receiver, const std::string& method,
                                                std::vector<HostValue> args) {
  std::vector<Value> values;
  for (HostValue& a : args) values.push_back(from_host_value(m, std::move(a)));
  VmResult<Value> r = call_method(m, receiver, method, values);
  for (Value v : values) value_decref(m.heap, v);
  value_decref(m.heap, receiver);
  return host_result_of(m, std::move(r));
}

inline HostResult<HostValue> call_script_export(Machine& m, uint16_t code_id, const std::string& name,
                                                std::vector<HostValue> args) {
  auto r = call_module_export(m, code_id, name, std::move(args));
  if (!r) return vesk_pal::fail(vesk_pal::cat(r.error().kind, ": ", r.error().message));
  if (!*r) return HostValue{};
  return std::move(**r);
}

}  // namespace vorara_max
