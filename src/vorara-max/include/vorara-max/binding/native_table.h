// The native module table (17 modules, each a list of entries: signature text, function,
// is-class flag, plus an attribute function for its constants) and the signatures parsed
// from it once for the whole process.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vorara-max/errors.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Machine;
struct BoundArgs;
struct Signature;

using NativeFunction = VmResult<Value> (*)(Machine& machine, const BoundArgs& args);
// A constant of the module (a new reference), or absent when it has no such attribute.
using NativeModuleAttr = std::optional<Value> (*)(Machine& machine, std::string_view name);

struct NativeEntry {
  std::string_view signature;  // "compile(pattern, flags=0)"
  NativeFunction function = nullptr;
  bool is_class = false;
  // A method descriptor: kept in a class, it binds to an instance as a def does, so its
  // first parameter receives the instance.
  bool binds = false;
};

struct NativeModuleRow {
  std::string_view name;
  std::span<const NativeEntry> entries;
  NativeModuleAttr attr = nullptr;
  // The attribute function builds a new object at every read: its answers are never kept in
  // the machine's attribute caches (the entries, shared builtin objects, still are).
  bool attr_per_read = false;
};

inline constexpr size_t kNativeModuleCount = 17;

// "_collections" 0 … "vesk3d" 16, in this fixed order.
std::span<const NativeModuleRow> native_module_table();

// For each module, in module order, its entries' signatures in entry order. Built by the
// first caller under a one-time guard; never changes afterwards.
const std::vector<std::vector<Signature>>& native_signature_table();

// The entry's function name ("compile", "date.today"); empty for an index outside the table.
std::string_view native_function_name(uint16_t module, uint16_t entry);
bool native_is_class(uint16_t module, uint16_t entry);
bool native_binds(uint16_t module, uint16_t entry);
// The signature of an entry, or null outside the table.
const Signature* native_signature(uint16_t module, uint16_t entry);

// The module's entry of that exact (possibly dotted) name as its shared builtin object, else
// the module's own constant; absent when neither has it. `per_read`, when given, is set when
// the answer is one the module builds anew at every read.
std::optional<Value> native_module_attr(Machine& machine, uint16_t module, std::string_view name,
                                        bool* per_read = nullptr);

// Every signature text the VM carries in its tables, for the check that they all parse.
std::vector<std::string_view> all_native_signature_texts();

}  // namespace vorara_max
