// The FxHash of dict keys (visible through hash()) and the keyed index hash of the tables.
#include "vorara-max/dict_key.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "heap/siphash.h"

namespace vorara_max {
namespace {

inline void fx(uint64_t& h, uint64_t w) {
  fx_hash_step(h, w);
}

// Complete 8-byte groups as little-endian words; a 1..7 byte tail in a zeroed word with its
// count in the top byte.
void fx_bytes(uint64_t& h, std::string_view s) {
  // The memcpy loads give little-endian words only on a little-endian host. Empty input folds
  // nothing, so callers that must tell an empty text from no text add a word of their own.
  const char* p = s.data();
  size_t n = s.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    fx(h, w);
  }
  if (n > 0) {
    // At most 7 bytes land in the low end, so the top byte is free for the count: "ab" becomes
    // 0x0200000000006261. The count keeps a tail of "a" apart from "a" followed by a zero byte.
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    fx(h, w | (uint64_t{n} << 56));
  }
}

inline uint64_t finish(uint64_t h) {
  return fx_hash_finish(h);
}

// Texts and byte strings are told apart by the variant number folded into the key.
uint64_t keyed(std::string_view s, uint64_t variant) {
  const SipKey& k = process_sip_key();
  return siphash13(SipKey{k.k0, k.k1 ^ variant}, s.data(), s.size());
}

// Declared ahead because it and index_hash_into call each other for nested tuples.
uint64_t tuple_index_hash(const KeyItems& items);

// Folds one tuple item into h. Text and bytes go in as a single keyed word with no kind word
// before it, while the default case folds the kind and then the value.
void index_hash_into(uint64_t& h, const DictKey& key) {
  switch (key.kind()) {
    case DictKeyKind::Str:
      fx(h, keyed(std::get<KeyStr>(key.v).bytes, 4));
      return;
    case DictKeyKind::Bytes:
      fx(h, keyed(std::get<KeyBytes>(key.v).bytes, 5));
      return;
    case DictKeyKind::Tuple:
      // A tuple inside a tuple as its own hash (TupleIndexHash::tuple_hashed).
      fx(h, tuple_index_hash(std::get<KeyTuple>(key.v).items));
      return;
    default:
      dict_key_hash_into(h, key);
      return;
  }
}

uint64_t tuple_index_hash(const KeyItems& items) {
  uint64_t h = 0;
  fx(h, 6);
  fx(h, items.size());
  for (const DictKey& item : items) index_hash_into(h, item);
  return finish(h);
}

}  // namespace

static_assert(alignof(DictKey) <= 16, "the items of a Tuple key follow a 16-byte header");

// An empty list allocates no block.
KeyItems::KeyItems(std::initializer_list<DictKey> items) {
  if (items.size() == 0) return;
  block_ = make(items.size(), nullptr);
  for (const DictKey& k : items) new (items_of(block_) + block_->size++) DictKey(k);
}

// Returns a block with one reference. With `from`, capacity must be at least from->size, as the
// loop doesn't check it. `from` itself is neither freed nor shrunk: its items, even moved-from
// ones, still have to be destroyed by its owner.
KeyItems::Block* KeyItems::make(size_t capacity, Block* from) {
  void* mem = ::operator new(kHeader + capacity * sizeof(DictKey));
  Block* b = new (mem) Block{1, 0, static_cast<uint32_t>(capacity)};
  if (!from) return b;
  DictKey* to = items_of(b);
  DictKey* old = items_of(from);
  // Items may be moved out only when no other holder can see them; a shared block is copied.
  const bool sole = from->refs == 1;
  for (uint32_t i = 0; i < from->size; ++i) {
    if (sole)
      new (to + i) DictKey(std::move(old[i]));
    else
      new (to + i) DictKey(old[i]);
  }
  b->size = from->size;
  return b;
}

void KeyItems::destroy(Block* b) {
  DictKey* items = items_of(b);
  for (uint32_t i = 0; i < b->size; ++i) items[i].~DictKey();
  ::operator delete(b);
}

// Also makes the block unshared, whatever n is: reserve(2) on a shared block of 5 items copies
// them into a new block of capacity 5.
void KeyItems::reserve(size_t n) {
  if (block_ && block_->refs == 1 && block_->capacity >= n) return;
  if (!block_) {
    if (n != 0) block_ = make(n, nullptr);
    return;
  }
  Block* b = make(std::max<size_t>(n, block_->size), block_);
  // `old` takes over this object's hold on the former block and gives it up on return, after
  // block_ already points to the new one.
  KeyItems old;
  old.block_ = std::exchange(block_, b);
}

// The key is taken by value, so pushing an item of this same list stays valid when the block is
// replaced. A full block doubles: 4, 8, 16.
void KeyItems::push_back(DictKey key) {
  if (!block_ || block_->refs != 1 || block_->size == block_->capacity)
    reserve(block_ ? std::max<size_t>(block_->size * 2, 4) : 4);
  new (items_of(block_) + block_->size) DictKey(std::move(key));
  ++block_->size;
}

