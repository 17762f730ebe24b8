// open() and the methods of file objects over the script mounts and the host file system.
#include "modules/file_object.h"

#include <cerrno>
#include <filesystem>

#include "cont/str_chars.h"
#include "modules/file_errors.h"
#include "modules/module_support.h"
#include "vesk-pal/fs/fs_ops.h"
#include "vesk-pal/fs/mount_table.h"
#include "vesk-pal/fs/native_fs.h"
#include "vesk-pal/fs/vfs_path.h"
#include "vesk-pal/text.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/iter.h"
#include "vorara-max/machine/object_services.h"
#include "vorara-max/ops/collect.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"

namespace vorara_max {
namespace {

using platform_hostfs::WriteMode;

// The path isn't among them, so it can be given by position only; a keyword outside this list is a
// TypeError before any argument is looked at.
constexpr std::string_view kOpenKeywords[] = {"mode", "errors", "newline", "encoding"};

PyErr fail_text(std::string_view cls, std::string message) {
  return pyerr_new(cls, std::move(message));
}

// The result points into `kwargs` and is valid only as long as that span's storage; null means the
// keyword wasn't given.
const ValueKeyword* keyword(std::span<const ValueKeyword> kwargs, std::string_view name) {
  for (const ValueKeyword& k : kwargs)
    if (k.name == name) return &k;
  return nullptr;
}

// Returns nullopt for a usable mode. "rb" passes with one kind letter; "rw" has two, "b" has none
// and "rbt" mixes binary with text, so these are invalid. "r+" is well formed but refused with its
// own message. builtin_open relies on there being exactly one of r, w, a and x.
std::optional<PyErr> check_mode(std::string_view mode) {
  const PyErr invalid = fail_text("ValueError", vesk_pal::cat("invalid mode: '", mode, "'"));
  int kinds = 0;
  for (char c : mode) {
    if (c == 'r' || c == 'w' || c == 'a' || c == 'x') ++kinds;
    else if (c != 'b' && c != 't' && c != '+') return invalid;
  }
  if (kinds != 1) return invalid;
  if (mode.find('b') != std::string_view::npos && mode.find('t') != std::string_view::npos)
    return invalid;
  if (mode.find('+') != std::string_view::npos)
    return fail_text("ValueError",
                     vesk_pal::cat("open() 的模式 ", mode, " 还不支持（读写模式在以后）"));
  return std::nullopt;
}

// Appends `piece` to `out` with CR LF and lone CR as LF.
void append_translated(std::string& out, std::string_view piece) {
  // "a\r\nb\rc" becomes "a\nb\nc". A CR at the very end of `piece` becomes LF at once, so a caller
  // that feeds a text in parts must hold back a last CR, or a CR LF cut in two would give two line
  // ends.
  for (size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] != '\r') {
      out.push_back(piece[i]);
      continue;
    }
    out.push_back('\n');
    if (i + 1 < piece.size() && piece[i + 1] == '\n') ++i;
  }
}

// The text a file opened for reading holds: valid UTF-8, without a leading BOM, and with
// CR LF and lone CR as LF unless newline translation is off.
VmResult<std::string> decode_text(std::string bytes, bool translate) {
  // Checked before the BOM is removed, so the reported position counts the BOM's three bytes.
  if (std::optional<size_t> bad = vesk_pal::first_invalid_utf8(bytes))
    return vesk_pal::fail(utf8_decode_error(*bad));
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
  if (!translate || bytes.find('\r') == std::string::npos) return bytes;
  std::string out;
  out.reserve(bytes.size());
  append_translated(out, bytes);
  return out;
}

Value new_bytes(Heap& heap, std::string_view data) {
  return heap_alloc(heap, BytesObject{std::vector<uint8_t>(data.begin(), data.end())});
}

Value new_chunk(Heap& heap, const FileState& f, std::string_view data) {
  return f.binary ? new_bytes(heap, data) : heap_new_str(heap, std::string(data));
}

// A read size: a non-negative int that fits 64 bits; anything else reads to the end.
std::optional<uint64_t> read_size(const Heap& heap, std::span<const Value> args) {
  // nullopt stands for "to the end": no argument, None, a value that isn't an int, a negative such
  // as -1, and an int too big for 64 bits all give it.
  if (args.empty() || args[0].is_none()) return std::nullopt;
  std::optional<BigInt> n = value_to_bigint(heap, args[0]);
  if (!n || n->sign() == BigIntSign::Minus || !n->fits_int64()) return std::nullopt;
  return static_cast<uint64_t>(n->to_int64());
}

