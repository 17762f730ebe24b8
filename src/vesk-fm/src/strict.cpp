// Checked field access: the rules a definition block must follow, typed getters, and the
// Chinese messages (with spelling suggestions) that point the author at the line and field.
#include "vesk-fm/strict.h"

#include <algorithm>
#include <unordered_map>

#include "unicode.h"
#include "vesk-pal/text.h"

namespace vesk_fm {

using vesk_pal::cat;
using vesk_pal::fail;
using vesk_pal::Result;

namespace {

// Lines are stored counting from zero and shown counting from one.
std::string line_prefix(size_t line) { return cat("第 ", line + 1, " 行："); }

bool contains_name(const std::vector<std::string_view>& names, std::string_view name) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

}  // namespace

// Levenshtein distance in code points rather than bytes, keeping one row of the table. Before each
// character of a, row[j] holds the distance between the part of a already read and the first j
// characters of b. A swap costs two: "nmae" against "name" gives 2.
size_t fm_edit_distance(std::string_view a, std::string_view b) {
  // b is decoded up front because each character of a is compared with all of it, while a is read
  // once.
  std::vector<char32_t> bs;
  bs.reserve(b.size());
  for (size_t pos = 0; pos < b.size();) bs.push_back(unicode::next(b, pos));
  std::vector<size_t> row(bs.size() + 1);
  for (size_t j = 0; j < row.size(); ++j) row[j] = j;
  size_t i = 0;
  for (size_t pos = 0; pos < a.size(); ++i) {
    char32_t ca = unicode::next(a, pos);
    // Holds the previous row's value at j - 1, which the inner loop has already overwritten in the
    // row by the time it is needed.
    size_t diagonal = row[0];
    row[0] = i + 1;
    for (size_t j = 1; j < row.size(); ++j) {
      size_t above = row[j];
      size_t substitute = diagonal + (ca == bs[j - 1] ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, substitute});
      diagonal = above;
    }
  }
  return row.back();
}

// Lowers only the candidate, so the caller must pass the name already lowered. The candidate is
// returned in its own spelling.
std::pair<size_t, std::string_view> fm_score_candidate(std::string_view lowered_name,
                                                       std::string_view candidate) {
  return {fm_edit_distance(lowered_name, unicode::lower(candidate)), candidate};
}

// Builds the tail of an "unknown name" message: the nearest candidate if one is close enough,
// otherwise the list of all candidates. The comparison ignores case, but the candidate is shown as
// it is spelled.
std::string fields_suggestion(std::string_view name, const std::vector<std::string_view>& candidates) {
  size_t third = unicode::count_chars(name) / 3;
  // Names of up to 8 characters allow 2 edits; from 9 on it is a third of the length, so 12
  // characters allow 4.
  size_t limit = third >= 3 ? third : 2;
  std::string lowered = unicode::lower(name);
  const size_t lowered_chars = unicode::count_chars(lowered);
  std::optional<std::pair<size_t, std::string_view>> best;
  for (std::string_view candidate : candidates) {
    // The distance is at least the difference in length: a candidate that cannot come within
    // the limit is passed over without the quadratic comparison (names can be long).
    std::string lowered_candidate = unicode::lower(candidate);
    size_t candidate_chars = unicode::count_chars(lowered_candidate);
    size_t gap = lowered_chars > candidate_chars ? lowered_chars - candidate_chars
                                                 : candidate_chars - lowered_chars;
    if (gap > limit) continue;
    size_t distance = fm_edit_distance(lowered, lowered_candidate);
    // The strict comparison keeps the earlier candidate on a tie, so the order of the list
    // matters.
    if (distance <= limit && (!best || distance < best->first)) best = {distance, candidate};
  }
  if (best) return cat("；是不是 ", best->second, "？");
  std::string all;
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (i > 0) all.append("、");
    all.append(candidates[i]);
  }
  return cat("（可以用：", all, "）");
}

