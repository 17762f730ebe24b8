// Calling a module's exported function with host values, and reading one of its globals.
#include "vorara-max/host/module_calls.h"

#include "vorara-max/machine.h"
#include "vorara-max/ops/host_values.h"

namespace vorara_max {

namespace {

// Returns a borrowed pointer into the function object, or null when there is no match.
const FunctionRecord* export_record(Machine& m, uint16_t code_id, const std::string& name) {
  if (code_id >= m.code_objects.size() || !m.code_objects[code_id]) return nullptr;
  for (const auto& [export_name, fn] : m.code_objects[code_id]->functions_by_name) {
    if (export_name != name) continue;
    const FunctionObject* object = heap_get<FunctionObject>(m.heap, fn);
    // The name alone is not enough: the caller uses the record's function_index in this module's
    // own function table, so a function belonging to another module is passed over and the search
    // goes on.
    if (object && object->record && object->record->module_index == code_id) return object->record.get();
  }
  return nullptr;
}

}  // namespace

// Takes over one reference to each leading value, released here on early failure or when surplus.
// An empty optional means the function ran without giving a value, which is distinct from an
// error.
vesk_pal::Result<std::optional<HostValue>, RunError> call_module_export(Machine& m, uint16_t code_id,
                                                                        const std::string& name,
                                                                        std::vector<HostValue> args,
                                                                        std::vector<Value> leading) {
  auto release_leading = [&] {
    for (Value v : leading) value_decref(m.heap, v);
    leading.clear();
  };
  const FunctionRecord* record = export_record(m, code_id, name);
  if (!record) {
    release_leading();
    return vesk_pal::fail(RunError{"RuntimeError", "程序没有导出 " + name, 0, code_id, 0});
  }
  const uint16_t function = record->function_index;
  const FunctionCode& code = m.code_objects[code_id]->functions[function];
  // Parameters occupy the first local slots. Types are checked before any argument is converted,
  // so a refusal leaves only the leading values to release.
  for (size_t i = 0; i < code.param_count; ++i) {
    if (i < code.local_types.size() && code.local_types[i] != kObjectType) {
      release_leading();
      return vesk_pal::fail(
          RunError{"TypeError", name + " 的参数要是对象（不写类型）才能由宿主传值", 0, code_id, function});
    }
  }
  std::vector<Value> values;
  values.reserve(code.param_count);
  // Leading values fill the first parameters, then args, then None. With three parameters, one
  // leading value and one argument, the call gets leading, argument, None. Surplus arguments are
  // ignored.
  for (size_t i = 0; i < leading.size(); ++i) {
    if (values.size() < code.param_count) {
      values.push_back(leading[i]);
    } else {
      value_decref(m.heap, leading[i]);
    }
  }
  leading.clear();
  for (size_t i = 0; values.size() < code.param_count; ++i)
    values.push_back(i < args.size() ? from_host_value(m, std::move(args[i])) : Value::none());
  args.clear();

  auto ran = run_module_body(m, code_id, function, std::move(values));
  if (!ran) return vesk_pal::fail(std::move(ran).error());
  if (!*ran) return std::optional<HostValue>();
  // Converted before the reference is dropped, since dropping the last one may free the object
  // being read.
  HostValue result = to_host_value(m, **ran);
  value_decref(m.heap, **ran);
  return std::optional<HostValue>(std::move(result));
}

// Gives the caller its own reference, which it must release. The result is absent for a bad module
// or slot, a global with a declared type other than object, or one not yet bound.
std::optional<Value> module_global_get(Machine& m, uint16_t code_id, size_t slot) {
  if (code_id >= m.code_objects.size() || !m.code_objects[code_id]) return std::nullopt;
  const CodeObject& code = *m.code_objects[code_id];
  if (slot >= code.globals.size() || slot >= code.global_types.size()) return std::nullopt;
  if (code.global_types[slot] != kObjectType) return std::nullopt;
  const Value v = code.globals[slot];
  if (v.is_unbound()) return std::nullopt;
  incref(m.heap, v);
  return v;
}

}  // namespace vorara_max