// `count` characters (bytes for a binary file) from the position, or all that remain.
size_t span_end(const FileState& f, uint64_t count) {
  const std::string& c = f.content;
  // Needs position <= content.size(), or the subtraction wraps. With 10 bytes held, position 8 and
  // count 5, min(5, 2) gives the end 10.
  if (f.binary) return f.position + std::min<uint64_t>(count, c.size() - f.position);
  size_t pos = f.position;
  // utf8_next moves `pos` over a whole character, so the end never cuts one: for "é!" from 0, a
  // count of 1 ends at byte 2.
  for (uint64_t i = 0; i < count && pos < c.size(); ++i) vesk_pal::utf8_next(c, pos);
  return pos;
}

// Reads of an open device until `done` says the unread bytes are enough, the device ends or
// has nothing now; more than `limit` unread bytes is the too-large error of a whole read.
template <class Done>
VmResult<void> fill_from_device(FileState& f, uint64_t limit, Done done) {
  constexpr size_t kStep = 65536;
  // Content that has been taken completely is dropped before more is read, so a long-lived device
  // doesn't pile up everything it ever delivered.
  if (f.position > 0 && f.position == f.content.size()) {
    f.content.clear();
    f.position = 0;
  }
  // `done` is asked before each read, so a request that the buffered bytes already satisfy doesn't
  // touch the device, which might have to wait for data.
  while (!done(std::string_view(f.content).substr(f.position))) {
    if (f.content.size() - f.position > limit)
      return vesk_pal::fail(os_error_to_exception(platform_hostfs::host_error_from_errno(EFBIG), f.path));
    auto got = f.device->read_some(f.content, kStep);
    if (!got) return vesk_pal::fail(os_error_to_exception(got.error(), f.path));
    // Nothing more to read isn't an error: the caller works with what is buffered, which may be
    // less than it asked for.
    if (*got == 0) break;
  }
  return {};
}

VmResult<void> fill_device_for(FileState& f, std::string_view method, std::optional<uint64_t> size) {
  using platform_hostfs::kMaxDeviceReadBytes;
  if (method == "readline")
    return fill_from_device(f, kMaxDeviceReadBytes, [](std::string_view rest) { return rest.find('\n') != rest.npos; });
  if (method == "read" && size) {
    // An oversized request is refused before any byte is read instead of being collected up to the
    // limit.
    if (*size > platform_hostfs::kMaxWholeFileBytes)
      return vesk_pal::fail(os_error_to_exception(platform_hostfs::host_error_from_errno(EFBIG), f.path));
    // The limit equals the requested size, and `done` already holds at that size, so a sized read
    // can't end in the too-large error of the loop.
    return fill_from_device(f, *size, [&](std::string_view rest) { return rest.size() >= *size; });
  }
  // read() and readlines() take the device to its end.
  return fill_from_device(f, kMaxDeviceReadBytes, [](std::string_view) { return false; });
}

// ---- reading a file piece by piece ---------------------------------------------------------

constexpr size_t kReadPiece = 65536;

// True for files whose `content` is only a window on the data: more has to be pulled in by
// read_piece before a read can be answered.
bool reads_lazily(const FileState& f) { return f.input || f.mounted_input; }

// Whether `s` is the start of a UTF-8 character that more bytes may complete.
bool unfinished_character(std::string_view s) {
  // `s` must not be empty. decode_pending passes the rest from the first invalid byte, which holds
  // at least that byte.
  const auto lead = static_cast<unsigned char>(s[0]);
  // The lead byte tells the length, and 0 marks a byte that can't start a character. E4 BD is two
  // bytes of three and may still be completed; E4 41 isn't, because 41 is no continuation byte; C0
  // never is.
  const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || s.size() >= length) return false;
  for (size_t i = 1; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return false;
  return true;
}

