// pathlib's path objects: one native class in Windows and Posix flavours, concrete or pure,
// with the text algebra, the file-system methods, globbing and the module's constructors.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorara-max/binding/native_table.h"
#include "vorara-max/errors.h"
#include "vorara-max/native.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Heap;
struct Machine;

namespace pathlib {

// The text of a path: the anchor (drive, root) and the parts after it. Parts are never empty
// nor "."; ".." stays where it was written.
struct PathData {
  bool win = true;
  bool pure = false;
  std::string drive;
  std::string root;
  std::vector<std::string> parts;
};

class PathObj final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x5061746850617468ull, 0x6f626a5f76726d78ull};
  PathData d;

  explicit PathObj(PathData data) : d(std::move(data)) {}
  NativeTypeId type_id() const override { return kTypeId; }
  std::string debug_text() const override;
  std::string_view type_name() const override;
  std::string repr() const override;
  std::optional<NativeAttrValue> get_attr(std::string_view name) const override;
  std::optional<VmResult<std::string>> format(std::string_view spec) const override;
  std::optional<DictKey> dict_key() const override;
  std::span<const NativeMethod> methods() const override;
  std::vector<std::string_view> extra_class_names() const override;
};

// The result of Path.stat().
struct StatData {
  uint64_t size = 0;
  double mtime = 0.0, atime = 0.0, ctime = 0.0;
  uint64_t mode = 33206;
};

class Stat final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x5061746850617468ull, 0x737461745f726573ull};
  StatData s;

  explicit Stat(StatData data) : s(data) {}
  NativeTypeId type_id() const override { return kTypeId; }
  std::string_view type_name() const override { return "stat_result"; }
  std::string repr() const override;
  std::optional<NativeAttrValue> get_attr(std::string_view name) const override;
};

// --- text algebra --------------------------------------------------------------------------

std::string_view path_type_name(const PathData& p);
PathData path_parse(bool win, bool pure, std::string_view text);
std::string path_text(const PathData& p);
std::string path_as_posix_text(const PathData& p);
PathData path_join(const PathData& left, const PathData& right);
PathData path_with_parts(const PathData& tmpl, std::vector<std::string> parts);
PathData path_child(const PathData& p, std::string_view name);
PathData path_parent(const PathData& p);
bool path_is_absolute(const PathData& p);
// Byte equality for Posix; equality after full Unicode lower-casing for Windows.
bool path_component_eq(bool win, std::string_view a, std::string_view b);
// The text as compared and keyed: lower-cased for the Windows flavour.
std::string path_folded_text(const PathData& p);
// (stem, suffix) of a name; a name ending in a dot has the suffix ".".
std::pair<std::string, std::string> split_suffix(std::string_view name);

// A copy of the path behind a value, or none when the value is not a path.
std::optional<PathData> path_from_value(const Heap& heap, Value v);
// A path of the requested flavour and purity from a path or a str; TypeError otherwise.
VmResult<PathData> path_arg_coerce(const Heap& heap, Value v, bool win, bool pure);
Value path_new_value(Heap& heap, PathData p);

// parts, parent, parents and suffixes of a path value (they build heap objects); none for
// other names and other values.
std::optional<Value> path_heap_attribute(Machine& m, Value v, std::string_view name);

// --- file system ---------------------------------------------------------------------------

VmResult<PathData> path_absolute(const PathData& p);
// AttributeError "'{type}' object has no attribute '{method}'" on a pure path.
std::optional<PyErr> refuse_pure(const PathData& p, std::string_view method);

// --- globbing ------------------------------------------------------------------------------

bool glob_match(std::string_view name, std::string_view segment, bool ci);
void glob_walk(const PathData& base, std::span<const std::string> segments,
               std::vector<PathData>& found);

// The method bodies, for the method table.
VmResult<Value> path_glob_method(Machine& m, Value self, const BoundArgs& args);
VmResult<Value> path_rglob_method(Machine& m, Value self, const BoundArgs& args);

// --- constructors --------------------------------------------------------------------------

VmResult<Value> path_new(Machine& m, std::span<const Value> args, bool win, bool pure);
VmResult<Value> path_cwd(Machine& m);
VmResult<Value> path_home(Machine& m);

std::span<const NativeEntry> pathlib_module_entries();

}  // namespace pathlib
}  // namespace vorara_max
