// Host errors: the kind of an OS error number and its "{system text} (os error {n})" text.
#include <cerrno>
#include <cstring>

#include "platform-hostfs/hostfs.h"
#include "vesk-pal/text.h"

namespace platform_hostfs {
namespace {

HostErrorKind kind_of(int code) {
  switch (code) {
    case ENOENT: return HostErrorKind::NotFound;
    case EACCES: case EPERM: case EROFS: return HostErrorKind::PermissionDenied;
    case EEXIST: return HostErrorKind::AlreadyExists;
    case ENOTDIR: return HostErrorKind::NotADirectory;
    case EISDIR: return HostErrorKind::IsADirectory;
    case ENOTEMPTY: return HostErrorKind::DirectoryNotEmpty;
    case EINVAL: case ENAMETOOLONG: return HostErrorKind::InvalidInput;
    default: return HostErrorKind::Other;
  }
}

}  // namespace

HostError host_error_from_errno(int code) {
  char buffer[256];
  // The GNU strerror_r may return a static text instead of filling the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return HostError{kind_of(code), code, vesk_pal::cat(text, " (os error ", code, ")")};
}

HostError host_error_custom(HostErrorKind kind, std::string text) {
  return HostError{kind, 0, std::move(text)};
}

}  // namespace platform_hostfs
