// DictKey: the self-contained, hashable image of a dict key or set element, with its hash and
// equality.
//
// Numbers that compare equal give equal keys (1, 1.0 and True are the Int key 1; every NaN is
// the one Float key), texts and byte strings are copied, tuples become tuples of keys, and
// instances with a script __hash__ are keyed by (hash, class, equality id) from the registry.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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
// The items of a Tuple key. A key never changes once built, and set algebra and table copies
// copy every key they take, so copies share one block of items. The count is not atomic: a key
// belongs to the heap that made it, and one thread runs a heap.
class KeyItems {
 public:
  KeyItems() = default;
  KeyItems(std::initializer_list<DictKey> items);
  KeyItems(const KeyItems& other) noexcept : block_(other.block_) {
    if (block_) ++block_->refs;
  }
  KeyItems(KeyItems&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  KeyItems& operator=(KeyItems other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~KeyItems() {
    if (block_ && --block_->refs == 0) destroy(block_);
  }

  // The Int keys of `values`, in one block.
  static KeyItems of_ints(std::span<const int64_t> values);
  void reserve(size_t n);
  void push_back(DictKey key);
  size_t size() const { return block_ ? block_->size : 0; }
  bool empty() const { return size() == 0; }
  inline const DictKey* begin() const;
  inline const DictKey* end() const;
  inline const DictKey& operator[](size_t i) const;
  friend inline bool operator==(const KeyItems& a, const KeyItems& b);

 private:
  // The items follow the header, which is padded to kHeader bytes.
  struct Block {
    uint32_t refs;
    uint32_t size;
    uint32_t capacity;
  };
  static constexpr size_t kHeader = 16;
  static const DictKey* items_of(const Block* b) {
    return reinterpret_cast<const DictKey*>(reinterpret_cast<const char*>(b) + kHeader);
  }
  static DictKey* items_of(Block* b) {
    return reinterpret_cast<DictKey*>(reinterpret_cast<char*>(b) + kHeader);
  }
  // A block of `capacity` items holding the (moved or copied) items of `from`, if any.
  static Block* make(size_t capacity, Block* from);
  static void destroy(Block* b);

  Block* block_ = nullptr;
};

struct KeyTuple {
  KeyItems items;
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
  // Ints and tuples of them, the commonest keys after texts, are compared where they lie;
  // the rest as the variant compares them.
  friend bool operator==(const DictKey& a, const DictKey& b);
};

inline const DictKey* KeyItems::begin() const {
  return block_ ? items_of(block_) : nullptr;
}
inline const DictKey* KeyItems::end() const {
  return block_ ? items_of(block_) + block_->size : nullptr;
}
inline const DictKey& KeyItems::operator[](size_t i) const {
  return items_of(block_)[i];
}
inline KeyItems KeyItems::of_ints(std::span<const int64_t> values) {
  KeyItems out;
  if (values.empty()) return out;
  out.block_ = make(values.size(), nullptr);
  DictKey* items = items_of(out.block_);
  for (size_t i = 0; i < values.size(); ++i) new (items + i) DictKey{KeyInt{values[i]}};
  out.block_->size = static_cast<uint32_t>(values.size());
  return out;
}
inline bool operator==(const KeyItems& a, const KeyItems& b) {
  if (a.block_ == b.block_) return true;
  const size_t n = a.size();
  if (n != b.size()) return false;
  const DictKey* x = a.begin();
  const DictKey* y = b.begin();
  for (size_t i = 0; i < n; ++i)
    if (!(x[i] == y[i])) return false;
  return true;
}

inline bool operator==(const KeyTuple& a, const KeyTuple& b) {
  return a.items == b.items;
}

inline bool operator==(const DictKey& a, const DictKey& b) {
  const size_t kind = a.v.index();
  if (kind != b.v.index()) return false;
  if (kind == static_cast<size_t>(DictKeyKind::Int))
    return std::get_if<KeyInt>(&a.v)->value == std::get_if<KeyInt>(&b.v)->value;
  if (kind == static_cast<size_t>(DictKeyKind::Tuple))
    return std::get_if<KeyTuple>(&a.v)->items == std::get_if<KeyTuple>(&b.v)->items;
  return a.v == b.v;
}

// What is known of the keys of live tuples whose key depends on their items alone (numbers,
// None, texts, byte strings, classes and functions, and tuples of these): the index hash,
// and the items of the key once one was built for a table. A tuple names its entry by the id
// in its items (TupleItems::key_cache); the entry lives as long as the tuple. A tuple stored,
// removed and stored again in sets then hashes once and builds its key once, and every
// table's key of it shares one block of items, which compares equal by address.
class TupleKeyCache {
 public:
  struct Entry {
    uint64_t hash = 0;  // dict_index_hash of the tuple's key
    KeyItems items;     // empty until a key is built (an empty tuple has no entry)
  };
  // A new entry for a tuple with this index hash; its id is never 0.
  uint32_t add(uint64_t hash) {
    uint32_t id;
    if (free_.empty()) {
      entries_.push_back(Entry{hash, KeyItems()});
      id = static_cast<uint32_t>(entries_.size());
    } else {
      id = free_.back();
      free_.pop_back();
      entries_[id - 1].hash = hash;
    }
    return id;
  }
  Entry& operator[](uint32_t id) { return entries_[id - 1]; }
  const Entry& operator[](uint32_t id) const { return entries_[id - 1]; }
  // The tuple of entry `id` is freed.
  void release(uint32_t id) {
    entries_[id - 1].items = KeyItems();
    free_.push_back(id);
  }
  // Entries in use, for tests.
  size_t live() const { return entries_.size() - free_.size(); }

 private:
  std::vector<Entry> entries_;
  std::vector<uint32_t> free_;
};

// One step of the FxHash mix and its final fold, shared by every key hash so that a hash fed
// from a value without building its key equals the key's.
inline void fx_hash_step(uint64_t& h, uint64_t w) {
  h = (((h << 5) | (h >> 59)) ^ w) * 0x517cc1b727220a95ull;
}
inline uint64_t fx_hash_finish(uint64_t h) {
  return h ^ (h >> 29) ^ (h >> 47);
}

// The FxHash mix over the variant number and the fields; builtin hash() shows this value.
uint64_t dict_key_hash(const DictKey& key);
// Feeds the key into an FxHash state, variant number first (tuples use it for their items).
void dict_key_hash_into(uint64_t& state, const DictKey& key);
// dict_key_hash of the Str key of `text`, without building the key.
uint64_t dict_str_key_hash(std::string_view text);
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

// dict_index_hash of a Tuple key fed item by item, in key order, without building the key: a
// lookup walks the tuple value itself. A tuple item is fed as its own dict_index_hash, so that
// a tuple of tuples (a pair of records, the arguments of a cached call) is hashed from the
// hashes its items keep instead of from all their items again.
class TupleIndexHash {
 public:
  // The variant numbers are those of DictKeyKind (declared below): Tuple 6, None 0, Int 1,
  // Float 3, Identity 7.
  explicit TupleIndexHash(size_t items) {
    fx(6);
    fx(items);
  }
  void tuple_hashed(uint64_t tuple_hash) { fx(tuple_hash); }
  void none() { fx(0); }
  void int_item(int64_t v) {
    fx(1);
    fx(static_cast<uint64_t>(v));
  }
  void float_item(uint64_t bits) {
    fx(3);
    fx(bits);
  }
  // A text item by its dict_index_hash_str.
  void str_hashed(uint64_t text_hash) { fx(text_hash); }
  void bytes(std::string_view bytes);
  void identity(Value v) {
    fx(7);
    fx(v.bits);
  }
  // An instance with a registered hash, as its Hashed key (variant 8) feeds it.
  void hashed(int64_t hash, Value cls, uint32_t equality_id) {
    fx(8);
    fx(static_cast<uint64_t>(hash));
    fx(cls.bits);
    fx(equality_id);
  }
  uint64_t finish() const { return fx_hash_finish(h_); }

 private:
  void fx(uint64_t w) { fx_hash_step(h_, w); }
  uint64_t h_ = 0;
};

}  // namespace vorara_max
