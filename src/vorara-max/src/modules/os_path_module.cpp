// The natively written functions of os.path, with Windows path rules: "/" and "\" both
// separate, a second character ":" names a drive, and a mounted path joins with "/".
#include "modules/file_errors.h"
#include "modules/file_object.h"
#include "modules/path_text.h"
#include "modules/module_support.h"
#include "vesk-pal/fs/fs_ops.h"
#include "vesk-pal/text.h"
#include "vorara-max/machine.h"

namespace vorara_max {
namespace {

namespace hostfs = platform_hostfs;
using Args = std::span<const Value>;

enum OsPathId : uint16_t {
  kJoin = 46, kExists, kIsfile, kIsdir, kDirname, kBasename, kAbspath, kExpanduser, kSplitext,
  kGetsize,
};

bool is_sep(char c) {
  return c == '/' || c == '\\';
}

}  // namespace

std::optional<size_t> path_last_separator(std::string_view text) {
  for (size_t i = text.size(); i > 0; --i)
    if (is_sep(text[i - 1])) return i - 1;
  return std::nullopt;
}

size_t path_trim_trailing_separators(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && is_sep(text[n - 1])) --n;
  return n;
}

bool path_starts_with_separator(std::string_view text) {
  return !text.empty() && is_sep(text.front());
}

bool path_ends_with_separator(std::string_view text) {
  return !text.empty() && is_sep(text.back());
}

size_t path_skip_leading_dots(std::string_view name) {
  size_t i = 0;
  while (i < name.size() && name[i] == '.') ++i;
  return name.size() - i;
}

std::string path_join(std::span<const std::string> parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (out.empty() || is_mounted_path(part) || path_starts_with_separator(part) ||
        (part.size() >= 2 && part[1] == ':')) {
      out = part;
      continue;
    }
    if (!path_ends_with_separator(out)) out.push_back(is_mounted_path(out) ? '/' : '\\');
    out += part;
  }
  return out;
}

std::string path_dirname(std::string_view path) {
  const std::optional<size_t> sep = path_last_separator(path);
  if (!sep) return {};
  const std::string_view head = path.substr(0, *sep + 1);
  const std::string_view trimmed = head.substr(0, path_trim_trailing_separators(head));
  if (trimmed.empty() || trimmed.back() == ':') return std::string(head);
  return std::string(trimmed);
}

std::string path_basename(std::string_view path) {
  const std::optional<size_t> sep = path_last_separator(path);
  return std::string(sep ? path.substr(*sep + 1) : path);
}

std::pair<std::string, std::string> path_splitext(std::string_view path) {
  const std::optional<size_t> sep = path_last_separator(path);
  const size_t name_start = sep ? *sep + 1 : 0;
  const std::string_view name = path.substr(name_start);
  const size_t rest_start = name_start + name.size() - path_skip_leading_dots(name);
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot < rest_start) return {std::string(path), {}};
  return {std::string(path.substr(0, dot)), std::string(path.substr(dot))};
}

VmResult<Value> os_path_function(Machine& m, uint16_t id, std::string_view q, Args args) {
  if (id == kJoin) {
    if (args.empty())
      return vesk_pal::fail(pyerr_new("TypeError", "join() missing 1 required positional argument"));
    std::vector<std::string> parts;
    parts.reserve(args.size());
    for (Value a : args) {
      VmResult<std::string> t = arg_to_path_text(m.heap, a, q);
      if (!t) return vesk_pal::fail(std::move(t.error()));
      parts.push_back(std::move(*t));
    }
    return heap_new_str(m.heap, path_join(parts));
  }
  if (id < kJoin || id > kGetsize) return vesk_pal::fail(module_function_missing(q));
  if (auto e = check_arity(q, args.size(), 1, 1)) return vesk_pal::fail(std::move(*e));
  VmResult<std::string> text = arg_to_path_text(m.heap, args[0], q);
  if (!text) return vesk_pal::fail(std::move(text.error()));
  const std::string& path = *text;
  const bool mounted = is_mounted_path(path);
  switch (id) {
    case kExists:
      if (mounted) return Value::from_bool(vesk_pal::fs_exists(machine_mounts(m), path));
      return Value::from_bool(hostfs::metadata(path).has_value());
    case kIsfile: case kIsdir: {
      if (mounted) {
        auto st = vesk_pal::fs_stat(machine_mounts(m), path);
        return Value::from_bool(st && (id == kIsfile ? st->is_file : st->is_dir));
      }
      auto md = hostfs::metadata(path);
      return Value::from_bool(md && (id == kIsfile ? md->is_file : md->is_dir));
    }
    case kDirname: return heap_new_str(m.heap, path_dirname(path));
    case kBasename: return heap_new_str(m.heap, path_basename(path));
    case kSplitext: {
      auto [root, ext] = path_splitext(path);
      return heap_new_tuple(m.heap, {heap_new_str(m.heap, std::move(root)),
                                     heap_new_str(m.heap, std::move(ext))});
    }
    case kAbspath: {
      if (hostfs::is_absolute(path)) return heap_new_str(m.heap, path);
      auto cwd = vm_current_dir(m);
      if (!cwd) return vesk_pal::fail(os_error_to_exception(cwd.error(), std::nullopt));
      return heap_new_str(m.heap, hostfs::join_path(*cwd, path));
    }
    case kExpanduser: {
      if (path != "~" && !path.starts_with("~/") && !path.starts_with("~\\"))
        return heap_new_str(m.heap, path);
      std::optional<std::string> home = hostfs::env_get("USERPROFILE");
      if (!home || !vesk_pal::is_valid_utf8(*home)) home = hostfs::env_get("HOME");
      if (!home || !vesk_pal::is_valid_utf8(*home)) home = std::string();
      return heap_new_str(m.heap, *home + path.substr(1));
    }
    case kGetsize: {
      if (mounted) {
        auto st = vesk_pal::fs_stat(machine_mounts(m), path);
        if (!st) return vesk_pal::fail(fs_error_to_exception(st.error(), path));
        return bigint_to_value(m.heap, BigInt::from_uint64(st->len));
      }
      auto md = hostfs::metadata(path);
      if (!md) return vesk_pal::fail(os_error_for_path(md.error(), path));
      return bigint_to_value(m.heap, BigInt::from_uint64(md->size));
    }
    default:
      return vesk_pal::fail(module_function_missing(q));
  }
}

}  // namespace vorara_max
