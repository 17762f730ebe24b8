// intern_str, the process-wide set of run-long texts, and pyerr_new.
#include "vorara-max/errors.h"

#include <mutex>
#include <string>
#include <unordered_set>

namespace vorara_max {
namespace {

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace

std::string_view intern_str(std::string_view text) {
  static std::mutex mutex;
  // Never destroyed: interned texts must outlive every machine and static object.
  static auto* set = new std::unordered_set<std::string, TextHash, std::equal_to<>>();
  std::lock_guard lock(mutex);
  auto it = set->find(text);
  if (it == set->end()) it = set->emplace(text).first;
  return *it;
}

PyErr pyerr_new(std::string_view kind, std::string message) {
  return PyErr{std::move(message), intern_str(kind)};
}

}  // namespace vorara_max