// Moves what can be decoded of `undecoded` into `content`: valid UTF-8 without the leading BOM,
// with CR LF and lone CR as LF when translating; a cut character or a last CR waits for the
// next piece unless the file has ended.
VmResult<void> decode_pending(FileState& f) {
  std::string_view raw = f.undecoded;
  const bool ended = f.input_ended;
  // `at_start` stays set while the bytes so far could still grow into a BOM, for example EF BB
  // alone. Once the file has ended there is nothing to wait for, and such bytes are judged as
  // ordinary text.
  if (f.at_start) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (raw.size() < bom.size() && !ended && bom.starts_with(raw)) return {};
    f.at_start = false;
    if (raw.starts_with(bom)) {
      // `undecoded_offset` is the file position of the first undecoded byte and moves with every
      // erase, so error positions count from the start of the file. The view is taken again
      // because erase shifts the string beneath it.
      f.undecoded.erase(0, bom.size());
      f.undecoded_offset += bom.size();
      raw = f.undecoded;
    }
  }
  size_t take = raw.size();
  if (std::optional<size_t> bad = vesk_pal::first_invalid_utf8(raw)) {
    // Say a first piece of 65536 bytes ends in E4 BD and `bad` is 65534: the two bytes stay in
    // `undecoded` and the next piece brings the third. If the file ends there instead, the error
    // names position 65534.
    if (ended || !unfinished_character(raw.substr(*bad))) return vesk_pal::fail(utf8_decode_error(f.undecoded_offset + *bad));
    take = *bad;
  }
  // The LF of a CR LF may be the first byte of the next piece. For "ab\r" only "ab" is taken now;
  // at the end of the file the CR is taken too and becomes LF.
  if (f.translate_input && !ended && take > 0 && raw[take - 1] == '\r') --take;
  const std::string_view piece = raw.substr(0, take);
  if (!f.translate_input || piece.find('\r') == std::string_view::npos) {
    f.content.append(piece);
  } else {
    append_translated(f.content, piece);
  }
  f.undecoded.erase(0, take);
  f.undecoded_offset += take;
  return {};
}

// Reads one piece of the file into `content` (through `undecoded` for text); false at its end.
VmResult<bool> read_piece(FileState& f) {
  // The end is remembered, so the source isn't asked again after it has once returned nothing.
  if (f.input_ended) return false;
  // Bytes need no decoding and go straight to `content`; text waits in `undecoded` until
  // decode_pending has checked it.
  std::string& into = f.binary ? f.content : f.undecoded;
  size_t got = 0;
  if (f.input) {
    auto r = f.input->read_some(into, kReadPiece);
    if (!r) return vesk_pal::fail(os_error_to_exception(r.error(), f.path));
    got = *r;
  } else {
    const size_t before = into.size();
    into.resize(before + kReadPiece);
    auto r = f.mounted_input->read(std::span(reinterpret_cast<uint8_t*>(into.data()) + before, kReadPiece));
    // The string was grown by a whole piece for the read to fill. It is cut back to what arrived,
    // and on failure to its old length, so that no filler bytes are left to be taken for file
    // data.
    into.resize(before + (r ? *r : 0));
    if (!r) return vesk_pal::fail(fs_error_to_exception(r.error(), f.path));
    got = *r;
  }
  f.input_read += got;
  // Set before decode_pending runs, because that call must know that a held-back CR or cut
  // character will get no more bytes. `content` can therefore still grow in a call that returns
  // false.
  if (got == 0) f.input_ended = true;
  if (!f.binary) VESK_TRY(decode_pending(f));
  return got > 0;
}

// Reads pieces until `enough` says the unread content suffices (it is given the unread content
// and where the newest piece began in it) or the file ends; more than kMaxWholeFileBytes unread
// is the too-large error of a whole read. What was taken is let go first.
template <class Enough>
VmResult<void> read_until(FileState& f, Enough enough) {
  // The taken part is removed when nothing is left behind it or when it has reached a whole piece.
  // Smaller amounts stay, so reading many short lines doesn't shift the buffer for each one.
  if (f.position > 0 && (f.position == f.content.size() || f.position >= kReadPiece)) {
    f.content.erase(0, f.position);
    f.position = 0;
  }
  // Starts at 0 so that the first call of `enough` looks at all the content left over from earlier
  // reads.
  size_t seen = 0;
  while (!enough(std::string_view(f.content).substr(f.position), seen)) {
    if (f.content.size() - f.position > platform_hostfs::kMaxWholeFileBytes)
      return vesk_pal::fail(os_error_to_exception(platform_hostfs::host_error_from_errno(EFBIG), f.path));
    // Offsets in the unread content hold during the loop because `position` doesn't change in it.
    // With 100 unread bytes, the next call gets 100 and can skip what it has already examined.
    seen = f.content.size() - f.position;
    // `enough` isn't asked again after the end: the caller takes whatever there is, including what
    // the last decode added.
    if (!VESK_TRY(read_piece(f)) && f.input_ended) break;
  }
  return {};
}

