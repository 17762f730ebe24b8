// Helpers of the interpreter tests: images from assembler text, loading, a scripted host and
// reading what a run left in the globals.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vorara-max/heap.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/load.h"
#include "vorara-max/machine/run.h"
#include "vorara/vbc.h"
#include "vorara/vbc_asm.h"

namespace vm_machine_test {

using namespace vorara_max;

// Text goes through the assembler and is serialised again, so load and load_error hand
// load_program the same kind of byte image. Text that does not assemble records a test failure and
// gives an empty vector, which both callers still pass on to load_program.
inline std::vector<uint8_t> image_bytes(std::string_view text) {
  auto image = vorara::assemble_vbc(text);
  if (!image) {
    ADD_FAILURE() << "assembler: " << image.error();
    return {};
  }
  return vorara::write_vbc(*image);
}

// Loads the text as a module named "main"; a load error fails the test and gives 0xFFFF.
inline uint16_t load(Machine& m, std::string_view text, std::vector<std::string> globals = {},
                     const std::vector<FunctionMetadata>& meta = {}) {
  auto r = load_program(m, image_bytes(text), "main", std::move(globals), meta);
  if (!r) {
    ADD_FAILURE() << "load: " << r.error().display();
    // ADD_FAILURE does not end the test, so the caller carries on with this value. It marks a
    // failed load and is not an index to use with global().
    return 0xFFFF;
  }
  return *r;
}

// Success gives the text "loaded" instead of a test failure, so a test that expects a load error
// fails on its own string comparison.
inline std::string load_error(Machine& m, std::string_view text) {
  auto r = load_program(m, image_bytes(text), "main", {}, {});
  return r ? std::string("loaded") : r.error().display();
}

// "Kind: message" of a failed module run, "ok" otherwise.
inline std::string run_text(Machine& m, uint16_t module) {
  auto r = run_module(m, module);
  // The separator is added even when the message is empty, so such an error reads "Kind: " with a
  // trailing space.
  return r ? std::string("ok") : r.error().kind + ": " + r.error().message;
}

// Takes no reference for the caller, so the result must not be released with value_decref. Neither
// index is checked here.
inline Value global(Machine& m, uint16_t module, size_t index) {
  return m.code_objects[module]->globals[index];
}

// A value of another kind gives a placeholder text, so a comparison shows the mismatch without a
// null dereference.
inline std::string str_of(Machine& m, Value v) {
  const StrObject* s = heap_get<StrObject>(m.heap, v);
  return s ? s->text : std::string("<not a str>");
}

// The record still belongs to the exception object, so the pointer must not outlive it. It is null
// when the value is not an exception.
inline const ExceptionRecord* exception_of(Machine& m, Value v) {
  const ExceptionObject* e = heap_get<ExceptionObject>(m.heap, v);
  return e ? e->record.get() : nullptr;
}

// A host whose call_function answers from a script; every other operation is inert.
class ScriptedHost : public Host {
 public:
  // Must be set before the program calls a host function, since calling an empty std::function
  // throws std::bad_function_call. The script gets the arguments by reference and may move them
  // out.
  std::function<HostResult<HostValue>(const std::string&, std::vector<HostValue>&)> on_call;
  std::vector<std::string> calls;

  void write_output(const std::string&) override {}
  HostResult<HostValue> call_function(Machine&, const std::string& name,
                                      std::vector<HostValue> args) override {
    // Recorded before the script runs, so calls that the script answers with an error are listed
    // too, in call order.
    calls.push_back(name);
    return on_call(name, args);
  }
  HostResult<HostValue> get_attribute(Machine&, const HostPath&, const std::string&) override {
    return vesk_pal::fail(std::string("unused"));
  }
  HostResult<void> set_attribute(Machine&, const HostPath&, const std::string&,
                                 HostValue) override {
    return vesk_pal::fail(std::string("unused"));
  }
  HostResult<HostValue> call_object_method(Machine&, const HostPath&, const std::string&,
                                           std::vector<HostValue>) override {
    return vesk_pal::fail(std::string("unused"));
  }
  HostResult<HostValue> call_object_method_kw(Machine&, const HostPath&, const std::string&,
                                              std::vector<HostValue>,
                                              std::vector<HostKeyword>) override {
    return vesk_pal::fail(std::string("unused"));
  }
  HostResult<uint16_t> import_host_module(Machine&, const std::string&) override {
    return vesk_pal::fail(std::string("unused"));
  }
  bool in_ai_call() override { return false; }
  void switch_call_context(bool, const VmTask&) override {}
  HostResult<std::optional<Value>> call_native_method(Machine&, const HostPath&, const std::string&,
                                                      const std::vector<Value>&,
                                                      const std::vector<ValueKeyword>&) override {
    // An empty optional inside a successful result, unlike the operations above that return an
    // error.
    return std::optional<Value>();
  }
  void debug_line_hook(Machine&, const std::string&) override {}
  HostResult<std::optional<Value>> resolve_global(Machine&, const std::string&) override {
    return std::optional<Value>();
  }
  HostResult<bool> assign_form_property(Machine&, const std::string&, const std::string&,
                                        HostValue) override {
    return false;
  }
};

}  // namespace vm_machine_test
