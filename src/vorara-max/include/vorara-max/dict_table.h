// DictTable: the insertion-ordered entry vector of dicts and sets and its SwissTable index.
//
// Entries keep (key value, value) in insertion order together with the key's DictKey and
// index hash; the index maps a key to its entry position in groups of 16 control bytes (the
// top 7 bits of the hash, or empty / deleted); a table of a few entries has none and compares
// the stored hashes in turn. Growth rebuilds only the index, so iteration order never depends
// on a hash. The table holds the references of its entries but never
// releases them itself: whoever removes an entry releases its key value and value.
//
// Positions are dense: removing an entry moves the later ones down. Underneath, a removal
// leaves a dead entry behind and counts it in a Fenwick tree, which maps dense positions to
// stored ones in logarithmic time; the dead entries are dropped (and the index rebuilt in
// place) when half the entries are dead, when the index grows, or when the entry vector
// itself is read. So a loop of removals costs no more than the loop of lookups it does. The
// last position a probe or a read by position found is remembered with its stored place, so
// that reading or removing the entry a probe found (d[k] = v, s.remove(x)) maps it back at no
// cost, and a walk by position (an iterator's) steps to the next live entry.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "vorara-max/dict_key.h"

namespace vorara_max {

class DictTable {
 public:
  struct Entry {
    // Built in place by append, the key moved or copied straight into its entry.
    template <class Key>
    Entry(Value k, Value v, uint64_t h, Key&& d)
        : key(k), value(v), hash(h), dkey(std::forward<Key>(d)) {}
    Value key;
    Value value;
    uint64_t hash;  // dict_index_hash(dkey)
    DictKey dkey;
  };

  DictTable() = default;
  DictTable(DictTable&& other) noexcept;
  DictTable& operator=(DictTable&& other) noexcept;
  DictTable(const DictTable&) = delete;
  DictTable& operator=(const DictTable&) = delete;
  ~DictTable();

  size_t size() const { return entries_.size() - dead_count(); }
  bool empty() const { return size() == 0; }
  // The live entries in order (drops the dead ones first).
  const std::vector<Entry>& entries() const {
    if (dead_count() != 0) compact();
    return entries_;
  }
  Entry& entry(size_t pos) { return entries_[dead_count() != 0 ? stored_position(pos) : pos]; }
  const Entry& entry(size_t pos) const {
    return entries_[dead_count() != 0 ? stored_position(pos) : pos];
  }

  static constexpr size_t npos = ~size_t{0};

  // Position of the entry whose key equals `key`. (The probes answer a plain position, npos
  // when absent; the optional forms are inline so that no optional crosses a call.)
  std::optional<size_t> find(const DictKey& key) const { return find(key, dict_index_hash(key)); }
  std::optional<size_t> find(const DictKey& key, uint64_t hash) const {
    return wrap(find_pos(key, hash));
  }
  // Borrowed probes for a text or byte-string key: no key is built, no byte copied. `hash` is
  // dict_index_hash_str / dict_index_hash_bytes of the text.
  std::optional<size_t> find_str(std::string_view text) const {
    return find_str(text, dict_index_hash_str(text));
  }
  std::optional<size_t> find_str(std::string_view text, uint64_t hash) const {
    return wrap(find_str_pos(text, hash));
  }
  std::optional<size_t> find_bytes(std::string_view bytes, uint64_t hash) const {
    return wrap(find_bytes_pos(bytes, hash));
  }
  // The Int key `v`; `hash` is dict_int_key_hash(v).
  std::optional<size_t> find_int(int64_t v, uint64_t hash) const {
    return wrap(find_int_pos(v, hash));
  }

  size_t find_pos(const DictKey& key, uint64_t hash) const;
  size_t find_str_pos(std::string_view text, uint64_t hash) const;
  // The same for the text of the str object `str`: an entry whose key is that very object
  // matches without comparing bytes (a text never changes while a table holds it).
  size_t find_str_pos(Value str, std::string_view text, uint64_t hash) const;
  // The value stored with that key, or null: a read of d[k] that needs no position.
  const Value* find_str_value(Value str, std::string_view text, uint64_t hash) const;
  // The entry equal to `e`, an entry of another table: its key object matches at once, other
  // keys compare by the key and hash `e` is stored with.
  size_t find_entry_pos(const Entry& e) const;
  size_t find_bytes_pos(std::string_view bytes, uint64_t hash) const;
  size_t find_int_pos(int64_t v, uint64_t hash) const;
  // The Identity key of `v`; `hash` is dict_index_hash_identity(v).
  size_t find_identity_pos(Value v, uint64_t hash) const;
  // The Tuple key of Int items `items`; `hash` is dict_index_hash_int_tuple(items).
  size_t find_int_tuple_pos(std::span<const int64_t> items, uint64_t hash) const;
  // The same for the key of `key_object`, whose key is that Tuple key: an entry holding that
  // very object matches without comparing items.
  size_t find_int_tuple_pos(Value key_object, std::span<const int64_t> items, uint64_t hash) const;
  // The same for the tuple object `key_object` whose `n` items (1 to 8) are all small ints,
  // read where they lie; `hash` is dict_index_hash_int_tuple of their values. The position,
  // or the value stored with it (null when absent).
  size_t find_small_int_tuple_pos(Value key_object, const Value* items, size_t n,
                                  uint64_t hash) const {
    return dense_position(find_small_int_tuple_stored(key_object, items, n, hash));
  }
  const Value* find_small_int_tuple_value(Value key_object, const Value* items, size_t n,
                                          uint64_t hash) const {
    const size_t stored = find_small_int_tuple_stored(key_object, items, n, hash);
    return stored == npos ? nullptr : &entries_[stored].value;
  }

