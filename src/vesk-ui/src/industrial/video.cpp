// Video and VisionView: frames stored per control in the form's video map (converted from the
// formats cameras and scripts hand over), the fitted frame with script overlay shapes and the
// frame-rate chip, and the vision operator view with hand landmarks, matches, station overlays,
// region of interest, title and status.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "../plant_util.h"
#include "../util.h"
#include "vesk-pal/text.h"
#include "vesk-ui/faces.h"
#include "vesk-ui/plant.h"
#include "vesk-ui/props.h"
#include "vesk-render/draw.h"

namespace vesk_ui {

using namespace plant;
using vesk_render::Rect;

namespace {

// Bytes per pixel of a lower-cased format; 0 for one that is not known.
uint32_t format_bytes(std::string_view format) {
  if (format == "gray") return 1;
  if (format == "bgr" || format == "rgb") return 3;
  if (format == "bgra" || format == "rgba") return 4;
  return 0;
}

// The weights add up to 256, so the shift by 8 brings white back to exactly 255. It expects red
// first, so rows must be converted to RGBA before it is used.
uint8_t luma(const uint8_t* p) { return static_cast<uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8); }

// Alpha is left alone, and so it is in the other two filters.
void vision_gray(std::vector<uint8_t>& rgba) {
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = luma(&rgba[i]);
}

// Otsu's threshold over the luma histogram; luma at or below it becomes 15, above it 245.
void vision_binary(std::vector<uint8_t>& rgba) {
  const size_t n = rgba.size() / 4;
  std::vector<uint8_t> l(n);
  uint64_t hist[256] = {};
  // The luma of each pixel is kept in l because the final loop overwrites the colours it came
  // from.
  for (size_t i = 0; i < n; ++i) ++hist[l[i] = luma(&rgba[i * 4])];
  const double total = n == 0 ? 1 : static_cast<double>(n);
  double sum = 0;
  for (int i = 0; i < 256; ++i) sum += static_cast<double>(i) * static_cast<double>(hist[i]);
  double w0 = 0, s0 = 0, best = -1;
  // Stands when no split exists. A picture of one level, say 100, goes from "no dark pixels"
  // straight to "no bright pixels", so 128 decides and it turns dark.
  int threshold = 128;
  for (int i = 0; i < 256; ++i) {
    // w0 and s0 are the count and the level sum of the pixels at or below i; the bright side is
    // what remains of the totals.
    w0 += static_cast<double>(hist[i]);
    s0 += static_cast<double>(i) * static_cast<double>(hist[i]);
    // With no pixel at or below i yet, the mean of the dark side would divide by zero.
    if (w0 == 0) continue;
    const double w1 = total - w0;
    // The bright side is empty from here on, so no later level can split the picture.
    if (w1 <= 0) break;
    const double d = s0 / w0 - (sum - s0) / w1;
    const double between = w0 * w1 * d * d;
    // Only a better score replaces the old one, so the lowest of equal thresholds wins. With half
    // the pixels at 50 and half at 200, levels 50 to 199 score alike and 50 is kept.
    if (between > best) best = between, threshold = i;
  }
  for (size_t i = 0; i < n; ++i) {
    const uint8_t v = l[i] <= threshold ? 15 : 245;
    rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = v;
  }
}

// The Sobel magnitude of the luma, (|gx| + |gy|) / 3 capped at 255, on a dark ground.
void vision_edges(std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
  const size_t n = rgba.size() / 4;
  std::vector<uint8_t> l(n);
  // The luma is copied out in full before the next line paints the ground over the colours.
  for (size_t i = 0; i < n; ++i) l[i] = luma(&rgba[i * 4]);
  for (size_t i = 0; i < n; ++i) rgba[i * 4] = 12, rgba[i * 4 + 1] = 16, rgba[i * 4 + 2] = 24;
  // The filter needs a neighbour on every side; a picture too small for that stays plain ground.
  // In larger ones the outermost pixels keep the ground colour.
  if (width <= 2 || height <= 2) return;
  const size_t w = width;
  for (size_t y = 1; y + 1 < height; ++y) {
    const uint8_t* up = &l[(y - 1) * w];
    const uint8_t* mid = &l[y * w];
    const uint8_t* down = &l[(y + 1) * w];
    uint8_t* out = &rgba[y * w * 4];
    for (size_t x = 1; x + 1 < w; ++x) {
      // Right column minus left column, the middle row counting double; gy does the same with the
      // lower and upper rows.
      const int gx = (up[x + 1] + 2 * mid[x + 1] + down[x + 1]) - (up[x - 1] + 2 * mid[x - 1] + down[x - 1]);
      const int gy = (down[x - 1] + 2 * down[x] + down[x + 1]) - (up[x - 1] + 2 * up[x] + up[x + 1]);
      // One gradient alone can reach 4 * 255 = 1020, a third of which is 340, so the cap is needed
      // to fit a byte.
      const int m = std::min((std::abs(gx) + std::abs(gy)) / 3, 255);
      // Red gets a third of the strength, which tints edges cyan: a full edge is 85, 255, 255.
      out[x * 4] = static_cast<uint8_t>(m / 3);
      out[x * 4 + 1] = out[x * 4 + 2] = static_cast<uint8_t>(m);
    }
  }
}

// One row of `n` pixels into RGBA. The source is the caller's bytes and the target a picture
// buffer of its own, so they never overlap.
using RowConvert = void (*)(const uint8_t* __restrict s, uint8_t* __restrict d, uint32_t n);

void gray_row(const uint8_t* __restrict s, uint8_t* __restrict d, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x) d[4 * x] = d[4 * x + 1] = d[4 * x + 2] = s[x], d[4 * x + 3] = 255;
}

