// Box<T>: an owning, nullable, deep-copying pointer for the single children of syntax tree nodes.
//
// Tree nodes are plain values that consumers move, clone and splice, so a child box copies its
// subtree on copy. A null box stands for an absent optional child. T may be incomplete where a
// Box<T> member is declared; it must be complete where the box is copied or destroyed.
#pragma once

#include <utility>

namespace vorara_parser {

template <class T>
class Box {
 public:
  Box() = default;
  Box(T&& value) : ptr_(new T(std::move(value))) {}
  Box(const T& value) : ptr_(new T(value)) {}
  Box(const Box& other) : ptr_(other.ptr_ ? new T(*other.ptr_) : nullptr) {}
  Box(Box&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  Box& operator=(const Box& other) {
    if (this != &other) {
      Box copy(other);
      std::swap(ptr_, copy.ptr_);
    }
    return *this;
  }
  Box& operator=(Box&& other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~Box() { delete ptr_; }

  explicit operator bool() const { return ptr_ != nullptr; }
  T& operator*() { return *ptr_; }
  const T& operator*() const { return *ptr_; }
  T* operator->() { return ptr_; }
  const T* operator->() const { return ptr_; }
  T* get() { return ptr_; }
  const T* get() const { return ptr_; }
  void reset() { delete std::exchange(ptr_, nullptr); }

 private:
  T* ptr_ = nullptr;
};

}  // namespace vorara_parser
