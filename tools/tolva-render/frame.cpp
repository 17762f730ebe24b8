// Shared pieces of the tolva-render verbs.
#include "frame.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "png.h"
#include "vesk-render/layers.h"
#include "vesk-rhi/frame.h"

namespace tolva_render {

// Gives the verbs their argument checks and the last stage of drawing, from a recorded canvas to a
// PNG. Bad arguments end in exit code 2 through the message helper, while a failure during
// composition prints its error and yields 1. Composition collects the canvas's layers, draws them
// in one pass on the given device, submits it, and only then reads the target's pixels for the
// file.
int fail(const std::string& what, const std::string& reason) {
  std::cerr << "tolva-render: " << what << ": " << reason << "\n";
  return 2;
}

// The parse must end exactly at the string's end, so "1.5x" is refused, as are infinities and NaN.
// `out` is overwritten even when the result is false.
bool parse_float(const std::string& s, float& out) {
  char* end = nullptr;
  out = std::strtof(s.c_str(), &end);
  return !s.empty() && end == s.c_str() + s.size() && std::isfinite(out);
}

std::string number_text(float v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// An unset variable and one holding only white space both give an empty string.
std::string env_trimmed(const char* name) {
  const char* v = std::getenv(name);
  std::string s = v ? v : "";
  const size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

int compose(vesk_render::Canvas& canvas, vesk_render::PixelBuffer& buffer, bool batched,
            vesk_render::BatchCache& cache, vesk_rhi::RhiDevice& device,
            const std::vector<vesk_rhi::TextureRef>& textures, bool print_layers,
            const std::string& out_file) {
  auto layers = vesk_render::canvas_collect_frame_layers(canvas);
  if (!layers) {
    std::cerr << layers.error() << "\n";
    return 1;
  }
  if (print_layers) {
    std::string line = "[";
    for (size_t i = 0; i < layers->size(); ++i)
      line += std::string(i ? "," : "") + "\"" + vesk_render::frame_layer_kind((*layers)[i]) + "\"";
    std::cout << line << "]\n";
  }
  auto run = [&]() -> vesk_rhi::Status {
    vesk_rhi::TextureDesc desc;
    desc.width = buffer.width;
    desc.height = buffer.height;
    desc.render_target = true;
    auto target = VESK_TRY(vesk_rhi::create_texture(device, desc));
    auto atlas = VESK_TRY(vesk_rhi::create_window_atlas(device));
    auto compositor = VESK_TRY(vesk_rhi::create_compositor(device, device.queue()));
    // The unbatched path draws the pixel buffer as one extra item, so 3 layers need 3 draws
    // batched and 4 unbatched.
    const uint32_t draws = static_cast<uint32_t>(layers->size()) + (batched ? 0 : 1);
    auto pass = VESK_TRY(vesk_rhi::begin_composition(
        *compositor, {target, std::array<float, 4>{0, 0, 0, 1}}, draws));
    // A nested lambda, so that a failing step returns here and the open pass is abandoned before
    // the error travels on.
    auto drawn = [&]() -> vesk_rhi::Status {
      if (batched) VESK_TRY(vesk_rhi::upload_window_atlas(pass, atlas, cache));
      VESK_TRY(vesk_rhi::draw_frame_layers(pass, *layers, atlas, textures));
      if (!batched) {
        const int32_t w = static_cast<int32_t>(buffer.width), h = static_cast<int32_t>(buffer.height);
        VESK_TRY(vesk_rhi::draw_pixels(pass, buffer.pixels, buffer.width, buffer.height,
                                       size_t{buffer.width} * 4, {0, 0, w, h}, {0, 0, w, h},
                                       std::nullopt));
      }
      return vesk_rhi::submit_composition(pass);
    }();
    if (!drawn) {
      vesk_rhi::abandon_composition(*compositor, pass);
      return drawn;
    }
    // Reached only after a successful submit; a failed pass leaves the cache's dirty marks in
    // place.
    vesk2d::batch_cache_clear_dirty(cache);
    if (!write_png_premultiplied(out_file, target->pixels(), desc.width, desc.height))
      return vesk_pal::fail(out_file + ": cannot be written");
    return {};
  }();
  if (!run) {
    std::cerr << "tolva-render: compose: " << run.error() << "\n";
    return 1;
  }
  return 0;
}

// Splits at the first "x": "800x600" gives 800 and 600, while "800x600x2" fails because "600x2" is
// not a number. Zero passes.
bool parse_size(const std::string& s, float& w, float& h) {
  const size_t x = s.find('x');
  return x != std::string::npos && parse_float(s.substr(0, x), w) && parse_float(s.substr(x + 1), h) &&
         w >= 0 && h >= 0;
}

}  // namespace tolva_render