// Three-byte pixels, `Swap`ped (bgr) or not (rgb): four pixels from twelve bytes in two loads,
// each pixel's three bytes turned about with one byte swap where asked, two eight-byte stores.
template <bool Swap>
void three_byte_row(const uint8_t* __restrict s, uint8_t* __restrict d, uint32_t n) {
  uint32_t x = 0;
  // The shifts below take the first byte in memory as the lowest bits, which holds only on
  // little-endian machines; others do the whole row in the byte loop.
  if constexpr (std::endian::native == std::endian::little) {
    // The alpha bytes of two neighbouring pixels, set in one go.
    constexpr uint64_t kOpaque = 0xFF000000FF000000ull;
    auto pixel = [](uint32_t low_three) {  // the pixel's bytes in the low three, first lowest
      // After the swap, the unwanted fourth byte is lowest and the shift drops it, leaving the
      // three colour bytes in reverse order. Without a swap the mask drops it.
      return Swap ? __builtin_bswap32(low_three) >> 8 : low_three & 0xFFFFFFu;
    };
    // Each round reads exactly the twelve bytes of its four pixels, so the last round does not
    // read past the row.
    for (; x + 4 <= n; x += 4) {
      uint64_t a;
      uint32_t c;
      // memcpy because a row may start at any address, where a direct eight-byte read could be
      // misaligned.
      std::memcpy(&a, s + 3 * x, 8);
      std::memcpy(&c, s + 3 * x + 8, 4);
      const uint32_t p0 = pixel(static_cast<uint32_t>(a)), p1 = pixel(static_cast<uint32_t>(a >> 24));
      // The third pixel straddles the two loads: bytes 6 and 7 are the top of a, and byte 8 is the
      // bottom of c.
      const uint32_t p2 = pixel(static_cast<uint32_t>((a >> 48) | (uint64_t{c} << 16))), p3 = pixel(c >> 8);
      const uint64_t lo = (p0 | uint64_t{p1} << 32) | kOpaque, hi = (p2 | uint64_t{p3} << 32) | kOpaque;
      std::memcpy(d + 4 * x, &lo, 8);
      std::memcpy(d + 4 * x + 8, &hi, 8);
    }
  }
  // Does the pixels left after the groups of four: in a row of 10, the fast loop takes 8 and this
  // one 2.
  for (; x < n; ++x) {
    d[4 * x] = s[3 * x + (Swap ? 2 : 0)], d[4 * x + 1] = s[3 * x + 1], d[4 * x + 2] = s[3 * x + (Swap ? 0 : 2)];
    d[4 * x + 3] = 255;
  }
}
void bgra_row(const uint8_t* __restrict s, uint8_t* __restrict d, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x)
    d[4 * x] = s[4 * x + 2], d[4 * x + 1] = s[4 * x + 1], d[4 * x + 2] = s[4 * x], d[4 * x + 3] = s[4 * x + 3];
}
void rgba_row(const uint8_t* __restrict s, uint8_t* __restrict d, uint32_t n) { std::memcpy(d, s, size_t{n} * 4); }

// For a format format_bytes knows.
RowConvert row_converter(std::string_view format) {
  if (format == "gray") return gray_row;
  if (format == "bgr") return three_byte_row<true>;
  if (format == "rgb") return three_byte_row<false>;
  if (format == "bgra") return bgra_row;
  return rgba_row;
}

