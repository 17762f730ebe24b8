// Canvas benchmarks: a rounded rectangle on a coverage-cache hit (against cairo filling the same
// path), a 512 × 512 blur, a 20-character CJK label made and drawn with a warm glyph cache
// (against a bare pango_cairo_show_layout), the same over more than 4,096 glyph keys, and ICU
// word selection in 2,000 characters.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_ratio.h"
#include "vesk-render/draw.h"
#include "vesk-render/effects.h"
#include "vesk-text/segment.h"
#include "vesk-text/text.h"

namespace {

using namespace vesk_render;

const char* kLabel = "控制器温度传感器急停按钮已经按下设备运行完成用于伺服";  // 20 ideographs (+ a few)

// An ideograph takes 3 bytes in UTF-8, so 60 bytes are exactly 20 characters. The cut stays on a
// character boundary only while the first 20 characters of kLabel are all 3 bytes long.
std::string label20() {
  std::string s(kLabel);
  return s.substr(0, 20 * 3);
}

void BM_RRectCacheHit(benchmark::State& state) {
  auto target = *PixelBuffer::make(256, 256);
  Canvas c = canvas_new(target);
  CanvasPaint p;
  p.color = 0xFF2F5BEA;
  // The rectangle and paint stay the same, so the first pass can fill the coverage cache and the
  // later ones measure the hit.
  for (auto _ : state) canvas_draw_rrect(c, {20.5f, 20, 220, 60, 8, 8}, p);
  benchmark::DoNotOptimize(target.pixels.data());
}
BENCHMARK(BM_RRectCacheHit);

void BM_CairoRRectFill(benchmark::State& state) {
  auto target = *PixelBuffer::make(256, 256);
  // The surface draws straight into the buffer, which must outlive it. 1024 is the row length in
  // bytes, 256 pixels of 4 bytes.
  cairo_surface_t* s = cairo_image_surface_create_for_data(target.pixels.data(), CAIRO_FORMAT_ARGB32, 256, 256, 1024);
  cairo_t* cr = cairo_create(s);
  // This is 0xFF2F5BEA with red and blue exchanged: 0xEA / 255 is 0.92 and 0x2F / 255 is 0.18. On
  // a little-endian machine cairo stores blue first, so the bytes in memory match those of the
  // canvas benchmark.
  cairo_set_source_rgba(cr, 0.92, 0.36, 0.18, 1);
  for (auto _ : state) {
    const double l = 20.5, t = 20, r = 220, b = 60, rad = 8;
    cairo_new_path(cr);
    // cairo_arc joins its start to the current point with a straight line, so four corner arcs
    // taken clockwise from the top right also give three of the sides. Closing the path adds the
    // top one.
    cairo_arc(cr, r - rad, t + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr, r - rad, b - rad, rad, 0, M_PI / 2);
    cairo_arc(cr, l + rad, b - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr, l + rad, t + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}
BENCHMARK(BM_CairoRRectFill);

void BM_Blur512(benchmark::State& state) {
  auto buf = *PixelBuffer::make(512, 512);
  for (size_t i = 0; i < buf.pixels.size(); ++i) buf.pixels[i] = static_cast<uint8_t>(i * 7);
  CanvasPaint p;
  p.blur = 8;
  p.blur_mode = 0;
  // The radii are worked out before the loop, so the timing covers the blur alone. The blur works
  // in place, so a pass starts from the result of the one before.
  BlurRadii r = blur_radii(p, Transform{});
  for (auto _ : state) box_blur(r, buf);
}
BENCHMARK(BM_Blur512)->Unit(benchmark::kMillisecond);

// Built on the first call, not at program start. That lets main set FONTCONFIG_FILE before the
// engine exists.
vesk_text::TextEngine& engine() {
  static vesk_text::TextEngine e;
  return e;
}

void BM_CjkLabel(benchmark::State& state) {
  auto target = *PixelBuffer::make(400, 40);
  Canvas c = canvas_new(target);
  // The glyph cache lives outside the loop and is warm after the first pass, while the text buffer
  // is made anew inside it and is part of the measured cost.
  vesk_text::GlyphFontCache fonts;
  const std::string text = label20();
  for (auto _ : state) {
    auto b = vesk_text::make_ui_text_buffer(engine(), text, 14, std::nullopt, std::nullopt);
    vesk_text::draw_text_buffer(c, engine(), fonts, b, 4, 8, 0xFF000000);
  }
}
BENCHMARK(BM_CjkLabel)->Unit(benchmark::kMicrosecond);

void BM_PangoShowLayout(benchmark::State& state) {
  auto target = *PixelBuffer::make(400, 40);
  cairo_surface_t* s = cairo_image_surface_create_for_data(target.pixels.data(), CAIRO_FORMAT_ARGB32, 400, 40, 1600);
  cairo_t* cr = cairo_create(s);
  PangoFontDescription* desc = pango_font_description_from_string("Microsoft YaHei UI");
  // An absolute size is in device units, so this is 14 pixels. As 14 points it would be about 18.7
  // pixels at 96 dpi and not comparable with the label above.
  pango_font_description_set_absolute_size(desc, 14 * PANGO_SCALE);
  const std::string text = label20();
  for (auto _ : state) {
    // The layout is created and released inside the loop to match BM_CjkLabel, which also rebuilds
    // its text buffer per pass.
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    cairo_move_to(cr, 4, 8);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
  }
  pango_font_description_free(desc);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}
BENCHMARK(BM_PangoShowLayout)->Unit(benchmark::kMicrosecond);

// 250 labels of 20 different ideographs: 5,000 glyph keys, so the cache empties as it fills.
void BM_CjkLabelGridOver4096Keys(benchmark::State& state) {
  auto target = *PixelBuffer::make(400, 40);
  Canvas c = canvas_new(target);
  vesk_text::GlyphFontCache fonts;
  std::vector<std::string> labels;
  for (int l = 0; l < 250; ++l) {
    std::string s;
    for (int i = 0; i < 20; ++i) {
      // Code points run without repeats from U+4E00 to U+6187, as 249 × 20 + 19 is 4,999.
      char32_t cp = 0x4E00 + static_cast<char32_t>(l * 20 + i);
      // Three-byte UTF-8, valid here because the code points lie between U+0800 and U+FFFF and are
      // no surrogates. U+4E00 becomes E4 B8 80.
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    labels.push_back(s);
  }
  size_t i = 0;
  for (auto _ : state) {
    auto b = vesk_text::make_ui_text_buffer(engine(), labels[i++ % labels.size()], 14, std::nullopt, std::nullopt);
    vesk_text::draw_text_buffer(c, engine(), fonts, b, 4, 8, 0xFF000000);
  }
}
BENCHMARK(BM_CjkLabelGridOver4096Keys)->Unit(benchmark::kMicrosecond);

void BM_IcuSelectIn2000Chars(benchmark::State& state) {
  std::string text;
  const std::string words[] = {"控制器", "温度", "传感器", "急停", "按钮", "设备", "运行", "完成", "伺服", "电机"};
  size_t chars = 0;
  // Ten words hold 22 characters, so 90 rounds give 1,980 and the next nine words bring the count
  // to exactly 2,000. Dividing by 3 turns bytes into characters.
  for (size_t i = 0; chars < 2000; ++i) {
    text += words[i % 10];
    chars += words[i % 10].size() / 3;
  }
  const auto icu = vesk_text::make_icu_segmenter();
  // The caret is a byte offset: 3,000 is the boundary after the 1,000th character, in the middle
  // of the text.
  size_t caret = 3 * 1000;
  for (auto _ : state) benchmark::DoNotOptimize(vesk_text::select_word_at(text, caret, *icu));
}
BENCHMARK(BM_IcuSelectIn2000Chars)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before the first call of engine(), so that the fonts come from the test
  // configuration.
  setenv("FONTCONFIG_FILE", TOLVA_SOURCE_DIR "/tests/fonts/fonts.conf", 1);
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& ns = reporter.ns;
  // A benchmark left out by a filter has no entry and its ratio is skipped. count() is asked first
  // because operator[] would insert a zero, and the last test keeps a zero time out of the
  // divisor.
  auto ratio = [&](const char* a, const char* b) {
    if (ns.count(a) && ns.count(b) && ns[b] > 0)
      std::printf("%s / %s = %.3f\n", a, b, ns[a] / ns[b]);
  };
  ratio("BM_RRectCacheHit", "BM_CairoRRectFill");
  ratio("BM_CjkLabel", "BM_PangoShowLayout");
  ratio("BM_CjkLabelGridOver4096Keys", "BM_PangoShowLayout");
  // The targets are printed for reading beside the results. They are not compared with them, and
  // the exit code does not depend on them.
  std::printf("targets: rrect hit <= 15 us, blur 512x512 <= 6 ms, CJK label <= 40 us, ICU selection <= 1 ms\n");
  return 0;
}
