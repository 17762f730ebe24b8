// Word selection: character classes, the lexicon, the fallbacks without an answer, and ICU's
// boundaries against PyICU's.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "run_program.h"
#include "vesk-text/segment.h"

namespace vesk_text {
namespace {

class Silent : public WordSegmenter {
 public:
  std::string_view name() const override { return "silent"; }
  std::optional<ByteRange> word_at(std::string_view, size_t) const override { return std::nullopt; }
};

TEST(Segment, AsciiWordsAndSingleCharacters) {
  const std::string text = "tank_level 42";
  const auto lex = make_lexicon_segmenter();
  for (size_t caret : {0u, 4u, 9u}) EXPECT_EQ(select_word_at(text, caret, *lex), (ByteRange{0, 10}));
  EXPECT_EQ(select_word_at(text, 10, *lex), (ByteRange{10, 11}));
  EXPECT_EQ(select_word_at(text, 12, *lex), (ByteRange{11, 13}));
  EXPECT_EQ(select_word_at("", 0, *lex), (ByteRange{0, 0}));
  EXPECT_EQ(select_word_at("温度a1", 6, *lex), (ByteRange{6, 8}));  // never the ideographs
}

TEST(Segment, Lexicon) {
  const auto lex = make_lexicon_segmenter();
  EXPECT_EQ(lex->name(), "lexicon");
  struct Case {
    const char* text;
    size_t caret;
    ByteRange range;
  } cases[] = {
      {"控制器温度", 9, {9, 15}},   // the fourth character: 温度
      {"急停甲乙", 6, {6, 9}},      // a character that starts no word
      {"设备", 6, {0, 6}},          // a caret at the end: on the last character
      {"否则如果运行", 3, {0, 12}},  // the longer keyword wins
      {"伺服如果", 9, {6, 12}},      // a keyword inside a run
  };
  for (const Case& c : cases) EXPECT_EQ(select_word_at(c.text, c.caret, *lex), c.range) << c.text;
}

TEST(Segment, RunsWithoutAnAnswer) {
  Silent silent;
  EXPECT_EQ(select_word_at("甲乙丙丁戊己", 6, silent), (ByteRange{0, 18}));   // six: the whole run
  EXPECT_EQ(select_word_at("甲乙丙丁戊己庚", 6, silent), (ByteRange{6, 9}));  // seven: the character
}

TEST(Segment, ThreadChoiceAndTheLexiconHook) {
  EXPECT_EQ(thread_segmenter().name(), "icu");
  force_lexicon_segmenter();
  EXPECT_EQ(thread_segmenter().name(), "lexicon");
  EXPECT_EQ(select_word_at("急停甲乙", 6), (ByteRange{6, 9}));
}

// PyICU's "zh" word boundaries as byte ranges, from Debian's interpreter.
std::vector<ByteRange> pyicu_words(const std::string& text) {
  std::string script =
      "import sys, icu\n"
      "t = sys.argv[1]\n"
      "bi = icu.BreakIterator.createWordInstance(icu.Locale('zh'))\n"
      "u = icu.UnicodeString(t)\n"
      "bi.setText(u)\n"
      "b = [0] + list(bi)\n"
      "def byte(i): return len(str(u[0:i]).encode('utf-8'))\n"
      "print(' '.join('%d,%d' % (byte(x), byte(y)) for x, y in zip(b, b[1:])))\n";
  auto r = tolva_test::run_program("/usr/bin/python3", {"-c", script, text});
  std::vector<ByteRange> out;
  size_t a, b;
  const char* p = r.out.c_str();
  int n;
  while (std::sscanf(p, "%zu,%zu%n", &a, &b, &n) == 2) {
    out.push_back({a, b});
    p += n;
  }
  return out;
}

TEST(Segment, IcuAgreesWithPyIcu) {
  const auto icu = make_icu_segmenter();
  ASSERT_TRUE(icu);
  for (std::string text : {"控制器温度", "急停按钮已经按下", "设备运行完成用于伺服电机", "温度传感器"}) {
    auto words = pyicu_words(text);
    ASSERT_FALSE(words.empty()) << "PyICU (python3-icu) did not answer";
    for (const ByteRange& w : words)
      for (size_t caret = w.start; caret < w.end; caret += 3)
        EXPECT_EQ(select_word_at(text, caret, *icu), w) << text << " @" << caret;
  }
}

}  // namespace
}  // namespace vesk_text
