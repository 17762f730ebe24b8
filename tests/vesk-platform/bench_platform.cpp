// Costs of the platform shell's hot paths: one log line (open, append, close), drawing the splash
// card, and decoding a picture.
#include <benchmark/benchmark.h>
#include <png.h>

#include "platform-image/decode.h"
#include "splash_draw.h"
#include "vesk-platform/log.h"

namespace {

void BM_LogLine(benchmark::State& state) {
  // Needed before the loop: log_line writes nothing until start-up has run, and the loop would
  // then time an empty call. Start-up itself is not timed.
  vesk_platform::launcher_log_startup({"bench_platform"});
  for (auto _ : state) vesk_platform::log_line("host: tick 42 handled in 0.3 ms");
}
BENCHMARK(BM_LogLine);

void BM_SplashCard1024x768(benchmark::State& state) {
  // Geometry and source picture are made once; only scaling the picture and drawing the card are
  // timed.
  auto g = vesk_platform::splash::geometry(1024, 768, 96);
  platform_image::RgbaImage img{768, 432, std::vector<uint8_t>(768 * 432 * 4, 128)};
  for (auto _ : state) {
    auto pic = vesk_platform::splash::picture_bitmap(img, g.picture_w, g.picture_h);
    auto card = vesk_platform::splash::window_bitmap(pic, g);
    benchmark::DoNotOptimize(card.data());
  }
}
BENCHMARK(BM_SplashCard1024x768)->Unit(benchmark::kMillisecond);

void BM_DecodePng768x432(benchmark::State& state) {
  std::vector<uint8_t> rgba(768 * 432 * 4);
  // The bytes step by 7 and wrap at 256, so the picture is the same in each run but not one flat
  // colour, which would compress to very little.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 7);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 768;
  image.height = 432;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer this call only reports the size needed; the second call encodes, and `size`
  // then holds the bytes really written.
  png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
  std::vector<uint8_t> png(size);
  png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr);
  png.resize(size);
  for (auto _ : state) benchmark::DoNotOptimize(platform_image::image_decode_rgba(png));
}
BENCHMARK(BM_DecodePng768x432)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