// The kind goes first, so equal payloads of different kinds fold different words. Nested tuples
// continue in the same h, unlike in tuple_index_hash, where each is finished by itself.
void dict_key_hash_into(uint64_t& h, const DictKey& key) {
  fx(h, static_cast<uint64_t>(key.kind()));
  switch (key.kind()) {
    case DictKeyKind::None:
      break;
    case DictKeyKind::Int:
      fx(h, static_cast<uint64_t>(std::get<KeyInt>(key.v).value));
      break;
    case DictKeyKind::BigInt: {
      const BigInt& b = std::get<KeyBigInt>(key.v).value;
      fx(h, static_cast<uint64_t>(b.sign()));
      if (!b.is_zero()) {
        fx(h, b.digits().size());
        for (uint64_t d : b.digits()) fx(h, d);
      }
      break;
    }
    case DictKeyKind::Float:
      fx(h, std::get<KeyFloat>(key.v).bits);
      break;
    case DictKeyKind::Str:
      fx_bytes(h, std::get<KeyStr>(key.v).bytes);
      fx(h, 0xFF);
      break;
    case DictKeyKind::Bytes: {
      const std::string& b = std::get<KeyBytes>(key.v).bytes;
      fx(h, b.size());
      fx_bytes(h, b);
      break;
    }
    case DictKeyKind::Tuple: {
      const auto& items = std::get<KeyTuple>(key.v).items;
      fx(h, items.size());
      for (const DictKey& item : items) dict_key_hash_into(h, item);
      break;
    }
    case DictKeyKind::Identity:
      fx(h, std::get<KeyIdentity>(key.v).value.bits);
      break;
    case DictKeyKind::Hashed: {
      const auto& k = std::get<KeyHashed>(key.v);
      fx(h, static_cast<uint64_t>(k.hash));
      fx(h, k.cls.bits);
      fx(h, k.equality_id);
      break;
    }
  }
}

uint64_t dict_key_hash(const DictKey& key) {
  uint64_t h = 0;
  dict_key_hash_into(h, key);
  return finish(h);
}

// Must fold the same words as dict_key_hash does for a Str key, so that a text can be hashed
// without building one.
uint64_t dict_str_key_hash(std::string_view text) {
  uint64_t h = 0;
  fx(h, static_cast<uint64_t>(DictKeyKind::Str));
  fx_bytes(h, text);
  fx(h, 0xFF);
  return finish(h);
}

// A top-level text or byte string returns its keyed hash as is, with no fx step or finish. The
// lookups that take raw text or bytes must compute exactly this value to find the entry.
uint64_t dict_index_hash(const DictKey& key) {
  switch (key.kind()) {
    case DictKeyKind::Str:
      return keyed(std::get<KeyStr>(key.v).bytes, 4);
    case DictKeyKind::Bytes:
      return keyed(std::get<KeyBytes>(key.v).bytes, 5);
    case DictKeyKind::Tuple:
      return tuple_index_hash(std::get<KeyTuple>(key.v).items);
    default:
      return dict_key_hash(key);
  }
}

static_assert(static_cast<int>(DictKeyKind::None) == 0 && static_cast<int>(DictKeyKind::Int) == 1 &&
                  static_cast<int>(DictKeyKind::Float) == 3 && static_cast<int>(DictKeyKind::Tuple) == 6 &&
                  static_cast<int>(DictKeyKind::Identity) == 7 && static_cast<int>(DictKeyKind::Hashed) == 8,
              "TupleIndexHash feeds these variant numbers");
void TupleIndexHash::bytes(std::string_view bytes) {
  fx(keyed(bytes, 5));
}

uint64_t dict_index_hash_str(std::string_view text) {
  return keyed(text, 4);
}
uint64_t dict_index_hash_identity(Value v) {
  // As dict_key_hash walks an Identity key.
  uint64_t h = 0;
  fx(h, static_cast<uint64_t>(DictKeyKind::Identity));
  fx(h, v.bits);
  return finish(h);
}
uint64_t dict_index_hash_bytes(std::string_view bytes) {
  return keyed(bytes, 5);
}
uint64_t dict_index_hash_int_tuple(std::span<const int64_t> items) {
  // As index_hash_into walks a Tuple key of Int items.
  uint64_t h = 0;
  // The items 1 and 2 fold the words 6, 2, 1, 1, 1, 2: Tuple, size, then Int and value for each.
  // Any change to tuple_index_hash has to be repeated here, or such probes miss stored keys.
  fx(h, 6);
  fx(h, items.size());
  for (int64_t v : items) {
    fx(h, static_cast<uint64_t>(DictKeyKind::Int));
    fx(h, static_cast<uint64_t>(v));
  }
  return finish(h);
}

}  // namespace vorara_max
