// Composition benchmarks: a 1280 × 800 window frame of 150 controls' worth of rounded
// rectangles, borders, labels and two images, drawn on a batched canvas and composed by the soft
// compositor (and its composition alone), against a memcpy of the frame buffer; PNG decoding of
// that screenshot and of a photo-like picture against Pillow decoding the same files; and the
// screenshot's PNG encoding.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_ratio.h"
#include "vesk-render/draw.h"
#include "vesk-render/layers.h"
#include "vesk-rhi/frame.h"
#include "vesk-text/text.h"
#include "vesk2d/codec.h"

namespace {

using namespace vesk_render;

constexpr uint32_t kW = 1280, kH = 800;

// Holds everything the benchmarks share. Members are initialised in the order they are declared,
// so the device must stay above the compositor, whose initialiser uses it, and above the textures,
// which are thereby destroyed before it.
struct Frame {
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  std::vector<vesk_text::TextBuffer> labels;
  SharedImage logo, photo;
  // Kept from frame to frame, so later frames can reuse what earlier ones put into it.
  BatchCache cache = vesk2d::batch_cache_new();
  PixelBuffer buffer = *PixelBuffer::make(kW, kH);
  std::unique_ptr<vesk_rhi::RhiDevice> device = std::move(*vesk_rhi::create_d3d12_device(true));
  vesk_rhi::CompositorPtr compositor =
      std::move(*vesk_rhi::create_compositor(*device, device->queue()));
  vesk_rhi::TextureRef target, atlas;

  Frame() {
    // The number appended to each name makes all 150 labels different texts, although only five
    // names take turns.
    const char* names[] = {"反应釜温度", "Pump P-101", "进料阀 FV-2", "压力 1.25 MPa", "液位 68 %"};
    for (int i = 0; i < 150; ++i)
      labels.push_back(vesk_text::make_family_text_buffer(
          engine, std::string(names[i % 5]) + " " + std::to_string(i), vesk_text::kUiFontFamily, 13,
          std::nullopt, std::nullopt));
    logo = picture(48, 48, 3);
    photo = picture(200, 150, 7);
    // One mip, one sample and the render target flag: a composition refuses a target that lacks
    // any of these.
    vesk_rhi::TextureDesc d{kW, kH, 1, 1, true, false};
    target = *vesk_rhi::create_texture(*device, d);
    atlas = *vesk_rhi::create_window_atlas(*device);
  }

  static SharedImage picture(uint32_t w, uint32_t h, uint32_t seed) {
    std::vector<uint8_t> px(size_t{w} * h * 4);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        uint8_t* p = &px[(size_t{y} * w + x) * 4];
        // The sums wrap at 256, which gives a varied but repeatable picture: with seed 3, x = 50
        // gives 250 + 120 = 370, stored as 114.
        p[0] = static_cast<uint8_t>(x * 5 + seed * 40);
        p[1] = static_cast<uint8_t>(y * 3 + ((x * y) >> 4));
        p[2] = static_cast<uint8_t>((x ^ y) * seed);
        p[3] = 255;
      }
    return image_from_rgba(px, w, h, true);
  }

