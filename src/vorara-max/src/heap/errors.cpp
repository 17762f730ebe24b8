// intern_str, the process-wide set of run-long texts, and pyerr_new.
#include "vorara-max/errors.h"

#include <mutex>
#include <set>
#include <string>

namespace vorara_max {

namespace {

std::string_view intern_locked(std::string_view text) {
  static std::mutex mutex;
  // Ordered by the texts' bytes. Never destroyed: interned texts must outlive every machine
  // and static object, and a node-based set never moves a stored text.
  static auto* set = new std::set<std::string, std::less<>>();
  std::lock_guard lock(mutex);
  auto it = set->find(text);
  if (it == set->end()) it = set->emplace(text).first;
  return *it;
}

}  // namespace

std::string_view intern_str(std::string_view text) {
  // Errors name their classes again and again: a small per-thread table of recent answers,
  // checked by content, spares the lock and the tree walk. Interned texts never move, so an
  // entry stays true for the whole process.
  constexpr size_t kEntries = 64;
  thread_local std::string_view recent[kEntries];
  const size_t n = text.size();
  auto byte = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(text[i])); };
  const size_t h = n == 0 ? 0 : (n * 31 + byte(0) * 7 + byte(n - 1) + byte(n / 2) * 3) % kEntries;
  std::string_view& entry = recent[h];
  if (entry.data() != nullptr && entry == text) return entry;
  entry = intern_locked(text);
  return entry;
}

PyErr pyerr_new(std::string_view kind, std::string message) {
  return PyErr{std::move(message), intern_str(kind)};
}

}  // namespace vorara_max
