// intern_str, the process-wide set of run-long texts, and pyerr_new.
#include "vorara-max/errors.h"

#include <mutex>
#include <set>
#include <string>

namespace vorara_max {

std::string_view intern_str(std::string_view text) {
  static std::mutex mutex;
  // Ordered by the texts' bytes. Never destroyed: interned texts must outlive every machine
  // and static object, and a node-based set never moves a stored text.
  static auto* set = new std::set<std::string, std::less<>>();
  std::lock_guard lock(mutex);
  auto it = set->find(text);
  if (it == set->end()) it = set->emplace(text).first;
  return *it;
}

PyErr pyerr_new(std::string_view kind, std::string message) {
  return PyErr{std::move(message), intern_str(kind)};
}

}  // namespace vorara_max
