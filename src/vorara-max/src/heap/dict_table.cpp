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

inline uint8_t h2(uint64_t hash) {
  return static_cast<uint8_t>(hash >> 57);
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
struct alignas(16) DictTable::Index {
  uint32_t group_mask;
  uint32_t growth_left;
  Group* groups() { return reinterpret_cast<Group*>(this + 1); }
  const Group* groups() const { return reinterpret_cast<const Group*>(this + 1); }

  static Index* create(size_t group_count) {
    static_assert(sizeof(Index) == 16 && sizeof(Group) % 16 == 0);
    void* mem = ::operator new (sizeof(Index) + group_count * sizeof(Group),
                                std::align_val_t{alignof(Group)});
    Index* idx = new (mem) Index{static_cast<uint32_t>(group_count - 1),
                                 static_cast<uint32_t>(group_count * kGroupWidth * 7 / 8)};
    Group* g = idx->groups();
    for (size_t i = 0; i < group_count; ++i)
      std::fill(std::begin(g[i].ctrl), std::end(g[i].ctrl), kEmpty);
    return idx;
  }
  static void destroy(Index* idx) {
    if (idx) ::operator delete (idx, std::align_val_t{alignof(Group)});
  }
};
static_assert(sizeof(DictTable::Entry) <= 64);

DictTable::~DictTable() {
  Index::destroy(index_);
}

DictTable::DictTable(DictTable&& other) noexcept
    : entries_(std::move(other.entries_)), index_(std::exchange(other.index_, nullptr)) {}

DictTable& DictTable::operator=(DictTable&& other) noexcept {
  if (this != &other) {
    Index::destroy(index_);
    entries_ = std::move(other.entries_);
    index_ = std::exchange(other.index_, nullptr);
  }
  return *this;
}

template <class Eq>
size_t DictTable::probe(uint64_t hash, Eq&& eq) const {
  if (!index_) return npos;
  const Group* groups = index_->groups();
  uint32_t mask = index_->group_mask;
  uint8_t tag = h2(hash);
  size_t g = static_cast<size_t>(hash) & mask;
  for (size_t step = 1;; ++step) {
    const Group& group = groups[g];
    for (uint32_t m = group.match(tag); m != 0; m &= m - 1) {
      uint32_t pos = group.pos[std::countr_zero(m)];
      const Entry& e = entries_[pos];
      if (e.hash == hash && eq(e.dkey)) return pos;
    }
    if (group.match_empty() != 0) return npos;
    g = (g + step) & mask;
  }
}

size_t DictTable::find_pos(const DictKey& key, uint64_t hash) const {
  return probe(hash, [&](const DictKey& k) { return k == key; });
}

size_t DictTable::find_str_pos(std::string_view text, uint64_t hash) const {
  return probe(hash, [&](const DictKey& k) {
    const KeyStr* s = std::get_if<KeyStr>(&k.v);
    return s && s->bytes == text;
  });
}

size_t DictTable::find_bytes_pos(std::string_view bytes, uint64_t hash) const {
  return probe(hash, [&](const DictKey& k) {
    const KeyBytes* b = std::get_if<KeyBytes>(&k.v);
    return b && b->bytes == bytes;
  });
}

size_t DictTable::find_int_pos(int64_t v, uint64_t hash) const {
  return probe(hash, [&](const DictKey& k) {
    const KeyInt* i = std::get_if<KeyInt>(&k.v);
    return i && i->value == v;
  });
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
  size_t groups = 1;
  while (groups * kGroupWidth * 7 / 8 < min_entries) groups *= 2;
  Index::destroy(index_);
  index_ = Index::create(groups);
  for (size_t i = 0; i < entries_.size(); ++i)
    index_insert(entries_[i].hash, static_cast<uint32_t>(i));
}

void DictTable::reserve(size_t n) {
  entries_.reserve(n);
  size_t capacity = index_ ? (index_->group_mask + 1) * kGroupWidth * 7 / 8 : 0;
  if (n > capacity) rebuild_index(n);
}

void DictTable::append(DictKey key, uint64_t hash, Value key_value, Value value) {
  // growth_left counts empty bytes still usable; deleted bytes are reclaimed by a rebuild.
  if (!index_ || index_->growth_left == 0) rebuild_index(std::max<size_t>(entries_.size() * 2, 8));
  uint32_t pos = static_cast<uint32_t>(entries_.size());
  entries_.push_back(Entry{key_value, value, hash, std::move(key)});
  index_insert(hash, pos);
}

DictTable::Entry DictTable::remove(size_t pos) {
  assert(pos < entries_.size());
  Entry removed = std::move(entries_[pos]);
  entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(pos));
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
  if (pos == entries_.size()) return removed;
  // The later entries moved down one place; so do their positions.
  for (size_t gi = 0; gi <= mask; ++gi) {
    Group& group = groups[gi];
    for (uint32_t full = ~group.match_free() & 0xFFFF; full != 0; full &= full - 1) {
      int i = std::countr_zero(full);
      if (group.pos[i] > pos) --group.pos[i];
    }
  }
  return removed;
}

std::vector<DictTable::Entry> DictTable::take_entries() {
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