  // One frame of the form: 10 × 15 controls, each a panel, a border, a value bar and a label.
  std::vector<FrameLayer> draw() {
    // Any reset happens before the canvas records its first shape, so no layer of this frame is
    // built on cache contents that vanish halfway through.
    vesk2d::batch_cache_reset_if_full(cache);
    Canvas c = canvas_new_batched(buffer, cache);
    CanvasPaint p;
    p.color = 0xFFF4F6F8;
    portable_fill_rect(c, {0, 0, kW, kH}, p);
    for (int i = 0; i < 150; ++i) {
      // The remainder picks the column and the integer division the row. The last control, 149,
      // starts at (1146, 732) and its panel ends at (1264, 772), still within the window.
      const float x = 12 + (i % 10) * 126.0f, y = 60 + (i / 10) * 48.0f;
      CanvasPaint panel;
      panel.color = 0xFFFFFFFF;
      canvas_draw_rrect(c, {x, y, x + 118, y + 40, 4, 4}, panel);
      CanvasPaint border;
      border.color = 0xFFC8CDD3;
      border.stroke = true;
      border.stroke_width = 1;
      // Moving the box in by half a pixel centres the 1 pixel stroke on pixel centres, so its
      // straight sides cover whole pixels instead of two half-covered ones.
      canvas_draw_rrect(c, {x + 0.5f, y + 0.5f, x + 117.5f, y + 39.5f, 4, 4}, border);
      CanvasPaint bar;
      bar.color = i % 7 == 0 ? 0xFFFF3B30 : 0xFF2E9E5B;
      // Bar widths run from 0 to 99, so a bar ends at most 105 into its 118 wide panel. Control 0
      // gets an empty bar.
      portable_fill_rect(c, {x + 6, y + 30, x + 6 + (i * 13) % 100, y + 34}, bar);
      vesk_text::draw_text_buffer(c, engine, fonts, labels[static_cast<size_t>(i)], x + 6, y + 6, 0xFF202124);
    }
    // The logo is drawn at its own 48 × 48 size. The photo is halved from 200 × 150 to 100 × 75
    // and reaches down over the first row of controls, so it must come after them.
    draw_gpu_image(c, logo, std::nullopt, {12, 6, 60, 54}, false, CanvasPaint{});
    draw_gpu_image(c, photo, std::nullopt, {1000, 4, 1100, 79}, true, [] {
      CanvasPaint q;
      q.anti_alias = false;
      return q;
    }());
    auto layers = canvas_collect_frame_layers(c);
    // A frame that failed would otherwise be timed as a very fast one.
    if (!layers) std::abort();
    return std::move(*layers);
  }

  void compose(const std::vector<FrameLayer>& layers) {
    auto pass = *vesk_rhi::begin_composition(*compositor, {target, std::array<float, 4>{0, 0, 0, 1}},
                                             static_cast<uint32_t>(layers.size()));
    // The order matters: the layers sample the atlas, so it is uploaded before they are drawn, and
    // submission comes last. The chain stops at the first step that fails.
    if (!vesk_rhi::upload_window_atlas(pass, atlas, cache) ||
        !vesk_rhi::draw_frame_layers(pass, layers, atlas, {}) || !vesk_rhi::submit_composition(pass))
      std::abort();
    // Runs only after a successful submission, when the uploaded changes have reached the atlas
    // texture.
    vesk2d::batch_cache_clear_dirty(cache);
  }
};

Frame& frame() {
  // Built on first use rather than at program start, because main must set the font configuration
  // before the text engine exists. Each caller gets the same frame, with whatever cache contents
  // the earlier ones left.
  static Frame f;
  return f;
}

void BM_FrameDrawAndCompose(benchmark::State& state) {
  Frame& f = frame();
  for (auto _ : state) f.compose(f.draw());
  // Draws one more frame just to count its layers, after the timed loop has ended.
  state.counters["layers"] = static_cast<double>(f.draw().size());
}
BENCHMARK(BM_FrameDrawAndCompose)->Unit(benchmark::kMillisecond);

void BM_FrameCompose(benchmark::State& state) {
  Frame& f = frame();
  // Drawn once outside the loop, so only the composition is timed.
  const auto layers = f.draw();
  for (auto _ : state) f.compose(layers);
}
BENCHMARK(BM_FrameCompose)->Unit(benchmark::kMillisecond);

