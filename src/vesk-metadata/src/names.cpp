// Loading of the Chinese name tables and the Chinese keyword table, and their process-wide
// instances.
#include "vesk-metadata/names.h"

#include <array>
#include <mutex>

#include "embedded.h"
#include "fatal_error.h"
#include "vesk-fm/document.h"
#include "vesk-fm/strict.h"
#include "vesk-fm/writer.h"
#include "vesk-pal/text.h"

namespace vesk_metadata {

namespace {

using vesk_fm::Fields;
using vesk_fm::FmNode;
using vesk_pal::cat;
using vesk_pal::fail;
using vesk_pal::Result;

// The order is shared by position: load_names_doc uses an index into this array to pick both the
// target member and the present flag, so a new name needs a matching slot in each.
constexpr std::array<std::string_view, 4> kTables = {"types", "events", "properties", "methods"};

// Joined for error messages as "types、events、properties、methods".
std::string table_names() {
  return vesk_pal::join(std::vector<std::string>(kTables.begin(), kTables.end()), "、");
}

// A plain unsigned decimal number: an optional "+", then digits, at most 64 bits.
std::optional<uint64_t> parse_count(std::string_view text) {
  // A single sign is dropped, so "+" alone fails the empty test and "++5" fails at its second
  // sign.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests the limit before multiplying, since unsigned arithmetic would wrap silently. With v =
    // 1844674407370955161, a final 5 gives exactly UINT64_MAX and passes, while a final 6 lowers
    // the bound to 1844674407370955160 and is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// Turns one block's fields into name and text pairs, in the order fields_pairs gives them. The
// empty list of child names means the block may hold fields but no nested blocks; `label` names
// the block in errors.
Result<NamePairs> read_pairs(const FmNode& node, std::string_view label) {
  Fields fields = VESK_TRY(vesk_fm::fields_of_any(node.body, label));
  VESK_TRY(vesk_fm::fields_check_children(node.body.children, label, {}));
  std::vector<vesk_fm::FieldPair> pairs = VESK_TRY(vesk_fm::fields_pairs(fields));
  NamePairs out;
  out.reserve(pairs.size());
  for (vesk_fm::FieldPair& p : pairs) out.emplace_back(std::move(p.name), std::move(p.text));
  return out;
}

// Builds the tables in a local value, so the caller gets either complete tables or an error.
// Errors carry no file name here; load_names_from_text puts it in front.
Result<NameTables> load_names_doc(std::string_view text) {
  vesk_fm::FmDocument doc = VESK_TRY(vesk_fm::fm_parse_document(text));
  if (doc.root != "Names") return fail(std::string("第一行应该是 Names:"));
  Fields root = VESK_TRY(Fields::of(doc.body, "Names", {"v2_counts"}));

  NameTables tables;
  std::optional<vesk_fm::FmValue> counts = VESK_TRY(vesk_fm::fields_collection(root, "v2_counts"));
  if (!counts || !counts->is_map()) {
    return fail(std::string("缺少 v2_counts = {types: …, events: …, properties: …, methods: …}"));
  }
  for (const vesk_fm::FmMapEntry& entry : counts->entries) {
    bool known = false;
    for (std::string_view t : kTables) known = known || t == entry.key;
    std::optional<uint64_t> n;
    // A list or map value leaves `n` empty, so it ends in the same error as a text that is not a
    // number.
    if (entry.value.is_scalar()) n = parse_count(entry.value.text);
    if (!known || !n) {
      return fail(cat("v2_counts 的 ", entry.key, " 要写成 ", table_names(), " 之一和一个数"));
    }
    tables.v2_counts[entry.key] = *n;
  }

  std::vector<const FmNode*> blocks =
      VESK_TRY(vesk_fm::fields_check_children(doc.body.children, "Names", {"Table"}));
  // Records which tables were seen, by kTables index, so that the loop after the blocks can name a
  // missing one.
  std::array<bool, 4> present{};
  for (const FmNode* block : blocks) {
    // An index equal to the table count means "not found"; it must be refused before `target` and
    // `present` are indexed with it.
    size_t index = kTables.size();
    for (size_t i = 0; i < kTables.size(); ++i) {
      if (kTables[i] == block->name) index = i;
    }
    if (index == kTables.size()) {
      return fail(cat("第 ", block->line + 1, " 行：没有 Table ", block->name, "（可以用：",
                      table_names(), "）"));
    }
    NamePairs pairs = VESK_TRY(read_pairs(*block, cat("Table ", block->name)));
    // Must list the members in kTables order: a block named "events" gets index 1 and fills
    // tables.events. The pairs are assigned, not appended.
    NamePairs* target[] = {&tables.types, &tables.events, &tables.properties, &tables.methods};
    *target[index] = std::move(pairs);
    present[index] = true;
  }
  // Reports the first missing table in kTables order. A Table block without any pairs still counts
  // as present.
  for (size_t i = 0; i < kTables.size(); ++i) {
    if (!present[i]) return fail(cat("缺少 Table ", kTables[i]));
  }
  return tables;
}

// One bare word: an identifier, a number, or true / false / null; never a dotted name.
bool is_keyword_text(std::string_view word) {
  return vesk_fm::fm_is_bare_scalar(word) && word.find('.') == std::string_view::npos;
}

// Reads a flat document in which each field name is the Chinese word and its text the English
// keyword. Both checks on a pair run before its strings are moved into the table, because the
// error messages still need them.
Result<KeywordTable> load_keywords_doc(std::string_view text) {
  vesk_fm::FmDocument doc = VESK_TRY(vesk_fm::fm_parse_document(text));
  if (doc.root != "Keywords") return fail(std::string("第一行应该是 Keywords:"));
  VESK_TRY(vesk_fm::fields_check_children(doc.body.children, "Keywords", {}));
  Fields fields = VESK_TRY(vesk_fm::fields_of_any(doc.body, "Keywords"));
  std::vector<vesk_fm::FieldPair> pairs = VESK_TRY(vesk_fm::fields_pairs(fields));
  KeywordTable table;
  for (vesk_fm::FieldPair& p : pairs) {
    if (!is_keyword_text(p.text)) {
      return fail(cat("第 ", p.line, " 行：", p.name, " 对应的 ", p.text, " 不是一个英文关键字"));
    }
    // Keeps the table reversible: one keyword may belong to only one Chinese word. The scan covers
    // the pairs accepted so far, so the error can name the word that took the keyword first.
    for (const auto& [zh, keyword] : table.pairs) {
      if (keyword == p.text) {
        return fail(cat("第 ", p.line, " 行：", p.text, " 已经由 ", zh, " 对应"));
      }
    }
    table.pairs.emplace_back(std::move(p.name), std::move(p.text));
  }
  return table;
}

}  // namespace

// Adds the file name in front of any error from load_names_doc. The embedded text takes this same
// path through load_names, so both sources meet the same checks.
Result<NameTables> load_names_from_text(std::string_view text) {
  Result<NameTables> loaded = load_names_doc(text);
  if (!loaded) return fail(cat(kNamesFile, "：", loaded.error()));
  return loaded;
}

Result<KeywordTable> load_keywords_from_text(std::string_view text) {
  Result<KeywordTable> loaded = load_keywords_doc(text);
  if (!loaded) return fail(cat(kKeywordsFile, "：", loaded.error()));
  return loaded;
}

Result<NameTables> load_names() {
  return load_names_from_text(embedded::names_zh_fm());
}
Result<KeywordTable> load_keywords() {
  return load_keywords_from_text(embedded::keywords_zh_fm());
}

namespace {

// Each table is built on first use behind its own once-guard and is read-only afterwards.
const NameTables* g_names = nullptr;
// The pointer beside each flag is a plain one: call_once makes the finished build visible to every
// caller that returns from it, so the pointer must be read only after that call.
std::once_flag g_names_once;
const KeywordTable* g_keywords = nullptr;
std::once_flag g_keywords_once;

// Runs only through g_names_once. A load error is fatal, and the code relies on
// fatal_internal_error not returning, since the next line takes the value. The function-local
// static keeps the tables alive after the function ends, so g_names stays valid.
void build_names() {
  Result<NameTables> loaded = load_names();
  if (!loaded) fatal_internal_error(loaded.error());
  static NameTables tables = std::move(loaded).value();
  g_names = &tables;
}

void build_keywords() {
  Result<KeywordTable> loaded = load_keywords();
  if (!loaded) fatal_internal_error(loaded.error());
  static KeywordTable table = std::move(loaded).value();
  g_keywords = &table;
}

}  // namespace

// Lets a caller pay for the loading at a moment of its choosing; name_tables goes through it too.
// Threads arriving during the build wait for it, and later calls do nothing.
void ensure_names_loaded() {
  std::call_once(g_names_once, build_names);
}

const NameTables& name_tables() {
  ensure_names_loaded();
  return *g_names;
}

// Has its own guard, so asking for the keywords does not load the name tables, nor the reverse.
const KeywordTable& keyword_table() {
  std::call_once(g_keywords_once, build_keywords);
  return *g_keywords;
}

}  // namespace vesk_metadata
