// The conversion of host and script-file-system errors into Python exceptions, shared by
// open(), file objects, os and os.path.
#pragma once

#include <optional>
#include <string_view>

#include "platform-hostfs/hostfs.h"
#include "vesk-pal/fs/fs_error.h"
#include "vorara-max/errors.h"

namespace vorara_max {

using platform_hostfs::HostError;

// open(): "[Errno 2] No such file or directory: 'x'" and the like, the path as its repr.
PyErr open_error_to_exception(const HostError& e, std::string_view path);
// open()'s rows and three more (directory not empty, not a directory, is a directory); the
// path part only when a path is given.
PyErr os_error_to_exception(const HostError& e, std::optional<std::string_view> path);
// A write failure: the host text alone.
PyErr io_error_to_exception(const HostError& e);
// A mount's failure: the error's text form, ": " and the path's repr.
PyErr fs_error_to_exception(const vesk_pal::FsError& e, std::string_view path);
// UnicodeDecodeError "'utf-8' codec can't decode byte at position {offset}".
PyErr utf8_decode_error(size_t offset);

// The os functions' forms: "{host text}: '{path}'" with the class by kind; the rename form
// "{host text}: '{src}' -> '{dst}'"; and os.makedirs' form, always OSError.
PyErr os_error_for_path(const HostError& e, std::string_view path);
PyErr os_error_for_rename(const HostError& e, std::string_view src, std::string_view dst);
PyErr os_error_plain(const HostError& e, std::string_view path);

}  // namespace vorara_max
