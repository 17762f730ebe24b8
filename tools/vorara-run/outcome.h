// How a vorara-run run ends: the exit code and the stderr text of a module run's result, and
// the timer behind --cancel-after-ms.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "vesk-pal/result.h"

namespace vorara_max {
struct Machine;
struct RunError;
}  // namespace vorara_max
struct Session;

struct RunOutcome {
  int exit_code = 0;
  std::string stderr_text;
};

// SystemExit as CPython ends: an integer message is the code (taken modulo 256, as the
// process status is), an empty message or "None" is 0, any other text is printed and gives 1.
RunOutcome system_exit_outcome(const std::string& message);

// Success: 0. A cancelled run: "host cancelled", 1. SystemExit as above. Any other error: its
// traceback, 1.
RunOutcome run_outcome(const Session& s, const vorara_max::Machine& m,
                       const vesk_pal::Result<void, vorara_max::RunError>& result);

// Sets the flag after `ms` milliseconds unless destroyed first.
class CancelTimer {
 public:
  CancelTimer(std::shared_ptr<std::atomic<bool>> flag, int64_t ms);
  ~CancelTimer();
  CancelTimer(const CancelTimer&) = delete;
  CancelTimer& operator=(const CancelTimer&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};