// A steady clock does not jump when the system time is set, so the differences used for the frame
// rate cannot go backwards.
double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Checks the input, converts it to RGBA, applies the view filter, keeps a straight copy and then
// publishes the premultiplied picture with its overlays. Each return of false comes before the
// control's state is touched, so a refused frame leaves the last one showing.
bool video_show_frame(FormState& form, const Catalog& catalog, std::string_view control, uint32_t width,
                      uint32_t height, uint32_t stride, std::string_view format_text, std::span<const uint8_t> bytes) {
  auto path = find_control_path(form, control);
  if (!path || path->empty()) return false;
  const ControlNode& node = control_at_path(form, *path);
  if (node.type_name != "Video" && node.type_name != "VisionView") return false;
  const std::string format = vesk_pal::ascii_lower(format_text);
  const uint32_t bpp = format_bytes(format);
  if (bpp == 0 || width == 0 || height == 0) return false;
  // Every size in 64 bits: a script hands over width, height and stride as it likes.
  const uint64_t row = uint64_t{bpp} * width;
  // A stride of 0 means tightly packed rows. For bgr at width 10 a row is 30 bytes, so a stride of
  // 32 is accepted and 29 refused.
  const uint64_t step = stride == 0 ? row : stride;
  if (step < row || width > kVideoMaxSide || height > kVideoMaxSide) return false;
  const uint64_t rgba_bytes = uint64_t{width} * height * 4;
  if (rgba_bytes > kVideoMaxRgbaBytes) return false;
  // The last row needs no padding: 10 by 4 bgr pixels with stride 32 need 30 + 3 * 32 = 126 bytes,
  // not 128. height is at least 1 here, so the subtraction cannot wrap.
  if (bytes.size() < row + step * (height - 1)) return false;

  // The picture's own buffer is converted into (a new one per frame: the last picture may still
  // be on its way to the screen); it is the only allocation that can fail, so it comes first.
  auto image = std::make_shared<vesk_render::CanvasImage>();
  try {
    image->pixels.resize(static_cast<size_t>(rgba_bytes));
  } catch (const std::bad_alloc&) {
    return false;
  }
  image->width = width;
  image->height = height;
  std::vector<uint8_t>& rgba = image->pixels;
  const RowConvert convert = row_converter(format);
  for (uint32_t y = 0; y < height; ++y)
    convert(bytes.data() + static_cast<size_t>(step) * y, rgba.data() + static_cast<size_t>(width) * 4 * y, width);
  // The filters work on straight colours, so they run before premultiplying, and before the copy
  // below, which therefore holds the filtered picture.
  if (node.type_name == "VisionView") {
    const std::string mode = prop_text_or_default(node, catalog, "view_mode");
    if (mode == "gray") vision_gray(rgba);
    else if (mode == "binary") vision_binary(rgba);
    else if (mode == "edges") vision_edges(rgba, width, height);
  }

  // Looked up only now because the lookup creates a missing entry.
  VideoViewState& state = video_state_entry(form, control);
  state.pixels.assign(rgba.begin(), rgba.end());  // straight; keeps its capacity frame to frame
  if (bpp == 4)  // canvas images are premultiplied; without an alpha byte nothing changes
    for (size_t i = 0; i < rgba.size(); i += 4) {
      const uint32_t alpha = rgba[i + 3];
      // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255, so 100.
      for (int c = 0; c < 3; ++c) rgba[i + c] = static_cast<uint8_t>((rgba[i + c] * alpha + 127) / 255);
    }
  // The picture is handed over after the last write to rgba, which refers to this image's pixels.
  state.frame = std::move(image);
  state.texture.reset();  // the frame path uploads the new frame
  state.frame_width = width;
  state.frame_height = height;
  // A frame shows the shapes gathered so far even without a "publish". They are copied, so the
  // next frame shows them again until a "clear".
  state.overlays = state.pending;
  ++state.frame_count;
  const double now = steady_seconds();
  if (!state.fps_mark) state.fps_mark = now;
  // The rate is averaged over at least a second and stands until the next window closes: 25 frames
  // counted over 1.0 s give 25.
  if (now - *state.fps_mark >= 1) {
    state.fps = static_cast<float>(state.frame_count / (now - *state.fps_mark));
    state.frame_count = 0;
    state.fps_mark = now;
  }
  const std::string name(control);
  form_set_object_prop(form, catalog, name, "frame_width", Json(width));
  form_set_object_prop(form, catalog, name, "frame_height", Json(height));
  form_set_object_prop(form, catalog, name, "fps", Json(std::round(static_cast<double>(state.fps) * 10) / 10));
  return true;
}

// Creates an empty entry on first use, so matches, overlays and a hand can be set before a frame
// has arrived. It does not check that the control exists.
VideoViewState& video_state_entry(FormState& form, std::string_view control) {
  return form.video_views[std::string(control)];
}

void video_set_matches(FormState& form, std::string_view control, std::vector<VisionMatch> matches) {
  video_state_entry(form, control).matches = std::move(matches);
}

void video_set_vision_overlays(FormState& form, std::string_view control, std::vector<VisionOverlay> overlays) {
  video_state_entry(form, control).vision_overlays = std::move(overlays);
}

void video_set_hand(FormState& form, std::string_view control,
                    std::optional<std::array<std::pair<float, float>, 21>> hand) {
  video_state_entry(form, control).hand = std::move(hand);
}

// Uses find, unlike video_state_entry, so asking for a size does not create an entry.
std::optional<std::pair<uint32_t, uint32_t>> video_frame_size(const FormState& form, std::string_view control) {
  auto it = form.video_views.find(std::string(control));
  if (it == form.video_views.end() || it->second.frame_width == 0 || it->second.frame_height == 0) return std::nullopt;
  return std::pair{it->second.frame_width, it->second.frame_height};
}

// Undoes a centred fit that keeps the proportions. A frame of 200 by 100 in a box of 100 by 100 at
// the origin has scale 0.5 and 25 units free above it, so the point (50, 50) is frame pixel (100,
// 50). Points in the free margins are clamped to the nearest edge of the frame.
std::optional<vesk_render::Point> video_point_to_frame(const FormState& form, std::string_view control,
                                                       const ChildRect& r, float x, float y) {
  auto size = video_frame_size(form, control);
  if (!size) return std::nullopt;
  const float fw = static_cast<float>(size->first), fh = static_cast<float>(size->second);
  const float ry = r.height / fh, rx = r.width / fw;
  // With NaN as its first argument std::min would return NaN, so the other ratio is used by
  // itself.
  const float s = std::isnan(ry) ? rx : std::min(ry, rx);
  if (!(fw * s > 0) || !(fh * s > 0)) return std::nullopt;
  const float fx = (x - (r.left + (r.width - fw * s) / 2)) / (fw * s) * fw;
  const float fy = (y - (r.top + (r.height - fh * s) / 2)) / (fh * s) * fh;
  return vesk_render::Point{std::clamp(fx, 0.0f, fw), std::clamp(fy, 0.0f, fh)};
}