// Checks a block and collects its properties in their written order; the first broken rule ends it
// with an error. The result holds pointers into body.properties, so the body must outlive it and
// that vector must not be changed meanwhile. Once it succeeds, the getters below can count on
// names that are allowed and unique and on values that are not blocks.
Result<Fields> Fields::of(const FmBody& body, std::string_view block,
                          const std::vector<std::string_view>& allowed) {
  if (!body.events.empty())
    return fail(cat(line_prefix(body.events.front().line), block, " 里不能写事件"));
  if (!body.bindings.empty())
    return fail(cat(line_prefix(body.bindings.front().line), block, " 里不能写绑定"));

  // Large data tables (names, keywords) go through a hash lookup; small blocks stay linear.
  std::unordered_map<std::string_view, bool> allowed_set;
  const bool hashed = allowed.size() > 16;
  if (hashed)
    for (std::string_view name : allowed) allowed_set.emplace(name, true);
  std::unordered_map<std::string_view, size_t> seen;

  Fields fields;
  fields.block.assign(block);
  fields.entries.reserve(body.properties.size());
  for (const FmProperty& p : body.properties) {
    bool known = hashed ? allowed_set.contains(p.name) : contains_name(allowed, p.name);
    if (!known)
      return fail(cat(line_prefix(p.line), block, " 没有 ", p.name, fields_suggestion(p.name, allowed)));
    // emplace leaves an existing entry alone, so on a repeat it->second is still the line of the
    // first use, which the message quotes.
    auto [it, fresh] = seen.emplace(p.name, p.line);
    if (!fresh)
      return fail(cat(line_prefix(p.line), block, " 的 ", p.name, " 写了两次（第 ", it->second + 1,
                      " 行已经写过）"));
    if (p.value.is_block())
      return fail(cat(line_prefix(p.line), block, " 的 ", p.name, " 要写成 名字 = 值"));
    fields.entries.push_back(&p);
  }
  return fields;
}

// Passes the block's own names as the allowed list, so no name can be unknown. Events, bindings,
// repeated names and nested blocks are still refused.
Result<Fields> fields_of_any(const FmBody& body, std::string_view block) {
  std::vector<std::string_view> names;
  names.reserve(body.properties.size());
  for (const FmProperty& p : body.properties) names.push_back(p.name);
  return Fields::of(body, block, names);
}

// Returns null when the field is absent. Names are unique after Fields::of, so the first match is
// the only one.
const FmProperty* fields_find(const Fields& fields, std::string_view name) {
  for (const FmProperty* entry : fields.entries)
    if (entry->name == name) return entry;
  return nullptr;
}

std::string fields_error(const Fields& fields, const FmProperty& entry, std::string_view message) {
  return cat(line_prefix(entry.line), fields.block, " 的 ", entry.name, message);
}

namespace {

// Words, numbers and booleans are accepted as text too, so an unquoted value of 12 is fine here. A
// placement is refused because unquoted words around "at" are classified as one; quoting the value
// makes it Text.
Result<std::string> scalar_text(const Fields& fields, const FmProperty& entry) {
  switch (entry.value.kind()) {
    case FmLiteralKind::List:
    case FmLiteralKind::Map:
      return fail(fields_error(fields, entry, " 不能是列表"));
    case FmLiteralKind::Placement:
      return fail(fields_error(fields, entry, " 有空格，要加引号"));
    default:
      return entry.value.text();
  }
}

Result<FmValue> parse_collection(const Fields& fields, const FmProperty& entry) {
  auto value = fm_parse_collection(entry.value.text());
  if (!value) return fail(fields_error(fields, entry, cat("：", value.error())));
  return std::move(*value);
}

}  // namespace

// An absent field is a success holding an empty optional; only a field that is present with an
// unsuitable value is an error.
Result<std::optional<std::string>> fields_opt_text(const Fields& fields, std::string_view name) {
  const FmProperty* entry = fields_find(fields, name);
  if (!entry) return std::optional<std::string>();
  return std::optional<std::string>(VESK_TRY(scalar_text(fields, *entry)));
}

Result<std::string> fields_text(const Fields& fields, std::string_view name) {
  const FmProperty* entry = fields_find(fields, name);
  // There is no entry to take a line from, so this message names only the block and the field.
  if (!entry) return fail(cat(fields.block, " 缺少 ", name));
  return scalar_text(fields, *entry);
}

Result<bool> fields_bool(const Fields& fields, std::string_view name, bool fallback) {
  const FmProperty* entry = fields_find(fields, name);
  if (!entry) return fallback;
  if (entry->value.kind() != FmLiteralKind::Bool)
    return fail(fields_error(fields, *entry, " 只能是 true 或 false"));
  // The Bool kind is given to "true" and "false" in any letter case, so whatever is not "true"
  // here is "false".
  return vesk_pal::ascii_iequals(entry->value.text(), "true");
}

