// HashRegistry bookkeeping: registration, representatives and forgetting freed instances.
#include "vorara-max/registry.h"

#include <algorithm>

#include "vorara-max/heap.h"

namespace vorara_max {

// Tracks which handles have a registered hash and groups them by hash, class and equality id.
// Three maps must stay in step: handle to registration, hash and class to a bucket of members and
// representatives, and hash to the classes that have a bucket. add fills all three and forget
// takes entries out again, each raising version_ when the registry changes. The bucket key's hash
// rotates between words, so swapping hash and class gives a different mix.
size_t HashRegistry::BucketKeyHash::operator()(const BucketKey& k) const {
  uint64_t h = 0;
  for (uint64_t w : {static_cast<uint64_t>(k.hash), k.cls})
    h = (((h << 5) | (h >> 59)) ^ w) * 0x517cc1b727220a95ull;
  return static_cast<size_t>(h);
}

std::optional<HashRegistry::Registration> HashRegistry::find(Value handle) const {
  // Most programs register no hash at all, and every instance used as a key asks here.
  if (registry_.empty()) return std::nullopt;
  auto it = registry_.find(handle.bits);
  if (it == registry_.end()) return std::nullopt;
  return it->second;
}

std::span<const HashRegistry::Representative> HashRegistry::representatives(int64_t hash,
                                                                            Value cls) const {
  // The returned span points into the bucket's own vector, so a later add or forget can invalidate
  // it. A missing bucket yields an empty span and is not created.
  auto it = index_.find(BucketKey{hash, cls.bits});
  if (it == index_.end()) return {};
  return it->second.representatives;
}

std::span<const uint64_t> HashRegistry::classes_with_hash(int64_t hash) const {
  auto it = classes_by_hash_.find(hash);
  if (it == classes_by_hash_.end()) return {};
  return it->second;
}

uint32_t HashRegistry::next_equality_id(int64_t hash, Value cls) const {
  // The result is one above the highest id represented: 0 for an empty bucket, 3 for ids 0 and 2,
  // so the gap at 1 is not filled.
  uint32_t next = 0;
  for (const Representative& r : representatives(hash, cls))
    next = std::max(next, r.equality_id + 1);
  return next;
}

void HashRegistry::add(Value handle, int64_t hash, Value cls, uint32_t equality_id) {
  auto [it, inserted] = registry_.try_emplace(handle.bits, Registration{hash, equality_id});
  if (!inserted) return;  // an instance is registered once; its hash cannot change
  ++version_;
  auto [bucket_it, new_bucket] = index_.try_emplace(BucketKey{hash, cls.bits});
  Bucket& bucket = bucket_it->second;
  // Done only for a new bucket, so a class is listed once per hash.
  if (new_bucket) classes_by_hash_[hash].push_back(cls.bits);
  bool represented =
      std::any_of(bucket.representatives.begin(), bucket.representatives.end(),
                  [&](const Representative& r) { return r.equality_id == equality_id; });
  // The first handle with an id represents it and later ones are only members: adding A and then B
  // with id 0 gives representatives [A] and members [A, B]. Forgetting A then leaves B in both.
  if (!represented) bucket.representatives.push_back({handle, equality_id});
  bucket.members[equality_id].push_back(handle.bits);
}

// cls must be the class given to add, since it is half of the bucket key; with another one the
// bucket is not found.
void HashRegistry::forget(const Heap& heap, Value handle, HeapKind kind, Value cls) {
  auto reg = registry_.find(handle.bits);
  if (reg == registry_.end()) return;
  ++version_;
  // Copied because the erase below destroys the entry, while its hash and id are still needed.
  Registration r = reg->second;
  registry_.erase(reg);
  if (kind != HeapKind::Instance) return;
  auto bucket_it = index_.find(BucketKey{r.hash, cls.bits});
  if (bucket_it == index_.end()) return;
  Bucket& bucket = bucket_it->second;

  std::vector<uint64_t>* members = nullptr;
  if (auto m = bucket.members.find(r.equality_id); m != bucket.members.end()) {
    auto& list = m->second;
    // The last element fills the hole, which avoids shifting but does not keep the order.
    if (auto pos = std::find(list.begin(), list.end(), handle.bits); pos != list.end()) {
      *pos = list.back();
      list.pop_back();
    }
    if (list.empty()) {
      // members stays null here, so no successor is sought for an id that has no handles left.
      bucket.members.erase(m);
    } else {
      members = &list;
    }
  }

  auto& reps = bucket.representatives;
  auto rep = std::find_if(reps.begin(), reps.end(),
                          [&](const Representative& x) { return x.handle == handle; });
  if (rep != reps.end()) {
    *rep = reps.back();
    reps.pop_back();
    // Another live instance of the same id and class takes over, so that a later newcomer
    // is compared with it instead of being handed the id unchecked.
    if (members) {
      for (uint64_t m : *members) {
        // A candidate must still resolve to an instance of this class, otherwise the next member
        // is tried.
        const auto* inst = heap_get<InstanceObject>(heap, Value::from_bits(m));
        if (inst && inst->cls == cls) {
          reps.push_back({Value::from_bits(m), r.equality_id});
          break;
        }
      }
    }
  }
  // Once the bucket is empty its class leaves the hash's list too, so classes_with_hash names no
  // class without a bucket.
  if (reps.empty() && bucket.members.empty()) {
    index_.erase(bucket_it);
    if (auto c = classes_by_hash_.find(r.hash); c != classes_by_hash_.end()) {
      std::vector<uint64_t>& list = c->second;
      if (auto pos = std::find(list.begin(), list.end(), cls.bits); pos != list.end()) {
        *pos = list.back();
        list.pop_back();
      }
      if (list.empty()) classes_by_hash_.erase(c);
    }
  }
}

}  // namespace vorara_max
