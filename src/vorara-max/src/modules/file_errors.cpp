// Host and mount errors as Python exceptions.
#include "modules/file_errors.h"

#include "vesk-pal/text.h"
#include "vorara-max/ops/text.h"

namespace vorara_max {
namespace {

using platform_hostfs::HostErrorKind;
using vesk_pal::FsErrorKind;

// Every kind outside the three rows becomes plain OSError, so a caller that needs a finer class
// overrides the result afterwards, as os_error_to_exception does for the directory kinds.
std::string_view class_by_kind(HostErrorKind kind) {
  switch (kind) {
    case HostErrorKind::NotFound: return "FileNotFoundError";
    case HostErrorKind::PermissionDenied: return "PermissionError";
    case HostErrorKind::AlreadyExists: return "FileExistsError";
    default: return "OSError";
  }
}

// Gives the message without the path, which the two callers append themselves. The default row is
// built from the error: code 5 with the text "x" gives "[Errno 5] x".
std::string errno_text(const HostError& e) {
  switch (e.kind) {
    case HostErrorKind::NotFound: return "[Errno 2] No such file or directory";
    // A refusal of the host layer itself (no OS error) says why.
    case HostErrorKind::PermissionDenied:
      return e.code == 0 && !e.text.empty() ? vesk_pal::cat("[Errno 13] ", e.text) : "[Errno 13] Permission denied";
    case HostErrorKind::AlreadyExists: return "[Errno 17] File exists";
    default: return vesk_pal::cat("[Errno ", e.code, "] ", e.text);
  }
}

}  // namespace

PyErr open_error_to_exception(const HostError& e, std::string_view path) {
  return pyerr_new(class_by_kind(e.kind), vesk_pal::cat(errno_text(e), ": ", str_repr(path)));
}

PyErr os_error_to_exception(const HostError& e, std::optional<std::string_view> path) {
  std::string_view cls = class_by_kind(e.kind);
  std::string text = errno_text(e);
  switch (e.kind) {
    // This row changes the text and keeps the class OSError; the next two keep the text of
    // errno_text and change only the class.
    case HostErrorKind::DirectoryNotEmpty: text = "[Errno 41] Directory not empty"; break;
    case HostErrorKind::NotADirectory: cls = "NotADirectoryError"; break;
    case HostErrorKind::IsADirectory: cls = "IsADirectoryError"; break;
    default: break;
  }
  if (path) text = vesk_pal::cat(text, ": ", str_repr(*path));
  return pyerr_new(cls, std::move(text));
}

PyErr io_error_to_exception(const HostError& e) {
  return pyerr_new(class_by_kind(e.kind), e.text);
}

PyErr fs_error_to_exception(const vesk_pal::FsError& e, std::string_view path) {
  // FsError has its own set of kinds, so class_by_kind can't serve here. Anything without a row
  // stays OSError.
  std::string_view cls = "OSError";
  switch (e.kind) {
    case FsErrorKind::PermissionDenied: cls = "PermissionError"; break;
    case FsErrorKind::NotFound: cls = "FileNotFoundError"; break;
    case FsErrorKind::AlreadyExists: cls = "FileExistsError"; break;
    case FsErrorKind::Timeout: cls = "TimeoutError"; break;
    default: break;
  }
  return pyerr_new(cls, vesk_pal::cat(e.text(), ": ", str_repr(path)));
}

PyErr utf8_decode_error(size_t offset) {
  return pyerr_new("UnicodeDecodeError",
                   vesk_pal::cat("'utf-8' codec can't decode byte at position ", offset));
}

PyErr os_error_for_path(const HostError& e, std::string_view path) {
  // The path goes between the quotes as it is, without str_repr, so a quote or backslash in it
  // isn't escaped, unlike in open_error_to_exception.
  return pyerr_new(class_by_kind(e.kind), vesk_pal::cat(e.text, ": '", path, "'"));
}

PyErr os_error_for_rename(const HostError& e, std::string_view src, std::string_view dst) {
  return pyerr_new(class_by_kind(e.kind),
                   vesk_pal::cat(e.text, ": '", src, "' -> '", dst, "'"));
}

PyErr os_error_plain(const HostError& e, std::string_view path) {
  // The class ignores e.kind: even NotFound is raised as OSError here.
  return pyerr_new("OSError", vesk_pal::cat(e.text, ": '", path, "'"));
}

}  // namespace vorara_max
