// tolva-render: a developer tool over vesk-render and vesk-text.
//   tolva-render --ops OPS.json OUT.png [--size WxH] [--scale S]
//   tolva-render --compare REF.png OUT.png [--tolerance N]
//   tolva-render --segment TEXT BYTE [--lexicon]
//   tolva-render --measure TEXT SIZE [--width W] [--family F]
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ops.h"
#include "png.h"
#include "vesk-render/canvas.h"
#include "vesk-text/segment.h"
#include "vesk-text/text.h"

namespace {

constexpr const char* kUsage =
    "usage: tolva-render --ops OPS.json OUT.png [--size WxH] [--scale S]\n"
    "       tolva-render --compare REF.png OUT.png [--tolerance N]\n"
    "       tolva-render --segment TEXT BYTE [--lexicon]\n"
    "       tolva-render --measure TEXT SIZE [--width W] [--family F]\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int fail(const std::string& what, const std::string& reason) {
  std::cerr << "tolva-render: " << what << ": " << reason << "\n";
  return 2;
}

bool parse_float(const std::string& s, float& out) {
  char* end = nullptr;
  out = std::strtof(s.c_str(), &end);
  return !s.empty() && end == s.c_str() + s.size() && std::isfinite(out);
}

// Shortest text that reads back as the same f32 (20 prints as 20).
std::string number_text(float v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

int run_ops(const std::vector<std::string>& args) {
  if (args.size() < 2) return usage();
  const std::string& ops_file = args[0];
  const std::string& out_file = args[1];
  float w = 256, h = 256, scale = 1;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--size" && i + 1 < args.size()) {
      const std::string& s = args[++i];
      size_t x = s.find('x');
      if (x == std::string::npos || !parse_float(s.substr(0, x), w) || !parse_float(s.substr(x + 1), h) ||
          w < 0 || h < 0)
        return fail("--size", "expected WxH, got \"" + s + "\"");
    } else if (args[i] == "--scale" && i + 1 < args.size()) {
      if (!parse_float(args[++i], scale) || !(scale > 0))
        return fail("--scale", "expected a positive number, got \"" + args[i] + "\"");
    } else {
      return usage();
    }
  }
  std::ifstream in(ops_file, std::ios::binary);
  if (!in) return fail(ops_file, "cannot be read");
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::ordered_json ops = nlohmann::ordered_json::parse(text.str(), nullptr, false);
  if (ops.is_discarded()) return fail(ops_file, "not valid JSON");
  std::string error;
  if (!tolva_render::check_ops(ops, error)) return fail(ops_file, error);

  const double pw = std::round(double{w} * scale), ph = std::round(double{h} * scale);
  if (pw < 1 || ph < 1 || pw > 16384 || ph > 16384)
    return fail("--size", "the target must be 1 to 16384 pixels a side");
  auto target = vesk_render::PixelBuffer::make(static_cast<uint32_t>(pw), static_cast<uint32_t>(ph));
  if (!target) return fail("--size", "cannot allocate the target");
  vesk_render::Canvas canvas = vesk_render::canvas_new(*target);
  vesk_render::canvas_scale(canvas, scale, scale);
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  tolva_render::play_ops(ops, canvas, engine, fonts);
  if (!tolva_render::write_png_premultiplied(out_file, *target)) return fail(out_file, "cannot be written");
  return 0;
}

int run_compare(const std::vector<std::string>& args) {
  if (args.size() < 2) return usage();
  int tolerance = 2;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--tolerance" && i + 1 < args.size()) {
      float t;
      if (!parse_float(args[++i], t) || t < 0) return fail("--tolerance", "expected a number");
      tolerance = static_cast<int>(t);
    } else {
      return usage();
    }
  }
  std::string error;
  auto a = tolva_render::read_png(args[0], error);
  if (!a) return fail(args[0], error);
  auto b = tolva_render::read_png(args[1], error);
  if (!b) return fail(args[1], error);
  if (a->width != b->width || a->height != b->height) {
    std::cout << "differs: size " << a->width << "x" << a->height << " vs " << b->width << "x"
              << b->height << "\n";
    return 1;
  }
  uint64_t differing = 0;
  int max_delta = 0;
  for (size_t i = 0; i < a->rgba.size(); i += 4) {
    int worst = 0;
    for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(a->rgba[i + c] - b->rgba[i + c]));
    max_delta = std::max(max_delta, worst);
    if (worst > tolerance) ++differing;
  }
  if (differing == 0) {
    std::cout << "same\n";
    return 0;
  }
  std::cout << "differs: " << differing << " pixels (max delta " << max_delta << ")\n";
  return 1;
}

int run_segment(const std::vector<std::string>& args) {
  if (args.size() < 2 || args.size() > 3) return usage();
  float caret;
  if (!parse_float(args[1], caret) || caret < 0) return fail("BYTE", "expected a byte offset");
  if (args.size() == 3) {
    if (args[2] != "--lexicon") return usage();
    vesk_text::force_lexicon_segmenter();
  }
  auto r = vesk_text::select_word_at(args[0], static_cast<size_t>(caret));
  std::cout << "[" << r.start << "," << r.end << "]\n";
  return 0;
}

int run_measure(const std::vector<std::string>& args) {
  if (args.size() < 2) return usage();
  float size;
  if (!parse_float(args[1], size) || !(size > 0)) return fail("SIZE", "expected a positive number");
  std::optional<float> width;
  std::string family(vesk_text::kUiFontFamily);
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--width" && i + 1 < args.size()) {
      float v;
      if (!parse_float(args[++i], v)) return fail("--width", "expected a number");
      width = v;
    } else if (args[i] == "--family" && i + 1 < args.size()) {
      family = args[++i];
    } else {
      return usage();
    }
  }
  vesk_text::TextEngine engine;
  auto buf = vesk_text::make_family_text_buffer(engine, args[0], family, size, width, std::nullopt);
  std::cout << "{\"width\":" << number_text(vesk_text::text_buffer_width(buf))
            << ",\"height\":" << number_text(vesk_text::text_buffer_height(buf))
            << ",\"line_height\":" << number_text(buf.line_height) << ",\"lines\":" << buf.runs.size()
            << ",\"faces\":" << vesk_text::text_buffer_face_count(buf) << "}\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string verb = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (verb == "--ops") return run_ops(args);
  if (verb == "--compare") return run_compare(args);
  if (verb == "--segment") return run_segment(args);
  if (verb == "--measure") return run_measure(args);
  std::cerr << "tolva-render: unknown option " << verb << "\n";
  return usage();
}
