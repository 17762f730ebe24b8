/*
 * Asks the kernel which file system an open descriptor lies on; when refuse_process_files fails,
 * the descriptor is already closed and the caller must not close it again.
 */
#include "process_files.h"

#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>


namespace platform_hostfs {

bool on_process_files(int fd) {
  struct statfs fs;
  return ::fstatfs(fd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

HostError process_files_refused() {
  return host_error_custom(HostErrorKind::PermissionDenied,
                           "Permission denied (process files under /proc are not open to scripts)");
}

HostStatus refuse_process_files(int fd) {
  if (!on_process_files(fd)) return {};
  ::close(fd);
  return vesk_pal::fail(process_files_refused());
}

}  // namespace platform_hostfs
