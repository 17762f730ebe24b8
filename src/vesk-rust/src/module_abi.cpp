// Runtime side of the module interface: record helpers, value conversions, the host table's
// callbacks, the two module calls and library loading.
#include "vesk-rust/module_abi.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "vesk-pal/text.h"

namespace vesk_rust {
namespace {

constexpr uint32_t kMaxLen = 0xFFFFFFFFu;

// Lengths in the interface records are 32 bits wide. A larger size is capped, not wrapped, so
// 4294967296 becomes 4294967295 and not 0.
uint32_t clamp_len(size_t n) { return n > kMaxLen ? kMaxLen : uint32_t(n); }

// The runtime's release functions. Buffers come from malloc so that a zero-length text needs
// no allocation and the release only frees what was allocated (capacity 0 means none).
void release_runtime_str(uint8_t* ptr, uint32_t, uint32_t cap) {
  if (ptr != nullptr && cap != 0) std::free(ptr);
}
void release_runtime_f64(double* ptr, uint32_t, uint32_t cap) {
  if (ptr != nullptr && cap != 0) std::free(ptr);
}

// Indexed by status number, so the order is part of the interface: "Ok" is 0, "ReadOnlyPoint" 3
// and "Panic" 7. Inserting a name in the middle would shift the meaning of those after it.
constexpr std::string_view kStatusNames[] = {"Ok",         "NotFound",       "InvalidArg",
                                             "ReadOnlyPoint", "HandlerError", "CrossLangError",
                                             "AbiMismatch",   "Panic"};

// build_host_vtable stores a ModuleHost pointer as void*, and the cast must return to that same
// type; a pointer to a derived class put there directly could be misread.
ModuleHost& host_of(void* host) { return *static_cast<ModuleHost*>(host); }

// The callbacks are noexcept: an exception must never unwind into the module's frames, so a
// host operation that throws ends the process at the boundary instead.
uint32_t cb_set_property(void* host, VrStr form, VrStr object, VrStr prop,
                         const VrValue* value) noexcept {
  return host_of(host).set_property(vr_str_view(form), vr_str_view(object), vr_str_view(prop),
                                    host_value_from_vr(value));
}

uint32_t cb_get_property(void* host, VrStr form, VrStr object, VrStr prop,
                         VrValue* out) noexcept {
  VrHostValue v;
  const uint32_t status =
      host_of(host).get_property(vr_str_view(form), vr_str_view(object), vr_str_view(prop), v);
  // On failure `out` is left untouched, so the module keeps whatever it held.
  if (status != VR_STATUS_OK) return status;
  if (out != nullptr) {
    // The old contents are released before being overwritten, so the module must pass an
    // initialised record. Zeroed will do; random bytes would be taken for a release function and
    // called.
    release_vr_value(*out);
    *out = vr_value_from_host(v);
  }
  return VR_STATUS_OK;
}

uint32_t cb_read_point(void* host, VrStr control, VrStr point, VrValue* out) noexcept {
  VrHostValue v;
  const uint32_t status = host_of(host).read_point(vr_str_view(control), vr_str_view(point), v);
  if (status != VR_STATUS_OK) return status;
  if (out != nullptr) {
    // As in cb_get_property, a value already in the record is freed first, so one record can serve
    // repeated reads without leaking.
    release_vr_value(*out);
    *out = vr_value_from_host(v);
  }
  return VR_STATUS_OK;
}

uint32_t cb_write_point(void* host, VrStr control, VrStr point, const VrValue* value,
                        VrStr note) noexcept {
  return host_of(host).write_point(vr_str_view(control), vr_str_view(point),
                                   host_value_from_vr(value), vr_str_view(note));
}

// The arguments are copied and stay the module's to release. The returned record owns its buffers
// and passes to the module, which frees them through the release functions inside it.
VrCallResult cb_call_export(void* host, VrStr module, VrStr func, const VrValue* args,
                            uint32_t argc) noexcept {
  std::vector<VrHostValue> values;
  if (args != nullptr && argc != 0) {
    values.reserve(argc);
    for (uint32_t i = 0; i < argc; ++i) values.push_back(host_value_from_vr(&args[i]));
  }
  // Zeroed, so on failure the value is the same record that a null converts to.
  VrCallResult r{};
  auto result = host_of(host).call_export(vr_str_view(module), vr_str_view(func), values);
  if (result) {
    r.status = VR_STATUS_OK;
    r.value = vr_value_from_host(result.value());
    r.message = owned_str_from("");
    r.file = owned_str_from("");
  } else {
    const ModuleCallError& e = result.error();
    // Whatever the host's error code, the module sees this one status. The code, caller and chain
    // survive only as text in the message, and the callee travels in the file field.
    r.status = VR_STATUS_CROSS_LANG_ERROR;
    r.message = owned_str_from(e.text());
    r.file = owned_str_from(e.callee.value_or(""));
  }
  return r;
}

uint32_t cb_print(void* host, uint32_t code, VrStr text) noexcept {
  return host_of(host).print(code, vr_str_view(text));
}

uint32_t cb_message_box(void* host, VrStr title, VrStr text) noexcept {
  return host_of(host).message_box(vr_str_view(title), vr_str_view(text));
}

void cb_debug_line(void* host, VrStr file, uint32_t line, VrStr function,
                   VrStr locals) noexcept {
  host_of(host).debug_line(vr_str_view(file), line, vr_str_view(function), vr_str_view(locals));
}

ModuleCallError error_from_result(const VrCallResult& r, std::string chain_step,
                                  std::optional<std::string> caller) {
  ModuleCallError e;
  e.code = vesk_pal::cat("E_VR_", vr_status_name(r.status));
  e.message = vr_str_text(VrStr{r.message.ptr, r.message.len, 0});
  e.chain.push_back(std::move(chain_step));
  e.caller = std::move(caller);
  const std::string file = vr_str_text(VrStr{r.file.ptr, r.file.len, 0});
  if (!file.empty()) e.callee = vesk_pal::cat(file, ":", std::to_string(r.line));
  return e;
}

}  // namespace

// Borrows the bytes, so the view lasts no longer than the record's buffer. Text that is not valid
// UTF-8 becomes empty as a whole; no part of it is kept.
std::string_view vr_str_view(VrStr s) {
  if (s.ptr == nullptr || s.len == 0) return {};
  std::string_view text(reinterpret_cast<const char*>(s.ptr), s.len);
  return vesk_pal::is_valid_utf8(text) ? text : std::string_view();
}

std::string vr_str_text(VrStr s) { return std::string(vr_str_view(s)); }

// Lends the text without copying it or adding a terminator, so `text` must outlive the call that
// receives the record.
VrStr make_vr_str(std::string_view text) {
  return VrStr{reinterpret_cast<const uint8_t*>(text.data()), clamp_len(text.size()), 0};
}

// The caller owns the result and must release it or hand it on. Empty text still carries the
// release function but has a null pointer and capacity 0, so releasing it does nothing.
VrOwnedStr owned_str_from(std::string_view text) {
  VrOwnedStr s{};
  s.release = release_runtime_str;
  const uint32_t n = clamp_len(text.size());
  if (n == 0) return s;
  auto* p = static_cast<uint8_t*>(std::malloc(n));
  // From a callback this exception cannot leave the noexcept frame, so running out of memory there
  // ends the process.
  if (p == nullptr) throw std::bad_alloc();
  std::memcpy(p, text.data(), n);
  s.ptr = p;
  s.len = n;
  s.cap = n;
  return s;
}

// Length and capacity count elements, not bytes; only the allocation and the copy multiply by the
// element size.
VrOwnedF64Array owned_f64_array_from(const std::vector<double>& values) {
  VrOwnedF64Array a{};
  a.release = release_runtime_f64;
  const uint32_t n = clamp_len(values.size());
  if (n == 0) return a;
  auto* p = static_cast<double*>(std::malloc(size_t(n) * sizeof(double)));
  if (p == nullptr) throw std::bad_alloc();
  std::memcpy(p, values.data(), size_t(n) * sizeof(double));
  a.ptr = p;
  a.len = n;
  a.cap = n;
  return a;
}

// Freed through the record's own function, because the buffer may come from the module's
// allocator, which must also free it. Clearing the record afterwards makes a second release
// harmless.
void release_owned_str(VrOwnedStr& s) {
  if (s.release != nullptr && s.ptr != nullptr) s.release(s.ptr, s.len, s.cap);
  s = VrOwnedStr{};
}

void release_owned_f64_array(VrOwnedF64Array& a) {
  if (a.release != nullptr && a.ptr != nullptr) a.release(a.ptr, a.len, a.cap);
  a = VrOwnedF64Array{};
}

// Both buffers are released whatever the kind says; the unused one has a null pointer and is
// skipped. The kind and the scalar fields are left as they were.
void release_vr_value(VrValue& v) {
  release_owned_str(v.str_val);
  release_owned_f64_array(v.array_val);
}

// For results made by a module this must run while its library is loaded, since the release
// functions can lie in the library's code.
void release_call_result(VrCallResult& r) {
  release_vr_value(r.value);
  release_owned_str(r.message);
  release_owned_str(r.file);
}

std::string_view vr_status_name(uint32_t status) {
  // The number comes from the module and may be anything, so the bound is checked before indexing.
  return status < std::size(kStatusNames) ? kStatusNames[status] : std::string_view("Unknown");
}

// The inverse of vr_status_name for listed names: "Panic" gives 7. "Unknown" is no status and
// gives none.
std::optional<uint32_t> vr_status_from_name(std::string_view name) {
  for (uint32_t i = 0; i < std::size(kStatusNames); ++i)
    if (kStatusNames[i] == name) return i;
  return std::nullopt;
}

// This and the next four set the kind together with its one matching field; the other fields keep
// their defaults and have no meaning.
VrHostValue VrHostValue::from_bool(bool b) {
  VrHostValue v;
  v.kind = Kind::Bool;
  v.bool_val = b;
  return v;
}
VrHostValue VrHostValue::from_int(int64_t i) {
  VrHostValue v;
  v.kind = Kind::Int;
  v.int_val = i;
  return v;
}
VrHostValue VrHostValue::from_float(double f) {
  VrHostValue v;
  v.kind = Kind::Float;
  v.float_val = f;
  return v;
}
VrHostValue VrHostValue::from_str(std::string s) {
  VrHostValue v;
  v.kind = Kind::Str;
  v.str_val = std::move(s);
  return v;
}
VrHostValue VrHostValue::from_array(std::vector<double> a) {
  VrHostValue v;
  v.kind = Kind::F64Array;
  v.array_val = std::move(a);
  return v;
}

// A deep copy: strings and arrays are duplicated, so the source can be released right after. A
// null pointer and an unknown kind both become null instead of an error.
VrHostValue host_value_from_vr(const VrValue* v) {
  if (v == nullptr) return VrHostValue::null();
  switch (v->kind) {
    case VR_KIND_BOOL:
      // Any non-zero value is true; the reverse conversion writes exactly 1 or 0.
      return VrHostValue::from_bool(v->bool_val != 0);
    case VR_KIND_INT:
      return VrHostValue::from_int(v->int_val);
    case VR_KIND_FLOAT:
      return VrHostValue::from_float(v->float_val);
    case VR_KIND_STR:
      return VrHostValue::from_str(vr_str_text(VrStr{v->str_val.ptr, v->str_val.len, 0}));
    case VR_KIND_F64_ARRAY: {
      std::vector<double> items;
      // Checked so that no pointer arithmetic is done on null; an empty array still keeps its kind
      // and does not turn into null.
      if (v->array_val.ptr != nullptr && v->array_val.len != 0)
        items.assign(v->array_val.ptr, v->array_val.ptr + v->array_val.len);
      return VrHostValue::from_array(std::move(items));
    }
    default:
      return VrHostValue::null();
  }
}

// Strings and arrays are allocated anew, so each result needs one release_vr_value or a new owner.
VrValue vr_value_from_host(const VrHostValue& v) {
  // Zeroed first, so scalar and null values carry no buffers and can go through the same release.
  VrValue out{};
  using Kind = VrHostValue::Kind;
  switch (v.kind) {
    case Kind::Null:
      break;
    case Kind::Bool:
      out.kind = VR_KIND_BOOL;
      out.bool_val = v.bool_val ? 1 : 0;
      break;
    case Kind::Int:
      out.kind = VR_KIND_INT;
      out.int_val = v.int_val;
      break;
    case Kind::Float:
      out.kind = VR_KIND_FLOAT;
      out.float_val = v.float_val;
      break;
    case Kind::Str:
      out.kind = VR_KIND_STR;
      out.str_val = owned_str_from(v.str_val);
      break;
    case Kind::F64Array:
      out.kind = VR_KIND_F64_ARRAY;
      out.array_val = owned_f64_array_from(v.array_val);
      break;
  }
  return out;
}

// Optional parts appear only when set, as in "[E_VR_Panic] boom (caller: main.Button1.click)
// [chain: main::save]".
std::string ModuleCallError::text() const {
  std::string out = vesk_pal::cat("[", code, "] ", message);
  if (callee) out += vesk_pal::cat(" (callee: ", *callee, ")");
  if (caller) out += vesk_pal::cat(" (caller: ", *caller, ")");
  if (!chain.empty()) {
    out += " [chain: ";
    for (size_t i = 0; i < chain.size(); ++i) {
      if (i != 0) out += " -> ";
      out += chain[i];
    }
    out += "]";
  }
  return out;
}

// The table holds a plain pointer to the host, which must outlive every use of the table.
VrHostVTable build_host_vtable(ModuleHost& host) {
  VrHostVTable t{};
  t.version = VR_HOST_VTABLE_VERSION;
  t.host = &host;
  t.set_property = cb_set_property;
  t.get_property = cb_get_property;
  t.read_point = cb_read_point;
  t.write_point = cb_write_point;
  t.call_export = cb_call_export;
  t.print = cb_print;
  t.message_box = cb_message_box;
  t.debug_line = cb_debug_line;
  return t;
}

vesk_pal::Result<void, ModuleCallError> call_module_handler(
    VrDispatchEventFn dispatch_event, ModuleHost& host, std::string_view form,
    std::string_view object, std::string_view event, std::string_view handler) {
  // The table lives on this stack frame, so its address is good only until the dispatch returns.
  const VrHostVTable table = build_host_vtable(host);
  VrCallResult r = dispatch_event(&table, make_vr_str(form), make_vr_str(object),
                                  make_vr_str(event), make_vr_str(handler));
  if (r.status == VR_STATUS_OK) {
    // A successful result can still own a value, message or file, so it is released as well
    // although nothing of it is used.
    release_call_result(r);
    return {};
  }
  // The error takes its copies before the release below frees the texts. For form "main" and
  // handler "save" the chain step is "main::save", and the caller reads "main.Button1.click".
  ModuleCallError e = error_from_result(r, vesk_pal::cat(form, "::", handler),
                                        vesk_pal::cat(form, ".", object, ".", event));
  release_call_result(r);
  return vesk_pal::fail(std::move(e));
}

vesk_pal::Result<VrHostValue, ModuleCallError> call_module_export(
    VrInvokeExportFn invoke_export, ModuleHost& host, std::string_view module,
    std::string_view func, const std::vector<VrHostValue>& args) {
  const VrHostVTable table = build_host_vtable(host);
  std::vector<VrValue> values;
  values.reserve(args.size());
  for (const VrHostValue& a : args) values.push_back(vr_value_from_host(a));
  VrCallResult r = invoke_export(&table, make_vr_str(module), make_vr_str(func),
                                 values.empty() ? nullptr : values.data(),
                                 clamp_len(values.size()));
  // The runtime keeps ownership of the arguments and frees them on success and failure alike, so
  // the module must copy whatever it wants to keep.
  for (VrValue& v : values) release_vr_value(v);
  if (r.status == VR_STATUS_OK) {
    // Copied out before the release, which would otherwise free the string or array being
    // returned.
    VrHostValue out = host_value_from_vr(&r.value);
    release_call_result(r);
    return out;
  }
  ModuleCallError e = error_from_result(r, vesk_pal::cat(module, "::", func), std::nullopt);
  release_call_result(r);
  return vesk_pal::fail(std::move(e));
}

// The source loses its handle and file, so its destructor neither closes the library nor deletes
// the file now held here. The descriptor is merely copied, as it owns nothing that release()
// frees.
LoadedModule::LoadedModule(LoadedModule&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      descriptor_(other.descriptor_),
      owned_file_(std::exchange(other.owned_file_, {})) {}

LoadedModule& LoadedModule::operator=(LoadedModule&& other) noexcept {
  // Without this test a self-assignment would close the library and delete its file before taking
  // them over.
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, nullptr);
    descriptor_ = other.descriptor_;
    owned_file_ = std::exchange(other.owned_file_, {});
  }
  return *this;
}

