// SessionHost: the Host a script host session installs in its machine.
#pragma once

#include "vorara-max/host.h"
#include "vorara-max/host/session.h"

namespace vorara_max {

// Printing goes to the runtime as "stdout" output, host functions and method calls become
// messages and requests on the link, imports load project modules, bare form names open their
// forms. Runs on the script host's thread only; an operation may block on the link while
// other events are delivered.
class SessionHost final : public Host {
 public:
  explicit SessionHost(HostSessionHandle session) : session_(std::move(session)) {}

  void write_output(const std::string& text) override;
  HostResult<HostValue> call_function(Machine& m, const std::string& name,
                                      std::vector<HostValue> args) override;
  HostResult<HostValue> get_attribute(Machine& m, const HostPath& path, const std::string& name) override;
  HostResult<void> set_attribute(Machine& m, const HostPath& path, const std::string& name,
                                 HostValue value) override;
  HostResult<HostValue> call_object_method(Machine& m, const HostPath& path, const std::string& method,
                                           std::vector<HostValue> args) override;
  HostResult<HostValue> call_object_method_kw(Machine& m, const HostPath& path, const std::string& method,
                                              std::vector<HostValue> args,
                                              std::vector<HostKeyword> kwargs) override;
  HostResult<uint16_t> import_host_module(Machine& m, const std::string& name) override;
  bool in_ai_call() override;
  void switch_call_context(bool entering, const VmTask& task) override;
  HostResult<std::optional<Value>> call_native_method(Machine& m, const HostPath& path,
                                                      const std::string& method,
                                                      const std::vector<Value>& args,
                                                      const std::vector<ValueKeyword>& kwargs) override;
  void debug_line_hook(Machine& m, const std::string& reason) override;
  HostResult<std::optional<Value>> resolve_global(Machine& m, const std::string& name) override;
  HostResult<bool> assign_form_property(Machine& m, const std::string& form, const std::string& property,
                                        HostValue value) override;

 private:
  HostSessionHandle session_;
};

}  // namespace vorara_max
