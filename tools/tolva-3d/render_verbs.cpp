// The renderer verbs: a view on the software device draws the frames of a world built from a
// call list, and the last picture is written as PNG.
#include "render_verbs.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vesk2d/codec.h"
#include "vesk3d/render/renderer.h"
#include "vesk3d/world/material.h"
#include "software_view.h"
#include "world_ops.h"

namespace tolva3d {

namespace {

using nlohmann::json;

// from_chars takes no blanks and no leading plus, and the end test refuses trailing characters, so
// "12a" fails. For an unsigned T a minus sign fails, and a value too large for T reports an error
// instead of wrapping.
template <class T>
bool parse_number(std::string_view text, T& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool parse_size(std::string_view text, uint32_t& w, uint32_t& h) {
  // Splits at the first x: "640x480" gives 640 and 480, while "640x480x2" fails because "480x2" is
  // no number. The outputs may already be written when the answer is false, so callers should use
  // them only on true.
  size_t x = text.find('x');
  if (x == std::string_view::npos) return false;
  return parse_number(text.substr(0, x), w) && parse_number(text.substr(x + 1), h) && w > 0 && h > 0 &&
         w <= 16384 && h <= 16384;
}

bool write_png(const vesk3d::ReadbackImage& image, const std::string& path) {
  auto png = vesk2d::encode_png_rgba(image.rgba, image.width, image.height);
  if (!png) return std::cout << "PNG 编码失败\n", false;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  // Flushing here brings a write error to light while it can still be reported; left to the
  // destructor it would go unnoticed. A file that could not be opened fails the same test.
  if (!out.flush()) return std::cout << "写不了 " << path << "\n", false;
  return true;
}

int probe_command() {
  auto view = software_view();
  if (!view) return std::cout << view.error() << "\n", 1;
  // A plain reference into the view, valid because the owning result lives until the function
  // returns.
  const vesk3d::RenderView& v = **view;
  const auto& adapter = vesk3d::renderer_adapter(v);
  vesk3d::QualityProfile p = vesk3d::renderer_profile(v);
  nlohmann::ordered_json out = {{"adapter", adapter.name},
                                {"software", adapter.software},
                                {"unified_memory", adapter.unified_memory},
                                {"max_samples", p.max_samples},
                                {"max_shadow_size", p.max_shadow_size},
                                {"max_quality", p.max_quality},
                                {"sample_counts", vesk3d::renderer_sample_counts(v)}};
  std::cout << out.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
  return 0;
}

int render_command(int argc, char** argv) {
  if (argc < 4) return 2;
  uint32_t width = 640, height = 480, frames = 1;
  // -1 means that no level was asked for, and the renderer's own choice is then left alone.
  int quality = -1;
  bool stats = false;
  for (int i = 4; i < argc; ++i) {
    std::string_view a = argv[i];
    bool has_value = i + 1 < argc;
    if (a == "--size" && has_value) {
      // A bad value gets its own message, and the status 2 makes main add the usage text after it.
      if (!parse_size(argv[++i], width, height)) return std::cout << "--size 要写成 宽x高\n", 2;
    } else if (a == "--quality" && has_value) {
      if (!parse_number(std::string_view(argv[++i]), quality) || quality < 0 || quality > 2)
        return std::cout << "--quality 要写成 0、1 或 2\n", 2;
    } else if (a == "--frames" && has_value) {
      if (!parse_number(std::string_view(argv[++i]), frames) || frames == 0)
        return std::cout << "--frames 要写成正整数\n", 2;
    } else if (a == "--stats") {
      stats = true;
    } else {
      return 2;
    }
  }
  json ops;
  if (!read_ops(argv[2], ops)) return 1;
  WorldOps session;
  // Calls that fail are reported on stderr, so that stdout holds only the statistics.
  for (const json& call : ops) {
    auto reply = session.run(call);
    // Only failures are shown, and the remaining calls still run, so a picture can be made from a
    // list with some refused calls in it.
    if (reply.value("ok", true) == false)
      std::cerr << reply.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
  }

  auto view = software_view();
  if (!view) return std::cout << view.error() << "\n", 1;
  vesk3d::RenderView& v = **view;
  if (quality >= 0) vesk3d::renderer_set_quality_override(v, static_cast<uint8_t>(quality));
  // Both sides are cast first, since integer division would turn 640/480 into 1 instead of about
  // 1.33.
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  // The frame is rebuilt from the same unchanged world on each turn. Only the picture after the
  // last turn is read back, and the first drawing error ends the command without a file.
  for (uint32_t n = 0; n < frames; ++n) {
    vesk3d::RenderFrame frame = vesk3d::world_build_frame(session.world, aspect);
    if (auto s = vesk3d::renderer_draw_frame(v, width, height, frame); !s) return std::cout << s.error() << "\n", 1;
  }
  auto image = vesk3d::renderer_read_last_frame(v);
  if (!image) return std::cout << image.error() << "\n", 1;
  // The file is written before the statistics, so a line of statistics on stdout means that the
  // picture was written too.
  if (!write_png(*image, argv[3])) return 1;

  if (stats) {
    const vesk3d::RenderStats& s = vesk3d::renderer_stats(v);
    nlohmann::ordered_json j = {{"width", image->width},
                                {"height", image->height},
                                {"level", vesk3d::renderer_last_level(v)},
                                {"draw_calls", s.draw_calls},
                                {"triangles", s.triangles},
                                {"instances", s.instances},
                                {"line_segments", s.line_segments},
                                {"uploaded_bytes", s.uploaded_bytes},
                                {"gpu_meshes", s.gpu_meshes},
                                {"gpu_textures", s.gpu_textures}};
    std::cout << j.dump() << "\n";
  }
  return 0;
}

}  // namespace tolva3d
