// The natively written functions of os: the working directory, files and directories on the
// mounts and the host, the environment and the process id.
#include <algorithm>

#include "modules/file_errors.h"
#include "modules/file_object.h"
#include "modules/module_support.h"
#include "vesk-pal/fs/fs_ops.h"
#include "vesk-pal/text.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/modules.h"
#include "vorara-max/truth.h"

namespace vorara_max {
namespace {

namespace hostfs = platform_hostfs;
using Args = std::span<const Value>;

enum OsId : uint16_t {
  kGetcwd = 32, kMakedirs, kRemove, kListdir, kGetenv, kRename, kReplace, kRmdir, kMkdir,
  kChdir, kGetpid, kStat, kPutenv, kUnsetenv,
};

// Windows' refusal to create what exists, kept in its own words.
constexpr std::string_view kWinExists = "[WinError 183] 当文件已存在时，无法创建该文件。:";

// Windows file times count 100-ns ticks from 1601-01-01; 1970-01-01 is this many ticks.
constexpr uint64_t kTicksTo1970 = 116444736000000000ull;

struct Arity {
  uint8_t minimum, maximum;
};
constexpr Arity kArity[] = {
    {0, 0}, {1, 1}, {1, 1}, {0, 1}, {1, 2}, {2, 2}, {2, 2},
    {1, 2}, {1, 2}, {1, 2}, {0, 0}, {1, 1}, {1, 2}, {1, 2},
};

// "[AlreadyExists] 'p'" for the mounts, "[WinError 183] …: 'p'" for the host.
PyErr exists_error(std::string_view prefix, std::string_view quoted) {
  return pyerr_new("FileExistsError", vesk_pal::cat(prefix, " ", quoted));
}

std::string quoted(std::string_view path) {
  return vesk_pal::cat("'", path, "'");
}

VmResult<Value> none_or(const vesk_pal::FsStatus& r, std::string_view path) {
  if (!r) return vesk_pal::fail(fs_error_to_exception(r.error(), path));
  return Value::none();
}

VmResult<Value> none_or(const hostfs::HostStatus& r, std::string_view path) {
  if (!r) return vesk_pal::fail(os_error_for_path(r.error(), path));
  return Value::none();
}

VmResult<Value> make_dirs(Machine& m, const std::string& path, bool exist_ok) {
  if (is_mounted_path(path)) {
    vesk_pal::FsResult<vesk_pal::FsMetadata> st = vesk_pal::fs_stat(machine_mounts(m), path);
    if (st && st->is_dir && !exist_ok)
      return vesk_pal::fail(exists_error("[AlreadyExists]", quoted(path)));
    return none_or(vesk_pal::fs_create_dir_all(machine_mounts(m), path), path);
  }
  if (std::optional<PyErr> refused = refuse_read_only_folder_change(m, path)) return vesk_pal::fail(std::move(*refused));
  hostfs::HostResult<hostfs::HostMetadata> md = hostfs::metadata(path);
  if (md && md->is_dir && !exist_ok) return vesk_pal::fail(exists_error(kWinExists, quoted(path)));
  hostfs::HostStatus r = hostfs::create_dir_all(path);
  if (!r) return vesk_pal::fail(os_error_plain(r.error(), path));
  return Value::none();
}

VmResult<Value> make_dir(Machine& m, const std::string& path) {
  if (is_mounted_path(path)) {
    if (vesk_pal::fs_exists(machine_mounts(m), path))
      return vesk_pal::fail(exists_error("[AlreadyExists]", quoted(path)));
    return none_or(vesk_pal::fs_create_dir_all(machine_mounts(m), path), path);
  }
  if (std::optional<PyErr> refused = refuse_read_only_folder_change(m, path)) return vesk_pal::fail(std::move(*refused));
  if (hostfs::metadata(path)) return vesk_pal::fail(exists_error(kWinExists, quoted(path)));
  return none_or(hostfs::create_dir(path), path);
}

VmResult<Value> rename_paths(Machine& m, const std::string& src, const std::string& dst,
                             bool refuse_existing) {
  if (is_mounted_path(src) || is_mounted_path(dst)) {
    if (refuse_existing && vesk_pal::fs_exists(machine_mounts(m), dst))
      return vesk_pal::fail(
          exists_error("[AlreadyExists]", vesk_pal::cat(quoted(src), " -> ", quoted(dst))));
    return none_or(vesk_pal::fs_rename(machine_mounts(m), src, dst), src);
  }
  if (std::optional<PyErr> refused = refuse_read_only_folder_change(m, src)) return vesk_pal::fail(std::move(*refused));
  if (std::optional<PyErr> refused = refuse_read_only_folder_change(m, dst)) return vesk_pal::fail(std::move(*refused));
  if (refuse_existing && hostfs::metadata(dst))
    return vesk_pal::fail(exists_error(kWinExists, vesk_pal::cat(quoted(src), " -> ", quoted(dst))));
  hostfs::HostStatus r = hostfs::rename_path(src, dst);
  if (!r) return vesk_pal::fail(os_error_for_rename(r.error(), src, dst));
  return Value::none();
}

VmResult<Value> list_dir(Machine& m, const std::string& path) {
  std::vector<std::string> names;
  if (is_mounted_path(path)) {
    auto entries = vesk_pal::fs_read_dir(machine_mounts(m), path);
    if (!entries) return vesk_pal::fail(fs_error_to_exception(entries.error(), path));
    for (vesk_pal::FsDirEntry& e : *entries) names.push_back(std::move(e.name));
  } else {
    auto listed = hostfs::list_dir(path);
    if (!listed) return vesk_pal::fail(os_error_for_path(listed.error(), path));
    names = std::move(*listed);
  }
  return collect_dir_names(m, std::move(names));
}

VmResult<Value> stat_path(Machine& m, const std::string& path) {
  uint64_t size = 0;
  double mtime = 0, atime = 0, ctime = 0;
  bool is_dir = false, is_file = false, readonly = false;
  if (is_mounted_path(path)) {
    auto st = vesk_pal::fs_stat(machine_mounts(m), path);
    if (!st) return vesk_pal::fail(fs_error_to_exception(st.error(), path));
    size = st->len;
    mtime = atime = ctime = st->modified ? static_cast<double>(*st->modified) : 0.0;
    is_dir = st->is_dir;
    is_file = st->is_file;
    readonly = st->read_only;
  } else {
    auto md = hostfs::metadata(path);
    if (!md) return vesk_pal::fail(os_error_for_path(md.error(), path));
    size = md->size;
    mtime = file_time_to_seconds(md->last_write);
    atime = file_time_to_seconds(md->last_access);
    ctime = file_time_to_seconds(md->creation);
    is_dir = md->is_dir && !md->is_symlink;
    is_file = !md->is_dir && !md->is_symlink;
    readonly = md->readonly;
  }
  std::vector<Value> items{bigint_to_value(m.heap, BigInt::from_uint64(size)),
                           Value::from_double(mtime),
                           Value::from_double(atime),
                           Value::from_double(ctime),
                           Value::from_bool(is_dir),
                           Value::from_bool(is_file),
                           Value::from_bool(readonly)};
  return heap_new_list(m.heap, std::move(items));
}

}  // namespace

vesk_pal::Result<std::string, hostfs::HostError> vm_current_dir(const Machine& m) {
  if (m.working_dir) return *m.working_dir;
  return hostfs::current_dir();
}

VmResult<void> vm_change_dir(Machine& m, std::string_view path) {
  if (!m.working_dir) {
    hostfs::HostStatus r = hostfs::set_current_dir(path);
    if (!r) return vesk_pal::fail(os_error_for_path(r.error(), path));
    return {};
  }
  const std::string target = hostfs::join_path(*m.working_dir, path);
  hostfs::HostResult<std::string> canonical = hostfs::canonical_path(target);
  if (!canonical) return vesk_pal::fail(os_error_for_path(canonical.error(), path));
  hostfs::HostResult<hostfs::HostMetadata> md = hostfs::metadata(*canonical, false);
  if (!md || !md->is_dir)
    return vesk_pal::fail(os_error_for_path(
        hostfs::host_error_custom(hostfs::HostErrorKind::NotADirectory, "not a directory"), path));
  m.working_dir = std::move(*canonical);
  return {};
}

Value collect_dir_names(Machine& m, std::vector<std::string> names) {
  std::stable_sort(names.begin(), names.end());
  std::vector<Value> items;
  items.reserve(names.size());
  for (std::string& n : names) items.push_back(heap_new_str(m.heap, std::move(n)));
  return heap_new_list(m.heap, std::move(items));
}

double file_time_to_seconds(std::optional<uint64_t> ticks) {
  if (!ticks || *ticks < kTicksTo1970) return 0.0;
  const uint64_t since = *ticks - kTicksTo1970;
  return static_cast<double>(since / 10000000ull) +
         static_cast<double>(since % 10000000ull) * 100 / 1e9;
}

VmResult<Value> os_function(Machine& m, uint16_t id, std::string_view q, Args args,
                            std::span<const KeywordArg> kwargs) {
  if (id < kGetcwd || id > kUnsetenv) return vesk_pal::fail(module_function_missing(q));
  const Arity a = kArity[id - kGetcwd];
  if (auto e = check_arity(q, args.size(), a.minimum, a.maximum)) return vesk_pal::fail(std::move(*e));
  switch (id) {
    case kGetcwd: {
      auto dir = vm_current_dir(m);
      return heap_new_str(m.heap, dir && vesk_pal::is_valid_utf8(*dir) ? *dir : std::string());
    }
    case kGetpid: return Value::small_int(hostfs::process_id());
    default: break;
  }
  // Every other function takes a path or a name first.
  VmResult<std::string> first = args.empty() ? VmResult<std::string>(std::string("."))
                                             : arg_to_path_text(m.heap, args[0], q);
  if (!first) return vesk_pal::fail(std::move(first.error()));
  const std::string& path = *first;
  switch (id) {
    case kMakedirs: {
      const KeywordArg* k = kwarg_find(kwargs, "exist_ok");
      return make_dirs(m, path, k && value_truth_builtin(m.heap, k->value));
    }
    case kRemove:
      if (is_mounted_path(path)) return none_or(vesk_pal::fs_remove_file(machine_mounts(m), path), path);
      if (std::optional<PyErr> refused = refuse_read_only_folder_change(m, path)) return vesk_pal::fail(std::move(*refused));
      return none_or(hostfs::remove_file(path), path);
    case kRmdir:
      if (is_mounted_path(path)) return none_or(vesk_pal::fs_remove_dir(machine_mounts(m), path), path);
      if (std::optional<PyErr> refused = refuse_read_only_folder_change(m, path)) return vesk_pal::fail(std::move(*refused));
      return none_or(hostfs::remove_dir(path), path);
    case kMkdir: return make_dir(m, path);
    case kListdir: return list_dir(m, path);
    case kStat: return stat_path(m, path);
    case kChdir: {
      if (is_mounted_path(path))
        return vesk_pal::fail(pyerr_new(
            "OSError", vesk_pal::cat("chdir does not support virtual path: '", path, "'")));
      VmResult<void> r = vm_change_dir(m, path);
      if (!r) return vesk_pal::fail(std::move(r.error()));
      return Value::none();
    }
    case kRename: case kReplace: {
      VmResult<std::string> dst = arg_to_path_text(m.heap, args[1], q);
      if (!dst) return vesk_pal::fail(std::move(dst.error()));
      return rename_paths(m, path, *dst, id == kRename);
    }
    case kGetenv: {
      // A secret reads as absent here exactly as it is missing from os.environ.
      std::optional<std::string> value =
          is_secret_variable(m, path) ? std::nullopt : hostfs::env_get(path);
      if (value && vesk_pal::is_valid_utf8(*value)) return heap_new_str(m.heap, std::move(*value));
      const Value fallback = args.size() == 2 ? args[1] : Value::none();
      incref(m.heap, fallback);
      return fallback;
    }
    case kPutenv: {
      VmResult<std::string> value =
          arg_to_path_text(m.heap, args.size() == 2 ? args[1] : Value::none(), q);
      if (!value) return vesk_pal::fail(std::move(value.error()));
      hostfs::env_set(path, *value);
      return Value::none();
    }
    case kUnsetenv:
      hostfs::env_remove(path);
      return Value::none();
    default:
      return vesk_pal::fail(module_function_missing(q));
  }
}

}  // namespace vorara_max
