// Helpers of the module and generator tests: a host that records output and import requests
// and answers them from a table, and short ways to read values.
#pragma once

#include <map>

#include "machine_fixture.h"
#include "vorara-max/machine/modules.h"
#include "vorara-max/ops/text.h"

namespace vm_modules_test {

using namespace vm_machine_test;

class RecordingHost : public ScriptedHost {
 public:
  std::string output;
  std::vector<std::string> imports;
  std::map<std::string, uint16_t> modules;  // what the hook answers

  void write_output(const std::string& text) override { output += text; }
  HostResult<uint16_t> import_host_module(Machine&, const std::string& name) override {
    imports.push_back(name);
    if (auto it = modules.find(name); it != modules.end()) return it->second;
    return vesk_pal::fail("项目里没有模块 " + name);
  }
};

// "Kind: message" of an error, or the repr of a value (which is released).
inline std::string outcome(Machine& m, VmResult<Value> r) {
  if (!r) return std::string(r.error().kind) + ": " + r.error().message;
  std::string text = value_repr(m.heap, *r);
  value_decref(m.heap, *r);
  return text;
}

// The attribute `name` of the module imported as `module`.
inline std::string attr(Machine& m, std::string_view module, std::string_view name) {
  VmResult<Value> mod = import_module(m, module);
  if (!mod) return outcome(m, std::move(mod));
  VmResult<Value> r =
      heap_kind(m.heap, *mod) == HeapKind::ScriptModule
          ? script_module_getattr(
                m, heap_get<ScriptModuleObject>(m.heap, *mod)->record->module_index, name)
          : module_getattr(m, *mod, name);
  value_decref(m.heap, *mod);
  return outcome(m, std::move(r));
}

}  // namespace vm_modules_test
