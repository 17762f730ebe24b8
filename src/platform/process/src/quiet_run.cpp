// posix_spawnp with every standard stream on /dev/null and a process group of the child's own,
// so that a child hanging past the limit is ended together with what it started.
#include "platform-process/quiet_run.h"
#include "platform-process/child_env.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "spawn_attributes.h"

extern char** environ;

namespace platform_process {

namespace {

// The child's status without blocking: its exit code (or 128 + signal), or -1 while running.
int poll_child(pid_t pid, bool& ended) {
  int st = 0;
  pid_t r;
  do r = ::waitpid(pid, &st, WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r == 0) return -1;
  ended = true;
  if (r < 0) return 1;
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  return 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
}

}  // namespace

bool run_quietly(const std::string& program, const std::vector<std::string>& args,
                 std::chrono::milliseconds limit) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  detail::set_child_attributes(attr);

  detail::SpawnArgv argv(program, args);

  pid_t pid = -1;
  std::vector<std::string> env_text = child_environment();
  std::vector<char*> envp = environment_pointers(env_text);
  const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;

  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool ended = false;
  for (;;) {
    int code = poll_child(pid, ended);
    if (ended) return code == 0;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  (void)::kill(-pid, SIGKILL);
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  return false;
}

}  // namespace platform_process
