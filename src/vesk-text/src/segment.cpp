// Word selection: character classes, the ICU word-break backend, the lexicon backend (built-in
// industrial words, then the Chinese keywords in table order) and the per-thread choice.
#include <unicode/ubrk.h>
#include <unicode/utypes.h>

#include <string>
#include <vector>

#include "vesk-metadata/names.h"
#include "vesk-text/segment.h"

namespace vesk_text {

namespace {

// `len` is at least 1 even for a broken byte, so loops that add it always move forward.
struct Decoded {
  char32_t cp;
  size_t len;
};

// One character at `i`; a byte that does not start a valid sequence counts as one character.
Decoded decode_at(std::string_view s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // Tests for a continuation byte (10xxxxxx) and also for the end of the text, so a sequence cut
  // short is not read past its end.
  auto cont = [&](size_t k) {
    return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
  };
  if (b < 0x80) return {b, 1};
  // Lead bytes 0xC0 and 0xC1 could only encode ASCII in two bytes, which UTF-8 forbids. The bytes
  // C3 A9 give 3 << 6 | 0x29, that is U+00E9.
  if ((b & 0xE0) == 0xC0 && b >= 0xC2 && cont(1))
    return {char32_t((b & 0x1F) << 6 | (s[i + 1] & 0x3F)), 2};
  if ((b & 0xF0) == 0xE0 && cont(1) && cont(2)) {
    char32_t c = char32_t((b & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F));
    // Rejects code points below 0x800, which have a shorter form, and the surrogate range; both
    // fall through to the single-byte result.
    if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) return {c, 3};
  }
  if ((b & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
    char32_t c = char32_t((b & 0x07) << 18 | (s[i + 1] & 0x3F) << 12 | (s[i + 2] & 0x3F) << 6 |
                          (s[i + 3] & 0x3F));
    if (c >= 0x10000 && c <= 0x10FFFF) return {c, 4};
  }
  return {0xFFFD, 1};
}

// The start of the character holding byte `i` (or starting at it).
size_t char_start(std::string_view s, size_t i) {
  // Steps back over at most three continuation bytes, the most a UTF-8 character has.
  size_t k = i;
  while (k > 0 && i - k < 3 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
  // The candidate counts only if its decoded length reaches past byte `i`. For the last byte of a
  // three-byte character, 3 > 2 holds and its start is returned; a stray continuation byte stands
  // for itself.
  if (k != i && decode_at(s, k).len > i - k) return k;
  return i;
}

// `i` must be above 0, or the subtraction wraps around; the callers test for that first.
size_t prev_char(std::string_view s, size_t i) { return char_start(s, i - 1); }

ByteRange single_char(std::string_view s, size_t caret) {
  return {caret, caret + decode_at(s, caret).len};
}

// ---- lexicon ------------------------------------------------------------------------------------

class LexiconSegmenter : public WordSegmenter {
 public:
  // The order of the words does not affect the result: two words of equal length that match at the
  // same place are the same text.
  LexiconSegmenter() {
    words_ = {"设备", "运行", "完成", "用于", "伺服", "急停", "控制器", "温度"};
    for (const auto& [zh, en] : vesk_metadata::keyword_table().pairs) words_.push_back(zh);
  }
  std::string_view name() const override { return "lexicon"; }
  // Cuts the text from the left, taking the longest word at each place, until a segment holds the
  // caret. With the built-in words alone, "设备温度" splits at byte 6, so caret 7 gives [6, 12).
  std::optional<ByteRange> word_at(std::string_view text, size_t caret) const override {
    size_t s = 0;
    while (s < text.size()) {
      size_t best = 0;
      for (const std::string& w : words_)
        if (w.size() > best && text.substr(s).starts_with(w)) best = w.size();
      // Where no word matches, one character forms a segment of its own.
      if (best == 0) best = decode_at(text, s).len;
      if (caret >= s && caret < s + best) return ByteRange{s, s + best};
      s += best;
    }
    return std::nullopt;
  }

 private:
  std::vector<std::string> words_;
};

// ---- ICU ----------------------------------------------------------------------------------------

size_t utf16_to_utf8_offset(std::string_view text, int32_t offset) {
  int64_t units = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (units >= offset) return i;
    Decoded d = decode_at(text, i);
    units += d.cp > 0xFFFF ? 2 : 1;
    i += d.len;
  }
  return text.size();
}

class IcuSegmenter : public WordSegmenter {
 public:
  std::string_view name() const override { return "icu"; }
  std::optional<ByteRange> word_at(std::string_view text, size_t caret) const override {
    std::u16string u;
    int32_t k = -1;
    for (size_t i = 0; i < text.size();) {
      // `k` is the UTF-16 position of the caret. It is taken at the first character starting at or
      // after the caret, so a caret inside a character would count as the next one.
      if (i >= caret && k < 0) k = static_cast<int32_t>(u.size());
      Decoded d = decode_at(text, i);
      if (d.cp > 0xFFFF) {
        // Splits a character above U+FFFF into a surrogate pair: U+20000 leaves 0x10000, which
        // gives 0xD840 and 0xDC00.
        u.push_back(static_cast<char16_t>(0xD800 + ((d.cp - 0x10000) >> 10)));
        u.push_back(static_cast<char16_t>(0xDC00 + ((d.cp - 0x10000) & 0x3FF)));
      } else {
        u.push_back(static_cast<char16_t>(d.cp));
      }
      i += d.len;
    }
    if (k < 0) k = static_cast<int32_t>(u.size());
    UErrorCode status = U_ZERO_ERROR;
    // ICU keeps a pointer to the text instead of a copy, so `u` must live until the iterator is
    // closed.
    UBreakIterator* it = ubrk_open(UBRK_WORD, "zh", reinterpret_cast<const UChar*>(u.data()),
                                   static_cast<int32_t>(u.size()), &status);
    if (!it || U_FAILURE(status)) {
      if (it) ubrk_close(it);
      return std::nullopt;
    }
    std::optional<ByteRange> result;
    int32_t f = ubrk_first(it);
    // `f` and `g` bound one segment at a time. ubrk_next returns a negative value after the last
    // boundary, so a caret at the end of the text finds no segment.
    for (int32_t g = ubrk_next(it); g >= 0; f = g, g = ubrk_next(it)) {
      if (f <= k && k < g) {
        result = ByteRange{utf16_to_utf8_offset(text, f), utf16_to_utf8_offset(text, g)};
        break;
      }
    }
    ubrk_close(it);
    return result;
  }
};

// The slot belongs to the calling thread, so choosing or replacing a segmenter needs no lock.
std::unique_ptr<WordSegmenter>& thread_slot() {
  thread_local std::unique_ptr<WordSegmenter> slot;
  return slot;
}

}  // namespace

std::unique_ptr<WordSegmenter> make_lexicon_segmenter() {
  return std::make_unique<LexiconSegmenter>();
}

std::unique_ptr<WordSegmenter> make_icu_segmenter() {
  UErrorCode status = U_ZERO_ERROR;
  static const UChar probe[] = {0x6E29, 0x5EA6, 0};  // 温度
  UBreakIterator* it = ubrk_open(UBRK_WORD, "zh", probe, 2, &status);
  if (it) ubrk_close(it);
  if (!it || U_FAILURE(status)) return nullptr;
  return std::make_unique<IcuSegmenter>();
}

// The reference holds until the thread ends or force_lexicon_segmenter replaces the object.
const WordSegmenter& thread_segmenter() {
  auto& slot = thread_slot();
  if (!slot) {
    slot = make_icu_segmenter();
    if (!slot) slot = make_lexicon_segmenter();
  }
  return *slot;
}

void force_lexicon_segmenter() { thread_slot() = make_lexicon_segmenter(); }

// Covers the main block, Extension A and the compatibility ideographs. Ideographs above U+FFFF,
// kana and CJK punctuation fail the test, and select_word_at then selects them singly.
bool is_cjk_ideograph(char32_t c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF);
}

