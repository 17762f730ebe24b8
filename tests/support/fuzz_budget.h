// FuzzBudget: the time a fuzz target gives one run of script code. The machine's cancel flag is
// set once the budget has passed, unless the run ended first; the machine then stops with
// SystemExit "host cancelled" at its next check.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class FuzzBudget {
 public:
  FuzzBudget(std::shared_ptr<std::atomic<bool>> flag, std::chrono::milliseconds budget)
      : thread_([this, flag = std::move(flag), budget] {
          std::unique_lock lock(mutex_);
          if (!cv_.wait_for(lock, budget, [this] { return done_; })) flag->store(true);
        }) {}
  ~FuzzBudget() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }
  FuzzBudget(const FuzzBudget&) = delete;
  FuzzBudget& operator=(const FuzzBudget&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};
