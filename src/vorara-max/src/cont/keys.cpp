// dict_remove.
#include "vorara-max/cont/keys.h"

namespace vorara_max {

// Finds and removes the entry, handing its key and value to the caller; nullopt when absent.
std::optional<std::pair<Value, Value>> dict_remove(DictTable& table, const DictKey& key) {
  auto pos = table.find(key);
  if (!pos) return std::nullopt;
  DictTable::Entry e = table.remove(*pos);
  return std::make_pair(e.key, e.value);
}

}  // namespace vorara_max
