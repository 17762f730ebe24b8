// FsError: the error of every file-system operation, with its kind, operation name and text form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vesk-pal/result.h"

namespace vesk_pal {

// Callers (the VM above all) choose their reaction by kind, so the numbers are fixed.
enum class FsErrorKind : std::uint8_t {
  Unsupported = 0,
  PermissionDenied = 1,
  NotFound = 2,
  AlreadyExists = 3,
  InvalidPath = 4,
  QuotaExceeded = 5,
  WouldBlock = 6,
  Timeout = 7,
  Cancelled = 8,  // defined for callers; nothing in this layer produces it
  Disconnected = 9,
  IoError = 10,
};

// "NotFound", "PermissionDenied" …: the name used in error texts.
const char* fs_error_kind_name(FsErrorKind kind);

struct FsError {
  FsErrorKind kind = FsErrorKind::IoError;
  const char* op = "";  // a static operation name: "fs.open", "fs.read" …
  std::optional<std::string> message;
  std::optional<std::int32_t> os_code;

  // "[Kind:op]", then " (os=N)" when a code is present, then " message" when one is present.
  std::string text() const;
};

// A bare error: kind and op, neither message nor code.
FsError fs_error_bare(FsErrorKind kind, const char* op);
// An error with a message and no host code.
FsError fs_error_new(FsErrorKind kind, const char* op, std::string message);
// A host failure given as an errno value: the kind follows the error's category, the message is
// the host's own text and the code is kept.
FsError fs_error_from_io(const char* op, int errno_value);
// The kind an errno value maps to.
FsErrorKind fs_error_kind_of_errno(int errno_value);

template <class T>
using FsResult = Result<T, FsError>;
using FsStatus = Result<void, FsError>;

}  // namespace vesk_pal
