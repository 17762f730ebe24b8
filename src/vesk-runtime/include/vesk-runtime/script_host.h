// The script host of a run: which kind is started (a thread in this process, this executable as
// a `--vp-host` child, or an external CPython), its outbox, its pipe threads, and stopping it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "platform-process/child_process.h"
#include "vesk-runtime/desktop_body.h"

namespace vesk_runtime {

// The queue of messages the body sends to its host; the host (or the stdin writer of a child)
// takes them out. Closing it ends the host's input.
class HostOutbox {
 public:
  virtual ~HostOutbox() = default;
  // False when the message could not be queued (closed, full, or the host is gone).
  virtual bool send(Json message) = 0;
  virtual void close() = 0;
  // How many sent messages the host has yet to take (0 where the outbox cannot tell).
  virtual size_t waiting() { return 0; }
};

// The outbox of a child host: at most `capacity` values waiting.
class BoundedOutbox final : public HostOutbox {
 public:
  static constexpr size_t kChildCapacity = 1024;
  explicit BoundedOutbox(size_t capacity = kChildCapacity) : capacity_(capacity) {}
  bool send(Json message) override;
  void close() override;
  size_t waiting() override;
  // The next value, waiting for one; none once closed and empty.
  std::optional<Json> receive();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Json> queue_;
  size_t capacity_;
  bool closed_ = false;
};

struct InProcessHost {
  std::shared_ptr<HostOutbox> outbox;
  std::shared_ptr<std::atomic<bool>> cancel, finished;
  std::thread thread;
};

struct ChildHost {
  platform_process::ChildProcess process;
  std::shared_ptr<HostOutbox> outbox;
};

using HostHandle = std::variant<std::monostate, InProcessHost, ChildHost>;

enum class HostKind { InProcess, ChildRuntime, PythonFromEnvironment, PythonDiscovered };

// `TOLVA_HOST_SUBPROCESS`: unset or empty gives the default, exactly "0" no, anything else yes.
bool host_child_wish(const char* variable, bool default_in_child);

// What decides the kind: the two variables (null when unset) and the run's own facts.
struct HostChoiceInputs {
  const char* host_subprocess = nullptr;  // TOLVA_HOST_SUBPROCESS
  const char* tolva_python = nullptr;     // TOLVA_PYTHON; empty counts as unset
  bool host_in_child = false;             // the run's default
  bool cpython = false;                   // the project's pythonEngine is "cpython"
  bool bundle = false;                    // the run comes from a published bundle
};
// `TOLVA_PYTHON` alone never switches a published bundle to CPython.
HostKind choose_host_kind(const HostChoiceInputs& in);

// Chooses and starts the host; failures are reported as stderr output and a host-ended event.
void launch_script_host(DesktopBody& body);

// How many messages sent to the host it has yet to take, those held until it is ready included.
size_t host_backlog(const DesktopBody& body);
// Sends one message to the host; a full child outbox counts as a host that has gone.
void host_send(DesktopBody& body, const Json& message);

// Lines of a child's output through an 8192-byte buffer, split at "\n", the final "\n" and
// then one "\r" removed. A line longer than the limit is cut there (at a character boundary)
// and the rest of it dropped, written once per stream to the error stream and the run log.
// The limit is the one the script host's own writer keeps (kHostLinkMaxSentLineBytes).
class HostLineReader {
 public:
  static constexpr size_t kLimit = size_t{16} << 20;
  enum class Status { Line, Cut, End };  // End: end of input, a read error, or not UTF-8
  explicit HostLineReader(int fd, size_t limit = kLimit) : fd_(fd), limit_(limit) {}
  HostLineReader(const HostLineReader&) = delete;
  HostLineReader& operator=(const HostLineReader&) = delete;
  Status read_line(std::string& line);

 private:
  int fd_;
  size_t limit_;
  char buffer_[8192];
  size_t begin_ = 0, end_ = 0;
  bool at_end_ = false, cut_logged_ = false;
};

// The pipe threads' bodies. The writer sends each outbox message as one JSON line and posts
// HostEnded when a write fails; it closes the child's input when it ends. The error reader
// posts each line as an "output" message. The output reader posts each line as a message
// ("raw" when not JSON) and, once the output ends and the error reader has ended, HostEnded.
void host_stdin_writer(std::shared_ptr<BoundedOutbox> outbox, int fd, BodyEventProxy proxy);
void host_stderr_reader(int fd, BodyEventProxy proxy);
void host_stdout_reader(int fd, BodyEventProxy proxy, std::thread stderr_reader);

// The three threads of a child host's pipes: the stdin writer (outbox to the child, closing its
// input at the end), the stderr reader (each line an "output" message) and the stdout reader
// (each line a message, "raw" when not JSON; at the end, after the stderr reader, one HostEnded).
void start_host_pipe_threads(int child_stdin, int child_stdout, int child_stderr,
                             std::shared_ptr<BoundedOutbox> outbox, BodyEventProxy proxy);

// Ends the run after its loop: quit to the scripts, services stopped, the host stopped (with
// force after a short grace), {"kind":"status","state":"exited"} to the Studio, kept threads
// joined, windows released. A second call only sends the status again.
void shutdown_run(DesktopBody& body);

// Hands a message to the Studio: its in-process sink, else one line on standard output when a
// link is attached; otherwise it is dropped.
void body_send_to_studio(DesktopBody& body, const Json& message);
// Messages made after their request was handled (a confirmation answered later): what `send`
// sends goes to the client that asked, as body_send_to_studio sends it while that request is
// handled.
void body_send_as_reply_to(DesktopBody& body, uint64_t client, const std::function<void()>& send);
void body_send_reply_to(DesktopBody& body, uint64_t client, const Json& message);

}  // namespace vesk_runtime
