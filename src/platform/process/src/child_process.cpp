// posix_spawn with piped streams and a process group of the child's own.
#include "platform-process/child_process.h"

#include "platform-process/child_env.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

#include "spawn_attributes.h"

extern char** environ;

namespace platform_process {

namespace {

int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The pipe's both ends close-on-exec, so no other child inherits them.
bool make_pipe(int fds[2]) { return ::pipe2(fds, O_CLOEXEC) == 0; }

}  // namespace

ChildProcess& ChildProcess::operator=(ChildProcess&& o) noexcept {
  if (this == &o) return *this;
  close_fd(in_);
  close_fd(out_);
  close_fd(err_);
  pid_ = std::exchange(o.pid_, -1);
  in_ = std::exchange(o.in_, -1);
  out_ = std::exchange(o.out_, -1);
  err_ = std::exchange(o.err_, -1);
  status_ = std::exchange(o.status_, std::nullopt);
  return *this;
}

ChildProcess::~ChildProcess() {
  close_fd(in_);
  close_fd(out_);
  close_fd(err_);
  if (pid_ > 0 && !status_) {
    // Not left as a zombie: a thread of its own reaps it whenever it ends.
    pid_t pid = pid_;
    std::thread([pid] {
      int st = 0;
      while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
}

std::optional<int> ChildProcess::try_wait() {
  if (status_ || pid_ <= 0) return status_;
  int st = 0;
  pid_t r;
  do r = ::waitpid(pid_, &st, WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r == pid_) status_ = decode_status(st);
  else if (r < 0) status_ = 1;  // no such child any more: nothing left to wait for
  return status_;
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds limit,
                                          std::chrono::milliseconds step) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (auto s = try_wait()) return s;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(step);
  }
}

int ChildProcess::wait() {
  if (status_ || pid_ <= 0) return status_.value_or(1);
  int st = 0;
  pid_t r;
  do r = ::waitpid(pid_, &st, 0);
  while (r < 0 && errno == EINTR);
  status_ = r == pid_ ? decode_status(st) : 1;
  return *status_;
}

void ChildProcess::end_group(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return;
  (void)::kill(-pid_, SIGTERM);
  (void)wait_for(grace, std::chrono::milliseconds(10));
  // The group may outlive its leader (a grandchild that ignores SIGTERM): end it whole.
  (void)::kill(-pid_, SIGKILL);
}

vesk_pal::Result<ChildProcess> spawn_child(const SpawnSpec& spec) {
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  auto close_all = [&] {
    for (int* p : {in, out, err})
      for (int i = 0; i < 2; ++i) close_fd(p[i]);
  };
  if (!make_pipe(in) || !make_pipe(out) || !make_pipe(err)) {
    int e = errno;
    close_all();
    return vesk_pal::fail(std::string(std::strerror(e)));
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // dup2 clears close-on-exec on the copies; every other descriptor of ours stays closed.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  if (spec.working_directory)
    posix_spawn_file_actions_addchdir_np(&actions, spec.working_directory->c_str());
  detail::set_child_attributes(attr);

  detail::SpawnArgv argv(spec.program, spec.args);

  std::vector<std::string> env_text = child_environment(spec.env);
  std::vector<char*> envp = environment_pointers(env_text);

  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, spec.program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close_fd(in[0]);
  close_fd(out[1]);
  close_fd(err[1]);
  if (rc != 0) {
    close_all();
    return vesk_pal::fail(std::string(std::strerror(rc)));
  }
  return ChildProcess(pid, in[1], out[0], err[0]);
}

}  // namespace platform_process
