// The Chinese names of the public programming interface and the Chinese keyword table, each
// loaded once per process from its embedded .fm text.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-pal/result.h"

namespace vesk_metadata {

using NamePairs = std::vector<std::pair<std::string, std::string>>;

// Every table keeps the order of the text: lookups that take the first or the last matching
// entry depend on it, and entries are only ever appended.
struct NameTables {
  NamePairs types;       // (type name, Chinese name)
  NamePairs events;      // (behaviour key without "on_", Chinese name)
  NamePairs properties;  // (property name, Chinese name); one Chinese word may serve several
  NamePairs methods;     // ("Type.method" or a global function name, Chinese name)
  std::map<std::string, uint64_t> v2_counts;  // table name -> number of frozen leading entries
};

// (Chinese word, English keyword) in text order.
struct KeywordTable {
  NamePairs pairs;
};

inline constexpr std::string_view kNamesFile = "metadata/names_zh.fm";
inline constexpr std::string_view kKeywordsFile = "metadata/keywords_zh.fm";

vesk_pal::Result<NameTables> load_names_from_text(std::string_view text);
vesk_pal::Result<KeywordTable> load_keywords_from_text(std::string_view text);

// Parse the embedded texts.
vesk_pal::Result<NameTables> load_names();
vesk_pal::Result<KeywordTable> load_keywords();

// Forces the process-wide name tables once; a load failure is a fatal internal error.
void ensure_names_loaded();
const NameTables& name_tables();

// The process-wide keyword table, loaded on first use; a load failure is a fatal internal error.
const KeywordTable& keyword_table();

}  // namespace vesk_metadata
