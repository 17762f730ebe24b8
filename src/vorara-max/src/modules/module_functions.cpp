// call_module_function: the dispatcher of the function modules math, json, os, os.path, sys
// and gc. A module function is a builtin carrying its row number in the function table; the
// keyword names are checked first, then the row's module selects its body.
#include <array>
#include <string>

#include "modules/json_entries.h"
#include "modules/module_support.h"
#include "vesk-pal/text.h"
#include "vorara-max/binding/builtin_names.h"
#include "vorara-max/machine/object_services.h"

namespace vorara_max {
namespace {

// Function ids of the rows that take keywords, and the first id of each module.
constexpr uint16_t kMathIsclose = 29;
constexpr uint16_t kJsonDumps = 30;
constexpr uint16_t kJsonLoads = 31;
constexpr uint16_t kOsFirst = 32;
constexpr uint16_t kOsMakedirs = 33;
constexpr uint16_t kOsPathFirst = 46;
constexpr uint16_t kSysFirst = 56;
constexpr uint16_t kGcFirst = 60;
constexpr uint16_t kGcCollect = 60;

constexpr std::string_view kIscloseKw[] = {"rel_tol", "abs_tol"};
constexpr std::string_view kMakedirsKw[] = {"exist_ok"};
constexpr std::string_view kDumpsKw[] = {"ensure_ascii", "indent", "sort_keys", "default"};
constexpr std::string_view kCollectKw[] = {"generation"};

std::span<const std::string_view> accepted_keywords(uint16_t id) {
  switch (id) {
    case kMathIsclose: return kIscloseKw;
    case kOsMakedirs: return kMakedirsKw;
    case kJsonDumps: return kDumpsKw;
    case kGcCollect: return kCollectKw;
    default: return {};
  }
}

// "math.sqrt", "os.path.join" …, made once per run.
const std::array<std::string, kModuleFunctionCount>& qualified_names() {
  static const std::array<std::string, kModuleFunctionCount> names = [] {
    std::array<std::string, kModuleFunctionCount> out;
    const auto table = module_function_table();
    for (size_t i = 0; i < out.size() && i < table.size(); ++i)
      out[i] = vesk_pal::cat(table[i].module, ".", table[i].function);
    return out;
  }();
  return names;
}

}  // namespace

std::optional<VmResult<Value>> call_module_function(Machine& m, uint16_t id,
                                                    std::span<const Value> args,
                                                    std::span<const KeywordArg> kwargs) {
  if (id >= kModuleFunctionCount) return std::nullopt;
  const std::string_view q = qualified_names()[id];
  if (!kwargs.empty()) {
    const std::span<const std::string_view> accepted = accepted_keywords(id);
    for (const KeywordArg& k : kwargs) {
      bool known = false;
      for (std::string_view name : accepted) known = known || name == k.name;
      if (!known)
        return VmResult<Value>(vesk_pal::fail(pyerr_new(
            "TypeError",
            vesk_pal::cat(q, "() got an unexpected keyword argument '", k.name, "'"))));
    }
  }
  if (id < kJsonDumps) return math_function(m, id, q, args, kwargs);
  if (id == kJsonDumps) return json_dumps_entry(m, args, kwargs);
  if (id == kJsonLoads) return json_loads_entry(m, args, kwargs);
  if (id >= kOsFirst && id < kOsPathFirst) return os_function(m, id, q, args, kwargs);
  if (id >= kOsPathFirst && id < kSysFirst) return os_path_function(m, id, q, args);
  if (id >= kSysFirst && id < kGcFirst) return sys_function(m, id, q, args);
  return gc_function(m, id, q, args, kwargs);
}

// The guard for an id whose names match no body.
PyErr module_function_missing(std::string_view q) {
  return pyerr_new("AttributeError", vesk_pal::cat(q, " 还没有实现"));
}

}  // namespace vorara_max
