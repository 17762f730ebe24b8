// A per-thread pool of workers that claim the chunks of one job at a time. A job is shared
// with the workers that saw it; they only touch its counters once all of its chunks are
// claimed, so the caller may return while a late worker still holds it.
#include "chunk_pool.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace veskai_core::detail {

namespace {

struct Job {
  const std::function<void(size_t)>* body = nullptr;  // valid until every chunk has run
  size_t count = 0;
  std::atomic<size_t> next{0};
  std::atomic<size_t> done{0};
  std::mutex mutex;
  std::condition_variable finished;

  // Claims and runs chunks until none is left.
  void work() {
    for (size_t i; (i = next.fetch_add(1)) < count;) {
      (*body)(i);
      if (done.fetch_add(1) + 1 == count) {
        std::lock_guard lock(mutex);
        finished.notify_all();
      }
    }
  }
};

class ChunkPool {
 public:
  ChunkPool() = default;
  ChunkPool(const ChunkPool&) = delete;
  ChunkPool& operator=(const ChunkPool&) = delete;
  ~ChunkPool() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

  void run(size_t count, const std::function<void(size_t)>& body) {
    auto job = std::make_shared<Job>();
    job->body = &body;
    job->count = count;
    grow(count - 1);
    {
      std::lock_guard lock(mutex_);
      job_ = job;
      ++generation_;
    }
    wake_.notify_all();
    job->work();
    {
      std::unique_lock lock(job->mutex);
      job->finished.wait(lock, [&] { return job->done.load() == count; });
    }
    std::lock_guard lock(mutex_);
    if (job_ == job) job_.reset();
  }

 private:
  // Starts workers up to `wanted`; a worker that cannot be started leaves its share to the
  // others and the caller.
  void grow(size_t wanted) {
    while (workers_.size() < wanted) {
      try {
        workers_.emplace_back([this] { serve(); });
      } catch (const std::system_error&) {
        return;
      }
    }
  }

  void serve() {
    uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || (job_ && generation_ != seen); });
      if (stop_) return;
      seen = generation_;
      std::shared_ptr<Job> job = job_;
      lock.unlock();
      job->work();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::shared_ptr<Job> job_;
  uint64_t generation_ = 0;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace

void run_chunks(size_t count, const std::function<void(size_t)>& body) {
  if (count == 0) return;
  if (count == 1) {
    body(0);
    return;
  }
  // One pool per multiplying thread: its workers end with the thread.
  thread_local ChunkPool pool;
  pool.run(count, body);
}

}  // namespace veskai_core::detail
