// The SwissTable index of DictTable: groups of 16 control bytes probed with SSE2.
//
// A control byte is kEmpty, kDeleted or the top 7 bits of a full slot's hash. Groups are
// probed as a whole in triangular order; a probe ends at a group that still has an empty
// byte, so a removal may turn its byte back to empty when its group has one.
#include "vorara-max/dict_table.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorara_max {

namespace {
constexpr uint8_t kEmpty = 0x80;
constexpr uint8_t kDeleted = 0xFE;
constexpr size_t kGroupWidth = 16;

// The key word of a dead entry: the unbound marker is never a key.
constexpr Value kDeadKey = Value::unbound();

// Up to this many entries a table has no index: a probe compares the stored hashes of the
// entries in turn, which costs no more than a probe of the one group such a table would have,
// and a small dict or set made and dropped in a loop (a record, a set of neighbours, the
// result of a set operation) costs no allocation for the index. Without an index nothing is
// ever dead: a removal closes its gap at once.
constexpr size_t kUnindexedEntries = 8;

inline uint8_t h2(uint64_t hash) {
  return static_cast<uint8_t>(hash >> 57);
}

template <class T>
inline T load(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Whether two texts of `n` bytes are equal, compared a word at a time with loads that may
// overlap: keys are mostly short names, and a probe that calls no library routine saves no
// registers for one on its way.
inline bool bytes_equal(const char* a, const char* b, size_t n) {
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8)
      if (load<uint64_t>(a + i) != load<uint64_t>(b + i)) return false;
    return load<uint64_t>(a + n - 8) == load<uint64_t>(b + n - 8);
  }
  if (n >= 4)
    return ((load<uint32_t>(a) ^ load<uint32_t>(b)) |
            (load<uint32_t>(a + n - 4) ^ load<uint32_t>(b + n - 4))) == 0;
  if (n == 0) return true;
  // 1 to 3 bytes: the first, the middle and the last cover them all.
  return a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1];
}

inline bool same_text(const std::string& stored, std::string_view text) {
  return stored.size() == text.size() && bytes_equal(stored.data(), text.data(), text.size());
}
}  // namespace

struct DictTable::Group {
  alignas(16) uint8_t ctrl[kGroupWidth];
  uint32_t pos[kGroupWidth];

  // Bit i set when ctrl[i] == b.
  uint32_t match(uint8_t b) const {
#if defined(__SSE2__)
    __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(ctrl));
    return static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8(static_cast<char>(b)))));
#else
    uint32_t m = 0;
    for (size_t i = 0; i < kGroupWidth; ++i) m |= uint32_t{ctrl[i] == b} << i;
    return m;
#endif
  }
  uint32_t match_empty() const {
    return match(kEmpty);
  }
  // Empty or deleted: the control bytes with the top bit set.
  uint32_t match_free() const {
#if defined(__SSE2__)
    __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(ctrl));
    return static_cast<uint32_t>(_mm_movemask_epi8(c));
#else
    uint32_t m = 0;
    for (size_t i = 0; i < kGroupWidth; ++i) m |= uint32_t{(ctrl[i] & 0x80) != 0} << i;
    return m;
#endif
  }
};

// The header sits right before the groups in one 16-byte aligned block.
DictTable::Index* DictTable::Index::create(size_t group_count) {
  static_assert(sizeof(Index) == 16 && sizeof(Group) % 16 == 0);
  void* mem = ::operator new (sizeof(Index) + group_count * sizeof(Group),
                              std::align_val_t{alignof(Group)});
  Index* idx = new (mem) Index{static_cast<uint32_t>(group_count - 1),
                               static_cast<uint32_t>(group_count * kGroupWidth * 7 / 8), nullptr};
  Group* g = idx->groups();
  for (size_t i = 0; i < group_count; ++i)
    std::fill(std::begin(g[i].ctrl), std::end(g[i].ctrl), kEmpty);
  return idx;
}

void DictTable::Index::destroy(Index* idx) {
  if (!idx) return;
  delete idx->dead;
  ::operator delete (idx, std::align_val_t{alignof(Group)});
}
static_assert(sizeof(DictTable::Entry) <= 64);