VmResult<void> read_lazily_for(FileState& f, std::string_view method, std::optional<uint64_t> size) {
  if (method == "readline")
    return read_until(f, [](std::string_view rest, size_t from) { return rest.find('\n', from) != rest.npos; });
  if (method == "read" && size) {
    if (f.binary) return read_until(f, [&](std::string_view rest, size_t) { return rest.size() >= *size; });
    // Characters are counted as they come, each piece once.
    uint64_t characters = 0;
    // `characters` outlives each call, so only the new piece is counted: for read(3), "ab" gives 2
    // and a following "cd" stops the count at 3. Starting at `from` is valid because
    // decode_pending adds whole characters only, so every piece begins on a character boundary.
    return read_until(f, [&](std::string_view rest, size_t from) {
      for (size_t pos = from; pos < rest.size() && characters < *size;) {
        vesk_pal::utf8_next(rest, pos);
        ++characters;
      }
      return characters >= *size;
    });
  }
  // A whole read of a rest larger than the limit fails before it reads anything.
  const uint64_t unread = f.content.size() - f.position + f.undecoded.size() +
                          (f.input_size > f.input_read ? f.input_size - f.input_read : 0);
  // Buffered, undecoded and not yet read bytes are summed. If more was read than `input_size`
  // says, the last part counts as 0 instead of wrapping. A file that turns out longer than its
  // stated size is still caught by the limit in read_until.
  if (unread > platform_hostfs::kMaxWholeFileBytes)
    return vesk_pal::fail(os_error_to_exception(platform_hostfs::host_error_from_errno(EFBIG), f.path));
  return read_until(f, [](std::string_view, size_t) { return false; });
}

// Works in two steps: the source is first read until `content` can answer the request, then a
// chunk is cut from `position` and `position` moves past it. Callers must have checked that the
// file is open.
VmResult<Value> file_read(Machine& m, FileState& f, std::string_view method,
                          std::span<const Value> args) {
  if (f.native) return vesk_pal::fail(fail_text("OSError", "not readable"));
  if (f.device) VESK_TRY(fill_device_for(f, method, method == "read" ? read_size(m.heap, args) : std::nullopt));
  if (reads_lazily(f)) VESK_TRY(read_lazily_for(f, method, method == "read" ? read_size(m.heap, args) : std::nullopt));
  // This view must be taken after the fills above, since they can erase from `content` or make it
  // move in memory.
  const std::string_view rest = std::string_view(f.content).substr(f.position);
  if (method == "readlines") {
    std::vector<Value> items;
    // Each line keeps its "\n", and binary files give bytes objects instead of strings.
    for (std::string_view line : text_split_lines(rest)) items.push_back(new_chunk(m.heap, f, line));
    f.position = f.content.size();
    return heap_new_list(m.heap, std::move(items));
  }
  // The default is all that remains. It also serves a readline whose last line has no "\n"; at the
  // end of the file it yields an empty chunk, which file_next_line takes as its stop sign.
  size_t end = f.content.size();
  if (method == "readline") {
    const size_t nl = rest.find('\n');
    // The end lies behind the newline: position 10 and `nl` 4 give 15.
    if (nl != std::string_view::npos) end = f.position + nl + 1;
  } else if (std::optional<uint64_t> n = read_size(m.heap, args)) {
    end = span_end(f, *n);
  }
  const Value out = new_chunk(m.heap, f, std::string_view(f.content).substr(f.position, end - f.position));
  f.position = end;
  return out;
}

