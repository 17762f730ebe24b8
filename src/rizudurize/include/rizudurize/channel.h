// A bounded channel between one producing thread and its consumer: sends never block (a full
// or closed channel drops the message), the producer closes it when it ends, and the consumer
// sees the close once the queue is empty.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace rizudurize {

template <class T>
class BoundedChannel {
 public:
  explicit BoundedChannel(size_t capacity = 4) : capacity_(capacity) {}

  bool try_send(T message) {
    {
      std::lock_guard lock(mutex_);
      if (closed_ || queue_.size() >= capacity_) return false;
      queue_.push_back(std::move(message));
    }
    ready_.notify_one();
    return true;
  }
  // The next message, or none when the wait ran out or the channel closed and is empty.
  std::optional<T> receive(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, wait, [&] { return !queue_.empty() || closed_; });
    if (queue_.empty()) return std::nullopt;
    T message = std::move(queue_.front());
    queue_.pop_front();
    return message;
  }
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }
  bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> queue_;
  size_t capacity_;
  bool closed_ = false;
};

}  // namespace rizudurize