DictTable::~DictTable() {
  Index::destroy(index_);
}

DictTable::DictTable(DictTable&& other) noexcept
    : entries_(std::move(other.entries_)),
      index_(std::exchange(other.index_, nullptr)) {
  other.entries_.clear();
}

DictTable& DictTable::operator=(DictTable&& other) noexcept {
  if (this != &other) {
    Index::destroy(index_);
    entries_ = std::move(other.entries_);
    index_ = std::exchange(other.index_, nullptr);
    other.entries_.clear();
  }
  return *this;
}

template <class Eq>
size_t DictTable::probe(uint64_t hash, Eq&& eq) const {
  return probe_entries(hash, [&](const Entry& e) { return e.hash == hash && eq(e.dkey); });
}

// `eq` sees whole entries, so that it may match the key object before the key.
template <class Eq>
size_t DictTable::probe_entries(uint64_t hash, Eq&& eq) const {
  if (!index_) {
    for (size_t pos = 0; pos < entries_.size(); ++pos)
      if (eq(entries_[pos])) return pos;
    return npos;
  }
  const Group* groups = index_->groups();
  uint32_t mask = index_->group_mask;
  uint8_t tag = h2(hash);
  size_t g = static_cast<size_t>(hash) & mask;
  for (size_t step = 1;; ++step) {
    const Group& group = groups[g];
    for (uint32_t m = group.match(tag); m != 0; m &= m - 1) {
      uint32_t pos = group.pos[std::countr_zero(m)];
      if (eq(entries_[pos])) return pos;
    }
    if (group.match_empty() != 0) return npos;
    g = (g + step) & mask;
  }
}

size_t DictTable::find_pos(const DictKey& key, uint64_t hash) const {
  return dense_position(probe(hash, [&](const DictKey& k) { return k == key; }));
}

size_t DictTable::find_str_pos(std::string_view text, uint64_t hash) const {
  return dense_position(probe(hash, [&](const DictKey& k) {
    const KeyStr* s = std::get_if<KeyStr>(&k.v);
    return s && same_text(s->bytes, text);
  }));
}

namespace {
// The entry `e` has the text key `text` of the str object `str`, whose index hash is `hash`.
// The same object is the same key; only a distinct object with the same hash needs its bytes
// compared. Dead entries are never probed, so their marker key cannot match.
inline bool str_entry_matches(const DictTable::Entry& e, Value str, std::string_view text,
                              uint64_t hash) {
  if (e.key == str) return true;
  if (e.hash != hash) return false;
  const KeyStr* s = std::get_if<KeyStr>(&e.dkey.v);
  return s && same_text(s->bytes, text);
}
}  // namespace

size_t DictTable::find_str_pos(Value str, std::string_view text, uint64_t hash) const {
  // Most probes of an indexed table end at the first slot of the first group that carries the
  // key's tag: that one is tried with the few registers it needs, and the whole probe, which
  // needs many, runs only when it is not the key.
  if (index_) {
    const Group& group = index_->groups()[static_cast<size_t>(hash) & index_->group_mask];
    if (const uint32_t m = group.match(h2(hash)); m != 0) {
      const uint32_t pos = group.pos[std::countr_zero(m)];
      if (str_entry_matches(entries_[pos], str, text, hash)) return dense_position(pos);
    }
  }
  return dense_position(find_str_stored(str, text, hash));
}

const Value* DictTable::find_str_value(Value str, std::string_view text, uint64_t hash) const {
  // As find_str_pos, but the stored place found is the answer: no dense position is worked
  // out only to be mapped back.
  if (index_) {
    const Group& group = index_->groups()[static_cast<size_t>(hash) & index_->group_mask];
    if (const uint32_t m = group.match(h2(hash)); m != 0) {
      const uint32_t pos = group.pos[std::countr_zero(m)];
      if (str_entry_matches(entries_[pos], str, text, hash)) return &entries_[pos].value;
    }
  }
  const size_t stored = find_str_stored(str, text, hash);
  return stored == npos ? nullptr : &entries_[stored].value;
}

