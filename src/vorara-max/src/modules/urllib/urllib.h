// The urllib modules: urllib.parse (quoting, query strings, splitting and joining, the result
// class `Parsed`), urllib.request (`Request`, `Response`, urlopen over the runtime's HTTP
// client), urllib.error and the package `urllib` that hands the three out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorara-max/binding/native_table.h"
#include "vorara-max/errors.h"
#include "vorara-max/heap.h"
#include "vorara-max/native.h"

namespace vorara_max::urllib_module {

// A str as it is; bytes or bytearray decoded as UTF-8 with replacement; anything else
// TypeError "{param} 要是 str 或 bytes，不是 {type}".
VmResult<std::string> arg_str_or_bytes(const Heap& heap, Value v, std::string_view param);

// Without characters of the White_Space property at either end.
std::string_view trim_white_space(std::string_view text);

std::string quote_bytes(std::string_view data, std::string_view safe, bool plus);
std::string percent_decode(std::string_view text, bool plus);

struct UrlParts {
  std::string scheme, netloc, path, query, fragment;
};
UrlParts url_split(std::string_view url, std::string_view default_scheme, bool allow_fragments);
std::string url_unsplit(std::string_view scheme, std::string_view netloc, std::string_view path,
                        std::string_view params, std::string_view query, std::string_view fragment, bool six);
std::string remove_dot_segments(std::string_view path);
std::string url_join(std::string_view base, std::string_view url);

// Both result classes: SplitResult (five fields) and ParseResult (six, with params).
class Parsed final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x766f726172612e75ull, 0x726c706172736501ull};
  enum Field { Scheme, Netloc, Path, Params, Query, Fragment };

  Parsed(Heap& heap, std::array<std::string, 6> fields, bool six);

  NativeTypeId type_id() const override { return kTypeId; }
  std::string_view type_name() const override { return six_ ? "ParseResult" : "SplitResult"; }
  std::string repr() const override;
  void references(std::vector<Value>& out) const override { out.insert(out.end(), items_.begin(), items_.end()); }
  std::optional<uint64_t> length() const override { return items_.size(); }
  NativeIterStep iterate(uint64_t position) const override;
  std::optional<NativeAttrValue> get_attr(std::string_view name) const override;
  std::optional<DictKey> dict_key() const override;
  std::span<const NativeMethod> methods() const override;

  // (name, text) in field order; params only for a ParseResult.
  std::vector<std::pair<std::string_view, const std::string*>> fields() const;
  const std::string& field(Field f) const { return fields_[f]; }
  bool six() const { return six_; }

 private:
  Heap* heap_;
  std::array<std::string, 6> fields_;
  bool six_;
  std::vector<Value> items_;  // one str per field, held
};

// Raises a builtin exception class (RuntimeError when the table lacks it) whose one argument
// is `message`, with the attributes given (their references pass in), as the pending
// exception; the returned error stands for it.
PyErr raise_with_attrs(Machine& m, std::string_view cls, std::string message,
                       std::vector<std::pair<std::string, Value>> attrs);

NativeModuleRow package_row();
NativeModuleRow parse_row();
NativeModuleRow request_row();
NativeModuleRow error_row();

}  // namespace vorara_max::urllib_module
