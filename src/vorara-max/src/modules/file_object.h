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

// Reading takes from the file about what is asked: a regular or mounted file stays open and
// each read takes from it what it returns (a read of 10 bytes of a 2 GB file reads a piece,
// not the file), decoded and translated as it comes; a read of the whole rest holds it whole.
// The first piece is read at open, so a small file is read whole there and its decoding errors
// show at open. A character device opened in a binary read mode also stays open (/dev/zero
// never ends), its reads never waiting; in a text mode it is read to its end at open. `content`
// holds what was read and not yet taken, from `position` on. Writing is immediate: each write
// goes to the host handle or the mounted file.
class FileState final : public FileRecord {
 public:
  std::optional<platform_hostfs::HostFile> native;     // a host file opened for writing
  std::optional<platform_hostfs::HostFile> device;     // a character device opened to read
  std::optional<platform_hostfs::HostFile> input;      // a regular host file opened to read
  std::unique_ptr<vesk_pal::VirtualFile> mounted_input;  // a mounted file opened to read
  std::unique_ptr<vesk_pal::VirtualFile> mounted;      // a mounted file opened for writing
  std::string content;                                 // text (UTF-8) or bytes read, not taken
  size_t position = 0;                                 // byte offset into `content`
  bool translate_newlines = false;                     // writes turn "\n" into CR LF
  // Reading a text file piece by piece: bytes read and not yet decoded (a character cut by the
  // piece's end, a CR that may start a CR LF), the file offset of their first, whether the
  // file's start (and its BOM) is still ahead, and whether the file has ended.
  std::string undecoded;
  uint64_t undecoded_offset = 0;
  bool at_start = true;
  bool input_ended = false;
  bool translate_input = true;
  uint64_t input_size = 0;  // the file's size when opened, and how much of it was read
  uint64_t input_read = 0;
};

// The mounts of the machine, or an empty table when the host gave none.
const vesk_pal::MountTable& machine_mounts(const Machine& m);
// Whether a path text names a mounted file ("data:/x"; C:/x is a host path).
bool is_mounted_path(std::string_view text);

// The error of a change to a host path that lies in a read-only mount's folder (the project
// folder, whose `project:/` scripts may only read) and not in a writable mount's folder inside
// it (the data mount), reached by its full path, by ".." or through a link; none elsewhere.
std::optional<PyErr> refuse_read_only_folder_change(const Machine& m, std::string_view host_path);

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