size_t DictTable::find_str_stored(Value str, std::string_view text, uint64_t hash) const {
  return probe_entries(hash, [&](const Entry& e) { return str_entry_matches(e, str, text, hash); });
}

size_t DictTable::find_entry_pos(const Entry& other) const {
  // One value has one key for as long as a table holds it, so the same key value matches.
  return dense_position(probe_entries(other.hash, [&](const Entry& e) {
    return e.key == other.key || (e.hash == other.hash && e.dkey == other.dkey);
  }));
}

size_t DictTable::find_bytes_pos(std::string_view bytes, uint64_t hash) const {
  return dense_position(probe(hash, [&](const DictKey& k) {
    const KeyBytes* b = std::get_if<KeyBytes>(&k.v);
    return b && b->bytes == bytes;
  }));
}

size_t DictTable::find_int_pos(int64_t v, uint64_t hash) const {
  return dense_position(probe(hash, [&](const DictKey& k) {
    const KeyInt* i = std::get_if<KeyInt>(&k.v);
    return i && i->value == v;
  }));
}

size_t DictTable::find_identity_pos(Value v, uint64_t hash) const {
  return dense_position(probe(hash, [&](const DictKey& k) {
    const KeyIdentity* i = std::get_if<KeyIdentity>(&k.v);
    return i && i->value == v;
  }));
}

namespace {
// Whether `key` is the Tuple key of these Int items.
inline bool is_int_tuple_key(const DictKey& key, std::span<const int64_t> items) {
  const KeyTuple* t = std::get_if<KeyTuple>(&key.v);
  if (!t || t->items.size() != items.size()) return false;
  for (size_t i = 0; i < items.size(); ++i) {
    const KeyInt* v = std::get_if<KeyInt>(&t->items[i].v);
    if (!v || v->value != items[i]) return false;
  }
  return true;
}
}  // namespace

size_t DictTable::find_int_tuple_pos(std::span<const int64_t> items, uint64_t hash) const {
  return dense_position(probe(hash, [&](const DictKey& k) {
    return is_int_tuple_key(k, items);
  }));
}

size_t DictTable::find_int_tuple_pos(Value key_object, std::span<const int64_t> items,
                                     uint64_t hash) const {
  return dense_position(probe_entries(hash, [&](const Entry& e) {
    if (e.hash != hash) return false;
    if (e.key == key_object) return true;
    return is_int_tuple_key(e.dkey, items);
  }));
}

size_t DictTable::find_small_int_tuple_stored(Value key_object, const Value* items, size_t n,
                                              uint64_t hash) const {
  return probe_entries(hash, [&](const Entry& e) {
    if (e.hash != hash) return false;
    if (e.key == key_object) return true;
    const KeyTuple* t = std::get_if<KeyTuple>(&e.dkey.v);
    if (!t || t->items.size() != n) return false;
    const DictKey* k = t->items.begin();
    for (size_t i = 0; i < n; ++i) {
      const KeyInt* v = std::get_if<KeyInt>(&k[i].v);
      if (!v || v->value != items[i].as_small_int()) return false;
    }
    return true;
  });
}

size_t DictTable::find_pos_if(uint64_t hash, bool (*eq)(const void* context, const DictKey& key),
                              const void* context) const {
  return dense_position(probe(hash, [&](const DictKey& k) { return eq(context, k); }));
}

size_t DictTable::find_entry_pos_if(uint64_t hash,
                                    bool (*eq)(const void* context, const Entry& entry),
                                    const void* context) const {
  return dense_position(
      probe_entries(hash, [&](const Entry& e) { return e.hash == hash && eq(context, e); }));
}

void DictTable::index_insert(uint64_t hash, uint32_t pos) {
  Group* groups = index_->groups();
  uint32_t mask = index_->group_mask;
  size_t g = static_cast<size_t>(hash) & mask;
  for (size_t step = 1;; ++step) {
    Group& group = groups[g];
    if (uint32_t m = group.match_free(); m != 0) {
      int i = std::countr_zero(m);
      if (group.ctrl[i] == kEmpty) --index_->growth_left;
      group.ctrl[i] = h2(hash);
      group.pos[i] = pos;
      return;
    }
    g = (g + step) & mask;
  }
}

