// A list of at most N values stored in place, for the few points of a contact: no allocation,
// and it copies as plain data.
#pragma once

#include <cassert>
#include <cstddef>

namespace veskgeom {

template <class T, std::size_t N>
class InlineList {
 public:
  // Appends the value; a full list keeps what it has.
  void push_back(const T& value) {
    assert(size_ < N);
    if (size_ < N) items_[size_++] = value;
  }
  void clear() { size_ = 0; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return items_[i]; }
  const T& operator[](std::size_t i) const { return items_[i]; }
  T* begin() { return items_; }
  T* end() { return items_ + size_; }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + size_; }

 private:
  T items_[N]{};
  std::size_t size_ = 0;
};

}  // namespace veskgeom