// The kind shows only how the value opens, so a malformed list passes the test below and is caught
// by the parse, whose error is put behind the field's line and name.
Result<std::optional<FmValue>> fields_collection(const Fields& fields, std::string_view name) {
  const FmProperty* entry = fields_find(fields, name);
  if (!entry) return std::optional<FmValue>();
  FmLiteralKind kind = entry->value.kind();
  if (kind != FmLiteralKind::List && kind != FmLiteralKind::Map)
    return fail(fields_error(fields, *entry, " 要写成列表 [a, b] 或 {键: 值}"));
  return std::optional<FmValue>(VESK_TRY(parse_collection(fields, *entry)));
}

// An absent field and an empty list both give an empty vector, so a caller that must tell them
// apart needs fields_find or fields_collection.
Result<std::vector<std::string>> fields_list(const Fields& fields, std::string_view name) {
  std::optional<FmValue> value = VESK_TRY(fields_collection(fields, name));
  std::vector<std::string> texts;
  if (!value) return texts;
  if (value->is_map()) return fail(cat(fields.block, " 的 ", name, " 要写成列表，比如 [a, b]"));
  texts.reserve(value->items.size());
  // The parsed value belongs to this function, so the texts can be moved out of it.
  for (FmValue& item : value->items) {
    if (!item.is_scalar()) return fail(cat(fields.block, " 的 ", name, " 只能是一列词，比如 [a, b]"));
    texts.push_back(std::move(item.text));
  }
  return texts;
}

namespace {

// Lists and maps are parsed only to reject malformed ones; the parsed value is dropped and the
// source text is returned. Other values follow the rules of scalar_text.
Result<std::string> raw_text(const Fields& fields, const FmProperty& entry) {
  FmLiteralKind kind = entry.value.kind();
  if (kind == FmLiteralKind::List || kind == FmLiteralKind::Map) {
    VESK_TRY(parse_collection(fields, entry));
    return entry.value.text();
  }
  return scalar_text(fields, entry);
}

}  // namespace

Result<std::optional<std::string>> fields_raw_text(const Fields& fields, std::string_view name) {
  const FmProperty* entry = fields_find(fields, name);
  if (!entry) return std::optional<std::string>();
  return std::optional<std::string>(VESK_TRY(raw_text(fields, *entry)));
}

// Counts from one, ready to show to a reader, unlike the stored line.
std::optional<size_t> fields_line(const Fields& fields, std::string_view name) {
  const FmProperty* entry = fields_find(fields, name);
  if (!entry) return std::nullopt;
  return entry->line + 1;
}

// Gives the fields in written order. One value that fails raw_text fails the whole call, and no
// partial list is returned.
Result<std::vector<FieldPair>> fields_pairs(const Fields& fields) {
  std::vector<FieldPair> pairs;
  pairs.reserve(fields.entries.size());
  for (const FmProperty* entry : fields.entries) {
    std::string text = VESK_TRY(raw_text(fields, *entry));
    pairs.push_back(FieldPair{entry->name, std::move(text), entry->line + 1});
  }
  return pairs;
}

// Checks that each child has an allowed kind and that no kind and name pair repeats. The same name
// under two kinds is fine, but two children of one kind with empty names clash. The returned
// pointers refer into children, which must outlive them and stay unchanged.
Result<std::vector<const FmNode*>> fields_check_children(const std::vector<FmNode>& children,
                                                         std::string_view block,
                                                         const std::vector<std::string_view>& kinds) {
  std::vector<const FmNode*> out;
  out.reserve(children.size());
  std::unordered_map<std::string, size_t> seen;
  for (const FmNode& child : children) {
    if (!contains_name(kinds, child.kind))
      return fail(cat(line_prefix(child.line), block, " 里不能有 ", child.kind,
                      fields_suggestion(child.kind, kinds)));
    // Kinds never contain a space, so "kind name" identifies the pair.
    auto [it, fresh] = seen.emplace(cat(child.kind, " ", child.name), child.line);
    if (!fresh)
      return fail(cat(line_prefix(child.line), block, " 里 ", child.kind, " ", child.name,
                      " 写了两次（第 ", it->second + 1, " 行已经写过）"));
    out.push_back(&child);
  }
  return out;
}

}  // namespace vesk_fm
