// The native module table and its parsed signatures.
//
// A native module's entries are added to its row as the module is built; a row without
// entries answers no attribute and has no functions to call.
#include "vorara-max/binding/native_table.h"

#include <array>
#include <mutex>

#include "vorara-max/binding/signature.h"
#include "vorara-max/machine.h"

namespace vorara_max {
namespace {

constexpr std::array<NativeModuleRow, kNativeModuleCount> kModules{{
    {"_collections", {}, nullptr},
    {"copy", {}, nullptr},
    {"struct", {}, nullptr},
    {"base64", {}, nullptr},
    {"time", {}, nullptr},
    {"random", {}, nullptr},
    {"re", {}, nullptr},
    {"zlib", {}, nullptr},
    {"datetime", {}, nullptr},
    {"pathlib", {}, nullptr},
    {"socket", {}, nullptr},
    {"urllib", {}, nullptr},
    {"urllib.parse", {}, nullptr},
    {"urllib.request", {}, nullptr},
    {"urllib.error", {}, nullptr},
    {"threading", {}, nullptr},
    {"vesk3d", {}, nullptr},
}};

// Signature texts of builtins that bind their arguments natively.
constexpr std::array<std::string_view, 2> kBuiltinSignatures{
    "fromhex(string, /)",
    "from_bytes(bytes, byteorder=None, *, signed=False)",
};

}  // namespace

std::span<const NativeModuleRow> native_module_table() { return kModules; }

const std::vector<std::vector<Signature>>& native_signature_table() {
  static std::once_flag once;
  // Never destroyed: signatures are read until the process ends.
  static std::vector<std::vector<Signature>>* table = nullptr;
  std::call_once(once, [] {
    auto* built = new std::vector<std::vector<Signature>>();
    for (const NativeModuleRow& row : kModules) {
      std::vector<Signature>& sigs = built->emplace_back();
      for (const NativeEntry& e : row.entries) sigs.push_back(parse_signature(e.signature));
    }
    table = built;
  });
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
  return module < kModules.size() && entry < kModules[module].entries.size() &&
         kModules[module].entries[entry].is_class;
}

std::optional<Value> native_module_attr(Machine& m, uint16_t module, std::string_view name) {
  if (module >= kModules.size()) return std::nullopt;
  const std::vector<Signature>& sigs = native_signature_table()[module];
  for (size_t i = 0; i < sigs.size(); ++i)
    if (sigs[i].name == name)
      return intern_builtin_object(m, BuiltinId::native(module, static_cast<uint16_t>(i)));
  if (kModules[module].attr) return kModules[module].attr(m, name);
  return std::nullopt;
}

std::vector<std::string_view> all_native_signature_texts() {
  std::vector<std::string_view> out(kBuiltinSignatures.begin(), kBuiltinSignatures.end());
  for (const NativeModuleRow& row : kModules)
    for (const NativeEntry& e : row.entries) out.push_back(e.signature);
  return out;
}

}  // namespace vorara_max
