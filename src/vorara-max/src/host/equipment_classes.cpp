// The object script's equipment classes: matched to the project's Equipment objects by name,
// their methods registered as actions or as equipment-event handlers, and the actions called.
#include "vorara-max/host/equipment_classes.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cont/str_chars.h"
#include "vesk-pal/text.h"
#include "vorara-max/heap.h"
#include "vorara-max/host/module_loading.h"
#include "vorara-max/host/project_message.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/objects.h"
#include "vorara-max/ops/host_values.h"

namespace vorara_max {

namespace {

// Accepts a null `object`, so lookups can be nested: a missing outer member makes the inner lookup
// return null as well.
const Json* member(const Json* object, std::string_view key) {
  if (!object || !object->is_object()) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &*it;
}

std::optional<std::string> string_member(const Json* object, std::string_view key) {
  const Json* v = member(object, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// The function values carry no reference of their own and are usable only while the class holds
// them; `store` takes a reference for those that are kept.
struct ClassListing {
  std::string name;
  std::vector<std::pair<std::string, Value>> functions;  // borrowed from the class
};

// The classes held in the module's variables, in variable order, with their own function
// members in member order.
std::vector<ClassListing> class_function_members(Machine& m, uint16_t code_id) {
  std::vector<ClassListing> out;
  if (code_id >= m.code_objects.size() || !m.code_objects[code_id]) return out;
  const CodeObject& code = *m.code_objects[code_id];
  for (size_t i = 0; i < code.globals.size(); ++i) {
    // Filters step by step: variables of object type, then bound handles, then class objects with
    // a record. Other globals of the module are passed over.
    if (i >= code.global_types.size() || code.global_types[i] != kObjectType) continue;
    const Value v = code.globals[i];
    if (v.is_unbound() || !v.is_handle()) continue;
    const ClassObject* cls = heap_get<ClassObject>(m.heap, v);
    if (!cls || !cls->record) continue;
    // The name comes from the class record, not from the variable, so a class bound to two
    // variables is listed twice under one name.
    ClassListing listing{cls->record->name, {}};
    for (const AttrEntry& a : cls->record->attrs)
      if (a.value.is_handle() && heap_get<FunctionObject>(m.heap, a.value))
        listing.functions.emplace_back(*a.name, a.value);
    out.push_back(std::move(listing));
  }
  return out;
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && vesk_pal::ascii_lower(a) == vesk_pal::ascii_lower(b);
}

// Keeps a reference for the table; a value it replaces is released.
void store(Machine& m, Value& slot, Value f, bool fresh) {
  // The new reference is taken before the old one is released. The slot may already hold the same
  // function, which could otherwise be freed in between. A fresh slot holds only the None
  // placeholder, which needs no release.
  incref(m.heap, f);
  if (!fresh) value_decref(m.heap, slot);
  slot = f;
}

// One class's members into the tables; the text of E1 or E2 when the step must stop.
std::optional<std::string> register_members(HostSession& s, Machine& m, const ClassListing& cls,
                                            const std::string& object, const Json& equipment_type) {
  const Json* descriptor = nullptr;
  if (auto it = s.object_descriptors.find(object); it != s.object_descriptors.end())
    descriptor = &it->second;
  std::vector<std::string> declared = json_string_list(member(descriptor, "actions"));
  // "describe" is reserved for each equipment object, whether or not its descriptor lists it.
  declared.push_back("describe");
  auto is_declared = [&](const std::string& name) {
    return std::find(declared.begin(), declared.end(), name) != declared.end();
  };
  // The prefix decides what a method is. For object "Pump1" it is "pump1_", so a method
  // "Pump1_Overload" handles the event "overload", while "start" is an action.
  const std::string prefix = str_chars::to_lower(object) + "_";
  const std::string where = vesk_pal::cat("objects.py：", cls.name, ".");

  // The first member that does not fit ends the step, but members stored before it stay
  // registered.
  for (const auto& [name, function] : cls.functions) {
    const std::string lowered = str_chars::to_lower(name);
    if (lowered.starts_with(prefix)) {
      const std::string event = lowered.substr(prefix.size());
      const std::string no_event = vesk_pal::cat(where, name, "：设备对象没有事件 ", event);
      if (!equipment_type.is_object()) return no_event;
      // The event is resolved in two lookups. With the alias a to b and the behaviour b reported
      // as "C", the method for event a is stored under (object, "C"), the key that event delivery
      // searches. An event without an alias is looked up under its own name.
      const std::string behaviour =
          string_member(member(&equipment_type, "behavior_aliases"), event).value_or(event);
      std::optional<std::string> reported =
          string_member(member(&equipment_type, "behaviors"), behaviour);
      if (!reported) return no_event;
      // Two methods that resolve to the same reported event share one slot, and the later one
      // replaces the earlier.
      auto [it, fresh] =
          s.equipment_behaviours.try_emplace(std::make_pair(object, *reported), Value::none());
      store(m, it->second, function, fresh);
      continue;
    }
    bool taken = is_declared(name);
    // An alias counts as taken when the method it stands for is declared, so a script cannot
    // redefine a declared action under its other name.
    if (auto alias = s.method_aliases.find(name);
        alias != s.method_aliases.end() && is_declared(alias->second))
      taken = true;
    if (taken)
      return vesk_pal::cat(
          where, name, "：", name,
          " 已经在 objects.fm 里声明了，不能再写；操作前要检查的条件写在 rules 里");
    // Actions keep the method name exactly as written, unlike events, which are matched in lower
    // case.
    auto [it, fresh] = s.equipment_actions[object].try_emplace(name, Value::none());
    store(m, it->second, function, fresh);
  }
  return std::nullopt;
}

}  // namespace

// An underscore goes before an upper-case letter only after a lower-case letter or a digit.
// "Pump1Main" gives "pump1_main", while a run of capitals stays together: "HTTPPump" gives
// "httppump". `i` counts characters and `pos` bytes, so non-ASCII names work too.
std::string snake_case_name(std::string_view class_name) {
  std::string out;
  char32_t previous = 0;
  size_t pos = 0;
  for (size_t i = 0; pos < class_name.size(); ++i) {
    const char32_t c = vesk_pal::utf8_next(class_name, pos);
    if (i > 0 && u_isUUppercase(static_cast<UChar32>(c)) &&
        (u_isULowercase(static_cast<UChar32>(previous)) || (previous >= '0' && previous <= '9')))
      out.push_back('_');
    str_chars::append_lower(out, c);
    previous = c;
  }
  return out;
}

// Expects the project and the object descriptors to be in the session already, as both are read
// here. A project without a root path or without the script is no error and registers nothing.
void register_equipment_classes(HostSession& s, Machine& m) {
  const Json* root_member = member(&s.project, "root");
  if (!root_member || !root_member->is_string() ||
      root_member->get_ref<const std::string&>().empty())
    return;
  const std::string path =
      (std::filesystem::path(root_member->get<std::string>()) / "objects" / "objects.py").string();
  // The overlay is asked first because the script may exist only there. The error code keeps a
  // file system failure from throwing; it counts as no file.
  std::error_code ec;
  if (!s.overlay.contains(normalize_path_key(path)) && !std::filesystem::is_regular_file(path, ec))
    return;

  auto loaded = load_module(s, m, "objects", path);
  if (!loaded) {
    send_stderr(*s.link, std::move(loaded).error());
    return;
  }

  std::vector<std::string> equipment;
  for (const auto& [name, descriptor] : s.object_descriptors) {
    const Json* type = member(&descriptor, "type_name");
    if (type && type->is_string() && type->get_ref<const std::string&>() == "Equipment")
      equipment.push_back(name);
  }
  // Stays null when the project does not describe the type; register_members then refuses any
  // method with the event prefix.
  Json equipment_type = nullptr;
  if (const Json* types = member(&s.project, "types"))
    if (const Json* e = member(types, "Equipment")) equipment_type = *e;

  for (const ClassListing& cls : class_function_members(m, *loaded)) {
    const std::string snake = snake_case_name(cls.name);
    std::optional<std::string> match;
    // The first equipment object that fits wins. Class "Pump1" fits object "pump1" by ignoring
    // case, and "MainPump" fits "main_pump" through its snake-case name.
    for (const std::string& name : equipment)
      if (name == cls.name || ascii_equal_ignoring_case(name, cls.name) || name == snake) {
        match = name;
        break;
      }
    // A class without a match is reported and skipped, and the next ones are still registered. A
    // member error below ends the whole registration instead, keeping what earlier classes stored.
    if (!match) {
      send_stderr(
          *s.link,
          vesk_pal::cat("objects.py：", cls.name, " 对应不上 objects.fm 里的设备对象（有：",
                        equipment.empty() ? std::string("无") : vesk_pal::join(equipment, "、"),
                        "），先略过。类名写设备名，或者 pump1 写成 Pump1"));
      continue;
    }
    if (auto stop = register_members(s, m, cls, *match, equipment_type)) {
      send_stderr(*s.link, std::move(*stop));
      return;
    }
  }
}

// An empty optional means the script has no such action, which the caller can tell apart from an
// action that ran and failed.
std::optional<HostResult<HostValue>> call_equipment_action(HostSession& s, Machine& m,
                                                           const std::string& object,
                                                           const std::string& action,
                                                           std::vector<HostValue> args) {
  auto entry = s.equipment_actions.find(object);
  if (entry == s.equipment_actions.end()) return std::nullopt;
  auto it = entry->second.find(action);
  if (it == entry->second.end()) return std::nullopt;
  const Value function = it->second;
  // Holds the function during the call, so it survives even if the table's own reference is
  // released meanwhile.
  incref(m.heap, function);
  std::vector<Value> values;
  for (HostValue& a : args) values.push_back(from_host_value(m, std::move(a)));
  VmResult<Value> r = call_from_native(m, function, values);
  // The argument references are released before the result is examined, so success and failure
  // both give them back.
  for (Value v : values) value_decref(m.heap, v);
  value_decref(m.heap, function);
  if (!r)
    return HostResult<HostValue>(
        vesk_pal::fail(vesk_pal::cat(r.error().kind, ": ", r.error().message)));
  // The conversion has to come before the release, which may free the returned object.
  HostValue result = to_host_value(m, *r);
  value_decref(m.heap, *r);
  return HostResult<HostValue>(std::move(result));
}

}  // namespace vorara_max
