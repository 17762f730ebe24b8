// tolva-render: a developer tool over vesk-ui, vesk-render, vesk-text, vesk2d and vesk-rhi.
//   tolva-render FORM.fm OUT.png [--size WxH] [--scale S] [--design] [--set NAME.PROP=JSON]...
//                [--open-dropdown NAME] [--open-menu BAR:I[,J...]] [--input STEPS.json]
//                [--dump-state] [--snapshot]
//                [--frame NAME FILE W H STRIDE FORMAT]... [--overlay NAME TEXT]... [--ticks N --dt S]
//                [--no-3d | --quality 0|1|2|auto]
//   tolva-render --color JSON
//   tolva-render --sound PRESET
//   tolva-render --ops OPS.json OUT.png [--size WxH] [--scale S] [--compose [--layers]]
//   tolva-render --decode FILE
//   tolva-render --compare REF.png OUT.png [--tolerance N]
//   tolva-render --segment TEXT BYTE [--lexicon]
//   tolva-render --measure TEXT SIZE [--width W] [--family F]
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "form.h"
#include "frame.h"
#include "ops.h"
#include "png.h"
#include "vesk-render/canvas.h"
#include "vesk-render/draw.h"
#include "vesk-ui/industrial.h"
#include "vesk-rhi/frame.h"
#include "vesk-text/segment.h"
#include "vesk-text/text.h"
#include "vesk2d/codec.h"

