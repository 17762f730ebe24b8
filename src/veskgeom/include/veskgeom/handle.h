// Generational body handles and the slot arena that issues them.
//
// A handle names one slot by index and generation; a handle whose index is past the end, or
// whose generation is not the slot's, resolves to nothing. Nothing in the system vacates a
// slot (bodies live as long as their world), so the arena offers no removal and every slot
// keeps generation 1; the generation check still turns a default or forged handle away.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace veskgeom {

// Ordered by index, then generation. The default handle {0, 0} names no slot.
struct BodyHandle {
  uint32_t index = 0;
  uint32_t generation = 0;
  friend bool operator==(const BodyHandle&, const BodyHandle&) = default;
  friend auto operator<=>(const BodyHandle&, const BodyHandle&) = default;
};

template <class T>
class SlotArena {
  struct Slot {
    T value;
    uint32_t generation;
  };

 public:
  // One live slot as the walk over the arena sees it.
  template <class V>
  struct Entry {
    BodyHandle handle;
    V& value;
  };

  template <class S, class V>
  class Iterator {
   public:
    Iterator(S* slots, uint32_t index) : slots_(slots), index_(index) {}
    Entry<V> operator*() const {
      auto& slot = (*slots_)[index_];
      return {{index_, slot.generation}, slot.value};
    }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    S* slots_;
    uint32_t index_;
  };

  template <class S, class V>
  struct Range {
    S* slots;
    Iterator<S, V> begin() const { return {slots, 0}; }
    Iterator<S, V> end() const { return {slots, static_cast<uint32_t>(slots->size())}; }
  };

  // Appends a slot of generation 1 holding the value.
  BodyHandle insert(T value) {
    auto index = static_cast<uint32_t>(slots_.size());
    slots_.push_back({std::move(value), 1});
    return {index, 1};
  }

  const T* get(BodyHandle h) const {
    return resolves(h) ? &slots_[h.index].value : nullptr;
  }
  T* get_mut(BodyHandle h) { return resolves(h) ? &slots_[h.index].value : nullptr; }

  // Both values at once, in the order asked; nothing when the handles name the same slot or
  // either does not resolve.
  std::optional<std::pair<T&, T&>> get_pair_mut(BodyHandle a, BodyHandle b) {
    if (a.index == b.index || !resolves(a) || !resolves(b)) return std::nullopt;
    return std::pair<T&, T&>(slots_[a.index].value, slots_[b.index].value);
  }

  // The handle of the live value in slot `index`, if there is one.
  std::optional<BodyHandle> handle_at(uint32_t index) const {
    if (index >= slots_.size()) return std::nullopt;
    return BodyHandle{index, slots_[index].generation};
  }

  // The live slots in increasing index order, as (handle, value).
  Range<std::vector<Slot>, T> iter() { return {&slots_}; }
  Range<const std::vector<Slot>, const T> iter() const { return {&slots_}; }

  // The handles of the live slots in index order, for walks that change values as they go.
  std::vector<BodyHandle> handles() const {
    std::vector<BodyHandle> out;
    handles_into(out);
    return out;
  }
  void handles_into(std::vector<BodyHandle>& out) const {
    out.clear();
    out.reserve(slots_.size());
    for (uint32_t i = 0; i < slots_.size(); ++i) out.push_back({i, slots_[i].generation});
  }

  // Slots, live or not, and live values (the same while nothing vacates a slot).
  std::size_t len() const { return slots_.size(); }
  std::size_t live_count() const { return slots_.size(); }

 private:
  bool resolves(BodyHandle h) const {
    return h.index < slots_.size() && slots_[h.index].generation == h.generation;
  }

  std::vector<Slot> slots_;
};

}  // namespace veskgeom