LoadedModule::~LoadedModule() {
  release();
}

// Closes first, then deletes the file, and clears both members so that a second call does nothing.
// Functions obtained from the library must not be called afterwards, as its code may be unmapped.
void LoadedModule::release() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
  if (!owned_file_.empty()) {
    std::error_code ec;
    std::filesystem::remove(owned_file_, ec);
    owned_file_.clear();
  }
}

vesk_pal::Result<LoadedModule> load_module(const std::filesystem::path& path,
                                           ModuleOrigin origin) {
  // The file named and no other: a bare name would otherwise be looked up on the library
  // search path. RTLD_LOCAL keeps one module's symbols from resolving another's.
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  // RTLD_NOW resolves symbols while loading, so an unresolved one fails here with a message and
  // not in the middle of a handler. If no absolute path can be formed, the path is tried as given.
  void* handle = dlopen((ec ? path : full).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // Read at once, because a later dl call can replace or clear the message.
    const char* why = dlerror();
    return vesk_pal::fail(
        vesk_pal::cat("dlopen 加载 ", path.string(), " 失败 (", why ? why : "unknown", ")"));
  }
  void* symbol = dlsym(handle, VR_MODULE_DESCRIPTOR_SYMBOL);
  if (symbol == nullptr) {
    // No LoadedModule owns the handle yet, so each failing path has to close it itself.
    dlclose(handle);
    return vesk_pal::fail(std::string(origin == ModuleOrigin::Preview ? "预览" : "内嵌") +
                          "动态库缺少 `veskrust_module_descriptor` 导出符号");
  }
  const auto describe = reinterpret_cast<VrModuleDescriptorFn>(symbol);
  const VrModuleDescriptor descriptor = describe();
  // The versions must be equal; a newer module is refused as well as an older one. Only the
  // descriptor function has been called by now, so no other record has crossed the boundary. The
  // descriptor was returned by value, which is why it can be read after the close.
  if (descriptor.abi_version != VR_ABI_VERSION) {
    dlclose(handle);
    return vesk_pal::fail(vesk_pal::cat("VeskRust ABI 版本不匹配: 运行时期望 ",
                                        std::to_string(VR_ABI_VERSION), "，模块为 ",
                                        std::to_string(descriptor.abi_version)));
  }
  // From here the object owns the handle and closes it when destroyed.
  return LoadedModule(handle, descriptor);
}

}  // namespace vesk_rust
