// The file-system methods of concrete paths on the host file system, and the stat result.
#include <algorithm>
#include <cmath>
#include <limits>

#include "cont/str_chars.h"
#include "modules/file_errors.h"
#include "modules/file_object.h"
#include "modules/module_support.h"
#include "pathlib/path_methods.h"
#include "platform-hostfs/hostfs.h"
#include "vesk-pal/text.h"
#include "vorara-max/cont/items.h"
#include "vorara-max/heap.h"
#include "vorara-max/host.h"
#include "vorara-max/machine.h"
#include "vorara-max/objects.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"

namespace vorara_max::pathlib {

namespace hostfs = platform_hostfs;

// Carries out the file-system methods of path objects on the host. A typical method fetches the
// receiver's path data, refuses a pure path with an AttributeError, renders the path as text,
// calls hostfs, and turns a host error into a Python exception that names the path. Methods that
// change the disk themselves ask refuse_read_only_folder_change before their first host call.
// Argument checks come before a file is opened for writing, because opening with Truncate discards
// the old contents.
std::optional<PyErr> refuse_pure(const PathData& p, std::string_view method) {
  if (!p.pure) return std::nullopt;
  return pyerr_new("AttributeError", vesk_pal::cat("'", path_type_name(p),
                                                   "' object has no attribute '", method, "'"));
}

// An absolute path is returned as it is, without asking the host; only a relative one needs the
// current directory, and that lookup can fail.
VmResult<PathData> path_absolute(const PathData& p) {
  if (path_is_absolute(p)) return p;
  hostfs::HostResult<std::string> cwd = hostfs::current_dir();
  if (!cwd) return vesk_pal::fail(os_error_to_exception(cwd.error(), std::nullopt));
  // The directory is parsed with the path's own win and pure flags, so the joined result stays the
  // same kind of path.
  return path_join(path_parse(p.win, p.pure, vesk_pal::utf8_lossy(*cwd)), p);
}

// --- Stat ----------------------------------------------------------------------------------

std::string Stat::repr() const {
  // Converting a double that int64_t cannot hold is undefined behaviour, so NaN becomes 0 and
  // values beyond either end are clamped before the cast. The cast drops the fraction: 12.9 shows
  // as 12.
  int64_t mtime = 0;
  if (std::isnan(s.mtime))
    mtime = 0;
  else if (s.mtime >= 9223372036854775807.0)
    mtime = std::numeric_limits<int64_t>::max();
  else if (s.mtime <= -9223372036854775808.0)
    mtime = std::numeric_limits<int64_t>::min();
  else
    mtime = static_cast<int64_t>(s.mtime);
  return vesk_pal::cat("os.stat_result(st_mode=", s.mode, ", st_size=", s.size,
                       ", st_mtime=", mtime, ")");
}

std::optional<NativeAttrValue> Stat::get_attr(std::string_view name) const {
  // Unsigned values above INT64_MAX are capped there instead of turning negative.
  auto integer = [](uint64_t v) {
    return NativeAttrValue{static_cast<int64_t>(std::min<uint64_t>(v, INT64_MAX))};
  };
  if (name == "st_size") return integer(s.size);
  if (name == "st_mode") return integer(s.mode);
  if (name == "st_mtime") return NativeAttrValue{s.mtime};
  if (name == "st_atime") return NativeAttrValue{s.atime};
  // Both names give the creation time, which is what path_stat stores in ctime.
  if (name == "st_ctime" || name == "st_birthtime") return NativeAttrValue{s.ctime};
  return std::nullopt;
}

namespace {

// Returns from the enclosing function, so it fits only functions whose result type accepts
// vesk_pal::fail.
#define REFUSE_PURE(p, name) \
  if (std::optional<PyErr> refused = refuse_pure(p, name)) return vesk_pal::fail(std::move(*refused))

PyErr host_error(const hostfs::HostError& e, std::string_view path) {
  return os_error_to_exception(e, path);
}

// Builds the error by hand for cases where the caller decides that an existing path is a failure
// and no host call has reported one.
PyErr already_exists(std::string_view path) {
  return os_error_to_exception(
      hostfs::host_error_custom(hostfs::HostErrorKind::AlreadyExists, "File exists"), path);
}

// The fallback applies only when the argument is absent; an explicit value, None included, is
// judged by its truth.
bool truth_of(const Machine& m, const BoundArgs& args, std::string_view name, bool fallback) {
  const std::optional<Value> v = bound_args_get(args, name);
  return v ? value_truth_builtin(m.heap, *v) : fallback;
}

// Unlike truth_of, this treats an explicit None the same as an absent argument.
bool given(const BoundArgs& args, std::string_view name) {
  const std::optional<Value> v = bound_args_get(args, name);
  return v && !v->is_none();
}

// Names are compared in lower case with underscores turned into hyphens, so UTF_8 is accepted as
// utf-8. An absent or None encoding passes.
VmResult<void> check_text_encoding(const Machine& m, const BoundArgs& args) {
  const std::optional<Value> v = bound_args_get(args, "encoding");
  if (!v || v->is_none()) return {};
  const StrObject* s = heap_get<StrObject>(m.heap, *v);
  std::string normal = s ? str_chars::to_lower(s->text) : std::string();
  std::replace(normal.begin(), normal.end(), '_', '-');
  if (normal == "utf8" || normal == "utf-8" || normal == "utf-8-sig") return {};
  return vesk_pal::fail(
      pyerr_new("LookupError", vesk_pal::cat("VoraRa Dez 只支持 UTF-8 编码，不是 ", normal)));
}

// The path of a method's receiver, refused when it is pure.
#define CONCRETE_SELF(p, name)                   \
  const PathData& p = self_path(m, self);        \
  REFUSE_PURE(p, name);                          \
  const std::string text = path_text(p)

// Wraps the paths in a list and iterates over that. The local reference to the list is released
// whether or not make_iterator succeeded, so a failure does not leak it.
VmResult<Value> new_path_list_iterator(Machine& m, std::vector<PathData> paths) {
  std::vector<Value> items;
  items.reserve(paths.size());
  for (PathData& p : paths) items.push_back(path_new_value(m.heap, std::move(p)));
  const Value list = heap_new_list(m.heap, std::move(items));
  VmResult<Value> it = make_iterator(m.heap, list);
  value_decref(m.heap, list);
  return it;
}

}  // namespace

VmResult<Value> path_exists(Machine& m, Value self, const BoundArgs&) {
  // Declares p and text for the rest of the body and returns early for a pure path. The other
  // methods start the same way.
  CONCRETE_SELF(p, "exists");
  // A failed lookup of whatever kind counts as False and raises nothing.
  return Value::from_bool(hostfs::metadata(text).has_value());
}

VmResult<Value> path_is_file(Machine& m, Value self, const BoundArgs&) {
  CONCRETE_SELF(p, "is_file");
  const auto md = hostfs::metadata(text);
  // Here too a failed lookup is False. An entry still reported as a symlink is neither a file nor
  // a folder for this pair of queries.
  return Value::from_bool(md && !md->is_dir && !md->is_symlink);
}

VmResult<Value> path_is_dir(Machine& m, Value self, const BoundArgs&) {
  CONCRETE_SELF(p, "is_dir");
  const auto md = hostfs::metadata(text);
  return Value::from_bool(md && md->is_dir && !md->is_symlink);
}

VmResult<Value> path_is_symlink(Machine& m, Value self, const BoundArgs&) {
  CONCRETE_SELF(p, "is_symlink");
  // Passes false as the second argument of metadata, where the other queries keep the default.
  const auto md = hostfs::metadata(text, false);
  return Value::from_bool(md && md->is_symlink);
}

VmResult<Value> path_stat(Machine& m, Value self, const BoundArgs&) {
  CONCRETE_SELF(p, "stat");
  const auto md = hostfs::metadata(text);
  // Unlike the yes/no queries, stat has no answer for a missing path and raises the host error.
  if (!md) return vesk_pal::fail(host_error(md.error(), text));
  StatData s;
  s.size = md->size;
  s.mtime = file_time_to_seconds(md->last_write);
  s.atime = file_time_to_seconds(md->last_access);
  s.ctime = file_time_to_seconds(md->creation);
  // The folder test comes first, so the read-only flag makes a difference only for entries that
  // are not folders.
  s.mode = md->is_dir && !md->is_symlink ? 16895 : md->readonly ? 33060 : 33206;
  return heap_alloc(m.heap, NativeHeapObject{std::make_unique<Stat>(s)});
}

VmResult<Value> path_mkdir(Machine& m, Value self, const BoundArgs& args) {
  CONCRETE_SELF(p, "mkdir");
  // Asked before looking at the disk, so a refusal stands even if the folder already exists and
  // exist_ok is set.
  if (std::optional<PyErr> refused = refuse_read_only_folder_change(m, text)) return vesk_pal::fail(std::move(*refused));
  const bool parents = truth_of(m, args, "parents", false);
  const bool exist_ok = truth_of(m, args, "exist_ok", false);
  if (!hostfs::metadata(text)) {
    // With parents set, missing folders above the path are created too; otherwise only the last
    // one is.
    const hostfs::HostStatus made = parents ? hostfs::create_dir_all(text) : hostfs::create_dir(text);
    if (!made) return vesk_pal::fail(host_error(made.error(), text));
    return Value::none();
  }
  // exist_ok forgives an existing folder only. A plain file at the path still ends in "File
  // exists".
  if (exist_ok) {
    const auto md = hostfs::metadata(text);
    if (md && md->is_dir && !md->is_symlink) return Value::none();
  }
  return vesk_pal::fail(already_exists(text));
}

VmResult<Value> path_rmdir(Machine& m, Value self, const BoundArgs&) {
  CONCRETE_SELF(p, "rmdir");
  if (std::optional<PyErr> refused = refuse_read_only_folder_change(m, text)) return vesk_pal::fail(std::move(*refused));
  const hostfs::HostStatus r = hostfs::remove_dir(text);
  if (!r) return vesk_pal::fail(host_error(r.error(), text));
  return Value::none();
}

VmResult<Value> path_unlink(Machine& m, Value self, const BoundArgs& args) {
  CONCRETE_SELF(p, "unlink");
  if (std::optional<PyErr> refused = refuse_read_only_folder_change(m, text)) return vesk_pal::fail(std::move(*refused));
  const hostfs::HostStatus r = hostfs::remove_file(text);
  if (!r) {
    // missing_ok forgives NotFound alone; other failures are raised even when it is set.
    if (r.error().kind == hostfs::HostErrorKind::NotFound && truth_of(m, args, "missing_ok", false))
      return Value::none();
    return vesk_pal::fail(host_error(r.error(), text));
  }
  return Value::none();
}

VmResult<Value> path_touch(Machine& m, Value self, const BoundArgs& args) {
  CONCRETE_SELF(p, "touch");
  if (std::optional<PyErr> refused = refuse_read_only_folder_change(m, text)) return vesk_pal::fail(std::move(*refused));
  // Truncate can be used because this branch runs only when the lookup found nothing; the open
  // alone creates an empty file.
  if (!hostfs::metadata(text)) {
    auto f = hostfs::open_for_write(text, hostfs::WriteMode::Truncate);
    if (!f) return vesk_pal::fail(host_error(f.error(), text));
    return Value::none();
  }
  // An absent exist_ok means an existing file is fine; only an explicit false value turns it into
  // an error.
  if (bound_args_get(args, "exist_ok") && !truth_of(m, args, "exist_ok", true))
    return vesk_pal::fail(already_exists(text));
  // Append keeps the existing contents, and the open brings out a file that cannot be written. It
  // is closed before the times are set, and a failure to set them is ignored.
  auto f = hostfs::open_for_write(text, hostfs::WriteMode::Append);
  if (!f) return vesk_pal::fail(host_error(f.error(), text));
  f->close();
  (void)hostfs::set_times_now(text);
  return Value::none();
}

namespace {

// Does the work for both rename and replace; the name is used only in the message for a pure path.
VmResult<Value> move_to(Machine& m, Value self, const BoundArgs& args, std::string_view name) {
  CONCRETE_SELF(p, name);
  const Value target_value = bound_args_get(args, "target").value_or(Value::none());
  // The target is read in the receiver's path style and made concrete. A missing target is passed
  // on as None for the coercion to judge.
  PathData target = VESK_TRY(path_arg_coerce(m.heap, target_value, p.win, false));
  // A move changes both places, so the source and the target must each be allowed before the
  // rename.
  for (const std::string& changed : {std::string(text), path_text(target)})
    if (std::optional<PyErr> refused = refuse_read_only_folder_change(m, changed)) return vesk_pal::fail(std::move(*refused));
  const hostfs::HostStatus r = hostfs::rename_path(text, path_text(target));
  // The error names the source path, even if the cause lies with the target.
  if (!r) return vesk_pal::fail(host_error(r.error(), text));
  // The target is moved into the result, so this must stay after its last use as text.
  return path_new_value(m.heap, std::move(target));
}

}  // namespace

VmResult<Value> path_rename(Machine& m, Value self, const BoundArgs& args) {
  return move_to(m, self, args, "rename");
}

// Behaves exactly like path_rename apart from the method name in the refusal.
VmResult<Value> path_replace(Machine& m, Value self, const BoundArgs& args) {
  return move_to(m, self, args, "replace");
}

VmResult<Value> path_read_text(Machine& m, Value self, const BoundArgs& args) {
  CONCRETE_SELF(p, "read_text");
  // An unsupported encoding is refused before the file is read.
  VESK_TRY(check_text_encoding(m, args));
  hostfs::HostResult<std::string> bytes = hostfs::read_whole_file(text);
  if (!bytes) return vesk_pal::fail(host_error(bytes.error(), text));
  // One invalid byte fails the whole read; nothing is replaced or skipped, and the message gives
  // its position.
  if (std::optional<size_t> bad = vesk_pal::first_invalid_utf8(*bytes))
    return vesk_pal::fail(pyerr_new(
        "UnicodeDecodeError",
        vesk_pal::cat("'utf-8' codec can't decode byte at position ", *bad, ": invalid start byte")));
  std::string content = std::move(*bytes);
  const std::optional<Value> encoding = bound_args_get(args, "encoding");
  const StrObject* enc = encoding ? heap_get<StrObject>(m.heap, *encoding) : nullptr;
  if (enc && enc->text == "utf-8-sig" && content.starts_with("\xEF\xBB\xBF")) content.erase(0, 3);
  // Without a newline argument all line ends become \n. The pairs must go first: replacing single
  // \r characters first would turn "a\r\nb" into "a\n\nb". When the argument is given, line ends
  // stay as they are in the file.
  if (!given(args, "newline")) {
    content = crlf_to_lf(content);
    std::replace(content.begin(), content.end(), '\r', '\n');
  }
  return heap_new_str(m.heap, std::move(content));
}

VmResult<Value> path_write_text(Machine& m, Value self, const BoundArgs& args) {
  CONCRETE_SELF(p, "write_text");
  if (std::optional<PyErr> refused = refuse_read_only_folder_change(m, text)) return vesk_pal::fail(std::move(*refused));
  VESK_TRY(check_text_encoding(m, args));
  const Value data = bound_args_get(args, "data").value_or(Value::none());
  const StrObject* s = heap_get<StrObject>(m.heap, data);
  if (!s)
    return vesk_pal::fail(
        pyerr_new("TypeError", vesk_pal::cat("data must be str, not ", type_name(m.heap, data))));
  std::string content = s->text;
  // Counted before line ends are translated, since the result reports characters of the given
  // string. Writing "a\nb" with newline "\r\n" stores four bytes and returns 3.
  const size_t characters = vesk_pal::utf8_length(content);
  const std::optional<Value> newline = bound_args_get(args, "newline");
  const StrObject* nl = newline ? heap_get<StrObject>(m.heap, *newline) : nullptr;
  // Without a newline string each \n becomes the host's line end; an empty one leaves the text
  // alone, and any other replaces each \n.
  if (!nl)
    vesk_pal::replace_all(content, "\n", hostfs::kTextLineEnd);
  else if (!nl->text.empty())
    vesk_pal::replace_all(content, "\n", nl->text);
  // Opened only after the encoding and data checks, so a call with a bad argument leaves an
  // existing file intact.
  auto f = hostfs::open_for_write(text, hostfs::WriteMode::Truncate);
  if (!f) return vesk_pal::fail(host_error(f.error(), text));
  if (const hostfs::HostStatus w = f->write_all(content); !w)
    return vesk_pal::fail(host_error(w.error(), text));
  return Value::small_int(static_cast<int64_t>(characters));
}

VmResult<Value> path_read_bytes(Machine& m, Value self, const BoundArgs&) {
  CONCRETE_SELF(p, "read_bytes");
  hostfs::HostResult<std::string> bytes = hostfs::read_whole_file(text);
  if (!bytes) return vesk_pal::fail(host_error(bytes.error(), text));
  // The bytes are copied unchanged, with no decoding and no line-end translation.
  return heap_alloc(m.heap, BytesObject{std::vector<uint8_t>(bytes->begin(), bytes->end())});
}

VmResult<Value> path_write_bytes(Machine& m, Value self, const BoundArgs& args) {
  CONCRETE_SELF(p, "write_bytes");
  if (std::optional<PyErr> refused = refuse_read_only_folder_change(m, text)) return vesk_pal::fail(std::move(*refused));
  const Value data = bound_args_get(args, "data").value_or(Value::none());
  // Stays null unless the data is bytes or a bytearray, which separates a wrong type from valid
  // but empty data.
  const std::vector<uint8_t>* bytes = nullptr;
  if (const BytesObject* b = heap_get<BytesObject>(m.heap, data)) bytes = &b->data;
  if (const ByteArrayObject* b = heap_get<ByteArrayObject>(m.heap, data)) bytes = &b->data;
  if (!bytes)
    return vesk_pal::fail(pyerr_new(
        "TypeError", vesk_pal::cat("memoryview: a bytes-like object is required, not '",
                                   type_name(m.heap, data), "'")));
  const std::string content(bytes->begin(), bytes->end());
  auto f = hostfs::open_for_write(text, hostfs::WriteMode::Truncate);
  if (!f) return vesk_pal::fail(host_error(f.error(), text));
  if (const hostfs::HostStatus w = f->write_all(content); !w)
    return vesk_pal::fail(host_error(w.error(), text));
  // Returns the number of bytes, where path_write_text returns characters.
  return Value::small_int(static_cast<int64_t>(content.size()));
}

// The folder is read in full at the call, so later changes to it do not show up in the iterator,
// and a missing folder raises here and not at the first step.
VmResult<Value> path_iterdir(Machine& m, Value self, const BoundArgs&) {
  CONCRETE_SELF(p, "iterdir");
  hostfs::HostResult<std::vector<std::string>> names = hostfs::list_dir(text);
  if (!names) return vesk_pal::fail(host_error(names.error(), text));
  // Byte order, so that a listing reads the same on every run and every host.
  std::sort(names->begin(), names->end());
  std::vector<PathData> paths;
  paths.reserve(names->size());
  for (const std::string& name : *names) paths.push_back(path_child(p, name));
  return new_path_list_iterator(m, std::move(paths));
}

VmResult<Value> path_resolve(Machine& m, Value self, const BoundArgs& args) {
  CONCRETE_SELF(p, "resolve");
  // Made absolute first, so that the fallback below also yields an absolute path.
  PathData absolute = VESK_TRY(path_absolute(p));
  const std::string absolute_text = path_text(absolute);
  hostfs::HostResult<std::string> canonical = hostfs::canonical_path(absolute_text);
  if (!canonical) {
    // With strict set, a path the host cannot resolve is an error. Otherwise ".." is folded by
    // text alone: the parts a, b, .., c become a, c, and a ".." with nothing before it is dropped.
    if (truth_of(m, args, "strict", false))
      return vesk_pal::fail(host_error(canonical.error(), absolute_text));
    std::vector<std::string> folded;
    for (std::string& part : absolute.parts) {
      if (part == "..") {
        if (!folded.empty()) folded.pop_back();
      } else {
        folded.push_back(std::move(part));
      }
    }
    // The old parts were moved from in the loop, so the whole list is replaced.
    absolute.parts = std::move(folded);
    return path_new_value(m.heap, std::move(absolute));
  }
  // Linux canonical paths carry no verbatim prefix to strip.
  return path_new_value(m.heap, path_parse(p.win, false, vesk_pal::utf8_lossy(*canonical)));
}

// Asks the host only for the current directory, so the path itself need not exist.
VmResult<Value> path_absolute_method(Machine& m, Value self, const BoundArgs&) {
  CONCRETE_SELF(p, "absolute");
  (void)text;
  return path_new_value(m.heap, VESK_TRY(path_absolute(p)));
}

VmResult<Value> path_expanduser(Machine& m, Value self, const BoundArgs&) {
  CONCRETE_SELF(p, "expanduser");
  (void)text;
  // Only a first part that is exactly "~" on a path without drive or root is expanded; "~bob" or
  // "a/~" comes back unchanged.
  if (!p.drive.empty() || !p.root.empty() || p.parts.empty() || p.parts.front() != "~")
    return path_new_value(m.heap, p);
  const std::optional<std::string> home = hostfs::env_get("USERPROFILE");
  if (!home)
    return vesk_pal::fail(pyerr_new("RuntimeError", "Could not determine home directory."));
  // Drops the "~" and keeps the rest: with a home of /h, ~/docs becomes /h/docs. A bare "~" leaves
  // no parts to add.
  const PathData rest = path_with_parts(p, std::vector<std::string>(p.parts.begin() + 1, p.parts.end()));
  return path_new_value(m.heap, path_join(path_parse(p.win, false, *home), rest));
}

// Both paths must resolve on the host; if either cannot, the error naming that path is raised
// instead of answering False.
VmResult<Value> path_samefile(Machine& m, Value self, const BoundArgs& args) {
  CONCRETE_SELF(p, "samefile");
  const Value other_value = bound_args_get(args, "other_path").value_or(Value::none());
  const PathData other = VESK_TRY(path_arg_coerce(m.heap, other_value, p.win, false));
  const auto mine = hostfs::canonical_path(text);
  if (!mine) return vesk_pal::fail(host_error(mine.error(), text));
  const std::string other_text = path_text(other);
  const auto theirs = hostfs::canonical_path(other_text);
  if (!theirs) return vesk_pal::fail(host_error(theirs.error(), other_text));
  const PathData a = path_parse(p.win, false, vesk_pal::utf8_lossy(*mine));
  const PathData b = path_parse(p.win, false, vesk_pal::utf8_lossy(*theirs));
  // The parsed pieces are compared, not the raw text.
  return Value::from_bool(a.drive == b.drive && a.root == b.root && a.parts == b.parts);
}

// Hands over to builtin_open as if the script had called open with the path's text first. The mode
// goes second when present, and the other options are passed only if they are not None.
VmResult<Value> path_open(Machine& m, Value self, const BoundArgs& args) {
  CONCRETE_SELF(p, "open");
  std::vector<Value> positional{heap_new_str(m.heap, text)};
  if (std::optional<Value> mode = bound_args_get(args, "mode")) positional.push_back(*mode);
  std::vector<ValueKeyword> keywords;
  for (std::string_view name : {"encoding", "errors", "newline"})
    if (given(args, name)) keywords.push_back({std::string(name), *bound_args_get(args, name)});
  VmResult<Value> r = builtin_open(m, positional, keywords);
  // The path string is the one value created here, so it alone is released, on success and on
  // failure; the rest belong to the caller's arguments.
  value_decref(m.heap, positional[0]);
  return r;
}

}  // namespace vorara_max::pathlib
