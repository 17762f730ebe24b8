// The runtime's side of the VeskRust module interface: reading and releasing the shared
// records, converting values, the host table lent to each call, calling a module's two entries,
// and loading a module library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk-runtime/veskrust_abi.h"

namespace vesk_rust {

// The text of a borrowed string: empty for a null pointer, a length of 0 or bytes that are not
// UTF-8 (never a partial or lossy decoding). The view points into the caller's bytes.
std::string_view vr_str_view(VrStr s);
std::string vr_str_text(VrStr s);
// A borrowed view of `text`; the length is clamped to 0xFFFFFFFF.
VrStr make_vr_str(std::string_view text);

// A fresh copy of `text` (clamped like make_vr_str) carrying the runtime's release function.
VrOwnedStr owned_str_from(std::string_view text);
VrOwnedF64Array owned_f64_array_from(const std::vector<double>& values);
// Release once and zero the record; later releases do nothing.
void release_owned_str(VrOwnedStr& s);
void release_owned_f64_array(VrOwnedF64Array& a);
// Releases both buffers whatever the kind.
void release_vr_value(VrValue& v);
// Releases the value, the message and the file.
void release_call_result(VrCallResult& r);

// "Ok", "NotFound", … "Panic"; "Unknown" for any other number.
std::string_view vr_status_name(uint32_t status);
std::optional<uint32_t> vr_status_from_name(std::string_view name);

// The runtime's own value for the host operations, numbered like VrValueKind.
struct VrHostValue {
  enum class Kind : uint8_t { Null = 0, Bool = 1, Int = 2, Float = 3, Str = 4, F64Array = 5 };
  Kind kind = Kind::Null;
  bool bool_val = false;
  int64_t int_val = 0;
  double float_val = 0;
  std::string str_val;
  std::vector<double> array_val;

  static VrHostValue null() { return {}; }
  static VrHostValue from_bool(bool b);
  static VrHostValue from_int(int64_t i);
  static VrHostValue from_float(double f);
  static VrHostValue from_str(std::string s);
  static VrHostValue from_array(std::vector<double> a);
  bool operator==(const VrHostValue&) const = default;
};

// Module value -> runtime value; the module's buffers are only read. A null pointer or an
// unknown kind gives the null value.
VrHostValue host_value_from_vr(const VrValue* v);
// Runtime value -> module value, with fresh buffers carrying the runtime's release functions.
VrValue vr_value_from_host(const VrHostValue& v);

// A failed call across the module boundary.
struct ModuleCallError {
  std::string code;
  std::string message;
  std::vector<std::string> chain;
  std::optional<std::string> caller;
  std::optional<std::string> callee;

  // "[code] message (callee: …) (caller: …) [chain: a -> b]", each part only when present.
  std::string text() const;
};

// The host object behind one module call: every callback of the host table forwards to the
// operation of the same name. Texts are valid only during the call.
class ModuleHost {
 public:
  virtual ~ModuleHost() = default;
  virtual uint32_t set_property(std::string_view form, std::string_view object,
                                std::string_view prop, const VrHostValue& value) = 0;
  // A status; on 0 `out` holds the value.
  virtual uint32_t get_property(std::string_view form, std::string_view object,
                                std::string_view prop, VrHostValue& out) = 0;
  virtual uint32_t read_point(std::string_view control, std::string_view point,
                              VrHostValue& out) = 0;
  virtual uint32_t write_point(std::string_view control, std::string_view point,
                               const VrHostValue& value, std::string_view note) = 0;
  virtual vesk_pal::Result<VrHostValue, ModuleCallError> call_export(
      std::string_view module, std::string_view func, const std::vector<VrHostValue>& args) = 0;
  virtual uint32_t print(uint32_t code, std::string_view text) = 0;
  virtual uint32_t message_box(std::string_view title, std::string_view text) = 0;
  // May block the calling thread while a debugger holds it.
  virtual void debug_line(std::string_view file, uint32_t line, std::string_view function,
                          std::string_view locals) = 0;
};

// Version 1, `host` pointing at `host`, the eight runtime callbacks. The table is valid while
// `host` lives; callers keep both on the stack for one call.
VrHostVTable build_host_vtable(ModuleHost& host);

// Runs the handler `handler` of `form` through the module's event entry. A non-zero status
// becomes a ModuleCallError (code "E_VR_" + status name, chain form::handler, caller
// form.object.event, callee file:line when the module named a file). Everything the module
// returned is released.
vesk_pal::Result<void, ModuleCallError> call_module_handler(
    VrDispatchEventFn dispatch_event, ModuleHost& host, std::string_view form,
    std::string_view object, std::string_view event, std::string_view handler);

// Calls an export through the module's export entry with converted arguments.
vesk_pal::Result<VrHostValue, ModuleCallError> call_module_export(
    VrInvokeExportFn invoke_export, ModuleHost& host, std::string_view module,
    std::string_view func, const std::vector<VrHostValue>& args);

// Where a module library came from; it names the library in the missing-export message.
enum class ModuleOrigin : uint8_t { Preview, Embedded };

// A loaded module library with its descriptor; unloaded when the last owner goes.
class LoadedModule {
 public:
  LoadedModule(LoadedModule&& other) noexcept;
  LoadedModule& operator=(LoadedModule&& other) noexcept;
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;
  ~LoadedModule();

  const VrModuleDescriptor& descriptor() const { return descriptor_; }
  std::string module_name() const { return vr_str_text(descriptor_.module_name); }
  // The file is deleted once the library is unloaded (a copy made to be loaded just once).
  void delete_file_on_release(std::filesystem::path path) { owned_file_ = std::move(path); }

 private:
  friend vesk_pal::Result<LoadedModule> load_module(const std::filesystem::path&, ModuleOrigin);
  LoadedModule(void* handle, const VrModuleDescriptor& descriptor)
      : handle_(handle), descriptor_(descriptor) {}
  void release();
  void* handle_ = nullptr;
  VrModuleDescriptor descriptor_{};
  std::filesystem::path owned_file_;
};

// Opens the library, resolves `veskrust_module_descriptor`, calls it and checks its ABI
// version; a refused library is unloaded again.
vesk_pal::Result<LoadedModule> load_module(const std::filesystem::path& path,
                                           ModuleOrigin origin);

}  // namespace vesk_rust