// A missing or unreadable token counts as 0, which lets a command leave out its last arguments.
float overlay_token_number(std::span<const std::string_view> tokens, size_t i) {
  if (i >= tokens.size()) return 0;
  auto v = detail::parse_f64(tokens[i]);
  return v ? static_cast<float>(*v) : 0;
}

std::string_view overlay_token_text(std::span<const std::string_view> tokens, size_t i) {
  return i < tokens.size() ? tokens[i] : std::string_view();
}

// A colour that cannot be parsed becomes opaque green, so the shape still shows.
ArgbColor overlay_token_color(std::string_view text) {
  return vesk_render::parse_color(Json(std::string(text))).value_or(0xFF00FF00);
}

// A number left over at the end is dropped: five tokens give two points.
std::vector<std::pair<float, float>> overlay_point_pairs(std::span<const std::string_view> tokens) {
  std::vector<std::pair<float, float>> out;
  for (size_t i = 0; i + 1 < tokens.size(); i += 2)
    out.emplace_back(overlay_token_number(tokens, i), overlay_token_number(tokens, i + 1));
  return out;
}

// Runs a message of one command per line. Shapes gather in pending and reach the screen through
// "publish" or with the next frame. The result says whether a "publish" was among the lines;
// unknown commands are skipped.
bool video_overlay_apply(FormState& form, std::string_view control, std::string_view message) {
  VideoViewState& st = video_state_entry(form, control);
  bool published = false;
  for (std::string_view line : vesk_pal::split(message, '\n')) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::vector<std::string_view> words;
    for (std::string_view w : vesk_pal::split(line, ' '))
      if (!w.empty()) words.push_back(w);
    if (words.empty()) continue;
    const std::string_view command = words[0];
    // Arguments are counted from 0 after the command word. They are views into message, so
    // whatever a shape keeps must be copied.
    const std::span<const std::string_view> t(words.data() + 1, words.size() - 1);
    auto num = [&](size_t i) { return overlay_token_number(t, i); };
    auto flag = [&](size_t i) { return overlay_token_text(t, i) == "1"; };
    auto add = [&](auto shape, ArgbColor color, float width) {
      // Each shape records the "norm" setting in force when it was added, so a later "norm"
      // affects only the shapes after it. The setting lasts from one message to the next.
      st.pending.push_back(VideoOverlayShape{std::move(shape), color, width, st.normalized});
    };
    if (command == "clear") {
      st.pending.clear();
    } else if (command == "publish") {
      // Copied, not moved: shapes sent after a "publish" are added to the same set until a
      // "clear".
      st.overlays = st.pending;
      published = true;
    } else if (command == "norm") {
      st.normalized = overlay_token_text(t, 0) == "1";
    } else if (command == "line") {
      add(overlay_shape::Line{num(0), num(1), num(2), num(3)}, overlay_token_color(overlay_token_text(t, 4)),
          std::max(num(5), 0.5f));
    } else if (command == "circle") {
      add(overlay_shape::Circle{num(0), num(1), num(2), flag(5)}, overlay_token_color(overlay_token_text(t, 3)),
          std::max(num(4), 0.5f));
    } else if (command == "rect") {
      add(overlay_shape::Rect{num(0), num(1), num(2), num(3), flag(6)}, overlay_token_color(overlay_token_text(t, 4)),
          std::max(num(5), 0.5f));
    } else if (command == "poly") {
      // Colour, width and the closed flag come first and the points follow. subspan may not start
      // past the end, so with three or fewer arguments an empty span is taken.
      add(overlay_shape::Polyline{overlay_point_pairs(t.size() > 3 ? t.subspan(3) : t.subspan(t.size())), flag(2)},
          overlay_token_color(overlay_token_text(t, 0)), std::max(num(1), 0.5f));
    } else if (command == "text") {
      // The rest of the line after the colour token, as written.
      std::string_view rest;
      // The token is a view into line, so the difference of the pointers is its offset there.
      // Cutting the line at that place keeps runs of spaces: "text 10 20 14 red A   B" gives "A
      // B".
      if (t.size() > 4) rest = line.substr(static_cast<size_t>(t[4].data() - line.data()));
      add(overlay_shape::Text{std::max(num(2), 6.0f), num(0), num(1), std::string(rest)},
          overlay_token_color(overlay_token_text(t, 3)), 2);
    }
  }
  return published;
}

// The order matters: fractions become frame pixels first, mirroring needs those pixels, and scale
// and offset come last. With fw 200, x 0.25 is 50, mirrored 150, and with sx 0.5 and dx 10 it ends
// at 85.
OverlayPoint overlay_map_point(float fw, float fh, bool mirrored, float dx, float sx, float dy, float sy, float x,
                               float y, bool normalized) {
  if (normalized) x *= fw, y *= fh;
  if (mirrored) x = fw - x;
  return {x * sx + dx, y * sy + dy};
}

