// The end of a vorara-run run: exit codes, SystemExit, cancellation and tracebacks.
#include "outcome.h"

#include <chrono>

#include "session.h"
#include "vesk-pal/text.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/load.h"

// Turns the result of a module run into an exit code and stderr text, and raises a cancel flag
// from a timer thread. run_outcome sends SystemExit through system_exit_outcome and other errors
// to the traceback builder; nothing is printed here, the caller does that.
RunOutcome system_exit_outcome(const std::string& message) {
  if (message.empty() || message == "None") return {0, ""};
  // Going through unsigned keeps the low byte of negative codes: -1 gives 255, and 256 gives 0.
  if (auto code = vesk_pal::parse_i64(message)) return {static_cast<int>(static_cast<uint64_t>(*code) & 0xFF), ""};
  return {1, message + "\n"};
}

RunOutcome run_outcome(const Session& s, const vorara_max::Machine& m,
                       const vesk_pal::Result<void, vorara_max::RunError>& result) {
  if (result) return {0, ""};
  const vorara_max::RunError& e = result.error();
  if (e.kind == "SystemExit") {
    if (e.message == "host cancelled" && m.cancel_flag && m.cancel_flag->load()) return {1, "host cancelled\n"};
    return system_exit_outcome(e.message);
  }
  return {1, traceback_text(s, e)};
}

// thread_ is the last member declared, so the mutex, condition variable and done_ exist before the
// thread uses them.
CancelTimer::CancelTimer(std::shared_ptr<std::atomic<bool>> flag, int64_t ms)
    : thread_([this, flag, ms] {
        std::unique_lock<std::mutex> lock(mutex_);
        // False means the time ran out with done_ still unset.
        if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; }))
          flag->store(true, std::memory_order_relaxed);
      }) {}

CancelTimer::~CancelTimer() {
  {
    // Setting done_ under the mutex keeps the wake-up from falling between the thread's check and
    // its wait.
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  cv_.notify_all();
  thread_.join();
}