void DictTable::rebuild_index(size_t min_entries) {
  if (dead_count() != 0)
    std::erase_if(entries_, [](const Entry& e) { return e.key == kDeadKey; });
  size_t groups = 1;
  while (groups * kGroupWidth * 7 / 8 < min_entries) groups *= 2;
  if (index_ && index_->group_mask + 1 == groups) {
    // A rebuild at the same size (compaction) clears the block it has and keeps the books of
    // dead entries, emptied, so that a set that shrinks and grows in turn allocates nothing.
    Group* g = index_->groups();
    for (size_t i = 0; i < groups; ++i) std::fill(std::begin(g[i].ctrl), std::end(g[i].ctrl), kEmpty);
    index_->growth_left = static_cast<uint32_t>(groups * kGroupWidth * 7 / 8);
    if (DeadEntries* dead = index_->dead) {
      dead->count = 0;
      dead->found_dense = npos;
      dead->found_stored = npos;
    }
  } else {
    Index::destroy(index_);
    index_ = Index::create(groups);
  }
  // A large table's groups are met in random order: the group of an entry a few places ahead
  // is fetched while this one is placed.
  constexpr size_t kAhead = 16;
  const size_t n = entries_.size();
  const Group* groups_at = index_->groups();
  const size_t mask = index_->group_mask;
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(&groups_at[static_cast<size_t>(entries_[i + kAhead].hash) & mask], 1);
    index_insert(entries_[i].hash, static_cast<uint32_t>(i));
  }
}

void DictTable::reserve(size_t n) {
  entries_.reserve(n);
  if (!index_ && n <= kUnindexedEntries) return;
  size_t capacity = index_ ? (index_->group_mask + 1) * kGroupWidth * 7 / 8 : 0;
  if (n > capacity) rebuild_index(n);
}

void DictTable::append(DictKey&& key, uint64_t hash, Value key_value, Value value) {
  append_entry(std::move(key), hash, key_value, value);
}

void DictTable::append(const DictKey& key, uint64_t hash, Value key_value, Value value) {
  const auto at = reinterpret_cast<uintptr_t>(&key);
  const auto first = reinterpret_cast<uintptr_t>(entries_.data());
  if (!entries_.empty() && at >= first && at < first + entries_.size() * sizeof(Entry)) {
    append_entry(DictKey(key), hash, key_value, value);
    return;
  }
  append_entry(key, hash, key_value, value);
}

template <class Key>
void DictTable::append_entry(Key&& key, uint64_t hash, Value key_value, Value value) {
  if (!index_ && entries_.size() < kUnindexedEntries) {
    entries_.emplace_back(key_value, value, hash, std::forward<Key>(key));
    return;
  }
  // growth_left counts empty bytes still usable; deleted bytes are reclaimed by a rebuild.
  if (!index_ || index_->growth_left == 0) rebuild_index(std::max<size_t>(entries_.size() * 2, 8));
  uint32_t pos = static_cast<uint32_t>(entries_.size());
  entries_.emplace_back(key_value, value, hash, std::forward<Key>(key));
  if (dead_count() != 0) {
    // The new stored position is live; its tree node covers (i - lowbit(i), i].
    size_t i = pos + 1;
    index_->dead->tree.push_back(static_cast<uint32_t>(dead_before(i - 1) - dead_before(i - (i & (0 - i)))));
  }
  index_insert(hash, pos);
}