bool is_ascii_word_char(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// `caret` must lie on a character boundary. The character at the caret is tested by the forward
// loop, so the span is empty when neither neighbour passes.
ByteRange char_class_span(std::string_view text, size_t caret, bool (*test)(char32_t)) {
  size_t start = caret;
  while (start > 0) {
    size_t p = prev_char(text, start);
    if (!test(decode_at(text, p).cp)) break;
    start = p;
  }
  size_t end = caret;
  while (end < text.size()) {
    Decoded d = decode_at(text, end);
    if (!test(d.cp)) break;
    end += d.len;
  }
  return {start, end};
}

ByteRange select_word_at(std::string_view text, size_t caret) {
  return select_word_at(text, caret, thread_segmenter());
}

ByteRange select_word_at(std::string_view text, size_t caret, const WordSegmenter& segmenter) {
  if (text.empty()) return {0, 0};
  // A caret at or past the end takes the last character, so a click behind a word still selects
  // it: in "温度 ok" caret 9 moves to 8 and gives [7, 9).
  if (caret >= text.size()) caret = prev_char(text, text.size());
  caret = char_start(text, caret);
  const char32_t c = decode_at(text, caret).cp;
  if (is_cjk_ideograph(c)) {
    ByteRange run = char_class_span(text, caret, is_cjk_ideograph);
    std::string_view sub = text.substr(run.start, run.end - run.start);
    // The segmenter sees the ideograph run alone and answers in offsets of that run, so the run's
    // start is added back.
    if (auto w = segmenter.word_at(sub, caret - run.start))
      return {w->start + run.start, w->end + run.start};
    // The segmenter had no answer: a short run is one word, a long one gives the character.
    size_t chars = 0;
    for (size_t i = 0; i < sub.size(); i += decode_at(sub, i).len) ++chars;
    // Counted in characters, not bytes: six ideographs are selected together, seven give just the
    // one at the caret.
    if (chars < 7) return run;
    return single_char(text, caret);
  }
  if (is_ascii_word_char(c)) return char_class_span(text, caret, is_ascii_word_char);
  return single_char(text, caret);
}

}  // namespace vesk_text
