// DictKey: the self-contained, hashable image of a dict key or set element, with its hash and
// equality.
//
// Numbers that compare equal give equal keys (1, 1.0 and True are the Int key 1; every NaN is
// the one Float key), texts and byte strings are copied, tuples become tuples of keys, and
// instances with a script __hash__ are keyed by (hash, class, equality id) from the registry.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vorara-max/bigint.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct DictKey;

struct KeyNone {
  friend bool operator==(const KeyNone&, const KeyNone&) = default;
};
struct KeyInt {
  int64_t value;
  friend bool operator==(const KeyInt&, const KeyInt&) = default;
};
struct KeyBigInt {  // only for integers outside the signed 64-bit range
  BigInt value;
  friend bool operator==(const KeyBigInt&, const KeyBigInt&) = default;
};
struct KeyFloat {
  uint64_t bits;
  friend bool operator==(const KeyFloat&, const KeyFloat&) = default;
};
struct KeyStr {
  std::string bytes;
  friend bool operator==(const KeyStr&, const KeyStr&) = default;
};
struct KeyBytes {
  std::string bytes;
  friend bool operator==(const KeyBytes&, const KeyBytes&) = default;
};
struct KeyTuple {
  std::vector<DictKey> items;
  friend bool operator==(const KeyTuple&, const KeyTuple&);
};
struct KeyIdentity {
  Value value;
  friend bool operator==(const KeyIdentity&, const KeyIdentity&) = default;
};
struct KeyHashed {
  int64_t hash;
  Value cls;
  uint32_t equality_id;
  friend bool operator==(const KeyHashed&, const KeyHashed&) = default;
};

// Alternatives in the variant order 0..8, which the hash feeds.
enum class DictKeyKind : uint8_t { None, Int, BigInt, Float, Str, Bytes, Tuple, Identity, Hashed };

struct DictKey {
  std::variant<KeyNone, KeyInt, KeyBigInt, KeyFloat, KeyStr, KeyBytes, KeyTuple, KeyIdentity,
               KeyHashed>
      v;

  DictKeyKind kind() const { return static_cast<DictKeyKind>(v.index()); }
  friend bool operator==(const DictKey&, const DictKey&) = default;
};

inline bool operator==(const KeyTuple& a, const KeyTuple& b) {
  return a.items == b.items;
}

// The FxHash mix over the variant number and the fields; builtin hash() shows this value.
uint64_t dict_key_hash(const DictKey& key);
// Feeds the key into an FxHash state, variant number first (tuples use it for their items).
void dict_key_hash_into(uint64_t& state, const DictKey& key);
inline bool dict_key_eq(const DictKey& a, const DictKey& b) {
  return a == b;
}

// The hash the table index uses: dict_key_hash, except that texts and byte strings (also inside
// tuples) are hashed with SipHash-1-3 under the per-process key, so that a peer cannot choose
// colliding keys. It never decides iteration order.
uint64_t dict_index_hash(const DictKey& key);

// dict_key_hash of the Int key `v`, without building the key (the hot path of int keys).
inline uint64_t dict_int_key_hash(int64_t v) {
  constexpr uint64_t kSeed = 0x517cc1b727220a95ull;
  constexpr uint64_t kAfterVariant = ((kSeed << 5) | (kSeed >> 59));  // rotl(fx(0, 1), 5)
  uint64_t h = (kAfterVariant ^ static_cast<uint64_t>(v)) * kSeed;
  return h ^ (h >> 29) ^ (h >> 47);
}
uint64_t dict_index_hash_str(std::string_view text);
uint64_t dict_index_hash_bytes(std::string_view bytes);
// dict_index_hash of the Identity key of `v`, without building the key.
uint64_t dict_index_hash_identity(Value v);
// dict_index_hash of a tuple whose items all have Int keys, without building the key.
uint64_t dict_index_hash_int_tuple(std::span<const int64_t> items);

}  // namespace vorara_max