DictTable::Entry DictTable::remove(size_t dense) {
  assert(dense < size());
  if (!index_) {
    Entry removed = std::move(entries_[dense]);
    entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(dense));
    return removed;
  }
  size_t pos = dead_count() != 0 ? stored_position(dense) : dense;
  Entry removed = std::move(entries_[pos]);
  Group* groups = index_->groups();
  uint32_t mask = index_->group_mask;
  uint8_t tag = h2(removed.hash);
  size_t g = static_cast<size_t>(removed.hash) & mask;
  for (size_t step = 1;; ++step) {
    Group& group = groups[g];
    uint32_t m = group.match(tag);
    for (; m != 0; m &= m - 1)
      if (group.pos[std::countr_zero(m)] == pos) break;
    if (m != 0) {
      int i = std::countr_zero(m);
      // A group with an empty byte never sent a probe on, so its byte can become empty.
      if (group.match_empty() != 0) {
        group.ctrl[i] = kEmpty;
        ++index_->growth_left;
      } else {
        group.ctrl[i] = kDeleted;
      }
      break;
    }
    assert(group.match_empty() == 0 && "removed entry missing from the index");
    g = (g + step) & mask;
  }
  if (pos + 1 == entries_.size()) {
    // The last stored entry goes at once; no other tree node covers its position.
    entries_.pop_back();
    if (dead_count() != 0) {
      index_->dead->tree.pop_back();
      index_->dead->found_dense = npos;
    }
  } else {
    mark_dead(pos);
  }
  if (dead_count() * 2 > entries_.size()) compact();
  return removed;
}

size_t DictTable::dead_before(size_t stored) const {
  size_t n = 0;
  const std::vector<uint32_t>& tree = index_->dead->tree;
  for (size_t i = stored; i > 0; i -= i & (0 - i)) n += tree[i];
  return n;
}

size_t DictTable::found_at(size_t stored) const {
  DeadEntries& dead = *index_->dead;
  dead.found_stored = stored;
  return dead.found_dense = stored - dead_before(stored);
}

size_t DictTable::stored_position(size_t pos) const {
  DeadEntries& dead = *index_->dead;
  if (pos == dead.found_dense) return dead.found_stored;
  size_t at = 0;
  if (dead.found_dense != npos && pos == dead.found_dense + 1) {
    // The live entry after the one found last (a walk in order): the next stored one that
    // is not dead. At most half the entries are dead, so a whole walk stays linear.
    at = dead.found_stored + 1;
    while (entries_[at].key == kDeadKey) ++at;
  } else {
    // The smallest stored position with pos + 1 live entries up to it: a Fenwick descent over
    // the live counts (node size minus its dead count).
    const std::vector<uint32_t>& tree = dead.tree;
    size_t n = tree.size() - 1;
    size_t want = pos + 1;
    for (size_t step = std::bit_floor(n); step != 0; step >>= 1) {
      size_t next = at + step;
      if (next <= n && step - tree[next] < want) {
        at = next;
        want -= step - tree[next];
      }
    }
  }
  dead.found_dense = pos;
  dead.found_stored = at;
  return at;
}

void DictTable::mark_dead(size_t stored) {
  DeadEntries*& dead = index_->dead;
  if (!dead) dead = new DeadEntries;
  if (dead->count == 0) dead->tree.assign(entries_.size() + 1, 0);
  // The entry was moved out by remove(): its key is left as moved from (it owns nothing), as
  // no probe, read or copy ever sees a dead entry before compact() drops it.
  Entry& e = entries_[stored];
  e.key = kDeadKey;
  e.value = Value::none();
  e.hash = 0;
  ++dead->count;
  dead->found_dense = npos;
  std::vector<uint32_t>& tree = dead->tree;
  for (size_t i = stored + 1; i < tree.size(); i += i & (0 - i)) ++tree[i];
}

void DictTable::compact() const {
  // Positions change: the index is rebuilt at its present size (which drops the dead entries).
  size_t capacity = (index_->group_mask + 1) * kGroupWidth * 7 / 8;
  const_cast<DictTable*>(this)->rebuild_index(std::max(capacity, entries_.size()));
}

std::vector<DictTable::Entry> DictTable::take_entries() {
  if (dead_count() != 0) compact();
  Index::destroy(index_);
  index_ = nullptr;
  return std::exchange(entries_, {});
}

DictInsertResult dict_insert(DictTable& table, DictKey key, Value key_value, Value value) {
  uint64_t hash = dict_index_hash(key);
  if (auto pos = table.find(key, hash)) {
    DictTable::Entry& e = table.entry(*pos);
    Value old = e.value;
    e.value = value;
    return {InsertOutcome::Replaced, key_value, old};
  }
  table.append(std::move(key), hash, key_value, value);
  return {InsertOutcome::Inserted};
}

}  // namespace vorara_max