VmResult<Value> file_write(Machine& m, Value receiver, std::span<const Value> args) {
  if (args.size() != 1)
    return vesk_pal::fail(fail_text("TypeError", "write() takes exactly one argument"));
  VmResult<FileState*> open = file_check_open(m, receiver);
  if (!open) return vesk_pal::fail(std::move(open.error()));
  FileState& f = **open;
  std::string data;
  int64_t count = 0;
  if (f.binary) {
    if (const BytesObject* b = heap_get<BytesObject>(m.heap, args[0]))
      data.assign(b->data.begin(), b->data.end());
    else if (const ByteArrayObject* ba = heap_get<ByteArrayObject>(m.heap, args[0]))
      data.assign(ba->data.begin(), ba->data.end());
    else
      return vesk_pal::fail(fail_text(
          "TypeError", vesk_pal::cat("a bytes-like object is required, not '",
                                     type_name(m.heap, args[0]), "'")));
    count = static_cast<int64_t>(data.size());
  } else {
    const StrObject* s = heap_get<StrObject>(m.heap, args[0]);
    if (!s)
      return vesk_pal::fail(fail_text(
          "TypeError", vesk_pal::cat("write() argument must be str, not ", type_name(m.heap, args[0]))));
    // Counted in characters and before line ends are translated, so writing "é\n" returns 2
    // however many bytes reach the file.
    count = static_cast<int64_t>(vesk_pal::utf8_length(s->text));
    data = s->text;
    if (f.translate_newlines) vesk_pal::replace_all(data, "\n", platform_hostfs::kTextLineEnd);
  }
  // A file opened for writing has either `mounted` or `native` set. One opened for reading has
  // neither and ends in "not writable".
  if (f.mounted) {
    vesk_pal::FsStatus w = f.mounted->write_all(vesk_pal::as_bytes(data));
    if (!w) return vesk_pal::fail(fs_error_to_exception(w.error(), f.path));
  } else if (f.native) {
    platform_hostfs::HostStatus w = f.native->write_all(data);
    if (!w) return vesk_pal::fail(io_error_to_exception(w.error()));
  } else {
    return vesk_pal::fail(fail_text("OSError", "not writable"));
  }
  return Value::small_int(count);
}

VmResult<Value> file_writelines(Machine& m, Value receiver, std::span<const Value> args) {
  if (args.size() != 1)
    return vesk_pal::fail(fail_text("TypeError", "writelines() takes exactly one argument"));
  // When this hands back a list, its values stand in for `args` and belong to this function, which
  // has to release them.
  VmResult<std::optional<std::vector<Value>>> lists = materialise_iterable_args(m, args, true);
  if (!lists) return vesk_pal::fail(std::move(lists.error()));
  const Value source = *lists ? (**lists)[0] : args[0];
  VmResult<std::vector<Value>> items = collect_iterable(m.heap, source);
  // Released before the result of collect_iterable is checked, so a failed collection lets them go
  // as well.
  if (*lists)
    for (Value v : **lists) value_decref(m.heap, v);
  if (!items) return vesk_pal::fail(std::move(items.error()));
  std::optional<PyErr> failed;
  for (Value item : *items) {
    // After the first failure nothing more is written, but the loop goes on because each remaining
    // item still has to be released. Items written before it stay in the file.
    if (!failed) {
      const Value one[] = {item};
      VmResult<Value> w = file_write(m, receiver, one);
      if (!w) failed = std::move(w.error());
    }
    value_decref(m.heap, item);
  }
  if (failed) return vesk_pal::fail(std::move(*failed));
  return Value::none();
}

// May be called again on a closed file: the handles are null by then and are skipped. `closed` is
// what makes file_check_open refuse later calls.
void close_file(FileState& f) {
  if (f.native) f.native->close();
  f.native.reset();
  f.device.reset();
  f.input.reset();
  f.mounted_input.reset();
  if (f.mounted) (void)f.mounted->flush();
  f.mounted.reset();
  f.closed = true;
}

// Null means the value isn't a file. The cast relies on the record of every FileObject being a
// FileState, which is what builtin_open puts there.
FileState* file_state(Heap& heap, Value v) {
  FileObject* file = heap_get<FileObject>(heap, v);
  return file ? static_cast<FileState*>(file->record.get()) : nullptr;
}

}  // namespace

// The empty table is static because a reference is returned; a local one would be gone by the time
// the caller used it.
const vesk_pal::MountTable& machine_mounts(const Machine& m) {
  static const vesk_pal::MountTable kNoMounts;
  return m.mounts ? *m.mounts : kNoMounts;
}

bool is_mounted_path(std::string_view text) {
  return vesk_pal::is_virtual_path(text);
}

