// Text buffers: line heights, source lines, wrapping, measuring, carets, kept layouts, hit tests,
// faces and drawing under transforms.
#include <gtest/gtest.h>

#include <string>

#include "reference_image.h"
#include "test_fonts.h"
#include "vesk-render/glyphs.h"
#include "vesk-pal/text.h"
#include "vesk-text/text.h"

namespace vesk_text {
namespace {

// Lays out short and very long texts and checks runs, glyph places, carets and hit results against
// numbers that follow from the font size. Offsets within a line are UTF-8 bytes, so a Chinese
// character takes three of them. The tests share this one engine, built on first use, and what it
// keeps from one test is still there in the next; the kept-layout test sets a second engine beside
// it for that reason. Drawing goes into small pixel buffers and is judged by counted pixels and by
// differences in the glyph cache counters.
TextEngine& engine() {
  static TextEngine e;
  return e;
}

TEST(TextBuffer, LineHeightIsRound145TimesTheSize) {
  // Halves go up: 10 × 1.45 = 14.5 gives 15, while 9 × 1.45 = 13.05 gives 13 and 14 × 1.45 = 20.3
  // gives 20. The tests below rely on these heights when they name a line top or a y.
  struct Case {
    float size, height;
  } cases[] = {{10, 15}, {11, 16}, {9, 13}, {12, 17}, {14, 20}, {16, 23}};
  for (const Case& c : cases) {
    EXPECT_EQ(text_line_height(c.size), c.height) << c.size;
    EXPECT_EQ(make_ui_text_buffer(engine(), "温度", c.size, std::nullopt, std::nullopt).line_height,
              c.height);
  }
}

TEST(TextBuffer, SourceLines) {
  // \r\n and \n\r are one break, \r\r is two. A break at the end opens one more, empty line, so
  // "a\nb\n" counts 3, and the empty text still counts 1.
  struct Case {
    const char* text;
    size_t lines;
  } cases[] = {{"a\r\nb", 2}, {"a\n\rb", 2}, {"a\r\rb", 3}, {"a\nb\n", 3}, {"", 1}, {"ab", 1}};
  for (const Case& c : cases) EXPECT_EQ(split_source_lines(c.text).size(), c.lines) << c.text;
  TextBuffer b = make_ui_text_buffer(engine(), "a\r\rb", 12, std::nullopt, std::nullopt);
  ASSERT_EQ(b.runs.size(), 3u);
  EXPECT_EQ(b.runs[1].line_index, 1u);
  // An empty source line gets a run of its own, which keeps line_index and line_top right for the
  // lines below it.
  EXPECT_TRUE(b.runs[1].glyphs.empty());
  EXPECT_EQ(b.runs[2].line_index, 2u);
  // At size 12 a line is 17 high, so the third one starts at 2 × 17 = 34.
  EXPECT_EQ(b.runs[2].line_top, 34);
}

TEST(TextBuffer, MeasuringAndCarets) {
  TextBuffer empty = make_ui_text_buffer(engine(), "", 14, std::nullopt, std::nullopt);
  EXPECT_EQ(text_buffer_width(empty), 0);
  EXPECT_EQ(text_caret_x(empty, 0), 0);

  TextBuffer one = make_ui_text_buffer(engine(), "控制器abc", 14, std::nullopt, std::nullopt);
  ASSERT_EQ(one.runs.size(), 1u);
  EXPECT_EQ(text_buffer_height(one), 20);
  EXPECT_GT(text_buffer_width(one), 60);
  EXPECT_EQ(text_caret_x(one, 0), 0);
  // Byte 3 is the end of 控 and the start of the second glyph, so the caret stands at that glyph's
  // x.
  EXPECT_FLOAT_EQ(text_caret_x(one, 3), one.runs[0].glyphs[1].x);
  EXPECT_FLOAT_EQ(text_caret_x(one, 99), text_buffer_width(one));  // past the end: right edge

  // Wrapped: the caret x still measures the first line; a line's end gives its last run.
  TextBuffer wrapped = make_ui_text_buffer(engine(), "控制器abc 温度 25.5", 14, 60, std::nullopt);
  ASSERT_GE(wrapped.runs.size(), 2u);
  EXPECT_LE(text_buffer_width(wrapped), 60);
  const TextRun& last = wrapped.runs.back();
  auto end = text_caret_position(wrapped, 0, 999);
  EXPECT_FLOAT_EQ(end.first, last.line_width);
  EXPECT_FLOAT_EQ(end.second, last.line_top);
  EXPECT_EQ(text_caret_position(wrapped, 5, 0), (std::pair<float, float>{0, 0}));
  // At a wrap the same offset could mean the end of one run or the start of the next; the caret
  // goes to the next.
  auto second = text_caret_position(wrapped, 0, wrapped.runs[1].glyphs[0].start);
  EXPECT_EQ(second.second, wrapped.runs[1].line_top);

  // A negative width wraps as 0: every character on a line of its own.
  TextBuffer narrow = make_ui_text_buffer(engine(), "温度", 14, -5, std::nullopt);
  EXPECT_EQ(narrow.width, 0);
  EXPECT_EQ(narrow.runs.size(), 2u);
  EXPECT_EQ(make_ui_text_buffer(engine(), "温度 温度 温度", 14, std::nullopt, std::nullopt).runs.size(), 1u);
}

// Glyph by glyph: faces, ids, places and clusters.
bool same_layout(const TextBuffer& a, const TextBuffer& b) {
  // The run counts must agree before b.runs is indexed with a's positions. Floats are compared
  // exactly, since a kept layout has to be the same layout and not merely a close one.
  if (a.runs.size() != b.runs.size() || a.width != b.width) return false;
  for (size_t r = 0; r < a.runs.size(); ++r) {
    const auto& x = a.runs[r].glyphs;
    const auto& y = b.runs[r].glyphs;
    if (x.size() != y.size() || a.runs[r].line_width != b.runs[r].line_width) return false;
    for (size_t g = 0; g < x.size(); ++g)
      if (x[g].glyph_id != y[g].glyph_id || x[g].face_id != y[g].face_id || x[g].x != y[g].x ||
          x[g].y != y[g].y || x[g].start != y[g].start || x[g].font_size != y[g].font_size)
        return false;
  }
  return true;
}

TEST(TextBuffer, KeptLayoutsAreTheLayoutsAFreshEngineMakes) {
  // The shared engine keeps what it laid out; a second engine starts with nothing kept.
  const std::string text = "运行中 · 2D物理 · 第128帧 · 3 个刚体";
  const TextBuffer first = make_ui_text_buffer(engine(), text, 11, std::nullopt, std::nullopt);
  // More texts than the kept generations hold, the first again among them.
  for (int i = 0; i < 300; ++i) {
    // The result is dropped: the call only gives the engine other layouts to keep. The first text
    // is asked for again at i = 0, 100 and 200, so after 1, 101 and 201 of them.
    make_ui_text_buffer(engine(), "第" + std::to_string(i) + "帧", 11, std::nullopt, std::nullopt);
    if (i % 100 == 0) {
      EXPECT_TRUE(same_layout(make_ui_text_buffer(engine(), text, 11, std::nullopt, std::nullopt), first));
    }
  }
  TextEngine fresh;
  // same_layout compares face_id too, so this also needs both engines to number their faces alike.
  EXPECT_TRUE(same_layout(make_ui_text_buffer(fresh, text, 11, std::nullopt, std::nullopt), first));
  // Every input of the layout counts: size, width, alignment and family.
  const std::string wrapping = "控制器abc 温度 25.5";
  const TextBuffer base = make_ui_text_buffer(engine(), wrapping, 14, 60, std::nullopt);
  // The size, alignment and family cases keep the width at 60, so the difference has to show in
  // the runs or glyphs. If the engine looked up kept layouts without one of these inputs, it would
  // hand back base's layout and the check would fail.
  EXPECT_FALSE(same_layout(make_ui_text_buffer(engine(), wrapping, 15, 60, std::nullopt), base));
  EXPECT_FALSE(same_layout(make_ui_text_buffer(engine(), wrapping, 14, 200, std::nullopt), base));
  EXPECT_FALSE(same_layout(make_ui_text_buffer(engine(), wrapping, 14, std::nullopt, std::nullopt), base));
  EXPECT_FALSE(same_layout(make_ui_text_buffer(engine(), wrapping, 14, 60, TextAlign::Right), base));
  EXPECT_FALSE(same_layout(make_family_text_buffer(engine(), wrapping, "DejaVu Sans", 14, 60, std::nullopt), base));
  EXPECT_TRUE(same_layout(make_ui_text_buffer(fresh, wrapping, 14, 60, std::nullopt), base));
  // A kept buffer still answers hit tests.
  TextBuffer again = make_ui_text_buffer(engine(), "ab\n温度", 14, std::nullopt, std::nullopt);
  again = make_ui_text_buffer(engine(), "ab\n温度", 14, std::nullopt, std::nullopt);
  // Two lines of 20 end at y = 40, so 500 is below the text and goes to the last line, index 1.
  EXPECT_EQ(text_hit_test(again, 0, 500)->first, 1u);
}

TEST(TextBuffer, HitTests) {
  TextBuffer b = make_ui_text_buffer(engine(), "ab\n温度", 14, std::nullopt, std::nullopt);
  EXPECT_EQ(text_index_at_x(b, 0), 0u);
  EXPECT_EQ(text_index_at_x(b, 1000), 2u);
  // One pixel right of the caret before 度 is still in the left part of that character, so the hit
  // gives back the same offset, 3. Lines are 20 high at size 14, and y = 25 falls in the second,
  // from 20 to 40.
  auto hit = text_hit_test(b, text_caret_position(b, 1, 3).first + 1, 25);
  ASSERT_TRUE(hit);
  EXPECT_EQ(*hit, (std::pair<uint64_t, uint64_t>{1, 3}));
  EXPECT_EQ(text_hit_test(b, 0, 500)->first, 1u);
}

TEST(TextBuffer, FacesAndAlignment) {
  TextBuffer ui = make_ui_text_buffer(engine(), "控制器abc", 14, std::nullopt, std::nullopt);
  EXPECT_EQ(text_buffer_face_count(ui), 1u);
  TextBuffer sans = make_family_text_buffer(engine(), "控制器abc", "DejaVu Sans", 14, std::nullopt, std::nullopt);
  EXPECT_EQ(text_buffer_face_count(sans), 2u);  // the fallback face draws the Chinese
  TextBuffer centred = make_ui_text_buffer(engine(), "ab", 14, 100, TextAlign::Center);
  EXPECT_NEAR(centred.runs[0].glyphs[0].x, (100 - centred.runs[0].line_width) / 2, 0.5);
  TextBuffer bold = make_weighted_text_buffer(engine(), "ab", "DejaVu Sans", 14, 700, std::nullopt, std::nullopt);
  // The last glyph of sans is the c, drawn by the regular DejaVu Sans. The first one comes from
  // the fallback face and would differ from bold in any case.
  EXPECT_NE(bold.runs[0].glyphs[0].face_id, sans.runs[0].glyphs.back().face_id);
}

TEST(TextBuffer, DrawingUnderTransforms) {
  GlyphFontCache fonts;
  TextBuffer b = make_ui_text_buffer(engine(), "温度abc", 14, std::nullopt, std::nullopt);
  // Counts pixels whose fourth byte is not zero. The text is black, so the colour bytes could not
  // tell drawn pixels from empty ones.
  auto ink = [](const vesk_render::PixelBuffer& t) {
    size_t n = 0;
    for (size_t i = 3; i < t.pixels.size(); i += 4) n += t.pixels[i] != 0;
    return n;
  };
  auto target = *vesk_render::PixelBuffer::make(200, 60);
  vesk_render::Canvas c = vesk_render::canvas_new(target);
  // The counters keep running from one draw to the next, so only the difference from a snapshot
  // says what a draw did.
  auto before = vesk_render::glyph_cache_stats();
  draw_text_buffer(c, engine(), fonts, b, 4, 4, 0xFF000000);
  EXPECT_GT(ink(target), 0u);
  EXPECT_EQ(vesk_render::glyph_cache_stats().transformed, before.transformed);  // uniform: direct
  EXPECT_EQ(fonts.size(), 1u);

  auto uneven_target = *vesk_render::PixelBuffer::make(200, 60);
  vesk_render::Canvas u = vesk_render::canvas_new(uneven_target);
  // Pushed before the scale, so the clip is in target pixels. Its right edge at 150.5 cuts through
  // a pixel, which takes partial coverage and not just a rectangle of whole pixels.
  vesk_render::portable_push_clip(u, {0, 0, 150.5f, 60}, true);
  vesk_render::canvas_scale(u, 2, 1);
  draw_text_buffer(u, engine(), fonts, b, 4, 4, 0xFF000000);
  auto after = vesk_render::glyph_cache_stats();
  EXPECT_GT(after.transformed_masked, before.transformed_masked);  // each run got the clip mask
  EXPECT_GT(ink(uneven_target), 0u);

  auto zero_target = *vesk_render::PixelBuffer::make(200, 60);
  vesk_render::Canvas z = vesk_render::canvas_new(zero_target);
  // At scale 0 the glyphs have no area and the transform has no inverse; the draw must return
  // without touching a pixel.
  vesk_render::canvas_scale(z, 0, 0);
  draw_text_buffer(z, engine(), fonts, b, 4, 4, 0xFF000000);
  EXPECT_EQ(ink(zero_target), 0u);
}

// A long text costs what shows of it: glyphs outside the clip are not drawn, and of a text for
// a box only the part that can show is laid out, with the same glyphs where it shows.
TEST(TextBuffer, LongTextsCostWhatShows) {
  std::string line;
  while (line.size() < 60000) line += "温度 abc 压力 flow ";
  GlyphFontCache fonts;
  auto target = *vesk_render::PixelBuffer::make(200, 60);
  vesk_render::Canvas c = vesk_render::canvas_new(target);
  vesk_render::canvas_scale(c, 2, 1);  // the transformed route counts the glyphs it draws
  const TextBuffer whole = make_ui_text_buffer(engine(), line, 12, std::nullopt, std::nullopt);
  const uint64_t before = vesk_render::glyph_cache_stats().transformed;
  draw_text_buffer(c, engine(), fonts, whole, 4, 20, 0xFF000000);
  const uint64_t drawn = vesk_render::glyph_cache_stats().transformed - before;
  // The line has 39135 characters. The lower bound proves that the counter moved at all, without
  // which the upper one would mean nothing.
  EXPECT_GT(drawn, 10u);
  EXPECT_LT(drawn, 200u);

  // A box of 200 × 30 at 12 px: one line unwrapped, or the lines that fit (and two more) wrapped.
  const std::optional<std::string> single = visible_text_part(line, 12, 200, 30, false);
  ASSERT_TRUE(single);
  EXPECT_LT(single->size(), 1000u);
  // Searching backwards from position 0 can only match at the start, so this tests that the part
  // is a prefix of the line.
  EXPECT_EQ(line.rfind(*single, 0), 0u);
  const TextBuffer shown = make_ui_text_buffer(engine(), *single, 12, std::nullopt, std::nullopt);
  ASSERT_EQ(shown.runs.size(), 1u);
  size_t visible = 0;
  while (visible < shown.runs[0].glyphs.size() && shown.runs[0].glyphs[visible].x < 200) ++visible;
  // A glyph at or beyond 200 must remain; otherwise the loop ended because the text ran out, and
  // the part was too short to fill the box.
  ASSERT_LT(visible, shown.runs[0].glyphs.size());
  for (size_t i = 0; i < visible; ++i) {
    EXPECT_EQ(shown.runs[0].glyphs[i].glyph_id, whole.runs[0].glyphs[i].glyph_id) << i;
    EXPECT_EQ(shown.runs[0].glyphs[i].x, whole.runs[0].glyphs[i].x) << i;
  }
  const std::optional<std::string> wrapped = visible_text_part(line, 12, 200, 30, true);
  ASSERT_TRUE(wrapped);
  EXPECT_LT(wrapped->size(), 10000u);
  const TextBuffer part = make_ui_text_buffer(engine(), *wrapped, 12, 200.0f, std::nullopt);
  const TextBuffer full = make_ui_text_buffer(engine(), line.substr(0, 20000), 12, 200.0f, std::nullopt);
  // With more than four runs, none of the four compared is the part's last, which ends at the cut
  // and not at a wrap.
  ASSERT_GT(part.runs.size(), 4u);
  for (size_t r = 0; r < 4; ++r) {
    ASSERT_EQ(part.runs[r].glyphs.size(), full.runs[r].glyphs.size()) << r;
    EXPECT_EQ(part.runs[r].line_width, full.runs[r].line_width) << r;
  }

  // Lines past the box go, characters are never cut apart, and a text that fits is kept whole.
  std::string lines;
  for (int i = 0; i < 5000; ++i) lines += "第" + std::to_string(i) + "行\r\n";
  const std::optional<std::string> few = visible_text_part(lines, 12, 200, 30, false);
  ASSERT_TRUE(few);
  // Lines are 17 high, so a height of 30 touches two, and the two spare ones make four. The break
  // after the fourth is dropped.
  EXPECT_EQ(*few, "第0行\r\n第1行\r\n第2行\r\n第3行");
  const std::optional<std::string> cut = visible_text_part(std::string(5000, 'x') + "温度", 12, 1, 1, false);
  ASSERT_TRUE(cut);
  EXPECT_EQ(*cut, std::string(cut->size(), 'x'));
  const std::optional<std::string> chinese = visible_text_part(line, 12, 10, 10, false);
  ASSERT_TRUE(chinese);
  EXPECT_TRUE(vesk_pal::is_valid_utf8(*chinese));
  // No value means that the caller can use the text as it is. The last one has three source lines,
  // 51 high for a box of 30, yet stays whole thanks to the spare lines.
  for (const char* fits : {"温度", "a\nb", "", "一行\n两行\n"})
    EXPECT_FALSE(visible_text_part(fits, 12, 200, 30, false)) << fits;
}

TEST(TextBuffer, EngineLocaleAndTheCjkReference) {
  EXPECT_FALSE(engine().locale().empty());
  EXPECT_EQ(TextEngine("zh-CN").locale(), "zh-CN");
  auto r = tolva_test::check_reference(TOLVA_SOURCE_DIR, TOLVA_BIN_DIR "/..", "text_cjk.json",
                                       "text_cjk_x2", {"--scale", "2"});
  EXPECT_TRUE(r.ok) << r.message;
}

}  // namespace
}  // namespace vesk_text
