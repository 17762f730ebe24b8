// The spawn attributes every child of ours starts with.
#pragma once

#include <signal.h>
#include <spawn.h>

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

}  // namespace platform_process::detail