// nullopt means that nothing is refused here, which is also the answer when the path can't be made
// absolute. It must be asked before the change is made, as builtin_open does before it opens a
// file for writing.
std::optional<PyErr> refuse_read_only_folder_change(const Machine& m, std::string_view host_path) {
  namespace fs = std::filesystem;
  platform_hostfs::HostResult<std::string> native = platform_hostfs::native_path(host_path);
  if (!native) return std::nullopt;  // the operation itself reports the path
  std::error_code ec;
  const fs::path absolute = fs::absolute(*native, ec);
  if (ec) return std::nullopt;
  // The target may not exist yet, which weakly_canonical allows: it resolves links in the part
  // that exists and tidies the rest. The mount roots are canonical, so the path needs the same
  // form to be compared with them.
  fs::path real = fs::weakly_canonical(absolute, ec);
  if (ec) real = absolute.lexically_normal();
  // Compares whole path components, not characters: "/work/proj" holds "/work/proj/a" but not
  // "/work/project/a", although the text of the latter begins the same.
  const auto inside = [&](const fs::path& folder) {
    auto f = folder.begin(), q = real.begin();
    for (; f != folder.end(); ++f, ++q) {
      // A trailing separator on the folder gives an empty last component, which has no counterpart
      // in the path.
      if (f->empty()) continue;
      if (q == real.end() || *f != *q) return false;
    }
    return true;
  };
  // The deepest mount folder holding the path decides: the data mount inside the project is
  // writable.
  const vesk_pal::NativeFs* deepest = nullptr;
  size_t deepest_length = 0;
  for (int i = 0; i < vesk_pal::kVfsSchemeCount; ++i) {
    const auto* mount =
        dynamic_cast<const vesk_pal::NativeFs*>(machine_mounts(m).find(static_cast<vesk_pal::VfsScheme>(i)));
    // A scheme with no mount, or one not backed by a native folder, has no host folder to protect
    // and is passed over.
    if (!mount || mount->canonical_root().empty() || !inside(fs::path(mount->canonical_root()))) continue;
    // All candidates are ancestors of the same path, so the longer root is the deeper one. With a
    // read-only "/p" and a writable "/p/data", "/p/data/x" goes to the second and is allowed,
    // while "/p/main" finds only the first and is refused.
    if (mount->canonical_root().size() >= deepest_length) {
      deepest = mount;
      deepest_length = mount->canonical_root().size();
    }
  }
  if (!deepest || !deepest->is_read_only()) return std::nullopt;
  return pyerr_new("PermissionError",
                   vesk_pal::cat("写不了 ", host_path, "：工程文件夹对脚本是只读的，请写到 data:/ 里"));
}

// The lines are views into `text`, which must outlive them. "a\nb" gives "a\n" and "b"; "a\n"
// gives one line, with no empty one after it; an empty text gives none.
std::vector<std::string_view> text_split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t nl = text.find('\n', start);
    const size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Only the pair is changed; a lone CR stays, unlike in append_translated.
std::string crlf_to_lf(std::string_view text) {
  std::string out(text);
  vesk_pal::replace_all(out, "\r\n", "\n");
  return out;
}

// The pointer is borrowed from the file object and must not be used once that object is released.
VmResult<FileState*> file_check_open(Machine& m, Value v) {
  FileState* f = file_state(m.heap, v);
  if (!f) return vesk_pal::fail(fail_text("TypeError", "不是文件"));
  if (f->closed) return vesk_pal::fail(fail_text("ValueError", "I/O operation on closed file."));
  return f;
}

