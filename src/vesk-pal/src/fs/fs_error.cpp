// FsError construction, the errno-to-kind mapping and the error's text form.
#include "vesk-pal/fs/fs_error.h"

#include <cerrno>
#include <cstring>

#include "vesk-pal/text.h"

namespace vesk_pal {

// The switch has no default, so compilers that check enum switches can warn when a new kind lacks
// a name. The return after it only serves values outside the enumerators.
const char* fs_error_kind_name(FsErrorKind kind) {
  switch (kind) {
    case FsErrorKind::Unsupported: return "Unsupported";
    case FsErrorKind::PermissionDenied: return "PermissionDenied";
    case FsErrorKind::NotFound: return "NotFound";
    case FsErrorKind::AlreadyExists: return "AlreadyExists";
    case FsErrorKind::InvalidPath: return "InvalidPath";
    case FsErrorKind::QuotaExceeded: return "QuotaExceeded";
    case FsErrorKind::WouldBlock: return "WouldBlock";
    case FsErrorKind::Timeout: return "Timeout";
    case FsErrorKind::Cancelled: return "Cancelled";
    case FsErrorKind::Disconnected: return "Disconnected";
    case FsErrorKind::IoError: return "IoError";
  }
  return "IoError";
}

// The kind and op come first, then the OS code and message where present. ENOENT from "fs.read" on
// Linux starts "[NotFound:fs.read] (os=2) ", followed by the host's wording.
std::string FsError::text() const {
  std::string out = cat("[", fs_error_kind_name(kind), ":", op, "]");
  if (os_code) out += cat(" (os=", static_cast<int>(*os_code), ")");
  if (message) out += cat(" ", *message);
  return out;
}

FsError fs_error_bare(FsErrorKind kind, const char* op) { return FsError{kind, op, {}, {}}; }

// Leaves the OS code empty, so text() prints no "(os=...)" part for errors raised without a
// failing system call.
FsError fs_error_new(FsErrorKind kind, const char* op, std::string message) {
  return FsError{kind, op, std::move(message), {}};
}

FsErrorKind fs_error_kind_of_errno(int errno_value) {
  switch (errno_value) {
    case ENOENT: return FsErrorKind::NotFound;
    case EACCES:
    case EPERM: return FsErrorKind::PermissionDenied;
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
    case EPIPE: return FsErrorKind::Disconnected;
    case EEXIST: return FsErrorKind::AlreadyExists;
#if EWOULDBLOCK != EAGAIN
    // Compiled only where the two values differ, since equal case labels in one switch do not
    // compile.
    case EWOULDBLOCK:
#endif
    case EAGAIN: return FsErrorKind::WouldBlock;
    case EINVAL: return FsErrorKind::InvalidPath;
    case ETIMEDOUT: return FsErrorKind::Timeout;
    case ENOSYS:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
    case ENOTSUP: return FsErrorKind::Unsupported;
    // ELOOP and ENOTDIR from the path walk end here; fs_error_from_io still keeps their number in
    // os_code.
    default: return FsErrorKind::IoError;
  }
}

FsError fs_error_from_io(const char* op, int errno_value) {
  char buffer[256];
  // The GNU strerror_r may return a static text instead of filling the buffer.
  const char* host_text = strerror_r(errno_value, buffer, sizeof buffer);
  // The text is copied into a std::string because host_text may point into the local buffer.
  return FsError{fs_error_kind_of_errno(errno_value), op, std::string(host_text),
                 static_cast<std::int32_t>(errno_value)};
}

}  // namespace vesk_pal
