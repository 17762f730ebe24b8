// A Host that records the output it is given and the host functions called on it.
#pragma once

#include <string>
#include <vector>

#include "vorara-max/host.h"

namespace classes_test {

using namespace vorara_max;

// Stands in for the embedding side of the machine and keeps what reaches it in public members.
// Output text is joined into one string, and function calls are listed in order and answered with
// one preset result. Attribute access, object methods and host modules fail with the same fixed
// text, so a test that strays there gets an error. The other queries succeed with false or an
// empty optional, and the notifications do nothing.
class RecordingHost : public Host {
 public:
  std::string output;
  struct Call {
    std::string name;
    std::vector<HostValue> args;
  };
  std::vector<Call> calls;
  // Returned for every function call until a test changes it; set it to a failure to try the error
  // path.
  HostResult<HostValue> answer = HostValue{};

  void write_output(const std::string& text) override { output += text; }
  HostResult<HostValue> call_function(Machine&, const std::string& name,
                                      std::vector<HostValue> args) override {
    // Recorded before the answer is given, so a call that is set to fail is listed as well.
    calls.push_back({name, std::move(args)});
    return answer;
  }
  HostResult<HostValue> get_attribute(Machine&, const HostPath&, const std::string&) override {
    return vesk_pal::fail(std::string("unused"));
  }
  HostResult<void> set_attribute(Machine&, const HostPath&, const std::string&, HostValue) override {
    return vesk_pal::fail(std::string("unused"));
  }
  HostResult<HostValue> call_object_method(Machine&, const HostPath&, const std::string&,
                                           std::vector<HostValue>) override {
    return vesk_pal::fail(std::string("unused"));
  }
  HostResult<HostValue> call_object_method_kw(Machine&, const HostPath&, const std::string&,
                                              std::vector<HostValue>, std::vector<HostKeyword>) override {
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
    // A success holding no value, which is different from the failures above.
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

}  // namespace classes_test