// All arguments are checked before a file is touched, so open("x", "w", encoding="latin-1") fails
// without emptying "x". After that the path and the mode choose the source or target: a mount, a
// device or a host file.
VmResult<Value> builtin_open(Machine& m, std::span<const Value> args,
                             std::span<const ValueKeyword> kwargs) {
  for (const ValueKeyword& k : kwargs) {
    bool known = false;
    for (std::string_view name : kOpenKeywords) known = known || name == k.name;
    if (!known)
      return vesk_pal::fail(fail_text(
          "TypeError", vesk_pal::cat("open() got an unexpected keyword argument '", k.name, "'")));
  }
  if (args.empty() || args.size() > 3)
    return vesk_pal::fail(fail_text("TypeError", "open() 的参数个数不对"));
  VmResult<std::string> path = arg_to_path_text(m.heap, args[0], "open()");
  if (!path) return vesk_pal::fail(std::move(path.error()));

  std::string mode = "r";
  const ValueKeyword* mode_kw = keyword(kwargs, "mode");
  if (args.size() >= 2 || mode_kw) {
    VmResult<std::string> t =
        arg_to_path_text(m.heap, args.size() >= 2 ? args[1] : mode_kw->value, "open() 的 mode");
    if (!t) return vesk_pal::fail(std::move(t.error()));
    mode = std::move(*t);
  }
  if (std::optional<PyErr> e = check_mode(mode)) return vesk_pal::fail(std::move(*e));
  const bool binary = mode.find('b') != std::string::npos;

  const ValueKeyword* enc_kw = keyword(kwargs, "encoding");
  // The third positional argument is the encoding, and it comes before the keyword. None counts as
  // not given.
  const std::optional<Value> encoding =
      args.size() == 3 ? std::optional<Value>(args[2])
                       : enc_kw ? std::optional<Value>(enc_kw->value) : std::nullopt;
  if (encoding && !encoding->is_none()) {
    if (binary)
      return vesk_pal::fail(fail_text("ValueError", "binary mode doesn't take an encoding argument"));
    VmResult<std::string> name = arg_to_path_text(m.heap, *encoding, "encoding");
    if (!name) return vesk_pal::fail(std::move(name.error()));
    // Case and underscores don't matter: "UTF_8" becomes "utf-8" and is accepted.
    std::string normal = str_chars::to_lower(*name);
    for (char& c : normal)
      if (c == '_') c = '-';
    if (normal != "utf8" && normal != "utf-8" && normal != "utf-8-sig")
      return vesk_pal::fail(fail_text(
          "LookupError", vesk_pal::cat("VoraRa Dez 只支持 UTF-8 编码，不是 ", normal)));
  }
  bool translate = true;
  if (const ValueKeyword* nl = keyword(kwargs, "newline"); nl && !nl->value.is_none()) {
    (void)value_str(m.heap, nl->value);
    if (binary)
      return vesk_pal::fail(fail_text("ValueError", "binary mode doesn't take a newline argument"));
    // Any newline value but None turns translation off, for reading and for writing to host files,
    // whatever the value is.
    translate = false;
  }

  auto f = std::make_unique<FileState>();
  f->path = *path;
  f->mode = mode;
  f->binary = binary;
  // check_mode has let through exactly one kind letter, so without r, w or a it must be x.
  const char kind = mode.find('r') != std::string::npos   ? 'r'
                    : mode.find('w') != std::string::npos ? 'w'
                    : mode.find('a') != std::string::npos ? 'a'
                                                          : 'x';
  const bool mounted = is_mounted_path(*path);
  if (kind == 'r') {
    if (mounted) {
      // Resolved as a whole-file read of the mount is, so that its errors read the same.
      vesk_pal::FsResult<vesk_pal::ResolvedPath> where = vesk_pal::vfs_resolve(machine_mounts(m), *path, "fs.read");
      if (!where) return vesk_pal::fail(fs_error_to_exception(where.error(), *path));
      vesk_pal::FsOpenOptions options;
      options.read = true;
      auto r = where->mount->open(where->relative, options);
      if (!r) return vesk_pal::fail(fs_error_to_exception(r.error(), *path));
      f->mounted_input = std::move(*r);
      // The size only serves the early limit check in read_lazily_for, so a failure to get it
      // doesn't fail open().
      if (auto md = f->mounted_input->metadata()) f->input_size = md->len;
    } else {
      platform_hostfs::HostResult<platform_hostfs::HostReader> r = platform_hostfs::open_to_read(*path);
      if (!r) return vesk_pal::fail(open_error_to_exception(r.error(), *path));
      if (r->device && binary) {
        // A binary device stays open and is read on demand by fill_device_for, so open() doesn't
        // wait for its data.
        f->device = std::move(r->file);
        return heap_alloc(m.heap, FileObject{std::move(f)});
      }
      if (r->device) {
        // Text is decoded whole: a device read in text mode is read to its end.
        f->device = std::move(r->file);
        VESK_TRY(fill_from_device(*f, platform_hostfs::kMaxDeviceReadBytes, [](std::string_view) { return false; }));
        // With the device gone, file_read finds none of its sources set and serves every read from
        // the decoded `content`.
        f->device.reset();
        std::string bytes = std::move(f->content);
        f->content.clear();
        if (binary) {
          f->content = std::move(bytes);
        } else {
          VmResult<std::string> text = decode_text(std::move(bytes), translate);
          if (!text) return vesk_pal::fail(std::move(text.error()));
          f->content = std::move(*text);
        }
        return heap_alloc(m.heap, FileObject{std::move(f)});
      }
      f->input = std::move(r->file);
      f->input_size = r->size;
    }
    // Must be set before the first read_piece, whose decoding already depends on it.
    f->translate_input = translate;
    // The first piece now: a small file is read whole at open, and a bad byte in it fails open().
    VESK_TRY(read_piece(*f));
  } else if (mounted) {
    vesk_pal::FsOpenOptions options;
    options.write = true;
    // Only one of the two create flags is set: w and a accept an existing file, while x asks for a
    // new one. Truncating and appending exclude each other in the same way.
    options.create = kind != 'x';
    options.create_new = kind == 'x';
    options.truncate = kind == 'w';
    options.append = kind == 'a';
    auto r = vesk_pal::fs_open(machine_mounts(m), *path, options);
    if (!r) return vesk_pal::fail(fs_error_to_exception(r.error(), *path));
    f->mounted = std::move(*r);
  } else {
    // Comes before the open because opening with Truncate or CreateNew would itself already change
    // the folder.
    if (std::optional<PyErr> refused = refuse_read_only_folder_change(m, *path)) return vesk_pal::fail(std::move(*refused));
    const WriteMode wm = kind == 'w' ? WriteMode::Truncate
                         : kind == 'a' ? WriteMode::Append
                                       : WriteMode::CreateNew;
    auto r = platform_hostfs::open_for_write(*path, wm);
    if (!r) return vesk_pal::fail(open_error_to_exception(r.error(), *path));
    f->native = std::move(*r);
    f->translate_newlines = !binary && translate;
  }
  return heap_alloc(m.heap, FileObject{std::move(f)});
}

