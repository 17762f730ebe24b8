// The spawn attributes every child of ours starts with.
#pragma once

#include <signal.h>
#include <spawn.h>

#include <string>
#include <vector>

namespace platform_process::detail {

// A process group of the child's own, the default SIGPIPE disposition (a runtime ignores
// SIGPIPE) and no blocked signals.
inline void set_child_attributes(posix_spawnattr_t& attr) {
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

// The argument vector posix_spawn takes: the program, its arguments, a null; valid while this
// object lives.
class SpawnArgv {
 public:
  SpawnArgv(const std::string& program, const std::vector<std::string>& args) : text_{program} {
    text_.insert(text_.end(), args.begin(), args.end());
    for (std::string& a : text_) pointers_.push_back(a.data());
    pointers_.push_back(nullptr);
  }
  SpawnArgv(const SpawnArgv&) = delete;
  SpawnArgv& operator=(const SpawnArgv&) = delete;
  char* const* data() { return pointers_.data(); }

 private:
  std::vector<std::string> text_;
  std::vector<char*> pointers_;
};

}  // namespace platform_process::detail
