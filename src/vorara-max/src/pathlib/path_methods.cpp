// The script-visible methods of pure paths and the method table of the path class.
#include <algorithm>

#include "pathlib/path_methods.h"
#include "vesk-pal/text.h"
#include "vorara-max/heap.h"
#include "vorara-max/machine.h"
#include "vorara-max/objects.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/type_name.h"

namespace vorara_max::pathlib {

// Backs the methods that scripts call on path values, with kPathMethods tying script names and
// signatures to functions. A method typically fetches its receiver through self_path, coerces the
// other operand to the receiver's flavour and purity, works on PathData and wraps the outcome in a
// new heap value; the receiver is not changed. self_path does no check of its own, so it must be
// given a path value, and the reference it returns points into that heap object. Failures travel
// back as Python exceptions inside VmResult, with VESK_TRY passing them on.
const PathData& self_path(const Machine& m, Value self) {
  return static_cast<const PathObj&>(*heap_get<NativeHeapObject>(m.heap, self)->object).d;
}

namespace {

// A missing argument becomes None, which the callers then handle like any other value of the wrong
// type.
Value other_arg(const BoundArgs& args, std::string_view name) {
  return bound_args_get(args, name).value_or(Value::none());
}

PyErr type_error(std::string message) { return pyerr_new("TypeError", std::move(message)); }
PyErr value_error(std::string message) { return pyerr_new("ValueError", std::move(message)); }

bool is_str_or_path(const Heap& heap, Value v) {
  return heap_get<StrObject>(heap, v) || path_from_value(heap, v);
}

VmResult<Value> truediv(Machine& m, Value self, const BoundArgs& args) {
  const PathData& p = self_path(m, self);
  const Value other = other_arg(args, "other");
  // Checked before coercion so that the error names the operator and both operand types.
  if (!is_str_or_path(m.heap, other))
    return vesk_pal::fail(type_error(vesk_pal::cat("unsupported operand type(s) for /: '",
                                                   path_type_name(p), "' and '",
                                                   type_name(m.heap, other), "'")));
  const PathData right = VESK_TRY(path_arg_coerce(m.heap, other, p.win, p.pure));
  return path_new_value(m.heap, path_join(p, right));
}

// Handles a str on the left of the slash. The operands swap places: the text becomes the left path
// and self is joined onto it.
VmResult<Value> rtruediv(Machine& m, Value self, const BoundArgs& args) {
  const PathData& p = self_path(m, self);
  const Value other = other_arg(args, "other");
  if (!heap_get<StrObject>(m.heap, other))
    return vesk_pal::fail(type_error(vesk_pal::cat("unsupported operand type(s) for /: '",
                                                   type_name(m.heap, other), "' and '",
                                                   path_type_name(p), "'")));
  const PathData left = VESK_TRY(path_arg_coerce(m.heap, other, p.win, p.pure));
  return path_new_value(m.heap, path_join(left, p));
}

// The order matters: compare uses these values as indexes into its table of operator texts.
enum class Op { Eq, Lt, Le, Gt, Ge };

// One body serves the five comparisons, with the operator fixed at compile time. Purity plays no
// part, so a pure and a concrete path of the same flavour can be equal.
template <Op op>
VmResult<Value> compare(Machine& m, Value self, const BoundArgs& args) {
  const PathData& p = self_path(m, self);
  const Value other = other_arg(args, "other");
  const std::optional<PathData> q = path_from_value(m.heap, other);
  if (!q || q->win != p.win) {
    // Equality with a non-path or with the other flavour is simply False, whereas an ordering
    // between them is a TypeError.
    if constexpr (op == Op::Eq) {
      return Value::from_bool(false);
    } else {
      // Indexed by Op: Op::Le is 2 and picks "<=".
      constexpr std::string_view texts[] = {"==", "<", "<=", ">", ">="};
      return vesk_pal::fail(type_error(vesk_pal::cat(
          "'", texts[static_cast<int>(op)], "' not supported between instances of '",
          path_type_name(p), "' and '", type_name(m.heap, other), "'")));
    }
  }
  // Folding makes the Windows flavour ignore case, so "C:\A" equals "c:\a". One three-way result
  // then answers whichever operator was asked.
  const int c = path_folded_text(p).compare(path_folded_text(*q));
  switch (op) {
    case Op::Eq: return Value::from_bool(c == 0);
    case Op::Lt: return Value::from_bool(c < 0);
    case Op::Le: return Value::from_bool(c <= 0);
    case Op::Gt: return Value::from_bool(c > 0);
    case Op::Ge: return Value::from_bool(c >= 0);
  }
  return Value::from_bool(false);
}

VmResult<Value> fspath(Machine& m, Value self, const BoundArgs&) {
  return heap_new_str(m.heap, path_text(self_path(m, self)));
}

VmResult<Value> joinpath(Machine& m, Value self, const BoundArgs& args) {
  // A copy, since the loop replaces it after each argument; with no arguments the result equals
  // self.
  PathData p = self_path(m, self);
  for (Value v : args.extra_positional) {
    const PathData right = VESK_TRY(path_arg_coerce(m.heap, v, p.win, p.pure));
    p = path_join(p, right);
  }
  return path_new_value(m.heap, std::move(p));
}

VmResult<Value> as_posix(Machine& m, Value self, const BoundArgs&) {
  return heap_new_str(m.heap, path_as_posix_text(self_path(m, self)));
}

VmResult<Value> is_absolute(Machine& m, Value self, const BoundArgs&) {
  return Value::from_bool(path_is_absolute(self_path(m, self)));
}

// Replaces the last part, for with_name, with_stem and with_suffix alike, so they share its checks
// on the name. A path without parts, such as a bare root, has no name to replace and fails with
// ValueError.
VmResult<PathData> path_with_name(const PathData& p, std::string_view name) {
  if (p.parts.empty())
    return vesk_pal::fail(value_error(vesk_pal::cat(
        path_type_name(p), "(", str_repr(path_as_posix_text(p)), ") has an empty name")));
  // A separator would turn one part into two and break the rule that parts are single names. The
  // backslash is refused for the Windows flavour alone, as it is an ordinary character in a Posix
  // name.
  const bool bad = name.empty() || name == "." || name.find('/') != std::string_view::npos ||
                   (p.win && name.find('\\') != std::string_view::npos);
  if (bad) return vesk_pal::fail(value_error("Invalid name " + str_repr(name)));
  PathData out = p;
  out.parts.back() = std::string(name);
  return out;
}

// Gives an empty name for a path without parts, leaving path_with_name to report that case.
std::string last_name(const PathData& p) { return p.parts.empty() ? "" : p.parts.back(); }

VmResult<Value> with_name(Machine& m, Value self, const BoundArgs& args) {
  const std::string name = VESK_TRY(arg_to_string(args, m.heap, "name"));
  return path_new_value(m.heap, VESK_TRY(path_with_name(self_path(m, self), name)));
}

VmResult<Value> with_stem(Machine& m, Value self, const BoundArgs& args) {
  const std::string stem = VESK_TRY(arg_to_string(args, m.heap, "stem"));
  const PathData& p = self_path(m, self);
  // Keeps the old suffix: stem "draft" on "notes.txt" gives "draft.txt".
  const std::string name = stem + split_suffix(last_name(p)).second;
  return path_new_value(m.heap, VESK_TRY(path_with_name(p, name)));
}

VmResult<Value> with_suffix(Machine& m, Value self, const BoundArgs& args) {
  const std::string suffix = VESK_TRY(arg_to_string(args, m.heap, "suffix"));
  const PathData& p = self_path(m, self);
  // An empty suffix is allowed and removes the present one. Otherwise it must start with a dot and
  // have something after it, so "md" and "." both fail, while ".md" turns "a.txt" into "a.md".
  const bool ok = suffix.empty() ||
                  (suffix.starts_with(".") && suffix.size() > 1 &&
                   suffix.find('/') == std::string::npos &&
                   !(p.win && suffix.find('\\') != std::string::npos));
  if (!ok) return vesk_pal::fail(value_error("Invalid suffix " + str_repr(suffix)));
  const std::string name = split_suffix(last_name(p)).first + suffix;
  return path_new_value(m.heap, VESK_TRY(path_with_name(p, name)));
}

// Self's parts after other's, when other is an ancestor of self (or self itself).
std::optional<std::vector<std::string>> relative_parts(const PathData& self, const PathData& other) {
  // Drive and root must agree as well as the parts, so a relative "a" is no ancestor of "/a/b".
  if (!path_component_eq(self.win, self.drive + self.root, other.drive + other.root))
    return std::nullopt;
  // Also keeps the loop below from indexing past the end of self.parts.
  if (other.parts.size() > self.parts.size()) return std::nullopt;
  for (size_t i = 0; i < other.parts.size(); ++i)
    if (!path_component_eq(self.win, self.parts[i], other.parts[i])) return std::nullopt;
  // For "/a/b/c" and "/a" this leaves "b" and "c". Equal paths leave an empty vector, which is
  // still a value and so differs from the nullopt of a mismatch.
  return std::vector<std::string>(self.parts.begin() + static_cast<ptrdiff_t>(other.parts.size()),
                                  self.parts.end());
}

VmResult<Value> relative_to(Machine& m, Value self, const BoundArgs& args) {
  const PathData& p = self_path(m, self);
  const PathData other = VESK_TRY(path_arg_coerce(m.heap, other_arg(args, "other"), p.win, p.pure));
  std::optional<std::vector<std::string>> rest = relative_parts(p, other);
  if (!rest)
    return vesk_pal::fail(value_error(vesk_pal::cat(str_repr(path_text(p)),
                                                    " is not in the subpath of ",
                                                    str_repr(path_text(other)))));
  PathData out = path_with_parts(p, std::move(*rest));
  // What remains follows an ancestor, so it must not keep the anchor: "/a/b" relative to "/a" is
  // "b", not "/b".
  out.drive.clear();
  out.root.clear();
  return path_new_value(m.heap, std::move(out));
}

// Asks whether relative_parts found an answer, not whether any parts remain, so a path is relative
// to itself. An argument that can't be coerced is still an error rather than False.
VmResult<Value> is_relative_to(Machine& m, Value self, const BoundArgs& args) {
  const PathData& p = self_path(m, self);
  const PathData other = VESK_TRY(path_arg_coerce(m.heap, other_arg(args, "other"), p.win, p.pure));
  return Value::from_bool(relative_parts(p, other).has_value());
}

VmResult<Value> as_uri(Machine& m, Value self, const BoundArgs&) {
  const PathData& p = self_path(m, self);
  std::string uri;
  if (p.win && !p.drive.empty() && !p.root.empty())
    uri = (p.drive.size() == 2 ? "file:///" : "file:") + path_as_posix_text(p);
  else if (!p.win && !p.root.empty())
    uri = "file://" + path_as_posix_text(p);
  else
    return vesk_pal::fail(value_error("relative path can't be expressed as a file URI"));
  vesk_pal::replace_all(uri, " ", "%20");
  return heap_new_str(m.heap, std::move(uri));
}

// Rows hold the script name, the signature text and the function. The parameter names in the
// signature have to agree with the names the bodies look up, such as "other" or "suffix"; extra
// arguments of joinpath(*args) arrive in extra_positional. The defaults 511 and 438 are octal 777
// and 666.
constexpr NativeMethod kPathMethods[] = {
    {"__truediv__", "__truediv__(other)", &truediv},
    {"__rtruediv__", "__rtruediv__(other)", &rtruediv},
    {"__eq__", "__eq__(other)", &compare<Op::Eq>},
    {"__lt__", "__lt__(other)", &compare<Op::Lt>},
    {"__le__", "__le__(other)", &compare<Op::Le>},
    {"__gt__", "__gt__(other)", &compare<Op::Gt>},
    {"__ge__", "__ge__(other)", &compare<Op::Ge>},
    {"__fspath__", "__fspath__()", &fspath},
    {"joinpath", "joinpath(*args)", &joinpath},
    {"as_posix", "as_posix()", &as_posix},
    {"is_absolute", "is_absolute()", &is_absolute},
    {"with_name", "with_name(name)", &with_name},
    {"with_stem", "with_stem(stem)", &with_stem},
    {"with_suffix", "with_suffix(suffix)", &with_suffix},
    {"relative_to", "relative_to(other)", &relative_to},
    {"is_relative_to", "is_relative_to(other)", &is_relative_to},
    {"as_uri", "as_uri()", &as_uri},
    {"exists", "exists()", &path_exists},
    {"is_file", "is_file()", &path_is_file},
    {"is_dir", "is_dir()", &path_is_dir},
    {"is_symlink", "is_symlink()", &path_is_symlink},
    {"stat", "stat()", &path_stat},
    {"mkdir", "mkdir(mode=511, parents=False, exist_ok=False)", &path_mkdir},
    {"rmdir", "rmdir()", &path_rmdir},
    {"unlink", "unlink(missing_ok=False)", &path_unlink},
    {"touch", "touch(mode=438, exist_ok=True)", &path_touch},
    {"rename", "rename(target)", &path_rename},
    {"replace", "replace(target)", &path_replace},
    {"read_text", "read_text(encoding=None, errors=None, newline=None)", &path_read_text},
    {"write_text", "write_text(data, encoding=None, errors=None, newline=None)", &path_write_text},
    {"read_bytes", "read_bytes()", &path_read_bytes},
    {"write_bytes", "write_bytes(data)", &path_write_bytes},
    {"iterdir", "iterdir()", &path_iterdir},
    {"glob", "glob(pattern)", &path_glob_method},
    {"rglob", "rglob(pattern)", &path_rglob_method},
    {"resolve", "resolve(strict=False)", &path_resolve},
    {"absolute", "absolute()", &path_absolute_method},
    {"expanduser", "expanduser()", &path_expanduser},
    {"samefile", "samefile(other_path)", &path_samefile},
    {"open", "open(mode='r', buffering=-1, encoding=None, errors=None, newline=None)", &path_open},
};

}  // namespace

// The same table serves both flavours and both purities, so a pure path finds glob here too; it is
// the body that refuses it. The span stays valid because the table is a constant with static
// lifetime.
std::span<const NativeMethod> PathObj::methods() const { return kPathMethods; }

}  // namespace vorara_max::pathlib
