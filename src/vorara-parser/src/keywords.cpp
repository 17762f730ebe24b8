// Keyword tables of the lexer; the Chinese spellings are generated from the catalogue's table.
#include "keywords.h"

#include <array>
#include <cstring>

namespace vorara_parser {
namespace {

// In kind order: kind = 9 + index.
constexpr std::array<std::string_view, 35> kEnglish = {
    "False", "None",   "True",    "and",      "as",     "assert", "async",  "await", "break",
    "class", "continue", "def",   "del",      "elif",   "else",   "except", "finally", "for",
    "from",  "global", "if",      "import",   "in",     "is",     "lambda", "nonlocal", "not",
    "or",    "pass",   "raise",   "return",   "try",    "while",  "with",   "yield"};

// One row of the included table: a Chinese spelling and the English keyword it stands for.
struct ZhPair {
  std::string_view zh;
  std::string_view en;
};

constexpr ZhPair kChineseTable[] = {
#include "keywords_zh.inc"
};

// "match" and "case" have kinds of their own outside the English table, so `english_keyword` does
// not find them and the ASCII words stay identifiers.
constexpr uint8_t english_kind_of(std::string_view en) {
  if (en == "match") return static_cast<uint8_t>(TokenKind::KwMatchZh);
  if (en == "case") return static_cast<uint8_t>(TokenKind::KwCaseZh);
  for (size_t i = 0; i < kEnglish.size(); ++i)
    if (kEnglish[i] == en) return static_cast<uint8_t>(9 + i);
  return kNoToken;
}

struct ZhEntry {
  std::string_view zh;
  uint8_t kind;
};

// Resolved at compile time, so a lookup only compares spellings and no English text is searched at
// run time.
constexpr auto kChinese = [] {
  std::array<ZhEntry, std::size(kChineseTable)> out{};
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = {kChineseTable[i].zh, english_kind_of(kChineseTable[i].en)};
  return out;
}();

constexpr bool all_chinese_known() {
  for (const ZhEntry& e : kChinese)
    if (e.kind == kNoToken) return false;
  return true;
}
static_assert(std::size(kChineseTable) == 37, "the keyword table has 37 Chinese words");
static_assert(all_chinese_known(), "every Chinese keyword names an English keyword");

}  // namespace

// Keywords grouped by length (2 to 8 letters), so that a name is compared with at most a few.
constexpr auto kEnglishByLength = [] {
  // Row n lists the kinds of the n-letter keywords, and `kNoToken` fills the rest. The longest row
  // has 8 entries (five letters), so a filler remains to end the search.
  std::array<std::array<uint8_t, 12>, 9> table{};
  std::array<size_t, 9> used{};
  for (auto& row : table) row.fill(kNoToken);
  for (size_t i = 0; i < kEnglish.size(); ++i) {
    size_t n = kEnglish[i].size();
    table[n][used[n]++] = static_cast<uint8_t>(9 + i);
  }
  return table;
}();

uint8_t english_keyword(std::string_view word) {
  if (word.size() < 2 || word.size() > 8) return kNoToken;
  for (uint8_t kind : kEnglishByLength[word.size()]) {
    if (kind == kNoToken) break;
    // The row guarantees equal lengths, so `memcmp` stays inside both words. The first letter is a
    // cheap test before it.
    const std::string_view k = kEnglish[kind - 9];
    if (k[0] == word[0] && std::memcmp(k.data(), word.data(), k.size()) == 0) return kind;
  }
  return kNoToken;
}

// A linear search by whole spelling; the first match wins.
uint8_t chinese_keyword(std::string_view word) {
  for (const ZhEntry& e : kChinese)
    if (e.zh == word) return e.kind;
  return kNoToken;
}

std::string_view keyword_english(TokenKind kind) {
  auto k = static_cast<uint8_t>(kind);
  // Undoes the offset of 9: kind 29 is index 20, "if".
  if (k >= 9 && k <= 43) return kEnglish[k - 9];
  if (kind == TokenKind::KwMatchZh) return "match";
  if (kind == TokenKind::KwCaseZh) return "case";
  return {};
}

}  // namespace vorara_parser
