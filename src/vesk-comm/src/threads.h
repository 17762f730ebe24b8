// Small thread tools of the components: the worker threads a component owns and joins, a
// bounded queue, and a one-answer reply slot.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace vesk_comm {

// A component's workers. Each connect may start one; the finished ones are joined when the next
// one starts, and `join_all` (shutdown) waits for every one, so no worker outlives its
// component. Workers end promptly once their generation is gone.
class WorkerThreads {
 public:
  WorkerThreads() = default;
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;
  ~WorkerThreads() { join_all(); }

  template <class F>
  void spawn(F&& body) {
    std::lock_guard lock(mutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (it->done->load()) {
        it->thread.join();
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back(Worker{std::thread([done, body = std::forward<F>(body)]() mutable {
                                body();
                                done->store(true);
                              }),
                              done});
  }

  void join_all() {
    std::list<Worker> all;
    {
      std::lock_guard lock(mutex_);
      all.swap(workers_);
    }
    for (Worker& w : all) w.thread.join();
  }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::list<Worker> workers_;
};

// A queue of at most `capacity` items: offering never blocks, taking waits; once closed it
// takes no more items and `pop` returns what is left, then none.
template <class T>
class BoundedQueue {
 public:
  explicit BoundedQueue(size_t capacity) : capacity_(capacity) {}

  bool try_push(T item) {
    std::lock_guard lock(mutex_);
    if (closed_ || items_.size() >= capacity_) return false;
    items_.push_back(std::move(item));
    ready_.notify_one();
    return true;
  }

  std::optional<T> pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

  // Closes the queue and hands back what was still in it.
  std::deque<T> close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_all();
    return std::exchange(items_, {});
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  size_t capacity_;
  bool closed_ = false;
};

// The answer to one request: set once by the side that serves it; a waiter learns of a slot
// abandoned unanswered.
template <class T>
class ReplySlot {
 public:
  void answer(T value) {
    std::lock_guard lock(mutex_);
    if (!value_ && !abandoned_) value_ = std::move(value);
    done_.notify_all();
  }
  void abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    done_.notify_all();
  }
  // The answer, or none when the slot was abandoned unanswered.
  std::optional<T> wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return value_.has_value() || abandoned_; });
    return std::move(value_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<T> value_;
  bool abandoned_ = false;
};

}  // namespace vesk_comm
