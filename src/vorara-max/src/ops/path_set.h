// PathSet: the pairs of values on the current path of a walk over nested containers.
//
// Removal only ever takes the most recent insertion (the walk is a stack), which lets a
// linear-probing table clear the slot outright: nothing inserted later can have probed past
// it. Growth reinserts in insertion order, which keeps that property.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace vorara_max {

class PathSet {
 public:
  using Key = std::pair<uint64_t, uint64_t>;

  // False when the key is already on the path.
  bool insert(Key k) {
    if ((order_.size() + 1) * 2 > slots_.size()) grow();
    size_t i = find_slot(k);
    if (slots_[i] == k) return false;
    slots_[i] = k;
    order_.push_back(k);
    return true;
  }
  // Removes the most recent insertion.
  void pop() {
    slots_[find_slot(order_.back())] = kEmpty;
    order_.pop_back();
  }
  bool empty() const { return order_.empty(); }

 private:
  // Container pairs are heap handles, never the zero word.
  static constexpr Key kEmpty{0, 0};

  static size_t hash(Key k) {
    uint64_t x = k.first ^ ((k.second << 32) | (k.second >> 32));
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return static_cast<size_t>(x ^ (x >> 31));
  }
  size_t find_slot(Key k) const {
    size_t mask = slots_.size() - 1;
    for (size_t i = hash(k) & mask;; i = (i + 1) & mask)
      if (slots_[i] == k || slots_[i] == kEmpty) return i;
  }
  void grow() {
    slots_.assign(slots_.empty() ? 16 : slots_.size() * 2, kEmpty);
    for (const Key& k : order_) slots_[find_slot(k)] = k;
  }

  std::vector<Key> slots_;
  std::vector<Key> order_;
};

}  // namespace vorara_max
