// HashRegistry: the hashes and equality ids of instances whose class defines __hash__.
//
// Registering an instance (done by attribute code, which runs __hash__ and __eq__) records
// (hash, equality id); equal instances share an id, and each (hash, class) keeps one
// representative per id to compare newcomers with. The registry holds no references: the
// heap tells it when a registered instance is freed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "vorara-max/value.h"

namespace vorara_max {

struct Heap;
enum class HeapKind : uint8_t;

class HashRegistry {
 public:
  struct Registration {
    int64_t hash;
    uint32_t equality_id;
  };
  struct Representative {
    Value handle;
    uint32_t equality_id;
  };

  bool empty() const { return registry_.empty(); }
  // Advanced by every registration and every forgetting: an answer worked out from the
  // registry holds while this stays the same.
  uint64_t version() const { return version_; }
  size_t size() const { return registry_.size(); }
  std::optional<Registration> find(Value handle) const;
  // One representative per equality id among the instances of `cls` with this hash.
  std::span<const Representative> representatives(int64_t hash, Value cls) const;
  // The classes (their words) that have registered instances with this hash.
  std::span<const uint64_t> classes_with_hash(int64_t hash) const;
  // The id a newcomer equal to none of the representatives gets.
  uint32_t next_equality_id(int64_t hash, Value cls) const;
  // Records the instance; it becomes the id's representative when the id has none.
  void add(Value handle, int64_t hash, Value cls, uint32_t equality_id);
  // registry_forget: the instance `handle` (of `kind`, class `cls`) has been freed. When it
  // represented its id, another live member of that id takes its place.
  void forget(const Heap& heap, Value handle, HeapKind kind, Value cls);

 private:
  struct FxWordHash {
    size_t operator()(uint64_t w) const { return static_cast<size_t>(w * 0x517cc1b727220a95ull); }
  };
  struct BucketKey {
    int64_t hash;
    uint64_t cls;
    friend bool operator==(const BucketKey&, const BucketKey&) = default;
  };
  struct BucketKeyHash {
    size_t operator()(const BucketKey& k) const;
  };
  struct Bucket {
    std::vector<Representative> representatives;
    // Every registered member per equality id, so that a new representative is found
    // without scanning the registry.
    std::unordered_map<uint32_t, std::vector<uint64_t>> members;
  };

  std::unordered_map<uint64_t, Registration, FxWordHash> registry_;
  std::unordered_map<BucketKey, Bucket, BucketKeyHash> index_;
  std::unordered_map<int64_t, std::vector<uint64_t>> classes_by_hash_;
  uint64_t version_ = 0;
};

}  // namespace vorara_max
