// Launching the script host of a run, sending it messages, and stopping it at the end of the
// run with a short grace period and force after it.
#include "vesk-runtime/script_host.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform-stdio/executable.h"
#include "vesk-platform/log.h"
#include "vesk-project/bundle.h"
#include "vesk-protocol/json_line.h"
#include "vesk-runtime/body_start.h"
#include "vesk-runtime/project_run.h"
#include "vesk-runtime/python_host.h"
#include "vesk-runtime/veskrust_host.h"
#include "vorara-max/host/starters.h"

namespace vesk_runtime {

namespace {

// The time a host gets to end by itself once its input is closed; the in-process and the child
// branch of shutdown_run both use it.
constexpr auto kHostGrace = std::chrono::milliseconds(800);

// The in-process host reads the VM's own channel; closing drops the last sender, which the
// session sees as the end of its input.
class InProcessOutbox final : public HostOutbox {
 public:
  explicit InProcessOutbox(vorara_max::HostChannelSender sender) : sender_(std::move(sender)) {}
  bool send(Json message) override {
    // Sending, closing and counting all touch the same sender, so each takes the lock: a close
    // cannot reset the sender in the middle of a send from another thread.
    std::lock_guard lock(mutex_);
    return sender_.send(std::move(message));
  }
  void close() override {
    std::lock_guard lock(mutex_);
    sender_.reset();
  }
  size_t waiting() override {
    std::lock_guard lock(mutex_);
    return sender_.queued();
  }

