// Key removal from dicts and sets (lookup is dict_lookup, vorara-max/dict.h).
#pragma once

#include <optional>
#include <utility>

#include "vorara-max/dict_table.h"

namespace vorara_max {

// Removes the entry whose key equals `key`, keeping the order of the others, and hands its
// (key value, value) to the caller, which releases or keeps them. Amortised constant time.
std::optional<std::pair<Value, Value>> dict_remove(DictTable& table, const DictKey& key);

}  // namespace vorara_max
