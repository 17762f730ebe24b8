// Public symbol names: the VoraRa identifier rule and the bilingual keyword list.
#include "public_name.h"

#include <unicode/uchar.h>

#include "vesk-pal/text.h"

namespace vorara::detail {

namespace {

// The keywords the lexer turns into keyword tokens: a name spelled like one is never read as a
// bare name. The English words "match" and "case" are ordinary names; only their Chinese
// spellings are keywords.
constexpr std::string_view kKeywords[] = {
    "False", "None", "True", "and", "as", "assert", "async", "await", "break", "class",
    "continue", "def", "del", "elif", "else", "except", "finally", "for", "from", "global",
    "if", "import", "in", "is", "lambda", "nonlocal", "not", "or", "pass", "raise",
    "return", "try", "while", "with", "yield",
    "如果", "否则如果", "否则", "当", "遍历", "在", "跳出", "继续", "略过", "定义", "返回",
    "类", "且", "或", "非", "是", "真", "假", "空", "导入", "从", "作为", "尝试", "捕获",
    "最后", "抛出", "使用", "匿名", "产出", "全局", "非局部", "断言", "删除", "异步", "等待",
    "匹配", "情况",
};

bool is_alphabetic(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t cp) {
  if (cp < 0x80) return cp >= '0' && cp <= '9';
  const auto category = u_charType(static_cast<UChar32>(cp));
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
         category == U_OTHER_NUMBER;
}

}  // namespace

bool is_public_name(std::string_view name) {
  if (name.empty() || name.size() > 63 || name == "pub") return false;
  if (!vesk_pal::is_valid_utf8(name)) return false;
  size_t pos = 0;
  bool first = true;
  while (pos < name.size()) {
    const char32_t cp = vesk_pal::utf8_next(name, pos);
    const bool ok = cp == '_' || is_alphabetic(cp) || (!first && is_numeric(cp));
    if (!ok) return false;
    first = false;
  }
  for (std::string_view k : kKeywords)
    if (name == k) return false;
  return true;
}

}  // namespace vorara::detail