namespace {

using tolva_render::env_trimmed;
using tolva_render::fail;
using tolva_render::number_text;
using tolva_render::parse_float;

constexpr const char* kUsage =
    "usage: tolva-render FORM.fm OUT.png [--size WxH] [--scale S] [--design] [--set NAME.PROP=JSON]...\n"
    "                    [--open-dropdown NAME] [--open-menu BAR:I[,J...]] [--input STEPS.json]\n"
    "                    [--dump-state] [--snapshot]\n"
    "                    [--frame NAME FILE W H STRIDE FORMAT]... [--overlay NAME TEXT]... [--ticks N --dt S]\n"
    "                    [--no-3d | --quality 0|1|2|auto]\n"
    "         (3D views draw at level 2, the same picture on any machine, unless --quality names another;\n"
    "          auto is the level a window's views start at on this device)\n"
    "       tolva-render --color JSON\n"
    "       tolva-render --sound PRESET\n"
    "       tolva-render --ops OPS.json OUT.png [--size WxH] [--scale S] [--compose [--layers]]\n"
    "       tolva-render --decode FILE\n"
    "       tolva-render --compare REF.png OUT.png [--tolerance N]\n"
    "       tolva-render --segment TEXT BYTE [--lexicon]\n"
    "       tolva-render --measure TEXT SIZE [--width W] [--family F]\n";

// Returns the exit code for a bad command line, so each run_ function can leave with "return
// usage()" and main passes that 2 to the shell.
int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Draws an ops list into a pixel buffer and writes it as a PNG. All options are parsed first, then
// the list is read and checked, and only then are the target and canvas made, so a malformed list
// ends the run before anything is drawn or written. With --compose, the recorded canvas goes on to
// compose() together with the device and the textures registered while playing.
int run_ops(const std::vector<std::string>& args) {
  if (args.size() < 2) return usage();
  const std::string& ops_file = args[0];
  const std::string& out_file = args[1];
  float w = 256, h = 256, scale = 1;
  bool composed = false, print_layers = false;
  for (size_t i = 2; i < args.size(); ++i) {
    // The test for a following argument is part of the match, so a trailing "--size" without its
    // value falls through to the last branch and ends in usage() instead of reading past the list.
    if (args[i] == "--size" && i + 1 < args.size()) {
      const std::string& s = args[++i];
      if (!tolva_render::parse_size(s, w, h)) return fail("--size", "expected WxH, got \"" + s + "\"");
    } else if (args[i] == "--scale" && i + 1 < args.size()) {
      // Written as !(scale > 0) rather than scale <= 0 so that NaN, for which every comparison is
      // false, is refused along with zero and negative numbers.
      if (!parse_float(args[++i], scale) || !(scale > 0))
        return fail("--scale", "expected a positive number, got \"" + args[i] + "\"");
    } else if (args[i] == "--compose") {
      composed = true;
    } else if (args[i] == "--layers") {
      print_layers = true;
    } else {
      return usage();
    }
  }
  if (print_layers && !composed) return fail("--layers", "needs --compose");
  auto text = tolva_render::read_file(ops_file);
  if (!text) return fail(ops_file, "cannot be read");
  // The last argument turns parse exceptions off: bad JSON comes back as a discarded value, which
  // the next line tests. The null before it means no parser callback.
  nlohmann::ordered_json ops = nlohmann::ordered_json::parse(text->begin(), text->end(), nullptr, false);
  if (ops.is_discarded()) return fail(ops_file, "not valid JSON");

  std::unique_ptr<vesk_rhi::RhiDevice> device;
  std::vector<vesk_rhi::TextureRef> textures;
  tolva_render::Pictures pictures;
  // Picture names in the ops resolve against the folder of the ops file, not the working
  // directory, so "demo/ops.json" naming "a.png" opens "demo/a.png".
  pictures.folder = std::filesystem::path(ops_file).parent_path();
  // Filled by the texture callback, which can only answer with nullopt. It is read after play_ops,
  // because check_ops runs without a canvas and so never calls the callback.
  std::string texture_error;
  if (composed) {
    auto d = vesk_rhi::create_d3d12_device(env_trimmed("TOLVA_WARP") == "1");
    if (!d) return fail("compose", d.error());
    device = std::move(*d);
    // A texture op's picture becomes a soft texture of the frame.
    pictures.texture = [&](const vesk_render::SharedImage& image)
        -> std::optional<vesk_render::TextureSource> {
      vesk_rhi::TextureDesc desc;
      desc.width = image->width;
      desc.height = image->height;
      // The last argument is the row stride: four bytes per RGBA pixel with no padding, so a
      // picture 100 pixels wide has rows of 400 bytes. Widening to size_t first keeps the product
      // out of 32-bit arithmetic.
      auto t = vesk_rhi::create_texture(*device, desc, image->pixels.data(), size_t{image->width} * 4);
      if (!t) {
        texture_error = t.error();
        return std::nullopt;
      }
      // The push must come before the TextureSource is built, since its index is textures.size() -
      // 1: the first texture gets 0, the second 1. compose() receives this same vector, so its
      // order must not change afterwards. Each played texture op adds an entry, even when two ops
      // name the same file.
      textures.push_back(*t);
      return vesk_render::TextureSource{static_cast<int32_t>(image->width),
                                        static_cast<int32_t>(image->height), textures.size() - 1,
                                        (*t)->pixels().data()};
    };
  }
  std::string error;
  if (!tolva_render::check_ops(ops, pictures, error)) return fail(ops_file, error);

  // The size is given in logical units and the target in device pixels, so 256x100 at scale 1.5
  // makes a 384x150 target. The product is taken in double and rounded, and the range test runs on
  // the doubles before they are narrowed to uint32_t.
  const double pw = std::round(double{w} * scale), ph = std::round(double{h} * scale);
  if (pw < 1 || ph < 1 || pw > 16384 || ph > 16384)
    return fail("--size", "the target must be 1 to 16384 pixels a side");
  auto target = vesk_render::PixelBuffer::make(static_cast<uint32_t>(pw), static_cast<uint32_t>(ph));
  if (!target) return fail("--size", "cannot allocate the target");
  // Batching is on unless TOLVA_VESK2D_BATCH says "0", as for a window.
  const bool batched = composed && env_trimmed("TOLVA_VESK2D_BATCH") != "0";
  // Made in every mode but handed to the canvas only when batching. compose() gets the same cache,
  // so it has to stay alive from recording until composition is done.
  vesk_render::BatchCache cache = vesk2d::batch_cache_new();
  vesk_render::Canvas canvas = !composed ? vesk_render::canvas_new(*target)
                               : batched ? vesk_render::canvas_new_batched(*target, cache)
                                         : vesk_render::canvas_new_segmented(*target);
  // Applied before any op, so coordinates in the list stay in logical units whatever --scale says:
  // at scale 2, a rectangle from 10 to 20 covers pixels 20 to 40.
  vesk_render::canvas_scale(canvas, scale, scale);
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  tolva_render::play_ops(ops, canvas, engine, fonts, pictures);
  // A texture that failed to register did not stop the playing, since run_op falls back to a plain
  // texture source. The failure is reported here, before a composed picture can be written.
  if (!texture_error.empty()) return fail("compose", texture_error);
  if (composed)
    return tolva_render::compose(canvas, *target, batched, cache, *device, textures, print_layers,
                                 out_file);
  if (!tolva_render::write_png_premultiplied(out_file, target->pixels, target->width, target->height))
    return fail(out_file, "cannot be written");
  return 0;
}

// Prints "W H N d1 … dN" (frame delays in milliseconds) or "none".
int run_decode(const std::vector<std::string>& args) {
  // A file that can be read but not decoded is an answer, not a failure: it prints "none" and
  // returns 0. Only a wrong argument count or an unreadable file takes an error path.
  if (args.size() != 1) return usage();
  auto bytes = tolva_render::read_file(args[0]);
  if (!bytes) return fail(args[0], "cannot be read");
  auto image = vesk2d::image_decode_rgba(*bytes);
  if (!image) {
    std::cout << "none\n";
    return 0;
  }
  std::string line = std::to_string(image->width) + " " + std::to_string(image->height) + " " +
                     std::to_string(image->frames.size());
  // GCC 12 at -O3 sees an overlapping copy in this string concatenation (its bug 105329: the
  // string's insert inlined with a length it cannot bound); the strings are separate.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  for (const auto& f : image->frames) line += " " + std::to_string(f.delay_ms);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  std::cout << line << "\n";
  return 0;
}

// Compares two pictures pixel by pixel and returns 0 for "same" and 1 for "differs", so scripts
// can test the exit code. The tolerance applies to each channel, alpha included, and defaults to
// 2. A fraction is cut off, so 3.9 acts as 3.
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
  // Sizes must agree before the pixel loop, because that loop uses one index for both buffers and
  // takes its bound from the first.
  if (a->width != b->width || a->height != b->height) {
    std::cout << "differs: size " << a->width << "x" << a->height << " vs " << b->width << "x"
              << b->height << "\n";
    return 1;
  }
  uint64_t differing = 0;
  int max_delta = 0;
  for (size_t i = 0; i < a->rgba.size(); i += 4) {
    int worst = 0;
    // A pixel counts by its worst channel, not by a sum. Against (10, 20, 30, 255), the pixel (12,
    // 23, 30, 255) has deltas 2, 3, 0 and 0, so its worst is 3 and it differs at the default
    // tolerance. The bytes widen to int before subtracting, so a negative difference does not
    // wrap.
    for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(a->rgba[i + c] - b->rgba[i + c]));
    // Taken over every pixel, including those within tolerance, but printed only when at least one
    // pixel is over it.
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

// Prints the word range around a byte offset as "[start,end]". The offset counts bytes of the
// argument, not characters, so after a three-byte UTF-8 character the next one starts at 3.
int run_segment(const std::vector<std::string>& args) {
  if (args.size() < 2 || args.size() > 3) return usage();
  float caret;
  if (!parse_float(args[1], caret) || caret < 0) return fail("BYTE", "expected a byte offset");
  if (args.size() == 3) {
    if (args[2] != "--lexicon") return usage();
    // Has to run before select_word_at, as it changes which segmenter that call uses.
    vesk_text::force_lexicon_segmenter();
  }
  auto r = vesk_text::select_word_at(args[0], static_cast<size_t>(caret));
  std::cout << "[" << r.start << "," << r.end << "]\n";
  return 0;
}

// Lays the text out once and prints its measures as one JSON line. Without --width the layout
// receives no width at all rather than a zero one, and without --family it uses kUiFontFamily.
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

// Prints the colour as "$AARRGGBB", or "none".
int run_color(const std::vector<std::string>& args) {
  if (args.size() != 1) return usage();
  const nlohmann::ordered_json value = nlohmann::ordered_json::parse(args[0], nullptr, false);
  if (value.is_discarded()) return fail("--color", "not valid JSON: \"" + args[0] + "\"");
  auto color = vesk_render::parse_color(value);
  std::cout << (color ? vesk_ui::argb_text(*color) : std::string("none")) << "\n";
  return 0;
}

int run_sound(const std::vector<std::string>& args) {
  if (args.size() != 1) return usage();
  const vesk_ui::GameSoundPreset p = vesk_ui::game_sound_preset(args[0]);
  // Each float goes through its number_text form and back to a double. Widening directly would
  // expose the float's rounding in the JSON: 0.1f would print as 0.10000000149011612.
  auto num = [](float v) { return std::strtod(number_text(v).c_str(), nullptr); };
  const nlohmann::ordered_json out = {{"waveform", p.waveform},       {"start_hz", num(p.start_hz)},
                                      {"end_hz", num(p.end_hz)},      {"duration", num(p.duration)},
                                      {"attack", num(p.attack)},      {"release", num(p.release)},
                                      {"volume", num(p.volume)}};
  std::cout << out.dump() << "\n";
  return 0;
}

}  // namespace

// Dispatches on the first argument. Anything that does not start with "--" is taken as a form file
// and goes to run_form with the file name still at index 0, while the other verbs get only what
// follows them. Options of a form run must therefore come after the form's name. The chosen
// function's return value becomes the exit code.
int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string verb = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (!verb.starts_with("--")) return tolva_render::run_form(std::vector<std::string>(argv + 1, argv + argc));
  if (verb == "--ops") return run_ops(args);
  if (verb == "--decode") return run_decode(args);
  if (verb == "--compare") return run_compare(args);
  if (verb == "--segment") return run_segment(args);
  if (verb == "--measure") return run_measure(args);
  if (verb == "--color") return run_color(args);
  if (verb == "--sound") return run_sound(args);
  std::cerr << "tolva-render: unknown option " << verb << "\n";
  return usage();
}
