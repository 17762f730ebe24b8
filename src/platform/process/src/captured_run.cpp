// posix_spawnp with /dev/null for input and one pipe for each output, both drained by poll so
// that a tool writing much to one stream never blocks on the other.
#include "platform-process/captured_run.h"
#include "platform-process/child_env.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "spawn_attributes.h"

extern char** environ;

namespace platform_process {

namespace {

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

vesk_pal::Result<CapturedRun> run_captured(const std::string& program,
                                           const std::vector<std::string>& args) {
  int out[2] = {-1, -1}, err[2] = {-1, -1};
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    // Copied before the closes, which may overwrite errno. When only the second pipe failed, the
    // first is closed here and the -1 ends are skipped.
    const int e = errno;
    for (int* p : {out, err}) close_fd(p[0]), close_fd(p[1]);
    return vesk_pal::fail(std::string(std::strerror(e)));
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copies on 1 and 2 survive exec; the pipe ends themselves are close-on-exec.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  detail::set_child_attributes(attr);

  detail::SpawnArgv argv(program, args);

  pid_t pid = -1;
  std::vector<std::string> env_text = child_environment();
  std::vector<char*> envp = environment_pointers(env_text);
  const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // Reading reaches end of file only once no process holds a write end, so the parent's copies
  // must go before the loop or it would never finish.
  close_fd(out[1]);
  close_fd(err[1]);
  // posix_spawnp returns the error number itself, so rc is read here and not errno.
  if (rc != 0) {
    close_fd(out[0]);
    close_fd(err[0]);
    return vesk_pal::fail(std::string(std::strerror(rc)));
  }

  CapturedRun run;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 2;
  char buf[16384];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // poll ignores an entry whose fd is -1, so a finished stream can stay in the array. Testing
      // revents for any bit also catches a hangup without POLLIN, where read returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, size_t(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (pollfd& p : fds)
    if (p.fd >= 0) ::close(p.fd);

  // Waiting comes after draining, since a child blocked on a full pipe could not exit.
  int st = 0;
  pid_t r;
  do r = ::waitpid(pid, &st, 0);
  while (r < 0 && errno == EINTR);
  // A failed wait is reported as 1; a child ended by SIGKILL (9) gives 128 + 9 = 137.
  if (r != pid) run.status = 1;
  else if (WIFEXITED(st)) run.status = WEXITSTATUS(st);
  else run.status = 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
  return run;
}

}  // namespace platform_process
