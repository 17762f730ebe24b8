// The text algebra of paths: parsing both flavours, the text forms, joining, the attributes
// and the native-object operations of the path class.
#include <algorithm>

#include "cont/str_chars.h"
#include "pathlib/path_obj.h"
#include "vesk-pal/text.h"
#include "vorara-max/heap.h"
#include "vorara-max/machine.h"
#include "vorara-max/objects.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/type_name.h"

namespace vorara_max::pathlib {
namespace {

// Works on a path as a drive, a root and a list of parts, never touching the file system.
// path_parse produces that split form, path_text turns it back into text, and joining, parents,
// suffixes and comparison are built on the two. A ".." part stays as it is, since removing it
// could change the meaning where links exist. Script values come in through path_from_value or
// path_arg_coerce and go out through path_new_value, while the PathObj methods answer for a path
// already on the heap.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Empty pieces and "." are dropped, so "a//./b/" yields "a" and "b". When no separator is left,
// end becomes the size and start moves past it, which ends the loop even for empty input.
void split_parts(std::string_view rest, char sep, std::vector<std::string>& out) {
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find(sep, start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view piece = rest.substr(start, end - start);
    if (!piece.empty() && piece != ".") out.emplace_back(piece);
    start = end + 1;
  }
}

std::string anchor_of(const PathData& p) { return p.drive + p.root; }

}  // namespace

std::string_view path_type_name(const PathData& p) {
  if (p.win) return p.pure ? "PureWindowsPath" : "WindowsPath";
  return p.pure ? "PurePosixPath" : "PosixPath";
}

PathData path_parse(bool win, bool pure, std::string_view input) {
  PathData p;
  p.win = win;
  p.pure = pure;
  if (!win) {
    // Exactly two leading slashes are a root of their own: "//a" has root "//", but "/a" and
    // "///a" both have root "/".
    if (input.starts_with("//") && (input.size() == 2 || input[2] != '/'))
      p.root.append(2, '/');
    else if (input.starts_with("/"))
      p.root.push_back('/');
    // The leading slashes are passed along too; they only produce empty pieces, which split_parts
    // drops.
    split_parts(input, '/', p.parts);
    return p;
  }
  std::string text(input);
  std::replace(text.begin(), text.end(), '/', '\\');
  // This view points into the local text, which must stay alive and unchanged until split_parts
  // has copied the pieces.
  std::string_view rest = text;
  bool unc = false;
  if (text.starts_with("\\\\")) {
    const size_t server_end = text.find('\\', 2);
    if (server_end != std::string::npos && server_end > 2) {
      size_t share_end = text.find('\\', server_end + 1);
      if (share_end == std::string::npos) share_end = text.size();
      if (share_end > server_end + 1) {
        p.drive = text.substr(0, share_end);
        rest = std::string_view(text).substr(share_end);
        unc = true;
      }
    }
  } else if (text.size() >= 2 && text[1] == ':' && is_ascii_letter(text[0])) {
    // The drive does not imply a root: "C:a" has drive "C:" and an empty root, while "C:\a" also
    // gets root "\".
    p.drive = text.substr(0, 2);
    rest = std::string_view(text).substr(2);
  }
  if (unc || rest.starts_with("\\")) p.root = '\\';
  split_parts(rest, '\\', p.parts);
  return p;
}

// Separators go only between parts because the root already carries its own. That keeps "C:a"
// distinct from "C:\a". A path with no anchor and no parts reads ".", which parses back to the
// same empty form.
std::string path_text(const PathData& p) {
  std::string out = anchor_of(p);
  const char sep = p.win ? '\\' : '/';
  for (size_t i = 0; i < p.parts.size(); ++i) {
    if (i > 0) out.push_back(sep);
    out += p.parts[i];
  }
  if (out.empty()) out = '.';
  return out;
}

std::string path_as_posix_text(const PathData& p) {
  std::string out = path_text(p);
  // Limited to Windows paths, because in a POSIX path a backslash is an ordinary character of a
  // name.
  if (p.win) std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// The right side replaces as much of the left as its own anchor covers. The result keeps the left
// side's pure flag in each case, since take_right does not copy it.
PathData path_join(const PathData& left, const PathData& right) {
  PathData out = left;
  auto take_right = [&] {
    out.win = right.win;
    out.drive = right.drive;
    out.root = right.root;
    out.parts = right.parts;
  };
  if (left.win) {
    if (!right.drive.empty()) {
      // The same drive without a root continues the left path: "C:\a" joined with "c:b" gives
      // "C:\a\b", with the left spelling of the drive. "C:\b" or "D:b" replaces it instead.
      if (vesk_pal::ascii_iequals(right.drive, left.drive) && right.root.empty())
        out.parts.insert(out.parts.end(), right.parts.begin(), right.parts.end());
      else
        take_right();
      return out;
    }
    // A root without a drive restarts at the left drive: "C:\a" joined with "\b" gives "C:\b".
    if (!right.root.empty()) {
      out.win = right.win;
      out.root = right.root;
      out.parts = right.parts;
      return out;
    }
    out.parts.insert(out.parts.end(), right.parts.begin(), right.parts.end());
    return out;
  }
  if (!right.root.empty()) {
    take_right();
    return out;
  }
  out.parts.insert(out.parts.end(), right.parts.begin(), right.parts.end());
  return out;
}

PathData path_with_parts(const PathData& tmpl, std::vector<std::string> parts) {
  PathData out;
  out.win = tmpl.win;
  out.pure = tmpl.pure;
  out.drive = tmpl.drive;
  out.root = tmpl.root;
  out.parts = std::move(parts);
  return out;
}

// The name is stored as one part exactly as given, without the splitting and filtering of
// path_parse, so callers pass a single component.
PathData path_child(const PathData& p, std::string_view name) {
  std::vector<std::string> parts = p.parts;
  parts.emplace_back(name);
  return path_with_parts(p, std::move(parts));
}

// Purely textual: the parent of "a/.." is "a". A path without parts is its own parent, so a loop
// walking upwards must stop on empty parts.
PathData path_parent(const PathData& p) {
  if (p.parts.empty()) return p;
  return path_with_parts(p, std::vector<std::string>(p.parts.begin(), p.parts.end() - 1));
}

bool path_is_absolute(const PathData& p) {
  // Both are needed on Windows: "\a" still depends on the current drive and "C:a" on that drive's
  // current directory.
  if (p.win) return !p.drive.empty() && !p.root.empty();
  return !p.root.empty();
}

bool path_component_eq(bool win, std::string_view a, std::string_view b) {
  if (!win) return a == b;
  return a == b || str_chars::to_lower(a) == str_chars::to_lower(b);
}

// Uses the same lowering as path_component_eq, so Windows paths differing only in case fold to one
// text.
std::string path_folded_text(const PathData& p) {
  std::string text = path_text(p);
  return p.win ? str_chars::to_lower(text) : text;
}

std::pair<std::string, std::string> split_suffix(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {std::string(name), ""};
  // A last dot with nothing but dots before it starts no suffix: ".bashrc" and ".." come back
  // whole, while "a.tar.gz" splits into "a.tar" and ".gz".
  if (name.substr(0, dot).find_first_not_of('.') == std::string_view::npos)
    return {std::string(name), ""};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

std::optional<PathData> path_from_value(const Heap& heap, Value v) {
  const NativeHeapObject* n = heap_get<NativeHeapObject>(heap, v);
  if (!n) return std::nullopt;
  const PathObj* obj = native_cast<PathObj>(n->object.get());
  if (!obj) return std::nullopt;
  // The data is copied out, so the result does not depend on how long the heap object lives.
  return obj->d;
}

VmResult<PathData> path_arg_coerce(const Heap& heap, Value v, bool win, bool pure) {
  if (std::optional<PathData> p = path_from_value(heap, v)) {
    // With the same flavour the parts are reused. Otherwise the text is parsed again, because
    // separators differ: the single POSIX part "a\b" becomes two parts on Windows.
    if (p->win == win) {
      p->pure = pure;
      return std::move(*p);
    }
    return path_parse(win, pure, path_text(*p));
  }
  if (const StrObject* s = heap_get<StrObject>(heap, v)) return path_parse(win, pure, s->text);
  return vesk_pal::fail(pyerr_new(
      "TypeError",
      vesk_pal::cat("argument should be a str or an os.PathLike object where __fspath__ "
                    "returns a str, not '",
                    type_name(heap, v), "'")));
}

Value path_new_value(Heap& heap, PathData p) {
  return heap_alloc(heap, NativeHeapObject{std::make_unique<PathObj>(std::move(p))});
}

// Handles the attributes whose results are heap values; PathObj::get_attr covers those that are
// plain text. An empty result means that the name or the value is not handled here.
std::optional<Value> path_heap_attribute(Machine& m, Value v, std::string_view name) {
  if (name != "parts" && name != "parent" && name != "parents" && name != "suffixes")
    return std::nullopt;
  const std::optional<PathData> p = path_from_value(m.heap, v);
  if (!p) return std::nullopt;
  Heap& heap = m.heap;
  if (name == "parent") return path_new_value(heap, path_parent(*p));
  std::vector<Value> items;
  if (name == "parts") {
    // The anchor is one leading element: "C:\a\b" gives "C:\", "a", "b". A relative path starts
    // directly with its first part.
    const std::string anchor = anchor_of(*p);
    if (!anchor.empty()) items.push_back(heap_new_str(heap, anchor));
    for (const std::string& part : p->parts) items.push_back(heap_new_str(heap, part));
    return heap_new_tuple(heap, std::move(items));
  }
  if (name == "parents") {
    // One ancestor per part, nearest first: "/a/b" gives "/a" and "/", and "a/b" gives "a" and
    // ".".
    PathData at = *p;
    for (size_t i = 0; i < p->parts.size(); ++i) {
      at = path_parent(at);
      items.push_back(path_new_value(heap, at));
    }
    return heap_new_tuple(heap, std::move(items));
  }
  std::vector<std::string> found;
  std::string stem = p->parts.empty() ? std::string() : p->parts.back();
  // Suffixes come off from the right, so "a.tar.gz" collects ".gz" and then ".tar"; the reversal
  // afterwards restores reading order. Each round shortens the stem, so the loop ends.
  for (;;) {
    auto [next_stem, suffix] = split_suffix(stem);
    if (suffix.empty()) break;
    found.push_back(std::move(suffix));
    stem = std::move(next_stem);
  }
  std::reverse(found.begin(), found.end());
  for (std::string& s : found) items.push_back(heap_new_str(heap, std::move(s)));
  return heap_new_list(heap, std::move(items));
}

// --- the native-object operations ----------------------------------------------------------

std::string PathObj::debug_text() const {
  return vesk_pal::cat("PathObj(win=", d.win, ", pure=", d.pure, ", drive=", str_repr(d.drive),
                       ", root=", str_repr(d.root), ", parts=[",
                       [&] {
                         std::string out;
                         for (size_t i = 0; i < d.parts.size(); ++i) {
                           if (i) out += ", ";
                           out += str_repr(d.parts[i]);
                         }
                         return out;
                       }(),
                       "])");
}

std::string_view PathObj::type_name() const { return path_type_name(d); }

std::string PathObj::repr() const {
  return vesk_pal::cat(type_name(), "(", str_repr(path_as_posix_text(d)), ")");
}

std::optional<NativeAttrValue> PathObj::get_attr(std::string_view name) const {
  auto text = [](std::string s) { return NativeAttrValue{std::move(s)}; };
  // Without parts this is empty, so name, stem and suffix of "/" or "." are empty strings too.
  const std::string last = d.parts.empty() ? std::string() : d.parts.back();
  if (name == "drive") return text(d.drive);
  if (name == "root") return text(d.root);
  if (name == "anchor") return text(anchor_of(d));
  if (name == "name") return text(last);
  if (name == "stem") return text(split_suffix(last).first);
  if (name == "suffix") return text(split_suffix(last).second);
  return std::nullopt;
}

// The outer optional is filled in both cases; a non-empty spec is reported through the inner error
// result.
std::optional<VmResult<std::string>> PathObj::format(std::string_view spec) const {
  if (spec.empty()) return VmResult<std::string>(path_text(d));
  return VmResult<std::string>(vesk_pal::fail(pyerr_new(
      "TypeError", vesk_pal::cat("unsupported format string passed to ", type_name(),
                                 ".__format__"))));
}

std::optional<DictKey> PathObj::dict_key() const {
  // The text "{type}:{text}" alone would make a path and that str one key; the unbound
  // marker beside it is no script value, so only paths can produce this key.
  KeyTuple key;
  key.items.push_back(DictKey{KeyIdentity{Value::unbound()}});
  // The type name keeps a pure and a concrete path with equal text apart as keys, and the folded
  // text makes "C:\A" and "c:\a" the same Windows key.
  key.items.push_back(DictKey{KeyStr{vesk_pal::cat(type_name(), ":", path_folded_text(d))}});
  return DictKey{std::move(key)};
}

// Lists only the classes besides the one type_name already gives, so a pure path adds just
// PurePath.
std::vector<std::string_view> PathObj::extra_class_names() const {
  if (d.pure) return {"PurePath"};
  if (d.win) return {"Path", "PurePath", "PureWindowsPath"};
  return {"Path", "PurePath", "PurePosixPath"};
}

}  // namespace vorara_max::pathlib