void BM_MemcpyFrame(benchmark::State& state) {
  // 1280 × 800 × 4 is 4,096,000 bytes. Both buffers are written when they are created, so
  // first-touch page faults stay out of the timing.
  std::vector<uint8_t> a(size_t{kW} * kH * 4, 1), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> screenshot() {
  Frame& f = frame();
  // Composes a fresh frame, so the picture does not depend on which benchmarks ran before or
  // whether any did.
  f.compose(f.draw());
  return *vesk2d::encode_png_premultiplied(f.target->pixels(), kW, kH, size_t{kW} * 4);
}

std::vector<uint8_t> photo_png() {
  // This size is repeated in the decode benchmark and in the report at the end of main; change all
  // three together.
  const SharedImage p = Frame::picture(1024, 768, 5);
  return *vesk2d::encode_png_rgba(p->pixels, p->width, p->height);
}

void BM_PngEncodeScreenshot(benchmark::State& state) {
  Frame& f = frame();
  f.compose(f.draw());
  for (auto _ : state)
    benchmark::DoNotOptimize(vesk2d::encode_png_premultiplied(f.target->pixels(), kW, kH, size_t{kW} * 4));
}
BENCHMARK(BM_PngEncodeScreenshot)->Unit(benchmark::kMillisecond);

void decode_bench(benchmark::State& state, const std::vector<uint8_t>& png, uint64_t pixels) {
  for (auto _ : state) benchmark::DoNotOptimize(vesk2d::decode_image(png));
  // Counts decoded RGBA bytes, not the size of the PNG, so the rates of well and badly compressed
  // pictures can be compared.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pixels * 4));
}

void BM_PngDecodeScreenshot(benchmark::State& state) {
  // The library may call this function several times with growing iteration counts; the static
  // keeps the picture from being composed and encoded each time.
  static const auto png = screenshot();
  decode_bench(state, png, uint64_t{kW} * kH);
}
BENCHMARK(BM_PngDecodeScreenshot)->Unit(benchmark::kMillisecond);

void BM_PngDecodePhoto(benchmark::State& state) {
  static const auto png = photo_png();
  decode_bench(state, png, 1024 * 768);
}
BENCHMARK(BM_PngDecodePhoto)->Unit(benchmark::kMillisecond);

std::string write_temp(const std::string& name, const std::vector<uint8_t>& bytes) {
  const auto path = std::filesystem::temp_directory_path() / name;
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // another process opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the first use of the shared frame. The last argument replaces a value already
  // set in the environment.
  setenv("FONTCONFIG_FILE", TOLVA_SOURCE_DIR "/tests/fonts/fonts.conf", 1);
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& ns = reporter.ns;

  // Pillow decoding the same two files, best of several runs.
  const std::string shot = write_temp("tolva-bench-screenshot.png", screenshot());
  const std::string photo = write_temp("tolva-bench-photo.png", photo_png());
  // The file is read into memory before the clock starts, so disk time is left out. Pillow decodes
  // lazily, and the conversion and load force the work to happen. The script prints a name and a
  // time per picture, and those names are the keys looked up below. Its Python strings use single
  // quotes because the shell argument is in double quotes.
  const std::string script =
      "/usr/bin/python3 -c \"\n"
      "import sys, time\n"
      "from PIL import Image\n"
      "for name, path in (('screenshot', sys.argv[1]), ('photo', sys.argv[2])):\n"
      "    data = open(path, 'rb').read()\n"
      "    import io\n"
      "    best = 1e18\n"
      "    for _ in range(20):\n"
      "        t = time.perf_counter_ns()\n"
      "        Image.open(io.BytesIO(data)).convert('RGBA').load()\n"
      "        best = min(best, time.perf_counter_ns() - t)\n"
      "    print(name, best)\n"
      "\" " + shot + " " + photo;
  auto pillow = tolva_bench::reference_ns(script);
  std::filesystem::remove(shot);
  std::filesystem::remove(photo);

  // Bytes per nanosecond times 1,000 is megabytes per second: 4,096,000 bytes in 20 ms, or 2e7 ns,
  // is 204.8 MB/s.
  auto mbps = [](double pixels, double t_ns) { return pixels * 4 / t_ns * 1e3; };
  auto line = [&](const char* what, const char* ours, const char* theirs, double pixels) {
    // A benchmark left out by a filter, or a missing Pillow result, skips the line. Without the
    // check, the lookups below would insert zeros and divide by them.
    if (!ns.count(ours) || !pillow.count(theirs)) return;
    std::printf("%s: %.1f MB/s (Pillow %.1f MB/s), ours / Pillow time = %.3f\n", what,
                mbps(pixels, ns[ours]), mbps(pixels, pillow[theirs]), ns[ours] / pillow[theirs]);
  };
  line("PNG decode, screenshot", "BM_PngDecodeScreenshot", "screenshot", double(kW) * kH);
  line("PNG decode, photo", "BM_PngDecodePhoto", "photo", 1024.0 * 768);
  for (const char* b : {"BM_FrameDrawAndCompose", "BM_FrameCompose"})
    if (ns.count(b) && ns.count("BM_MemcpyFrame"))
      std::printf("%s / BM_MemcpyFrame = %.1f\n", b, ns[b] / ns["BM_MemcpyFrame"]);
  // The targets are only printed for the reader; the exit code does not depend on them.
  std::printf("targets: 1280x800 frame composed <= 6 ms, PNG decode >= 100 MB/s, "
              "1280x800 screenshot encode <= 40 ms\n");
  return 0;
}
