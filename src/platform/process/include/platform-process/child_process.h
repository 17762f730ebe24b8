// Child processes: started with three pipes and a process group of their own, polled for their
// exit, and ended together with everything they started.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk-pal/result.h"

namespace platform_process {

struct SpawnSpec {
  std::string program;                                     // a path, not searched for
  std::vector<std::string> args;                           // after the program itself
  std::vector<std::pair<std::string, std::string>> env;    // set in addition to the inherited ones
  std::optional<std::string> working_directory;            // none: the caller's
};

// A started child. The three descriptors are the parent's ends of its standard streams; each is
// -1 once handed over (take_*) or closed. Every descriptor of the parent is close-on-exec in
// the child, so it holds only its own three.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(pid_t pid, int in, int out, int err) : pid_(pid), in_(in), out_(out), err_(err) {}
  ChildProcess(ChildProcess&& o) noexcept { *this = std::move(o); }
  ChildProcess& operator=(ChildProcess&& o) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Closes the descriptors still held; a child not yet waited for is reaped in the background.
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  int take_stdin() { return std::exchange(in_, -1); }
  int take_stdout() { return std::exchange(out_, -1); }
  int take_stderr() { return std::exchange(err_, -1); }

  // The exit status once the child has ended (its code, or 128 + the signal), without waiting.
  std::optional<int> try_wait();
  // Waits at most `limit` for the end, looking every `step`.
  std::optional<int> wait_for(std::chrono::milliseconds limit, std::chrono::milliseconds step);
  // Waits without a time limit.
  int wait();
  // SIGTERM to the child's process group, then SIGKILL to it after `grace` when the child has
  // not ended by then. Failures are ignored; the child is still to be waited for.
  void end_group(std::chrono::milliseconds grace = std::chrono::milliseconds(200));

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::optional<int> status_;
};

// Starts the child; the error is the system's text (no such file, not executable, …).
vesk_pal::Result<ChildProcess> spawn_child(const SpawnSpec& spec);

}  // namespace platform_process