  // The entry stored with `hash` whose key `eq(context, key)` accepts: a probe by a borrowed
  // value compared against the stored keys, with no key built for it.
  size_t find_pos_if(uint64_t hash, bool (*eq)(const void* context, const DictKey& key),
                     const void* context) const;
  // The same, `eq` seeing the whole entry stored with `hash`, so that it may match the key
  // object the entry holds before its key.
  size_t find_entry_pos_if(uint64_t hash, bool (*eq)(const void* context, const Entry& entry),
                           const void* context) const;
  // Appends a key that is known to be absent; `hash` is dict_index_hash(key).
  // The key is moved or copied straight into its entry (a key of this table's own entries is
  // copied first, since making room may move them).
  void append(DictKey&& key, uint64_t hash, Value key_value, Value value);
  void append(const DictKey& key, uint64_t hash, Value key_value, Value value);
  // Removes the entry at `pos`; the entries after it move down one place.
  Entry remove(size_t pos);
  // Empties the table and hands its entries to the caller.
  std::vector<Entry> take_entries();
  void reserve(size_t n);

 private:
  struct Group;
  // Only while dead entries exist.
  struct DeadEntries {
    size_t count = 0;
    std::vector<uint32_t> tree;  // Fenwick counts of dead entries by stored position, 1-based
    // The dense and stored position of the entry last found, until the next removal.
    size_t found_dense = npos;
    size_t found_stored = npos;
  };
  // The index header: group mask, growth budget, the dead entries; the groups follow it in
  // the same block.
  struct alignas(16) Index {
    uint32_t group_mask;
    uint32_t growth_left;
    DeadEntries* dead;
    Group* groups() { return reinterpret_cast<Group*>(this + 1); }
    const Group* groups() const { return reinterpret_cast<const Group*>(this + 1); }
    static Index* create(size_t group_count);
    static void destroy(Index* idx);
  };
  static std::optional<size_t> wrap(size_t pos) {
    return pos == npos ? std::nullopt : std::optional<size_t>(pos);
  }
  // Dense position <-> stored position while dead entries exist.
  size_t stored_position(size_t pos) const;
  size_t dense_position(size_t stored) const {
    return stored == npos || dead_count() == 0 ? stored : found_at(stored);
  }
  size_t found_at(size_t stored) const;
  size_t dead_before(size_t stored) const;
  void mark_dead(size_t stored);
  void compact() const;
  template <class Eq>
  size_t probe(uint64_t hash, Eq&& eq) const;
  template <class Eq>
  size_t probe_entries(uint64_t hash, Eq&& eq) const;
  // The whole probe of find_str_pos and find_str_value, out of line: the stored place found.
  [[gnu::noinline]] size_t find_str_stored(Value str, std::string_view text,
                                           uint64_t hash) const;
  size_t find_small_int_tuple_stored(Value key_object, const Value* items, size_t n,
                                     uint64_t hash) const;
  void index_insert(uint64_t hash, uint32_t pos);
  template <class Key>
  void append_entry(Key&& key, uint64_t hash, Value key_value, Value value);
  void rebuild_index(size_t min_entries);

  // Mutable so that reading the entries can drop the dead ones; the live content never
  // changes by it.
  mutable std::vector<Entry> entries_;
  mutable Index* index_ = nullptr;  // none before the first insertion
  size_t dead_count() const { return index_ && index_->dead ? index_->dead->count : 0; }
};

enum class InsertOutcome : uint8_t { Inserted, Replaced };

struct DictInsertResult {
  InsertOutcome outcome;
  // On Replaced: the key value passed in and the value it replaced; the caller releases both.
  Value key = Value::none();
  Value old_value = Value::none();
};

// Inserts or replaces; takes over `key`, `key_value` and `value` with the references passed.
// A replacement keeps the entry's place and its first key value.
DictInsertResult dict_insert(DictTable& table, DictKey key, Value key_value, Value value);

}  // namespace vorara_max
