// ConsoleHost: the host of vorara-run. Script output goes to stdout; imports load NAME.py
// files beside the main file; every operation that needs a runtime fails as with no host.
#pragma once

#include <string>

#include "vorara-max/host.h"

// Lets a script run from the console with no forms or runtime behind it: the machine calls the
// host whenever a script prints, imports or reaches for something outside itself. Output and
// imports do real work, and the other script operations either report failure or decline so that
// the machine's ordinary rules apply. The host shares the Session with its owner, reading its base
// folder and its table of modules by name, so a module already in the table is not loaded again.
struct Session;

// Whether `name` is dotted identifiers ("a", "pkg.mod") by the lexer's rules, keywords
// excluded.
bool is_dotted_module_name(const std::string& name);

class ConsoleHost : public vorara_max::Host {
 public:
  // Keeps a reference, so the session must outlive the host.
  explicit ConsoleHost(Session& session) : session_(session) {}

  // Writes by length, so text with embedded zero bytes comes out whole, and no newline is added.
  void write_output(const std::string& text) override;
  vorara_max::HostResult<vorara_max::HostValue> call_function(vorara_max::Machine& m, const std::string& name,
                                                              std::vector<vorara_max::HostValue> args) override;
  vorara_max::HostResult<vorara_max::HostValue> get_attribute(vorara_max::Machine& m,
                                                              const vorara_max::HostPath& path,
                                                              const std::string& name) override;
  vorara_max::HostResult<void> set_attribute(vorara_max::Machine& m, const vorara_max::HostPath& path,
                                             const std::string& name, vorara_max::HostValue value) override;
  vorara_max::HostResult<vorara_max::HostValue> call_object_method(vorara_max::Machine& m,
                                                                   const vorara_max::HostPath& path,
                                                                   const std::string& method,
                                                                   std::vector<vorara_max::HostValue> args) override;
  vorara_max::HostResult<vorara_max::HostValue> call_object_method_kw(
      vorara_max::Machine& m, const vorara_max::HostPath& path, const std::string& method,
      std::vector<vorara_max::HostValue> args, std::vector<vorara_max::HostKeyword> kwargs) override;
  // A name already in the session returns its index at once. Otherwise "pkg.mod" is tried as
  // pkg/mod.py, then as the folder pkg/mod with its __init__.py, or as an empty module if that
  // file is absent. The module's body runs before the index is returned; if it fails, the name is
  // removed from the session so that a later import starts afresh.
  vorara_max::HostResult<uint16_t> import_host_module(vorara_max::Machine& m, const std::string& name) override;
  bool in_ai_call() override { return false; }
  void switch_call_context(bool, const vorara_max::VmTask&) override {}
  // Succeeds with an empty optional, which means not handled, unlike call_object_method, which
  // fails.
  vorara_max::HostResult<std::optional<vorara_max::Value>> call_native_method(
      vorara_max::Machine& m, const vorara_max::HostPath& path, const std::string& method,
      const std::vector<vorara_max::Value>& args, const std::vector<vorara_max::ValueKeyword>& kwargs) override;
  // Writes "stopped: REASON line N" to stderr and goes on.
  void debug_line_hook(vorara_max::Machine& m, const std::string& reason) override;
  vorara_max::HostResult<std::optional<vorara_max::Value>> resolve_global(vorara_max::Machine& m,
                                                                          const std::string& name) override;
  // Returns false without an error, so the assignment is treated as an ordinary attribute.
  vorara_max::HostResult<bool> assign_form_property(vorara_max::Machine& m, const std::string& form,
                                                    const std::string& property,
                                                    vorara_max::HostValue value) override;

 private:
  Session& session_;
};
