// The ops of `tolva-render --ops`: each a JSON object with "op" naming a canvas call. A paint's
// missing fields keep the usual starting point (opaque black fill, anti-aliased, butt, miter).
#include "ops.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "vesk-render/draw.h"
#include "vesk-render/path.h"
#include "vesk2d/codec.h"

namespace tolva_render {

using Json = nlohmann::ordered_json;
using namespace vesk_render;

namespace {

// Malformed input while reading an op; caught at the top and reported with the op's place.
struct BadOp : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Accepts integers and fractions alike and narrows them to float. Text such as "12" is refused,
// not converted; the key in "what" is there for the error message.
float number(const Json& j, const char* what) {
  if (!j.is_number()) throw BadOp(std::string("\"") + what + "\" must be a number");
  return j.get<float>();
}

// Reads a list that must hold exactly n numbers, so callers can index the result up to n - 1
// without a check. The key is tested first because operator[] on a const JSON object requires the
// key to exist.
std::vector<float> numbers(const Json& op, const char* key, size_t n) {
  if (!op.contains(key)) throw BadOp(std::string("missing \"") + key + "\"");
  const Json& v = op[key];
  if (!v.is_array() || v.size() != n)
    throw BadOp(std::string("\"") + key + "\" must be " + std::to_string(n) + " numbers");
  std::vector<float> out;
  for (const Json& x : v) out.push_back(number(x, key));
  return out;
}

// Only a JSON true or false counts; 0 and 1 are refused. The fallback covers an absent key, not
// one of the wrong type.
bool flag(const Json& op, const char* key, bool fallback) {
  if (!op.contains(key)) return fallback;
  if (!op[key].is_boolean()) throw BadOp(std::string("\"") + key + "\" must be true or false");
  return op[key].get<bool>();
}

// Raises no BadOp of its own: a value for which parse_color gives no colour becomes 0, whose alpha
// is zero.
ArgbColor color_of(const Json& v) {
  // "transparent" and the other words without a colour draw nothing.
  return parse_color(v).value_or(0);
}

// Returns the position of the word in the list, which callers store directly as the paint's
// numeric setting. With "butt", "round", "square", the word "square" gives 2. The order of words
// at each call is therefore part of the meaning and must not be rearranged. An absent key gives 0,
// the first word; an unknown word or a value that is not text throws.
uint8_t choice(const Json& p, const char* key, std::initializer_list<const char*> words) {
  if (!p.contains(key)) return 0;
  if (p[key].is_string()) {
    uint8_t i = 0;
    for (const char* w : words) {
      if (p[key].get<std::string>() == w) return i;
      ++i;
    }
  }
  throw BadOp(std::string("bad \"") + key + "\"");
}

// Builds a paint by overwriting only the fields the op names on a default CanvasPaint. run_op
// calls it before testing for a canvas, so a bad paint is found while the list is being checked.
CanvasPaint paint_of(const Json& op) {
  CanvasPaint paint;
  if (!op.contains("paint")) return paint;
  const Json& p = op["paint"];
  if (!p.is_object()) throw BadOp("\"paint\" must be an object");
  if (p.contains("color")) paint.color = color_of(p["color"]);
  if (p.contains("opacity")) paint.opacity = number(p["opacity"], "opacity");
  paint.stroke = flag(p, "stroke", false);
  if (p.contains("width")) paint.stroke_width = number(p["width"], "width");
  paint.anti_alias = flag(p, "aa", true);
  paint.line_cap = choice(p, "cap", {"butt", "round", "square"});
  paint.line_join = choice(p, "join", {"miter", "round", "bevel"});
  paint.blend = choice(p, "blend", {"normal", "screen", "plus", "erase"});
  if (p.contains("dash")) {
    if (!p["dash"].is_array()) throw BadOp("\"dash\" must be a list of numbers");
    std::vector<float> d;
    for (const Json& x : p["dash"]) d.push_back(number(x, "dash"));
    paint.dash = d;
  }
  if (p.contains("dash_offset")) paint.dash_offset = number(p["dash_offset"], "dash_offset");
  if (p.contains("blur")) {
    paint.blur = number(p["blur"], "blur");
    paint.blur_mode = 0;
  }
  // Read after "blur" and into the same field, so when an op carries both, this value and mode 1
  // win.
  if (p.contains("blur_user")) {
    paint.blur = number(p["blur_user"], "blur_user");
    paint.blur_mode = 1;
  }
  // Naming the key is what turns the shadow on; its two numbers are the two blur values, and both
  // are required.
  if (p.contains("shadow")) {
    auto s = numbers(p, "shadow", 2);
    paint.shadow = true;
    paint.shadow_blur[0] = s[0];
    paint.shadow_blur[1] = s[1];
  }
  if (p.contains("gradient")) {
    const Json& g = p["gradient"];
    if (!g.is_object() || !g.contains("colors") || !g["colors"].is_array())
      throw BadOp("\"gradient\" needs \"colors\"");
    std::vector<ArgbColor> colors;
    for (const Json& c : g["colors"]) colors.push_back(color_of(c));
    paint.gradient_colors = colors;
    if (g.contains("positions")) {
      if (!g["positions"].is_array()) throw BadOp("\"positions\" must be a list of numbers");
      std::vector<float> pos;
      for (const Json& x : g["positions"]) pos.push_back(number(x, "positions"));
      paint.gradient_positions = pos;
    }
    paint.gradient_radial = flag(g, "radial", false);
    // Unlike the positions, the geometry is required once a gradient is given: numbers() throws if
    // it is absent or does not have four entries. It is read from the gradient object, not from
    // the paint.
    auto geo = numbers(g, "geometry", 4);
    for (int i = 0; i < 4; ++i) paint.gradient_geometry[i] = geo[static_cast<size_t>(i)];
  }
  return paint;
}

// Feeds the segments to a PathBuilder in list order. The result is optional because finish() may
// give no path; run_op then passes a null pointer to the canvas call instead of skipping it.
std::optional<Path> path_of(const Json& op) {
  if (!op.contains("d") || !op["d"].is_array()) throw BadOp("\"d\" must be a list of segments");
  PathBuilder b;
  b.set_even_odd(flag(op, "even_odd", false));
  for (const Json& seg : op["d"]) {
    if (!seg.is_array() || seg.empty() || !seg[0].is_string())
      throw BadOp("a segment must be a list starting with its letter");
    const std::string verb = seg[0].get<std::string>();
    std::vector<float> a;
    for (size_t i = 1; i < seg.size(); ++i) a.push_back(number(seg[i], "d"));
    // Must be called before a[...] is read in each branch, since it is the only check on how many
    // numbers a segment brought. ["L", 5] throws here instead of reading a[1] past the end.
    auto need = [&](size_t n) {
      if (a.size() != n) throw BadOp("segment \"" + verb + "\" takes " + std::to_string(n) + " numbers");
    };
    if (verb == "M") {
      need(2);
      b.move_to(a[0], a[1]);
    } else if (verb == "L") {
      need(2);
      b.line_to(a[0], a[1]);
    } else if (verb == "Q") {
      need(4);
      b.quad_to(a[0], a[1], a[2], a[3]);
    } else if (verb == "C") {
      need(6);
      b.cubic_to(a[0], a[1], a[2], a[3], a[4], a[5]);
    } else if (verb == "A") {
      need(6);
      path_builder_add_arc(b, {a[0], a[1], a[2], a[3]}, a[4], a[5], false);
    } else if (verb == "Z") {
      need(0);
      b.close();
    } else {
      throw BadOp("unknown segment \"" + verb + "\"");
    }
  }
  return b.finish();
}

// Keeps "no alignment given" (nullopt) apart from an explicit "left". The case numbers are
// positions in the word list on the switch line, so the two must change together. Unknown words
// throw inside choice(), which leaves the default to index 0.
std::optional<vesk_text::TextAlign> align_of(const Json& op) {
  if (!op.contains("align")) return std::nullopt;
  switch (choice(op, "align", {"left", "right", "center", "justified", "end"})) {
    case 1: return vesk_text::TextAlign::Right;
    case 2: return vesk_text::TextAlign::Center;
    case 3: return vesk_text::TextAlign::Justified;
    case 4: return vesk_text::TextAlign::End;
    default: return vesk_text::TextAlign::Left;
  }
}

// An explicit null means the same as leaving the key out; any other value must be a list of four
// numbers.
std::optional<Rect> optional_rect(const Json& op, const char* key) {
  if (!op.contains(key) || op[key].is_null()) return std::nullopt;
  auto r = numbers(op, key, 4);
  return Rect{r[0], r[1], r[2], r[3]};
}

// The decoded first frame of a picture file, premultiplied; decoded once per file.
SharedImage picture(const Json& op, Pictures& pictures) {
  if (!op.contains("file") || !op["file"].is_string()) throw BadOp("\"file\" must be a file name");
  const std::string name = op["file"].get<std::string>();
  // The key is the name exactly as written, so "a.png" and "./a.png" are decoded separately. Since
  // check_ops fills this map, playing the same list with the same Pictures finds its images here
  // and does not open the files again.
  if (auto it = pictures.images.find(name); it != pictures.images.end()) return it->second;
  // The path operator joins a relative name to the folder, while an absolute name replaces the
  // folder altogether.
  std::ifstream in(pictures.folder / name, std::ios::binary);
  if (!in) throw BadOp("\"" + name + "\" cannot be read");
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  auto decoded = vesk2d::decode_image(bytes);
  if (!decoded) throw BadOp("\"" + name + "\" is not a picture");
  SharedImage image = image_from_rgba(decoded->frames[0].rgba, decoded->width, decoded->height, false);
  if (!image) throw BadOp("\"" + name + "\" is too large");
  pictures.images.emplace(name, image);
  return image;
}

// Plays (or, without a canvas, only checks) one op.
void run_op(const Json& op, Canvas* canvas, vesk_text::TextEngine* engine,
            vesk_text::GlyphFontCache* fonts, Pictures& pictures) {
  // Checking and playing share this one function so that both apply the same rules. Each branch
  // must read and validate its arguments before it tests "canvas": anything validated only inside
  // that test would slip past check_ops and then be swallowed by play_ops. A non-null canvas also
  // requires a non-null engine and font cache, which the text op dereferences.
  if (!op.is_object() || !op.contains("op") || !op["op"].is_string())
    throw BadOp("an op must be an object with an \"op\" word");
  const std::string name = op["op"].get<std::string>();
  auto rect = [&](const char* key) {
    auto r = numbers(op, key, 4);
    return Rect{r[0], r[1], r[2], r[3]};
  };
  if (name == "fill_rect") {
    Rect r = rect("rect");
    CanvasPaint p = paint_of(op);
    if (canvas) portable_fill_rect(*canvas, r, p);
  } else if (name == "rrect") {
    Rect r = rect("rect");
    auto radii = numbers(op, "radii", 2);
    CanvasPaint p = paint_of(op);
    if (canvas) canvas_draw_rrect(*canvas, {r.left, r.top, r.right, r.bottom, radii[0], radii[1]}, p);
  } else if (name == "line") {
    auto a = numbers(op, "from", 2), b = numbers(op, "to", 2);
    CanvasPaint p = paint_of(op);
    if (canvas) portable_stroke_line(*canvas, a[0], a[1], b[0], b[1], p);
  } else if (name == "path") {
    auto path = path_of(op);
    CanvasPaint p = paint_of(op);
    if (canvas) canvas_draw_path(*canvas, path ? &*path : nullptr, p);
  } else if (name == "clip_rect") {
    Rect r = rect("rect");
    bool aa = flag(op, "aa", true);
    if (canvas) portable_push_clip(*canvas, r, aa);
  } else if (name == "clip_path") {
    auto path = path_of(op);
    bool aa = flag(op, "aa", true);
    if (canvas) canvas_clip_path(*canvas, path ? &*path : nullptr, aa);
  } else if (name == "save") {
    if (canvas) canvas_save(*canvas);
  } else if (name == "restore") {
    if (canvas) canvas_restore(*canvas);
  } else if (name == "translate") {
    auto by = numbers(op, "by", 2);
    if (canvas) canvas_translate(*canvas, by[0], by[1]);
  } else if (name == "scale") {
    auto by = numbers(op, "by", 2);
    if (canvas) canvas_scale(*canvas, by[0], by[1]);
  } else if (name == "circle") {
    auto at = numbers(op, "at", 2);
    if (!op.contains("r")) throw BadOp("missing \"r\"");
    float r = number(op["r"], "r");
    CanvasPaint p = paint_of(op);
    if (canvas) draw_circle(*canvas, at[0], at[1], r, p);
  } else if (name == "save_layer") {
    auto bounds = optional_rect(op, "bounds");
    // The presence of "alpha" picks the call: with it, a "paint" in the same op is not read. The
    // value is on the 0 to 255 scale, not 0 to 1, and loses its fraction, so 127.9 becomes 127.
    // The range test comes first because casting an out-of-range float to uint8_t is undefined.
    if (op.contains("alpha")) {
      float a = number(op["alpha"], "alpha");
      if (!(a >= 0 && a <= 255)) throw BadOp("\"alpha\" must be 0 to 255");
      if (canvas) canvas_save_layer_alpha(*canvas, bounds, static_cast<uint8_t>(a));
    } else {
      CanvasPaint p = paint_of(op);
      if (canvas) canvas_save_layer(*canvas, bounds, p);
    }
  } else if (name == "image" || name == "texture") {
    // Called whether or not there is a canvas, so a missing or undecodable file is reported by the
    // check, before any drawing.
    SharedImage image = picture(op, pictures);
    Rect dst = rect("dst");
    auto src = optional_rect(op, "src");
    bool linear = flag(op, "linear", false);
    CanvasPaint p = paint_of(op);
    if (canvas) {
      ImageSource source = image;
      if (name == "texture") {
        std::optional<TextureSource> t;
        // The callback may be unset, as in a run without --compose, or may return nothing on
        // failure. Both cases use the fallback below, which points at the shared image's own
        // pixels.
        if (pictures.texture) t = pictures.texture(image);
        if (!t)
          t = TextureSource{static_cast<int32_t>(image->width), static_cast<int32_t>(image->height), 0,
                            image->pixels.data()};
        source = *t;
      }
      draw_gpu_image(*canvas, source, src, dst, linear, p);
    }
  } else if (name == "text") {
    if (!op.contains("text") || !op["text"].is_string()) throw BadOp("\"text\" must be a text");
    if (!op.contains("size")) throw BadOp("missing \"size\"");
    float size = number(op["size"], "size");
    auto at = numbers(op, "at", 2);
    // Text has its own "color" key and does not go through paint_of; the default is opaque black
    // in ARGB order.
    ArgbColor color = op.contains("color") ? color_of(op["color"]) : 0xFF000000;
    std::optional<float> width;
    if (op.contains("width")) width = number(op["width"], "width");
    std::string family(vesk_text::kUiFontFamily);
    if (op.contains("family")) {
      if (!op["family"].is_string()) throw BadOp("\"family\" must be a text");
      family = op["family"].get<std::string>();
    }
    uint16_t weight = 400;
    // Clamped before the cast, because converting a negative or too large float to uint16_t is
    // undefined. A weight of 0 becomes 1, 1500 becomes 1000 and 450.9 becomes 450.
    if (op.contains("weight")) weight = static_cast<uint16_t>(std::clamp(number(op["weight"], "weight"), 1.0f, 1000.0f));
    auto align = align_of(op);
    if (canvas) {
      auto buf = vesk_text::make_weighted_text_buffer(*engine, op["text"].get<std::string>(), family,
                                                      size, weight, width, align);
      vesk_text::draw_text_buffer(*canvas, *engine, *fonts, buf, at[0], at[1], color);
    }
  } else {
    throw BadOp("unknown op \"" + name + "\"");
  }
}

}  // namespace

// Runs each op without a canvas and stops at the first bad one. Places in the message count from
// 1, so a fault in ops[0] reads "op 1: ...". JSON library exceptions are caught as well as BadOp,
// so a type error raised inside the library is reported in the same way.
bool check_ops(const Json& ops, Pictures& pictures, std::string& error) {
  if (!ops.is_array()) {
    error = "the ops must be a JSON list";
    return false;
  }
  for (size_t i = 0; i < ops.size(); ++i) {
    try {
      run_op(ops[i], nullptr, nullptr, nullptr, pictures);
    } catch (const BadOp& e) {
      error = "op " + std::to_string(i + 1) + ": " + e.what();
      return false;
    } catch (const nlohmann::json::exception& e) {
      error = "op " + std::to_string(i + 1) + ": " + e.what();
      return false;
    }
  }
  return true;
}

// Expects a list that check_ops accepted, with the same Pictures. The ops run in list order on one
// canvas, so clips, saves and transforms carry over to those after them. An op that throws is
// dropped and the next one still runs.
void play_ops(const Json& ops, Canvas& canvas, vesk_text::TextEngine& engine,
              vesk_text::GlyphFontCache& fonts, Pictures& pictures) {
  for (const Json& op : ops) {
    try {
      run_op(op, &canvas, &engine, &fonts, pictures);
    } catch (const std::exception&) {
      // Checked before playing: nothing is left to refuse here.
    }
  }
}

}  // namespace tolva_render
