// The native module table and its parsed signatures.
//
// A native module's entries are added to its row as the module is built; a row without
// entries answers no attribute and has no functions to call.
#include "vorara-max/binding/native_table.h"

#include <array>

#include "vorara-max/binding/signature.h"
#include "vorara-max/machine.h"
#include "native/rows.h"

namespace vorara_max {
namespace {

// Each module's row comes from its own file; the table is read-only once built.
const std::array<NativeModuleRow, kNativeModuleCount>& modules() {
  static const std::array<NativeModuleRow, kNativeModuleCount> table{{
      native_row_collections(),
      native_row_copy(),
      native_row_struct(),
      native_row_base64(),
      native_row_time(),
      native_row_random(),
      native_row_re(),
      native_row_zlib(),
      native_row_datetime(),
      native_row_pathlib(),
      native_row_socket(),
      native_row_urllib(),
      native_row_urllib_parse(),
      native_row_urllib_request(),
      native_row_urllib_error(),
      native_row_threading(),
      native_row_vesk3d(),
  }};
  return table;
}

// Signature texts of builtins that bind their arguments natively.
constexpr std::array<std::string_view, 2> kBuiltinSignatures{
    "fromhex(string, /)",
    "from_bytes(bytes, byteorder=None, *, signed=False)",
};

}  // namespace

std::span<const NativeModuleRow> native_module_table() { return modules(); }

const std::vector<std::vector<Signature>>& native_signature_table() {
  // Built once, thread-safely, on first use and never destroyed: signatures are read until
  // the process ends. A function-local static costs each call one test of its guard, which
  // matters here: every native call reads its signature.
  static const std::vector<std::vector<Signature>>* const table = [] {
    auto* built = new std::vector<std::vector<Signature>>();
    for (const NativeModuleRow& row : modules()) {
      std::vector<Signature>& sigs = built->emplace_back();
      for (const NativeEntry& e : row.entries) sigs.push_back(parse_signature(e.signature));
    }
    return built;
  }();
  return *table;
}

const Signature* native_signature(uint16_t module, uint16_t entry) {
  const auto& table = native_signature_table();
  if (module >= table.size() || entry >= table[module].size()) return nullptr;
  return &table[module][entry];
}

std::string_view native_function_name(uint16_t module, uint16_t entry) {
  const Signature* sig = native_signature(module, entry);
  return sig ? std::string_view(sig->name) : std::string_view();
}

bool native_is_class(uint16_t module, uint16_t entry) {
  return module < modules().size() && entry < modules()[module].entries.size() &&
         modules()[module].entries[entry].is_class;
}

bool native_binds(uint16_t module, uint16_t entry) {
  return module < modules().size() && entry < modules()[module].entries.size() &&
         modules()[module].entries[entry].binds;
}

std::optional<Value> native_module_attr(Machine& m, uint16_t module, std::string_view name,
                                        bool* per_read) {
  if (module >= modules().size()) return std::nullopt;
  const std::vector<Signature>& sigs = native_signature_table()[module];
  for (size_t i = 0; i < sigs.size(); ++i)
    if (sigs[i].name == name) {
      // A row whose function is not built yet is no attribute of the module.
      if (!modules()[module].entries[i].function) return std::nullopt;
      return intern_builtin_object(m, BuiltinId::native(module, static_cast<uint16_t>(i)));
    }
  if (!modules()[module].attr) return std::nullopt;
  if (per_read) *per_read = modules()[module].attr_per_read;
  return modules()[module].attr(m, name);
}

std::vector<std::string_view> all_native_signature_texts() {
  std::vector<std::string_view> out(kBuiltinSignatures.begin(), kBuiltinSignatures.end());
  for (const NativeModuleRow& row : modules())
    for (const NativeEntry& e : row.entries) out.push_back(e.signature);
  return out;
}

}  // namespace vorara_max