namespace {

// The frame into `dest`: the uploaded texture through the GPU-image route when there is one and
// the canvas cuts frame layers, else its pixels in raster.
void draw_frame(DrawContext& ctx, const VideoViewState& st, const Rect& dest) {
  if (st.texture && ctx.canvas.segmented) {
    vesk_render::draw_gpu_image(ctx.canvas, *st.texture, std::nullopt, dest, true, vesk_render::CanvasPaint{});
    return;
  }
  if (st.frame) ctx.draw_image(st.frame, std::nullopt, dest, true, vesk_render::CanvasPaint{});
}

vesk_render::CanvasPaint overlay_paint(ArgbColor color, float width, bool filled) {
  return filled ? fill_paint(color) : stroke_paint(color, width);
}

std::string fixed(float v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(v));
  return buf;
}

void chip_label(DrawContext& ctx, const vesk_text::TextBuffer& t, float lx, float ly, ArgbColor color) {
  const float width = vesk_text::text_buffer_width(t);
  rrect_fill(ctx, lx - 4, ly - 2, lx + width + 4, ly + 15, 4, 0xCC0B1220);
  ctx.draw_text(t, lx, ly, color);
}

void video_label_box(DrawContext& ctx, float dx, float dw, float dy, float dh, float x, float y, ArgbColor color,
                   std::string_view text) {
  if (text.empty()) return;
  const auto t = semibold_text(ctx, text, 11, 240);
  const float width = vesk_text::text_buffer_width(t);
  // std::clamp needs its upper bound to be no less than the lower. In a picture narrower than the
  // label the inner max makes them equal, and the label starts 4 from the left edge.
  const float lx = std::clamp(x, dx + 4, std::max(dx + dw - width - 8, dx + 4));
  // Starts 28 below the top of the picture, which keeps labels clear of the title strip, 26 high,
  // that is painted later.
  const float ly = std::clamp(y, dy + 28, std::max(dy + dh - 18, dy + 28));
  chip_label(ctx, t, lx, ly, color);
}

void draw_polyline(DrawContext& ctx, const std::vector<OverlayPoint>& pts, bool closed, const vesk_render::CanvasPaint& p) {
  if (pts.size() < 2) return;
  vesk_render::PathBuilder b;
  b.move_to(pts[0].x, pts[0].y);
  for (size_t i = 1; i < pts.size(); ++i) b.line_to(pts[i].x, pts[i].y);
  if (closed) b.close();
  if (auto path = b.finish()) ctx.draw_path(*path, p);
}

void draw_video(FaceCall& call) {
  DrawContext& ctx = call.ctx;
  const ControlNode& n = call.node;
  const Catalog& c = ctx.catalog;
  const FaceBox& b = call.box;
  const float x = b.x, y = b.y, w = b.w, h = b.h;
  const float r = std::max(prop_number(n, c, "corner_radius"), 0.0f);
  ctx.save();
  // The clip holds for everything up to the matching restore, and it cuts off what the "cover" fit
  // pushes outside the box.
  clip_rrect(ctx, x, y, b.right, b.bottom, r, r);
  ctx.fill_rect(Rect{x, y, b.right, b.bottom}, prop_color(n, c, "color").value_or(0xFF0F1115));
  auto it = ctx.form.video_views.find(n.name);
  const VideoViewState* st = it != ctx.form.video_views.end() ? &it->second : nullptr;
  // Either the pixels or an uploaded texture will do. The sizes are divisors below, so zero counts
  // as no frame, and this exit needs its own restore.
  if (!st || !(st->frame || st->texture) || st->frame_width == 0 || st->frame_height == 0) {
    const std::string placeholder = prop_text(n, "placeholder");
    if (!placeholder.empty()) {
      const auto t = ui_text(ctx, placeholder, 14, w - 16, vesk_text::TextAlign::Center);
      ctx.draw_text(t, x + 8, y + (h - vesk_text::text_buffer_height(t)) / 2, 0xFF9CA3AF);
    }
    ctx.restore();
    return;
  }
  const float fw = static_cast<float>(st->frame_width), fh = static_cast<float>(st->frame_height);
  const std::string fit = prop_text_or_default(n, c, "fit");
  // Starts from the fit that shows the whole frame. For 200 by 100 in a box of 100 by 100 this is
  // 0.5 both ways, "fill" uses 0.5 and 1, and "cover" uses 1 both ways.
  float sx = std::min(w / fw, h / fh), sy = sx;
  if (fit == "fill") sx = w / fw, sy = h / fh;
  else if (fit == "cover") sx = sy = std::max(w / fw, h / fh);
  // Centres the picture. Under "cover" the free space is negative, so the offset moves the picture
  // out evenly on both sides.
  const float dx = x + (w - fw * sx) / 2, dy = y + (h - fh * sy) / 2;
  const bool mirror = prop_bool(n, c, "mirror");
  ctx.save();
  if (mirror) {
    // Together with the scale of -1 this flips the picture about its own centre: at dx 10 and
    // width 100, x 10 goes to 110. It is undone before the overlays, whose positions
    // overlay_map_point mirrors, so that their text stays readable.
    ctx.translate(fw * sx + 2 * dx, 0);
    ctx.scale(-1, 1);
  }
  draw_frame(ctx, *st, Rect{dx, dy, dx + fw * sx, dy + fh * sy});
  ctx.restore();
  auto map = [&](float px, float py, bool normalized) {
    return overlay_map_point(fw, fh, mirror, dx, sx, dy, sy, px, py, normalized);
  };
  for (const VideoOverlayShape& shape : st->overlays) {
    std::visit(
        [&](const auto& s) {
          using T = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<T, overlay_shape::Line>) {
            const auto a = map(s.x1, s.y1, shape.normalized), e = map(s.x2, s.y2, shape.normalized);
            ctx.stroke_line(a.x, a.y, e.x, e.y, overlay_paint(shape.color, shape.width, false));
          } else if constexpr (std::is_same_v<T, overlay_shape::Circle>) {
            const auto m = map(s.cx, s.cy, shape.normalized);
            ctx.draw_circle(m.x, m.y, std::max(sx * s.r, 1.0f), overlay_paint(shape.color, shape.width, s.filled));
          } else if constexpr (std::is_same_v<T, overlay_shape::Rect>) {
            const auto a = map(s.x, s.y, shape.normalized), e = map(s.x + s.w, s.y + s.h, shape.normalized);
            // Mirroring swaps the left and right corners, so the edges are put back in order.
            ctx.draw_rrect({std::min(a.x, e.x), std::min(a.y, e.y), std::max(a.x, e.x), std::max(a.y, e.y), 0, 0},
                           overlay_paint(shape.color, shape.width, s.filled));
          } else if constexpr (std::is_same_v<T, overlay_shape::Polyline>) {
            std::vector<OverlayPoint> pts;
            for (const auto& [px, py] : s.points) pts.push_back(map(px, py, shape.normalized));
            draw_polyline(ctx, pts, s.closed, overlay_paint(shape.color, shape.width, false));
          } else {
            const auto m = map(s.x, s.y, shape.normalized);
            // Moved up by the font size, so the text stands above its point.
            ctx.draw_text(ui_text(ctx, s.text, s.font_size), m.x, m.y - s.font_size, shape.color);
          }
        },
        shape.shape);
  }
  if (prop_bool(n, c, "show_fps")) {
    const auto t = ui_text(ctx, fixed(st->fps, 1) + " fps", 12);
    rrect_fill(ctx, x + 8, y + 8, x + 8 + vesk_text::text_buffer_width(t) + 12, y + 28, 4, 0x99000000);
    ctx.draw_text(t, x + 14, y + 10, 0xFFFFFFFF);
  }
  ctx.restore();
}

