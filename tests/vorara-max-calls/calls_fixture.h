// Helpers of the call tests: function objects and classes made in the test, results as text.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine_fixture.h"
#include "vorara-max/machine/calls.h"
#include "vesk-pal/text.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/ops/text.h"

namespace vm_calls_test {

using namespace vorara_max;
using vm_machine_test::load;

// A function object for function `fn` of `module` (one reference, the caller's).
inline Value make_function(Machine& m, uint16_t module, uint16_t fn,
                           std::vector<std::string> params = {}, std::vector<Value> defaults = {},
                           std::vector<std::pair<std::string, Value>> kw_defaults = {},
                           std::vector<Value> cells = {}) {
  auto record = std::make_unique<FunctionRecord>();
  record->module_index = module;
  record->function_index = fn;
  for (const std::string& p : params)
    if (!p.empty() && p[0] == '*') record->has_star = true;
  record->param_names = std::move(params);
  record->defaults = std::move(defaults);
  record->kw_defaults = std::move(kw_defaults);
  record->cells = std::move(cells);
  return heap_alloc(m.heap, FunctionObject{std::move(record)});
}

struct ClassSpec {
  std::string name;
  std::vector<Value> bases;  // each gains a reference
  std::vector<std::pair<std::string, Value>> attrs;  // references pass in
  bool has_setattr = false;
  bool has_getattribute = false;
  bool has_descriptors = false;
};

// A class with single-inheritance resolution order (each base's order follows the base).
inline Value make_class(Machine& m, ClassSpec spec) {
  auto rec = std::make_unique<ClassRecord>();
  rec->name = spec.name;
  for (Value b : spec.bases) {
    incref(m.heap, b);
    rec->bases.push_back(b);
    rec->mro.push_back(b);
    const ClassObject* base = heap_get<ClassObject>(m.heap, b);
    for (Value x : base->record->mro) rec->mro.push_back(x);
  }
  for (auto& [n, v] : spec.attrs) rec->attrs.push_back({intern_attr_name(m.heap, n), v});
  rec->has_setattr = spec.has_setattr;
  rec->has_getattribute = spec.has_getattribute;
  rec->has_descriptors = spec.has_descriptors;
  return heap_alloc(m.heap, ClassObject{std::move(rec)});
}

inline Value make_instance(Machine& m, Value cls) {
  InstanceObject rec{Value{0}, {}, std::make_unique<InstanceRecord>()};
  rec.record->name = heap_get<ClassObject>(m.heap, cls)->record->name;
  incref(m.heap, cls);
  rec.cls = cls;
  return heap_alloc(m.heap, std::move(rec));
}

inline Value str(Machine& m, std::string text) {
  return heap_new_str(m.heap, std::move(text));
}

// "Kind: message" of an error (a pending exception is released), else the value's repr; the
// value is released.
inline std::string text_of(Machine& m, VmResult<Value> r) {
  if (!r) {
    if (m.has_pending_exception) {
      m.has_pending_exception = false;
      value_decref(m.heap, m.pending_exception);
      m.pending_exception = Value::none();
    }
    return std::string(r.error().kind) + ": " + r.error().message;
  }
  std::string out = value_repr(m.heap, *r);
  value_decref(m.heap, *r);
  return out;
}

inline std::string text_of(Machine& m, VmResult<void> r) {
  if (r) return "ok";
  return text_of(m, VmResult<Value>(vesk_pal::fail(std::move(r.error()))));
}

}  // namespace vm_calls_test
