// Checked field access for definition documents: allowed keys only, no events or bindings, no
// key twice, typed getters, and Chinese messages with line numbers and spelling suggestions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-fm/document.h"
#include "vesk-pal/result.h"

namespace vesk_fm {

// The checked view of one block. Borrows the document: use it while the document lives.
struct Fields {
  std::string block;                          // the block's label in messages, e.g. "Type Region"
  std::vector<const FmProperty*> entries;     // literal values only, unique names, source order

  static vesk_pal::Result<Fields> of(const FmBody& body, std::string_view block,
                                     const std::vector<std::string_view>& allowed);
};

// One entry as (name, raw text, 1-based line).
struct FieldPair {
  std::string name;
  std::string text;
  size_t line = 0;
};

// Fields::of with the body's own property names as the allowed list (tables whose keys are data).
vesk_pal::Result<Fields> fields_of_any(const FmBody& body, std::string_view block);

const FmProperty* fields_find(const Fields& fields, std::string_view name);
vesk_pal::Result<std::optional<std::string>> fields_opt_text(const Fields& fields,
                                                             std::string_view name);
vesk_pal::Result<std::string> fields_text(const Fields& fields, std::string_view name);
vesk_pal::Result<bool> fields_bool(const Fields& fields, std::string_view name, bool fallback);
vesk_pal::Result<std::optional<FmValue>> fields_collection(const Fields& fields,
                                                           std::string_view name);
vesk_pal::Result<std::vector<std::string>> fields_list(const Fields& fields,
                                                       std::string_view name);
vesk_pal::Result<std::optional<std::string>> fields_raw_text(const Fields& fields,
                                                             std::string_view name);
std::optional<size_t> fields_line(const Fields& fields, std::string_view name);
vesk_pal::Result<std::vector<FieldPair>> fields_pairs(const Fields& fields);

// "第 N 行：" + block + " 的 " + name + message.
std::string fields_error(const Fields& fields, const FmProperty& entry, std::string_view message);

// Checks the kinds of a block's child nodes and that no kind and name pair repeats.
vesk_pal::Result<std::vector<const FmNode*>> fields_check_children(
    const std::vector<FmNode>& children, std::string_view block,
    const std::vector<std::string_view>& kinds);

// "；是不是 X？" for a close candidate, else "（可以用：a、b、c）".
std::string fields_suggestion(std::string_view name, const std::vector<std::string_view>& candidates);

// (edit distance between the lower-cased name and the lower-cased candidate, candidate).
std::pair<size_t, std::string_view> fm_score_candidate(std::string_view lowered_name,
                                                       std::string_view candidate);

// Levenshtein distance counted in characters.
size_t fm_edit_distance(std::string_view a, std::string_view b);

}  // namespace vesk_fm
