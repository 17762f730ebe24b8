// What a hit of functools' cache wrapper keeps from one call to the next, so that a hit asks
// no attribute by name: kept with the machine's class-lookup caches.
#pragma once

#include <cstdint>

#include "vorara-max/objects.h"

namespace vorara_max {

struct Machine;

struct LruHitCache {
  // Whether the class at slot `cls` is the wrapper's own class (its __call__ marked for hits
  // and no __getattribute__), valid in class epoch `epoch`.
  uint64_t epoch = ~uint64_t{0};
  uint32_t cls = 0;
  bool wrapper = false;
  // The interned names of the wrapper attributes a hit reads and writes (_typed, _maxsize,
  // _cache, _hits), null until first needed, and where the last wrapper seen holds them among
  // its own attributes: every wrapper makes them in the same order, so a hit compares four
  // names where they were instead of walking the attributes.
  static constexpr int kAttrs = 4;
  SharedName names[kAttrs] = {};
  uint32_t at[kAttrs] = {};
  // The slots of classes of arguments whose instances hash with no script code, valid in class
  // epoch `hash_epoch` (the registry's mark on a class is read at each hit all the same).
  static constexpr int kHashClasses = 2;
  uint64_t hash_epoch = ~uint64_t{0};
  uint32_t plain_hash[kHashClasses] = {~uint32_t{0}, ~uint32_t{0}};
};

// The machine's own cache of wrapper hits.
LruHitCache& lru_hit_cache(Machine& m);

}  // namespace vorara_max