 private:
  std::mutex mutex_;
  vorara_max::HostChannelSender sender_;
};

long long elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// The text is emitted before the end is posted, and the end is the same event a started host
// gives, so the loop handles a failed launch as it does a host that has gone.
void launch_failed(DesktopBody& body, const std::string& message) {
  body_emit_output(body, "stderr", message + "\n");
  (void)body_event_proxy_send(body.proxy, body_event::HostEnded{});
}

// stat follows symbolic links, so a link to a regular file counts; a directory, a missing path or
// a path that cannot be examined does not.
bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void launch_in_process(DesktopBody& body, BodyRun& run) {
  auto [sender, receiver] = vorara_max::make_channel<vorara_max::Json>();
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  vorara_max::InProcessHostStart start;
  // The proxy returns true when the loop is gone, while the sink returns true when the message was
  // delivered, hence the negation.
  start.sink = [proxy = body.proxy.clone()](vorara_max::Json message) {
    return !body_event_proxy_send(proxy, body_event::FromHost{std::move(message)});
  };
  start.inbound = std::move(receiver);
  start.cancel = cancel;
  if (!run.options.live) start.working_directory = run.data_folder.string();
  // The flag is set before the event is posted, so whoever handles HostEnded already finds it
  // true. shutdown_run also reads it to decide between joining and detaching the thread.
  start.on_finished = [proxy = body.proxy.clone(), finished] {
    finished->store(true);
    (void)body_event_proxy_send(proxy, body_event::HostEnded{});
  };
  std::thread thread;
  // The system may refuse a new thread, which arrives as a system_error. run.host is then left as
  // it was, and the end is posted here since no host will post it.
  try {
    thread = vorara_max::start_in_process_host(std::move(start));
  } catch (const std::system_error& e) {
    body_emit_output(body, "stderr", std::string("无法启动 VoraRa 宿主线程：") + e.what() + "\n");
    (void)body_event_proxy_send(body.proxy, body_event::HostEnded{});
    return;
  }
  run.host = InProcessHost{std::make_shared<InProcessOutbox>(std::move(sender)), cancel, finished, std::move(thread)};
  vesk_platform::log_line("runtime host started (in-process, " + std::to_string(elapsed_ms(run.launch_start)) + " ms)");
}

void launch_child(DesktopBody& body, BodyRun& run, platform_process::SpawnSpec spec) {
  if (!run.options.live) spec.working_directory = run.data_folder.string();
  auto child = platform_process::spawn_child(spec);
  if (!child) return launch_failed(body, "无法启动 Python 宿主：" + child.error());
  auto outbox = std::make_shared<BoundedOutbox>();
  // The three descriptors are taken out of the child object and handed to the pipe threads, which
  // close them. The outbox is shared between the thread that feeds the child's input and the
  // handle kept in run.host.
  const int in = child->take_stdin(), out = child->take_stdout(), err = child->take_stderr();
  start_host_pipe_threads(in, out, err, outbox, body.proxy.clone());
  run.host = ChildHost{std::move(*child), outbox};
  vesk_platform::log_line("runtime host started (subprocess, " + std::to_string(elapsed_ms(run.launch_start)) + " ms)");
}

// Writes the package for `interpreter` and starts it; a write failure is the launch's failure.
void launch_python(DesktopBody& body, BodyRun& run, const std::string& interpreter) {
  const std::string data = vesk_platform::app_data_dir();
  if (data.empty()) return launch_failed(body, "写 Python 宿主包失败：没有用户数据文件夹（HOME 未设置）");
  auto spec = prepare_python_host(interpreter, data, std::getenv("PYTHONPATH"));
  if (!spec) return launch_failed(body, spec.error());
  launch_child(body, run, std::move(*spec));
}

}  // namespace

// Unset and empty both mean the default. Otherwise only the exact text "0" says no: "1", "false"
// and "no" all ask for a child.
bool host_child_wish(const char* variable, bool default_in_child) {
  if (!variable || !*variable) return default_in_child;
  return std::string_view(variable) != "0";
}

HostKind choose_host_kind(const HostChoiceInputs& in) {
  const bool s = host_child_wish(in.host_subprocess, in.host_in_child);
  const bool c = in.cpython, b = in.bundle;
  const bool p = in.tolva_python && *in.tolva_python;
  // TOLVA_PYTHON forces a child only without a bundle. A bundled run with that variable set, no
  // wish for a child and no CPython engine still stays in this process.
  if (!s && !c && !(p && !b)) return HostKind::InProcess;
  // A bundle without the CPython engine never uses the interpreter from the environment, so this
  // test must come before the one on `p`. A bundle with that engine goes on and may use it.
  if (b && !c) return HostKind::ChildRuntime;
  if (p) return HostKind::PythonFromEnvironment;
  if (!c) return HostKind::ChildRuntime;
  return HostKind::PythonDiscovered;
}

void launch_script_host(DesktopBody& body) {
  if (!body.run) return;
  BodyRun& run = *body.run;
  run.launch_start = std::chrono::steady_clock::now();
  // A Rust-only project too: its start-up script opens and shows the entry form, whose events
  // the module then answers.
  const char* python = std::getenv("TOLVA_PYTHON");
  // The values fill HostChoiceInputs by position, and three of them are booleans, so a swapped
  // pair would compile and choose the wrong host.
  switch (choose_host_kind({std::getenv("TOLVA_HOST_SUBPROCESS"), python, run.options.host_in_child,
                            run.python_engine_cpython, run.bundle != nullptr})) {
    case HostKind::InProcess:
      return launch_in_process(body, run);
    case HostKind::ChildRuntime: {
      const std::string self = platform_stdio::executable_path();
      // errno may still be 0 when the path comes back empty; ENOENT then stands in, so that the
      // message does not report success.
      if (self.empty()) return launch_failed(body, std::strerror(errno ? errno : ENOENT));
      platform_process::SpawnSpec spec;
      spec.program = self;
      spec.args = {"--vp-host"};
      return launch_child(body, run, std::move(spec));
    }
    // `python` is not null here: this kind is chosen only when the variable is set and not empty.
    case HostKind::PythonFromEnvironment:
      if (!is_regular_file(python)) return launch_failed(body, std::string("TOLVA_PYTHON 指向的 ") + python + " 不存在");
      return launch_python(body, run, python);
    case HostKind::PythonDiscovered: {
      PythonSearch search = PythonSearch::from_environment(run.options.interpreter_path);
      search.python_override = python_override();
      auto interpreter = find_python_interpreter(search);
      if (!interpreter) return launch_failed(body, std::string(python_not_found_message()));
      return launch_python(body, run, *interpreter);
    }
  }
}

// Adds the messages still held in the run to those queued in the host's outbox: 2 held and 3
// queued give 5. One already taken from the outbox for writing is not counted, and with no host
// only the held ones are.
size_t host_backlog(const DesktopBody& body) {
  if (!body.run) return 0;
  const BodyRun& run = *body.run;
  size_t n = run.pending_to_host.size();
  if (auto* in = std::get_if<InProcessHost>(&run.host)) n += in->outbox->waiting();
  else if (auto* child = std::get_if<ChildHost>(&run.host)) n += child->outbox->waiting();
  return n;
}

// With no host in the handle `sent` stays true, so the message goes nowhere and no end is posted.
void host_send(DesktopBody& body, const Json& message) {
  if (!body.run) return;
  HostHandle& host = body.run->host;
  // A host thread that has ended, or a child that stopped reading, is gone: each message that
  // does not reach it says so once more.
  bool sent = true;
  if (auto* in = std::get_if<InProcessHost>(&host)) sent = in->outbox->send(message);
  else if (auto* child = std::get_if<ChildHost>(&host)) sent = child->outbox->send(message);
  if (!sent) (void)body_event_proxy_send(body.proxy, body_event::HostEnded{});
}

// A sink takes the message whether or not a link is attached; standard output is used only without
// one. Invalid UTF-8 is replaced so that dump does not throw, and the flush is needed because a
// piped stdout is buffered.
void body_send_to_studio(DesktopBody& body, const Json& message) {
  if (body.studio_sink) {
    body.studio_sink(message);
    return;
  }
  if (!body.link_attached) return;
  const std::string line = message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// `send` runs before this returns, with control_client naming the given client. The earlier value
// is put back afterwards, so a reply made while handling another client's message does not
// redirect the rest of that handling.
void body_send_as_reply_to(DesktopBody& body, uint64_t client, const std::function<void()>& send) {
  const uint64_t handled = std::exchange(body.control_client, client);
  send();
  body.control_client = handled;
}

void body_send_reply_to(DesktopBody& body, uint64_t client, const Json& message) {
  body_send_as_reply_to(body, client, [&] { body_send_to_studio(body, message); });
}

void shutdown_run(DesktopBody& body) {
  // A module stopped at a breakpoint runs to its end; no line stops any more.
  if (body.veskrust) body.veskrust->debugger->shut_down();
  // The quit event reaches the scripts once, whoever asked first.
  body_request_quit(body, nullptr);
  body_stop_workers(body);
  if (body.run) {
    BodyRun& run = *body.run;
    run.poller_stop->store(true);
    // Taking the handle out leaves the run without a host: a later host_send finds nothing to send
    // to, and a second shutdown has nothing to stop.
    HostHandle host = std::exchange(run.host, std::monostate{});
    if (auto* in = std::get_if<InProcessHost>(&host)) {
      in->cancel->store(true);
      in->outbox->close();
      const auto deadline = std::chrono::steady_clock::now() + kHostGrace;
      // std::thread has no join with a time limit, so the flag is polled every 10 ms until the
      // grace runs out. The thread must then be joined or detached, since destroying a joinable
      // one terminates the process.
      while (!in->finished->load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // A host stuck in native code is left behind; the process ends without it.
      if (in->finished->load()) in->thread.join();
      else in->thread.detach();
    } else if (auto* child = std::get_if<ChildHost>(&host)) {
      // The feeding thread still writes what is queued, then finds the outbox closed and closes
      // the child's input, which the child sees as end of file. Force on its process group follows
      // only if it outlasts the grace.
      child->outbox->close();
      if (!child->process.wait_for(kHostGrace, std::chrono::milliseconds(20))) child->process.end_group();
      (void)child->process.wait();
    }
  }
  // Sent after the host has been stopped and before the kept threads are joined, so a slow one
  // among them does not hold the message back.
  Json status = Json::object();
  status["kind"] = "status";
  status["state"] = "exited";
  body_send_to_studio(body, status);
  if (body.run) {
    std::vector<std::thread> kept = std::move(body.run->kept_threads);
    body.run->kept_threads.clear();
    for (std::thread& t : kept)
      if (t.joinable()) t.join();
  }
  // A form's web views go before the window they sit in.
  for (OpenForm& form : body.forms) {
    form.browsers.clear();
    form.window_slot.reset();
  }
}

}  // namespace vesk_runtime
