// The pathlib module: the six path classes, Path.cwd() and Path.home(), and the path text
// that other modules accept in place of a str.
#include "modules/file_errors.h"
#include "modules/module_support.h"
#include "pathlib/path_methods.h"
#include "platform-hostfs/hostfs.h"
#include "vesk-pal/text.h"
#include "vorara-max/heap.h"
#include "vorara-max/machine.h"

namespace vorara_max {

// Builds path values for scripts from arguments, the current directory or the home directory, and
// gives other modules the text of a path value, or nullopt for a value that is no path. The
// script-visible constructors in kPathlibEntries pass through construct to path_new, which fixes
// flavour and purity for the whole join.
std::optional<std::string> path_object_text(const Heap& heap, Value v) {
  if (std::optional<pathlib::PathData> p = pathlib::path_from_value(heap, v))
    return pathlib::path_text(*p);
  return std::nullopt;
}

namespace pathlib {

VmResult<Value> path_new(Machine& m, std::span<const Value> args, bool win, bool pure) {
  // Starts from the parse of an empty text, which is also the result when there are no arguments.
  PathData p = path_parse(win, pure, "");
  for (Value v : args) p = path_join(p, VESK_TRY(path_arg_coerce(m.heap, v, win, pure)));
  return path_new_value(m.heap, std::move(p));
}

VmResult<Value> path_cwd(Machine& m) {
  auto dir = vm_current_dir(m);
  if (!dir) return vesk_pal::fail(os_error_to_exception(dir.error(), std::nullopt));
  // Bytes that aren't valid UTF-8 are replaced, not refused, unlike in path_home.
  return path_new_value(m.heap, path_parse(true, false, vesk_pal::utf8_lossy(*dir)));
}

VmResult<Value> path_home(Machine& m) {
  const std::optional<std::string> home = platform_hostfs::env_get("USERPROFILE");
  // An unset variable and one that isn't valid UTF-8 end in the same RuntimeError.
  if (!home || !vesk_pal::is_valid_utf8(*home))
    return vesk_pal::fail(pyerr_new("RuntimeError", "Could not determine home directory."));
  return path_new_value(m.heap, path_parse(true, false, *home));
}

namespace {

// Flavour and purity are template arguments because a table entry's function receives just the
// machine and the bound arguments.
template <bool win, bool pure>
VmResult<Value> construct(Machine& m, const BoundArgs& args) {
  return path_new(m, args.extra_positional, win, pure);
}

VmResult<Value> cwd_entry(Machine& m, const BoundArgs&) { return path_cwd(m); }
VmResult<Value> home_entry(Machine& m, const BoundArgs&) { return path_home(m); }

// Path and PurePath share their functions with the Windows classes, so the unqualified names give
// the Windows flavour.
constexpr NativeEntry kPathlibEntries[] = {
    {"Path(*args)", &construct<true, false>, true},
    {"PurePath(*args)", &construct<true, true>, true},
    {"WindowsPath(*args)", &construct<true, false>, true},
    {"PureWindowsPath(*args)", &construct<true, true>, true},
    {"PosixPath(*args)", &construct<false, false>, true},
    {"PurePosixPath(*args)", &construct<false, true>, true},
    {"Path.cwd()", &cwd_entry},
    {"Path.home()", &home_entry},
};

}  // namespace

std::span<const NativeEntry> pathlib_module_entries() { return kPathlibEntries; }

}  // namespace pathlib
}  // namespace vorara_max
