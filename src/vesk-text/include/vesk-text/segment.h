// Word selection at a caret: Latin words by character class, runs of CJK ideographs cut into
// words by the thread's segmenter (ICU's word breaks, else a lexicon of industrial words and
// the Chinese keywords), chosen once per thread.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace vesk_text {

struct ByteRange {
  size_t start = 0, end = 0;
  bool operator==(const ByteRange&) const = default;
};

class WordSegmenter {
 public:
  virtual ~WordSegmenter() = default;
  // "icu" or "lexicon".
  virtual std::string_view name() const = 0;
  // The [start, end) of the word or segment holding the caret, or none.
  virtual std::optional<ByteRange> word_at(std::string_view text, size_t caret) const = 0;
};

std::unique_ptr<WordSegmenter> make_lexicon_segmenter();
// None when ICU cannot open a word-break iterator for "zh".
std::unique_ptr<WordSegmenter> make_icu_segmenter();

// This thread's segmenter, made on first use.
const WordSegmenter& thread_segmenter();
// Test hook: this thread's segmenter becomes the lexicon, whatever it was.
void force_lexicon_segmenter();

// The byte range to select for a caret; (0, 0) for an empty text.
ByteRange select_word_at(std::string_view text, size_t caret);
ByteRange select_word_at(std::string_view text, size_t caret, const WordSegmenter& segmenter);

bool is_cjk_ideograph(char32_t c);
bool is_ascii_word_char(char32_t c);
// The run of characters around the caret that pass the test.
ByteRange char_class_span(std::string_view text, size_t caret, bool (*test)(char32_t));

}  // namespace vesk_text
