// HostValue and Host: the values the VM exchanges with the runtime, and the interface through
// which the VM calls it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "vesk-pal/result.h"
#include "vorara-max/bigint.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Machine;
struct VmTask;

// A path naming an object of the runtime, outermost first: [form], [form, control], [tv] ...
using HostPath = std::vector<std::string>;

struct HostValue;
struct HostDictEntry;
using HostList = std::vector<HostValue>;
using HostDict = std::vector<HostDictEntry>;  // in insertion order

struct HostValue {
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  struct Host {
    HostPath path;
    friend bool operator==(const Host&, const Host&) = default;
  };
  struct Bytes {
    std::vector<uint8_t> data;
    friend bool operator==(const Bytes&, const Bytes&) = default;
  };
  // Alternatives in declared order: None, Bool, Int, Float, Str, List, Dict, Host, Bytes.
  std::variant<None, bool, BigInt, double, std::string, HostList, HostDict, Host, Bytes> v;
};

struct HostDictEntry {
  HostValue key;
  HostValue value;
};

// A host error is a text; "ValueError: ..." names the class to raise.
template <class T>
using HostResult = vesk_pal::Result<T, std::string>;

struct HostKeyword {
  std::string name;
  HostValue value;
};
struct ValueKeyword {
  std::string name;
  Value value;  // borrowed
};

// The runtime side of the VM; the machine holds it as a shared handle for its whole life.
// The operations are in their fixed slot order.
class Host {
 public:
  virtual ~Host() = default;

  virtual void write_output(const std::string& text) = 0;
  virtual HostResult<HostValue> call_function(Machine& m, const std::string& name,
                                              std::vector<HostValue> args) = 0;
  virtual HostResult<HostValue> get_attribute(Machine& m, const HostPath& path,
                                              const std::string& name) = 0;
  virtual HostResult<void> set_attribute(Machine& m, const HostPath& path, const std::string& name,
                                         HostValue value) = 0;
  virtual HostResult<HostValue> call_object_method(Machine& m, const HostPath& path,
                                                   const std::string& method,
                                                   std::vector<HostValue> args) = 0;
  virtual HostResult<HostValue> call_object_method_kw(Machine& m, const HostPath& path,
                                                      const std::string& method,
                                                      std::vector<HostValue> args,
                                                      std::vector<HostKeyword> kwargs) = 0;
  // The 16-bit index of a module the host has loaded.
  virtual HostResult<uint16_t> import_host_module(Machine& m, const std::string& name) = 0;
  // True while a tool call made for the AI assistant runs.
  virtual bool in_ai_call() = 0;
  // True when a slice of `task` starts, false when it ends: the host puts the call context the
  // task was created under in force for the slice and brings back the one before afterwards.
  virtual void switch_call_context(bool entering, const VmTask& task) = 0;
  // Absent: not handled; the machine falls back to call_object_method_kw. A returned Value is
  // a new reference.
  virtual HostResult<std::optional<Value>> call_native_method(
      Machine& m, const HostPath& path, const std::string& method, const std::vector<Value>& args,
      const std::vector<ValueKeyword>& kwargs) = 0;
  // Blocks while the debugger is stopped; reason "breakpoint" or "step".
  virtual void debug_line_hook(Machine& m, const std::string& reason) = 0;
  // Absent: the host does not know the name. A returned Value is a new reference.
  virtual HostResult<std::optional<Value>> resolve_global(Machine& m, const std::string& name) = 0;
  // True: handled by the runtime; false: an ordinary attribute for the machine to store.
  virtual HostResult<bool> assign_form_property(Machine& m, const std::string& form,
                                                const std::string& property, HostValue value) = 0;
};

}  // namespace vorara_max
