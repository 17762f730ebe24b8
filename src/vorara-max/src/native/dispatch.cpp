// call_native_function: binds a call's arguments to the entry's signature and runs the entry.
#include <vector>

#include "vorara-max/binding/native_table.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/host.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/machine/object_services.h"
#include "vesk-pal/text.h"

namespace vorara_max {

// Runs a native function named by a module index and an entry index into the native module table.
// An index pair outside the table gives no value at all, while an entry that exists but cannot run
// gives an AttributeError result, so callers must tell the two apart. For a runnable entry,
// control passes to call_native_entry, which binds the arguments and then makes the call.
std::optional<VmResult<Value>> call_native_function(Machine& m, uint16_t module, uint16_t entry,
                                                    std::span<const Value> args,
                                                    std::span<const KeywordArg> kwargs) {
  const auto table = native_module_table();
  // The module index is tested first because the second test already reads that row.
  if (module >= table.size() || entry >= table[module].entries.size()) return std::nullopt;
  const NativeEntry& e = table[module].entries[entry];
  const Signature* sig = native_signature(module, entry);
  if (!e.function || !sig)
    return VmResult<Value>(vesk_pal::fail(pyerr_new(
        "AttributeError", vesk_pal::cat(table[module].name, ".", native_function_name(module, entry),
                                        " 还没有实现"))));
  return call_native_entry(m, e, *sig, args, kwargs);
}

VmResult<void> bind_keyword_call_args(BoundArgs& bound, const Signature& signature,
                                      std::span<const Value> args,
                                      std::span<const KeywordArg> kwargs) {
  // Keywords are repacked in call order as the name and value pairs the binder takes.
  std::vector<ValueKeyword> kw;
  kw.reserve(kwargs.size());
  for (const KeywordArg& k : kwargs) kw.push_back({k.name, k.value});
  return bind_native_args_into(bound, signature, args, kw);
}

VmResult<Value> call_native_entry(Machine& m, const NativeEntry& e, const Signature& sig,
                                  std::span<const Value> args, std::span<const KeywordArg> kwargs) {
  BoundArgs bound;
  // A binding error returns here, so the entry's function never runs with partly bound arguments.
  if (VmResult<void> b = bind_call_args(bound, sig, args, kwargs); !b)
    return vesk_pal::fail(std::move(b.error()));
  // The bound values are the caller's own references: nothing to release here.
  return e.function(m, bound);
}

}  // namespace vorara_max