// Pairs of indices into the 21 hand points, each drawn as one line; all must stay below 21.
constexpr int kHandBones[21][2] = {{0, 1},   {1, 2},   {2, 3},   {3, 4},   {0, 5},   {5, 6},   {6, 7},
                                   {7, 8},   {5, 9},   {9, 10},  {10, 11}, {11, 12}, {9, 13},  {13, 14},
                                   {14, 15}, {15, 16}, {13, 17}, {17, 18}, {18, 19}, {19, 20}, {0, 17}};

// Paints from back to front: frame, overlays, title strip, status and border, so each covers what
// was drawn before it. The entry in video_views is only read.
void draw_vision_view(FaceCall& call) {
  DrawContext& ctx = call.ctx;
  const ControlNode& n = call.node;
  const Catalog& c = ctx.catalog;
  const FaceBox& b = call.box;
  const float x = b.x, y = b.y, w = b.w, h = b.h;
  ctx.save();
  clip_rrect(ctx, x, y, b.right, b.bottom, 8, 8);
  ctx.fill_rect(Rect{x, y, b.right, b.bottom}, 0xFF11161E);
  auto it = ctx.form.video_views.find(n.name);
  const VideoViewState* st = it != ctx.form.video_views.end() ? &it->second : nullptr;
  const bool has_frame = st && (st->frame || st->texture);
  float dx = 0, dy = 0, dw = 0, dh = 0;
  if (has_frame) {
    // At least 1, so a frame with no recorded size cannot cause a division by zero.
    const float fw = static_cast<float>(std::max<uint32_t>(st->frame_width, 1));
    const float fh = static_cast<float>(std::max<uint32_t>(st->frame_height, 1));
    const float s = std::min(w / fw, h / fh);
    dw = fw * s, dh = fh * s, dx = x + (w - dw) / 2, dy = y + (h - dh) / 2;
    draw_frame(ctx, *st, Rect{dx, dy, dx + dw, dy + dh});
  }
  std::string station = prop_text_or_default(n, c, "station"), gesture, status, recipe;
  // The station is another control, found by name; if there is none, the texts stay empty.
  if (!station.empty())
    if (auto sp = find_control_path(ctx.form, station)) {
      const ControlNode& sn = control_at_path(ctx.form, *sp);
      gesture = prop_text(sn, "last_gesture");
      status = prop_text(sn, "last_status");
      recipe = prop_text(sn, "recipe_path");
    }
  const Json* show = prop_resolved(n, c, "show_overlay");
  // Overlays are on unless the property is a boolean false; a missing value or one of another type
  // leaves them on.
  const bool overlays = !(show && show->is_boolean() && !show->get<bool>());
  if (overlays && has_frame) {
    const float fw = static_cast<float>(std::max<uint32_t>(st->frame_width, 1));
    const float fh = static_cast<float>(std::max<uint32_t>(st->frame_height, 1));
    const float sx = dw / fw, sy = dh / fh;
    auto px = [&](float fx, float fy) { return OverlayPoint{dx + fx * sx, dy + fy * sy}; };
    if (st->hand) {
      // Hand points are fractions of the picture, while the matches and overlays below are in
      // frame pixels and go through px.
      auto hp = [&](int i) { return OverlayPoint{dx + (*st->hand)[i].first * dw, dy + (*st->hand)[i].second * dh}; };
      for (const auto& bone : kHandBones) {
        const auto a = hp(bone[0]), e = hp(bone[1]);
        line(ctx, a.x, a.y, e.x, e.y, 2.2f, 0xEE22C55E);
      }
      for (int i = 0; i < 21; ++i) {
        // These are the ends of the five chains in kHandBones, drawn larger and in another colour.
        const bool tip = i == 4 || i == 8 || i == 12 || i == 16 || i == 20;
        const auto p = hp(i);
        disc(ctx, p.x, p.y, tip ? 4.2f : 3, tip ? 0xFFFACC15 : 0xFF38BDF8);
      }
    }
    for (const VisionMatch& m : st->matches) {
      const auto ctr = px(m.x, m.y);
      // Half the width and height after scaling, and the angle turned from degrees into radians.
      const float hw = sx * m.w / 2, hh = sy * m.h / 2, a = m.angle * 0.017453292f;
      const float ca = std::cos(a), sa = std::sin(a);
      std::vector<OverlayPoint> corners;
      float min_y = INFINITY;
      // Turns the corners about the centre in order around the box, so they join up as a closed
      // outline. min_y keeps the highest one for the label.
      for (const auto& [ux, uy] : {std::pair{-hw, -hh}, std::pair{hw, -hh}, std::pair{hw, hh}, std::pair{-hw, hh}}) {
        corners.push_back({ctr.x + ux * ca - uy * sa, ctr.y + ux * sa + uy * ca});
        min_y = std::min(min_y, corners.back().y);
      }
      draw_polyline(ctx, corners, true, stroke_paint(0xEE22C55E, 2));
      // The axis follows the smaller half side within 14 to 34: half sides of 10 and 30 give 14.
      const float len = std::clamp(std::min(hw, hh), 14.0f, 34.0f);
      line(ctx, ctr.x, ctr.y, ctr.x + len * ca, ctr.y + len * sa, 2.2f, 0xFFFF4D4F);
      // The second axis is the first turned by a quarter, and shorter.
      line(ctx, ctr.x, ctr.y, ctr.x - 0.72f * len * sa, ctr.y + 0.72f * len * ca, 1.8f, 0xFF38BDF8);
      disc(ctx, ctr.x, ctr.y, 3.4f, 0xFFFACC15);
      std::string label = "#" + std::to_string(m.id);
      if (!m.name.empty()) label += " " + m.name;
      // Millimetres are shown only when both values are there; otherwise the label falls back to
      // frame pixels.
      if (m.x_mm && m.y_mm) label += " (" + fixed(*m.x_mm, 1) + "," + fixed(*m.y_mm, 1) + "mm) " + fixed(m.angle, 1) + "°";
      else label += " (" + fixed(m.x, 0) + "," + fixed(m.y, 0) + ") " + fixed(m.angle, 1) + "°";
      const auto t = semibold_text(ctx, label, 11, 220);
      const float width = vesk_text::text_buffer_width(t);
      const float lx = std::clamp(ctr.x - width / 2, dx + 4, std::max(dx + dw - width - 8, dx + 4));
      // The label goes above the match if that leaves it at least 28 below the top of the picture,
      // else under it. With dy 0, min_y 60 puts it at 40, while min_y 40 would give 20 and sends
      // it below, but not past the bottom.
      const float ly = min_y - 20 >= dy + 28 ? min_y - 20 : std::min(dy + dh - 20, ctr.y + hh + 4);
      chip_label(ctx, t, lx, ly, 0xFFF8FAFC);
    }
    for (const VisionOverlay& o : st->vision_overlays) {
      std::visit(
          [&](const auto& s) {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, vision_shape::Rect>) {
              const auto a = px(s.x, s.y), e = px(s.x + s.w, s.y + s.h);
              ctx.stroke_rrect({a.x, a.y, e.x, e.y, 0, 0}, 2, o.color);
              video_label_box(ctx, dx, dw, dy, dh, a.x, a.y - 18, o.color, o.label);
            } else if constexpr (std::is_same_v<T, vision_shape::Line>) {
              const auto a = px(s.x1, s.y1), e = px(s.x2, s.y2);
              line(ctx, a.x, a.y, e.x, e.y, 2.2f, o.color);
              disc(ctx, a.x, a.y, 3, o.color);
              disc(ctx, e.x, e.y, 3, o.color);
              video_label_box(ctx, dx, dw, dy, dh, (a.x + e.x) / 2, (a.y + e.y) / 2 - 18, o.color, o.label);
            } else if constexpr (std::is_same_v<T, vision_shape::Circle>) {
              const auto m = px(s.cx, s.cy);
              const float rr = s.r * (sx + sy) / 2;
              ring(ctx, m.x, m.y, rr, 2.2f, o.color);
              disc(ctx, m.x, m.y, 3, o.color);
              video_label_box(ctx, dx, dw, dy, dh, m.x - 24, m.y - rr - 18, o.color, o.label);
            } else {
              // Leaves the visitor only, so the remaining overlays are still drawn.
              if (s.points.size() < 2) return;
              std::vector<OverlayPoint> pts;
              for (const auto& [fx, fy] : s.points) pts.push_back(px(fx, fy));
              for (size_t i = 1; i < pts.size(); ++i) line(ctx, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y, 2.5f, o.color);
              for (const auto& p : pts) disc(ctx, p.x, p.y, 3.2f, o.color);
              video_label_box(ctx, dx, dw, dy, dh, pts[0].x, pts[0].y - 18, o.color, o.label);
            }
          },
          o.shape);
    }
    std::vector<float> nums;
    std::string roi = prop_text_or_default(n, c, "roi_text");
    for (char& ch : roi)
      if (ch == ',' || ch == ';') ch = ' ';
    // The pieces are views into roi, which has to stay alive and unchanged meanwhile. Text that is
    // not a number is skipped, so "10, 20, 200, 100" gives x 10, y 20, width 200 and height 100.
    for (std::string_view piece : vesk_pal::split(roi, ' '))
      if (auto v = detail::parse_f64(piece); v && !piece.empty()) nums.push_back(static_cast<float>(*v));
    // Extra numbers are ignored. Sides of 2 or less draw nothing, and the frame size is tested
    // because it is divided by.
    if (nums.size() >= 4 && nums[2] > 2 && nums[3] > 2 && st->frame_width > 0 && st->frame_height > 0) {
      const float kx = dw / static_cast<float>(st->frame_width), ky = dh / static_cast<float>(st->frame_height);
      const float rx = dx + nums[0] * kx, ry = dy + nums[1] * ky;
      const Rect rr{rx, ry, rx + nums[2] * kx, ry + nums[3] * ky};
      ctx.fill_rect(rr, 0x1FF59E0B);
      ctx.stroke_rrect({rr.left, rr.top, rr.right, rr.bottom, 0, 0}, 2.2f, 0xFFF59E0B);
      const auto t = semibold_text(ctx, "ROI " + fixed(nums[2], 0) + "x" + fixed(nums[3], 0), 10.5f, 140);
      const float ty = std::max(ry - 17, dy + 28);
      rrect_fill(ctx, rx, ty, rx + vesk_text::text_buffer_width(t) + 8, ty + 15, 3, 0xDDF59E0B);
      ctx.draw_text(t, rx + 4, ty + 1, 0xFF0F172A);
    }
  }
  const float cx = x + w / 2, cy = y + h / 2;
  // With no frame, a cross and an empty box stand in for the picture; the box turns green once the
  // station reports a gesture.
  if (!has_frame && overlays) {
    line(ctx, x + 12, cy, b.right - 12, cy, 1, 0x4460A5FA);
    line(ctx, cx, y + 30, cx, b.bottom - 12, 1, 0x4460A5FA);
    const float bw = std::max(0.58f * w, 40.0f), bh = std::max(0.54f * h, 36.0f);
    rrect_stroke(ctx, cx - bw / 2, cy + 8 - bh / 2, cx + bw / 2, cy + 8 + bh / 2, 6, 1.8f,
                 gesture.empty() ? 0xFF38BDF8 : 0xFF22C55E);
  }
  // Painted after the overlays so that none of them hides the title.
  ctx.fill_rect(Rect{x, y, b.right, y + 26}, 0x990D121A);
  std::string title = "RizuDurize · ";
  if (station.empty()) title += n.name + " (未绑定工位)";
  else if (!recipe.empty()) title += station + " [" + recipe + "]";
  else title += station;
  ctx.draw_text(semibold_text(ctx, title, 12, std::max(w - 20, 10.0f)), x + 10, y + 6, 0xFF93C5FD);
  std::string status_line;
  // A gesture comes before the waiting text. With a frame and no gesture, no status is drawn.
  if (!gesture.empty()) status_line = "Gesture: " + gesture + "  (" + status + ")";
  else if (!has_frame) status_line = ctx.form.design_mode ? "视觉画面 · ROI 区域" : "正在连接摄像头 / 等待手势触发 (OK / 1-5)";
  if (!status_line.empty()) {
    const auto t = semibold_text(ctx, status_line, 14, std::max(w - 24, 10.0f));
    const float width = vesk_text::text_buffer_width(t);
    // Near the bottom when there is a picture to see, around the middle when there is not.
    const float left = x + (w - width) / 2, top = has_frame ? y + h - 34 : y + h / 2 - 2;
    if (!gesture.empty()) rrect_fill(ctx, left - 10, top - 4, left + width + 10, top + 22, 6, 0xCC16A34A);
    ctx.draw_text(t, left, top, gesture.empty() ? 0xFF94A3B8 : 0xFFFFFFFF);
  }
  ctx.restore();
  // Drawn after the restore, since the clip would cut off the outer half of the line.
  rrect_stroke(ctx, x, y, b.right, b.bottom, 8, 1.2f, 0xFF2D3A4B);
}

// Ties each control type to its drawing function. It has static storage, so the span returned by
// video_faces stays valid.
constexpr KindFace kFaces[] = {{"Video", &draw_video}, {"VisionView", &draw_vision_view}};

}  // namespace

std::span<const KindFace> video_faces() { return kFaces; }

}  // namespace vesk_ui