VmResult<Value> file_call_method(Machine& m, Value receiver, std::string_view name,
                                 std::span<const Value> args) {
  const bool reads = name == "read" || name == "readline" || name == "readlines";
  // Handled ahead of any check for a closed file, so closing twice, or leaving a `with` block
  // after an explicit close, is no error. The False from __exit__ lets an exception raised in the
  // block go on.
  if (name == "close" || name == "__exit__") {
    if (FileState* f = file_state(m.heap, receiver)) close_file(*f);
    return name == "close" ? Value::none() : Value::from_bool(false);
  }
  if (name == "write") return file_write(m, receiver, args);
  // A file is its own iterator of lines, as next() takes it.
  if (name == "__next__" || name == "__iter__") {
    if (!args.empty())
      return vesk_pal::fail(fail_text(
          "TypeError", vesk_pal::cat(name, "() takes no arguments (", args.size(), " given)")));
    if (name == "__iter__") {
      VESK_TRY(file_check_open(m, receiver));
      // The caller receives a reference of its own. Without this count its later release would
      // take away one that belongs to somebody else.
      incref(m.heap, receiver);
      return receiver;
    }
    std::optional<Value> line = VESK_TRY(file_next_line(m, receiver));
    if (!line) return vesk_pal::fail(raise_stop_iteration(m));
    return *line;
  }
  if (name == "writelines") return file_writelines(m, receiver, args);
  // An unknown name is reported before the file's state is checked, so it gives AttributeError on
  // a closed file too.
  if (!reads && name != "flush" && name != "__enter__")
    return vesk_pal::fail(fail_text(
        "AttributeError",
        vesk_pal::cat("'_io.TextIOWrapper' object has no attribute '", name, "'")));
  VmResult<FileState*> open = file_check_open(m, receiver);
  if (!open) return vesk_pal::fail(std::move(open.error()));
  FileState& f = **open;
  if (reads) return file_read(m, f, name, args);
  if (name == "flush") {
    if (f.mounted) (void)f.mounted->flush();
    return Value::none();
  }
  // Only __enter__ gets this far; it returns the file itself, counted for the caller as __iter__
  // does.
  incref(m.heap, receiver);
  return receiver;
}

// Takes all remaining lines at once and leaves the position at the end, so a second call gives an
// empty list.
VmResult<Value> file_iteration_lines(Machine& m, Value file) {
  VmResult<FileState*> open = file_check_open(m, file);
  if (!open) return vesk_pal::fail(std::move(open.error()));
  return file_read(m, **open, "readlines", {});
}

VmResult<std::optional<Value>> file_next_line(Machine& m, Value file) {
  FileState& f = *VESK_TRY(file_check_open(m, file));
  const Value line = VESK_TRY(file_read(m, f, "readline", {}));
  // Only the end of the file reads as an empty line: every other line keeps its "\n".
  if (builtin_len(m.heap, line).value_or(0) != 0) return std::optional<Value>(line);
  // The empty chunk isn't passed on, so it is released here. The nullopt that follows is what
  // file_call_method turns into StopIteration.
  value_decref(m.heap, line);
  return std::optional<Value>();
}

}  // namespace vorara_max
