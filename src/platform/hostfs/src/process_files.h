// Scripts never see the runtime's process files: /proc holds every process's environment (with
// the secrets the runtime keeps from children), its memory and its open files.
#pragma once

#include "platform-hostfs/hostfs.h"

namespace platform_hostfs {

// Whether an open descriptor lies on the proc file system, whatever path or link reached it.
bool on_process_files(int fd);
// The permission-denied error such a descriptor is refused with.
HostError process_files_refused();
// Closes `fd` and fails with that error when it lies on the proc file system.
HostStatus refuse_process_files(int fd);

}  // namespace platform_hostfs
