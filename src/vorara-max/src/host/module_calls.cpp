// Calling a module's exported function with host values, and reading one of its globals.
#include "vorara-max/host/module_calls.h"

#include "vorara-max/machine.h"
#include "vorara-max/ops/host_values.h"

namespace vorara_max {

namespace {

const FunctionRecord* export_record(Machine& m, uint16_t code_id, const std::string& name) {
  if (code_id >= m.code_objects.size() || !m.code_objects[code_id]) return nullptr;
  for (const auto& [export_name, fn] : m.code_objects[code_id]->functions_by_name) {
    if (export_name != name) continue;
    const FunctionObject* object = heap_get<FunctionObject>(m.heap, fn);
    if (object && object->record && object->record->module_index == code_id) return object->record.get();
  }
  return nullptr;
}

}  // namespace

size_t module_export_param_count(Machine& m, uint16_t code_id, const std::string& name) {
  if (code_id >= m.code_objects.size() || !m.code_objects[code_id]) return 0;
  const CodeObject& code = *m.code_objects[code_id];
  for (const auto& [export_name, fn] : code.functions_by_name) {
    if (export_name != name) continue;
    const FunctionObject* object = heap_get<FunctionObject>(m.heap, fn);
    if (!object || !object->record || object->record->module_index != code_id) continue;
    const size_t index = object->record->function_index;
    return index < code.functions.size() ? code.functions[index].param_count : 0;
  }
  return 0;
}

vesk_pal::Result<std::optional<HostValue>, RunError> call_module_export(Machine& m, uint16_t code_id,
                                                                        const std::string& name,
                                                                        std::vector<HostValue> args) {
  const FunctionRecord* record = export_record(m, code_id, name);
  if (!record) return vesk_pal::fail(RunError{"RuntimeError", "程序没有导出 " + name, 0, code_id, 0});
  const uint16_t function = record->function_index;
  const FunctionCode& code = m.code_objects[code_id]->functions[function];
  for (size_t i = 0; i < code.param_count; ++i) {
    if (i < code.local_types.size() && code.local_types[i] != kObjectType) {
      return vesk_pal::fail(
          RunError{"TypeError", name + " 的参数要是对象（不写类型）才能由宿主传值", 0, code_id, function});
    }
  }
  std::vector<Value> values;
  values.reserve(code.param_count);
  for (size_t i = 0; i < code.param_count; ++i)
    values.push_back(i < args.size() ? from_host_value(m, std::move(args[i])) : Value::none());
  args.clear();

  auto ran = run_module_body(m, code_id, function, std::move(values));
  if (!ran) return vesk_pal::fail(std::move(ran).error());
  if (!*ran) return std::optional<HostValue>();
  HostValue result = to_host_value(m, **ran);
  value_decref(m.heap, **ran);
  return std::optional<HostValue>(std::move(result));
}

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
