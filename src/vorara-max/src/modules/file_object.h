// open() and file objects: the record behind a file heap object, the builtin and the methods.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform-hostfs/hostfs.h"
#include "vesk-pal/fs/virtual_fs.h"
#include "vorara-max/errors.h"
#include "vorara-max/host.h"
#include "vorara-max/objects.h"

namespace vesk_pal {
class MountTable;
}

namespace vorara_max {

struct Machine;

// Reading is eager: a file opened for reading holds its whole content, already decoded and
// translated, and reads only move `position`. A character device opened in a binary read mode
// has no whole content (/dev/zero never ends): it stays open, and each read takes from it what
// is asked, `content` holding what was read and not yet taken. Writing is immediate: each
// write goes to the host handle or the mounted file.
class FileState final : public FileRecord {
 public:
  std::optional<platform_hostfs::HostFile> native;  // a host file opened for writing
  std::optional<platform_hostfs::HostFile> device;  // a character device opened to read
  std::unique_ptr<vesk_pal::VirtualFile> mounted;   // a mounted file opened for writing
  std::string content;                              // text (UTF-8) or bytes read at open
  size_t position = 0;                              // byte offset into `content`
  bool translate_newlines = false;                  // writes turn "\n" into CR LF
};

// The mounts of the machine, or an empty table when the host gave none.
const vesk_pal::MountTable& machine_mounts(const Machine& m);
// Whether a path text names a mounted file ("data:/x"; C:/x is a host path).
bool is_mounted_path(std::string_view text);

VmResult<Value> builtin_open(Machine& m, std::span<const Value> args,
                             std::span<const ValueKeyword> kwargs);
// Every method call on a file object.
VmResult<Value> file_call_method(Machine& m, Value receiver, std::string_view name,
                                 std::span<const Value> args);
// The file's record, or TypeError "不是文件" / ValueError "I/O operation on closed file.".
VmResult<FileState*> file_check_open(Machine& m, Value v);
// The lines iteration over a file gives, as a new list; the position moves to the end.
VmResult<Value> file_iteration_lines(Machine& m, Value file);
// next() of a file: its next line as readline() gives it; none at the end of the file.
VmResult<std::optional<Value>> file_next_line(Machine& m, Value file);

// Lines split after each "\n", each keeping it; a last piece without one when not empty.
std::vector<std::string_view> text_split_lines(std::string_view text);
// Every CR LF becomes LF.
std::string crlf_to_lf(std::string_view text);

}  // namespace vorara_max
