// The re module's native objects, Pattern and Match, and the operations both the module
// functions and the Pattern methods share.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "vorara-max/binding/native_table.h"
#include "vorara-max/errors.h"
#include "vorara-max/heap.h"
#include "vorara-max/modules/re_engine.h"
#include "vorara-max/native.h"

namespace vorara_max::re {

using Names = std::vector<std::pair<std::string, uint64_t>>;

class PatternObject final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x72652e5061747465ull, 0x726e000000000001ull};
  PatternObject(std::shared_ptr<const Regex> regex, std::string text)
      : regex(std::move(regex)), text(std::move(text)) {}
  NativeTypeId type_id() const override { return kTypeId; }
  std::string_view type_name() const override { return "Pattern"; }
  std::string debug_text() const override;
  std::string repr() const override;
  std::optional<NativeAttrValue> get_attr(std::string_view name) const override;
  std::span<const NativeMethod> methods() const override;

  // Shared read-only by every call that runs it.
  std::shared_ptr<const Regex> regex;
  std::string text;
};

class MatchObject final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x72652e4d61746368ull, 0x0000000000000001ull};
  // Takes a new reference to `string`.
  MatchObject(Heap& heap, Value string, Spans spans, std::shared_ptr<const Regex> regex,
              uint64_t pos, uint64_t endpos);
  ~MatchObject() override = default;
  NativeTypeId type_id() const override { return kTypeId; }
  std::string_view type_name() const override { return "Match"; }
  std::string debug_text() const override;
  std::string repr() const override;
  void references(std::vector<Value>& out) const override { out.push_back(string); }
  std::optional<NativeAttrValue> get_attr(std::string_view name) const override;
  std::span<const NativeMethod> methods() const override;

  // The text of characters [a, b) of `string`.
  std::string slice(uint64_t a, uint64_t b) const;

  Heap* heap;
  Value string;
  Spans spans;
  std::shared_ptr<const Regex> regex;  // for its group names
  uint64_t pos;
  uint64_t endpos;
};

// The parts of a replacement template: literal text or a group number.
struct TemplatePiece {
  std::string text;
  std::optional<uint64_t> group;
};
VmResult<std::vector<TemplatePiece>> parse_template(std::u32string_view tmpl, const Regex& regex);
// The pieces over one match; a group that took no part contributes nothing.
template <class Slice>
void expand_pieces_into(std::string& out, std::span<const TemplatePiece> pieces, const Spans& spans,
                        Slice slice) {
  for (const TemplatePiece& p : pieces) {
    if (!p.group) {
      out += p.text;
    } else if (*p.group < spans.size() && spans[*p.group]) {
      out += slice(spans[*p.group]->first, spans[*p.group]->second);
    }
  }
}
template <class Slice>
std::string expand_pieces(std::span<const TemplatePiece> pieces, const Spans& spans, Slice slice) {
  std::string out;
  expand_pieces_into(out, pieces, spans, slice);
  return out;
}

Value new_match_object(Heap& heap, Value string, Spans spans,
                       std::shared_ptr<const Regex> regex, uint64_t pos, uint64_t endpos);

// op + "：expected string or bytes-like object, got '{type}'" for anything but a str.
VmResult<std::string> text_arg(const Heap& heap, Value v, std::string_view op);
PyErr text_arg_error(const Heap& heap, Value v, std::string_view op);

// The module's entries and attribute hook.
std::span<const NativeEntry> module_entries();
std::optional<Value> module_re_getattr(Machine& m, std::string_view name);

// The body of every search, match … split call after the pattern is known. `is_method`
// says whether the signature has the Pattern methods' pos and endpos.
VmResult<Value> run_regex_op(Machine& m, const std::shared_ptr<const Regex>& regex,
                             std::string_view op, const BoundArgs& args, bool is_method);

}  // namespace vorara_max::re
