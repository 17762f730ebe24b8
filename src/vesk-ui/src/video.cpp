// Video and VisionView: frames stored per control in the form's video map (converted from the
// formats cameras and scripts hand over), the fitted frame with script overlay shapes and the
// frame-rate chip, and the vision operator view with hand landmarks, matches, station overlays,
// region of interest, title and status.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plant_util.h"
#include "util.h"
#include "vesk-pal/text.h"
#include "vesk-ui/faces.h"
#include "vesk-ui/plant.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

using namespace plant;
using vesk_render::Rect;

// Case and surrounding white space do not matter, so " BGRA " is accepted; an unknown name gives
// none and no default.
std::optional<VideoPixelFormat> video_pixel_format_parse(std::string_view text) {
  const std::string t = detail::trim_lower(text);
  if (t == "gray") return VideoPixelFormat::Gray;
  if (t == "bgr") return VideoPixelFormat::Bgr;
  if (t == "rgb") return VideoPixelFormat::Rgb;
  if (t == "bgra") return VideoPixelFormat::Bgra;
  if (t == "rgba") return VideoPixelFormat::Rgba;
  return std::nullopt;
}

// Converts a frame to RGBA and makes it the current one of the named control. On false nothing in
// the form has changed and the previous frame stays. Overlays, matches and hand points are left
// alone on success too, so they carry over from frame to frame.
bool video_show_frame(FormState& form, std::string_view control, std::span<const uint8_t> bytes, uint32_t width,
                      uint32_t height, VideoPixelFormat format, float fps) {
  const size_t channels = format == VideoPixelFormat::Gray ? 1
                          : format == VideoPixelFormat::Bgr || format == VideoPixelFormat::Rgb ? 3
                                                                                                : 4;
  // Widened before multiplying, as the product of two 32-bit sizes can pass 32 bits.
  const uint64_t pixels = uint64_t{width} * height;
  // The limits are checked before the buffer is allocated. The byte count must match exactly, so
  // rows may not carry padding: 640 × 480 in a three-channel format has to be 921600 bytes.
  if (pixels == 0 || pixels > (uint64_t{1} << 28) || bytes.size() != pixels * channels) return false;
  std::vector<uint8_t> rgba(static_cast<size_t>(pixels) * 4);
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* s = bytes.data() + i * channels;
    uint8_t* d = rgba.data() + i * 4;
    // Each branch writes red, green, blue, alpha in that order; formats without alpha become
    // opaque.
    switch (format) {
      case VideoPixelFormat::Gray: d[0] = d[1] = d[2] = s[0], d[3] = 255; break;
      case VideoPixelFormat::Bgr: d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255; break;
      case VideoPixelFormat::Rgb: d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255; break;
      case VideoPixelFormat::Bgra: d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3]; break;
      case VideoPixelFormat::Rgba: std::copy_n(s, 4, d); break;
    }
  }
  auto image = vesk_render::image_from_rgba(rgba, width, height, false);
  if (!image) return false;
  // Reached only once the image exists, so a failed call does not create an entry. The key is the
  // control's name, by which the drawing code looks it up.
  VideoViewState& state = form.video_views[std::string(control)];
  state.frame = std::move(image);
  // draw_frame prefers a texture to the raster image, so one left over from the last frame would
  // hide the new picture.
  state.texture.reset();  // the frame path uploads the new frame
  state.frame_width = width;
  state.frame_height = height;
  state.fps = fps;
  return true;
}

// Maps a point of the frame to the canvas. The order matters: fractions become pixels first, then
// the flip happens within the frame width, and scale and offset come last. For a frame 640 wide, a
// mirrored fraction of 0.25 becomes 160, then 480, and with scale 0.5 and offset 10 lands at 250.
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

// The position is that of the text; the dark chip reaches 4 beyond it on both sides and from 2
// above to 15 below.
void chip_label(DrawContext& ctx, const vesk_text::TextBuffer& t, float lx, float ly, ArgbColor color) {
  const float width = vesk_text::text_buffer_width(t);
  rrect_fill(ctx, lx - 4, ly - 2, lx + width + 4, ly + 15, 4, 0xCC0B1220);
  ctx.draw_text(t, lx, ly, color);
}

// Draws a label near a point but keeps it inside the picture, at least 28 below its top edge. An
// empty text draws nothing.
void overlay_label(DrawContext& ctx, float dx, float dw, float dy, float dh, float x, float y, ArgbColor color,
                   std::string_view text) {
  if (text.empty()) return;
  const auto t = semibold_text(ctx, text, 11, 240);
  const float width = vesk_text::text_buffer_width(t);
  // The inner max keeps the bounds in order when the label is wider than the picture, as
  // std::clamp requires. With a picture 100 wide at 0 and a label of 120, both bounds become 4 and
  // the label starts at the left.
  const float lx = std::clamp(x, dx + 4, std::max(dx + dw - width - 8, dx + 4));
  const float ly = std::clamp(y, dy + 28, std::max(dy + dh - 18, dy + 28));
  chip_label(ctx, t, lx, ly, color);
}

void draw_polyline(DrawContext& ctx, const std::vector<OverlayPoint>& pts, bool closed, const vesk_render::CanvasPaint& p) {
  // A single point has no segment to draw, and this also guards the access to the first point.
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
  // Holds the rounded clip for the whole face; each way out of the function has to restore it.
  ctx.save();
  clip_rrect(ctx, x, y, b.right, b.bottom, r, r);
  ctx.fill_rect(Rect{x, y, b.right, b.bottom}, prop_color(n, c, "color").value_or(0xFF0F1115));
  auto it = ctx.form.video_views.find(n.name);
  const VideoViewState* st = it != ctx.form.video_views.end() ? &it->second : nullptr;
  // Frame sizes of zero also end up at the placeholder, since the scales below divide by them.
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
  // The default fits the whole frame, "fill" stretches each axis on its own, and "cover" fills the
  // box and lets the rest be clipped. A frame of 800 × 400 in a box of 400 × 300 gets scale 0.5
  // with bars of 50 above and below, or with "cover" 0.75 and a left offset of -100.
  float sx = std::min(w / fw, h / fh), sy = sx;
  if (fit == "fill") sx = w / fw, sy = h / fh;
  else if (fit == "cover") sx = sy = std::max(w / fw, h / fh);
  const float dx = x + (w - fw * sx) / 2, dy = y + (h - fh * sy) / 2;
  const bool mirror = prop_bool(n, c, "mirror");
  ctx.save();
  if (mirror) {
    // Moving by twice the offset plus the drawn width and then flipping turns the picture about
    // its own centre, so it covers the same rectangle as before.
    ctx.translate(fw * sx + 2 * dx, 0);
    ctx.scale(-1, 1);
  }
  draw_frame(ctx, *st, Rect{dx, dy, dx + fw * sx, dy + fh * sy});
  // The flip ends before the overlays are drawn. Their points are mirrored one by one through map,
  // which keeps script text readable.
  ctx.restore();
  auto map = [&](float px, float py, bool normalized) {
    return overlay_map_point(fw, fh, mirror, dx, sx, dy, sy, px, py, normalized);
  };
  // Shapes are drawn in stored order, later ones on top.
  for (const VideoOverlayShape& shape : st->overlays) {
    std::visit(
        [&](const auto& s) {
          using T = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<T, overlay_shape::Line>) {
            const auto a = map(s.x1, s.y1, shape.normalized), e = map(s.x2, s.y2, shape.normalized);
            ctx.stroke_line(a.x, a.y, e.x, e.y, overlay_paint(shape.color, shape.width, false));
          } else if constexpr (std::is_same_v<T, overlay_shape::Circle>) {
            const auto m = map(s.cx, s.cy, shape.normalized);
            // The radius follows the horizontal scale alone, so a circle stays round under "fill",
            // and it does not shrink below 1.
            ctx.draw_circle(m.x, m.y, std::max(sx * s.r, 1.0f), overlay_paint(shape.color, shape.width, s.filled));
          } else if constexpr (std::is_same_v<T, overlay_shape::Rect>) {
            const auto a = map(s.x, s.y, shape.normalized), e = map(s.x + s.w, s.y + s.h, shape.normalized);
            // Mirroring swaps the left and right corners, so they are sorted again before the
            // rectangle is built.
            ctx.draw_rrect({std::min(a.x, e.x), std::min(a.y, e.y), std::max(a.x, e.x), std::max(a.y, e.y), 0, 0},
                           overlay_paint(shape.color, shape.width, s.filled));
          } else if constexpr (std::is_same_v<T, overlay_shape::Polyline>) {
            std::vector<OverlayPoint> pts;
            for (const auto& [px, py] : s.points) pts.push_back(map(px, py, shape.normalized));
            draw_polyline(ctx, pts, s.closed, overlay_paint(shape.color, shape.width, false));
          } else {
            const auto m = map(s.x, s.y, shape.normalized);
            // The text is raised by its font size and so stands above the given point. The font
            // size is not scaled with the picture.
            ctx.draw_text(ui_text(ctx, s.text, s.font_size), m.x, m.y - s.font_size, shape.color);
          }
        },
        shape.shape);
  }
  // The figure is the rate handed to video_show_frame; nothing is measured here. The chip comes
  // last and so lies over the overlays.
  if (prop_bool(n, c, "show_fps")) {
    const auto t = ui_text(ctx, fixed(st->fps, 1) + " fps", 12);
    rrect_fill(ctx, x + 8, y + 8, x + 8 + vesk_text::text_buffer_width(t) + 12, y + 28, 4, 0x99000000);
    ctx.draw_text(t, x + 14, y + 10, 0xFFFFFFFF);
  }
  ctx.restore();
}

// Pairs of indexes into the 21 hand points, one line per pair. 0, 5, 9, 13 and 17 form the closed
// palm, from which the finger chains run out to 4, 8, 12, 16 and 20. Any index added here has to
// stay within 0 to 20.
constexpr int kHandBones[21][2] = {{0, 1},   {1, 2},   {2, 3},   {3, 4},   {0, 5},   {5, 6},   {6, 7},
                                   {7, 8},   {5, 9},   {9, 10},  {10, 11}, {11, 12}, {9, 13},  {13, 14},
                                   {14, 15}, {15, 16}, {13, 17}, {17, 18}, {18, 19}, {19, 20}, {0, 17}};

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
  // The picture's rectangle stays empty without a frame, so code that uses it must sit behind
  // has_frame.
  float dx = 0, dy = 0, dw = 0, dh = 0;
  if (has_frame) {
    // At least 1, so that a frame of unknown size does not lead to a division by zero.
    const float fw = static_cast<float>(std::max<uint32_t>(st->frame_width, 1));
    const float fh = static_cast<float>(std::max<uint32_t>(st->frame_height, 1));
    // The whole frame is shown in its own proportions, centred in the box; this view reads neither
    // a fit nor a mirror property.
    const float s = std::min(w / fw, h / fh);
    dw = fw * s, dh = fh * s, dx = x + (w - dw) / 2, dy = y + (h - dh) / 2;
    draw_frame(ctx, *st, Rect{dx, dy, dx + dw, dy + dh});
  }
  std::string station = prop_text_or_default(n, c, "station"), gesture, status, recipe;
  // The texts come from another control, the one "station" names. If it is not found they stay
  // empty, and the view draws as if there were no gesture.
  if (!station.empty())
    if (auto sp = find_control_path(ctx.form, station)) {
      const ControlNode& sn = control_at_path(ctx.form, *sp);
      gesture = prop_text(sn, "last_gesture");
      status = prop_text(sn, "last_status");
      recipe = prop_text(sn, "recipe_path");
    }
  const Json* show = prop_resolved(n, c, "show_overlay");
  // Only a real boolean false turns the overlays off; a missing value or the text "false" leaves
  // them on.
  const bool overlays = !(show && show->is_boolean() && !show->get<bool>());
  if (overlays && has_frame) {
    const float fw = static_cast<float>(std::max<uint32_t>(st->frame_width, 1));
    const float fh = static_cast<float>(std::max<uint32_t>(st->frame_height, 1));
    const float sx = dw / fw, sy = dh / fh;
    // Takes frame pixels, unlike the hand points below, which are fractions of the picture and are
    // multiplied by its drawn size.
    auto px = [&](float fx, float fy) { return OverlayPoint{dx + fx * sx, dy + fy * sy}; };
    if (st->hand) {
      auto hp = [&](int i) { return OverlayPoint{dx + (*st->hand)[i].first * dw, dy + (*st->hand)[i].second * dh}; };
      for (const auto& bone : kHandBones) {
        const auto a = hp(bone[0]), e = hp(bone[1]);
        line(ctx, a.x, a.y, e.x, e.y, 2.2f, 0xEE22C55E);
      }
      for (int i = 0; i < 21; ++i) {
        // Fingertips get a larger disc in a colour of their own.
        const bool tip = i == 4 || i == 8 || i == 12 || i == 16 || i == 20;
        const auto p = hp(i);
        disc(ctx, p.x, p.y, tip ? 4.2f : 3, tip ? 0xFFFACC15 : 0xFF38BDF8);
      }
    }
    for (const VisionMatch& m : st->matches) {
      const auto ctr = px(m.x, m.y);
      // Half the size in canvas units, and the angle turned from degrees into radians.
      const float hw = sx * m.w / 2, hh = sy * m.h / 2, a = m.angle * 0.017453292f;
      const float ca = std::cos(a), sa = std::sin(a);
      std::vector<OverlayPoint> corners;
      float min_y = INFINITY;
      // Rotates the four corners about the centre, going round the rectangle so the outline does
      // not cross itself. The smallest y is kept because the label is placed above the highest
      // corner.
      for (const auto& [ux, uy] : {std::pair{-hw, -hh}, std::pair{hw, -hh}, std::pair{hw, hh}, std::pair{-hw, hh}}) {
        corners.push_back({ctr.x + ux * ca - uy * sa, ctr.y + ux * sa + uy * ca});
        min_y = std::min(min_y, corners.back().y);
      }
      draw_polyline(ctx, corners, true, stroke_paint(0xEE22C55E, 2));
      // The axis follows the shorter half side, between 14 and 34: half sides of 50 and 20 give
      // 20. It points along the match's angle, and a second one at right angles to it has 0.72 of
      // that length.
      const float len = std::clamp(std::min(hw, hh), 14.0f, 34.0f);
      line(ctx, ctr.x, ctr.y, ctr.x + len * ca, ctr.y + len * sa, 2.2f, 0xFFFF4D4F);
      line(ctx, ctr.x, ctr.y, ctr.x - 0.72f * len * sa, ctr.y + 0.72f * len * ca, 1.8f, 0xFF38BDF8);
      disc(ctx, ctr.x, ctr.y, 3.4f, 0xFFFACC15);
      std::string label = "#" + std::to_string(m.id);
      if (!m.name.empty()) label += " " + m.name;
      // Millimetres are shown only when both coordinates have them; otherwise the label gives
      // whole frame pixels.
      if (m.x_mm && m.y_mm) label += " (" + fixed(*m.x_mm, 1) + "," + fixed(*m.y_mm, 1) + "mm) " + fixed(m.angle, 1) + "°";
      else label += " (" + fixed(m.x, 0) + "," + fixed(m.y, 0) + ") " + fixed(m.angle, 1) + "°";
      const auto t = semibold_text(ctx, label, 11, 220);
      const float width = vesk_text::text_buffer_width(t);
      const float lx = std::clamp(ctr.x - width / 2, dx + 4, std::max(dx + dw - width - 8, dx + 4));
      // The label goes above the match if it then stays 28 below the top of the picture, and
      // otherwise under it, stopped 20 above the lower edge. With the picture at 0, a highest
      // corner at 60 puts it at 40, while one at 40 would put it at 20 and sends it below.
      const float ly = min_y - 20 >= dy + 28 ? min_y - 20 : std::min(dy + dh - 20, ctr.y + hh + 4);
      chip_label(ctx, t, lx, ly, 0xFFF8FAFC);
    }
    for (const VisionOverlay& o : st->vision_overlays) {
      std::visit(
          [&](const auto& s) {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, vision_shape::Rect>) {
              // These shapes carry frame pixels only, so there is no case for fractions as in the
              // Video face.
              const auto a = px(s.x, s.y), e = px(s.x + s.w, s.y + s.h);
              ctx.stroke_rrect({a.x, a.y, e.x, e.y, 0, 0}, 2, o.color);
              overlay_label(ctx, dx, dw, dy, dh, a.x, a.y - 18, o.color, o.label);
            } else if constexpr (std::is_same_v<T, vision_shape::Line>) {
              const auto a = px(s.x1, s.y1), e = px(s.x2, s.y2);
              line(ctx, a.x, a.y, e.x, e.y, 2.2f, o.color);
              disc(ctx, a.x, a.y, 3, o.color);
              disc(ctx, e.x, e.y, 3, o.color);
              overlay_label(ctx, dx, dw, dy, dh, (a.x + e.x) / 2, (a.y + e.y) / 2 - 18, o.color, o.label);
            } else if constexpr (std::is_same_v<T, vision_shape::Circle>) {
              const auto m = px(s.cx, s.cy);
              // The mean of both scales keeps the ring round.
              const float rr = s.r * (sx + sy) / 2;
              ring(ctx, m.x, m.y, rr, 2.2f, o.color);
              disc(ctx, m.x, m.y, 3, o.color);
              overlay_label(ctx, dx, dw, dy, dh, m.x - 24, m.y - rr - 18, o.color, o.label);
            } else {
              // Leaves only the visitor for this shape, so the loop goes on with the next one. It
              // also protects the access to the first point for the label.
              if (s.points.size() < 2) return;
              std::vector<OverlayPoint> pts;
              for (const auto& [fx, fy] : s.points) pts.push_back(px(fx, fy));
              for (size_t i = 1; i < pts.size(); ++i) line(ctx, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y, 2.5f, o.color);
              for (const auto& p : pts) disc(ctx, p.x, p.y, 3.2f, o.color);
              overlay_label(ctx, dx, dw, dy, dh, pts[0].x, pts[0].y - 18, o.color, o.label);
            }
          },
          o.shape);
    }
    std::vector<float> nums;
    std::string roi = prop_text_or_default(n, c, "roi_text");
    // Commas and semicolons become blanks, so any mix of separators splits the same way.
    for (char& ch : roi)
      if (ch == ',' || ch == ';') ch = ' ';
    // Pieces that are not numbers are dropped and the rest move up. "10, 20, 200, 100" leaves x
    // 10, y 20, width 200 and height 100, all in frame pixels.
    for (std::string_view piece : vesk_pal::split(roi, ' '))
      if (auto v = detail::parse_f64(piece); v && !piece.empty()) nums.push_back(static_cast<float>(*v));
    // Needs at least four numbers and a width and height above 2; further numbers are ignored. The
    // stored frame size is tested for zero because the scales below use it without a lower limit.
    if (nums.size() >= 4 && nums[2] > 2 && nums[3] > 2 && st->frame_width > 0 && st->frame_height > 0) {
      const float kx = dw / static_cast<float>(st->frame_width), ky = dh / static_cast<float>(st->frame_height);
      const float rx = dx + nums[0] * kx, ry = dy + nums[1] * ky;
      const Rect rr{rx, ry, rx + nums[2] * kx, ry + nums[3] * ky};
      ctx.fill_rect(rr, 0x1FF59E0B);
      ctx.stroke_rrect({rr.left, rr.top, rr.right, rr.bottom, 0, 0}, 2.2f, 0xFFF59E0B);
      const auto t = semibold_text(ctx, "ROI " + fixed(nums[2], 0) + "x" + fixed(nums[3], 0), 10.5f, 140);
      // The tag sits 17 above the region, but not closer than 28 to the top of the picture, so for
      // a region near the top it moves inside.
      const float ty = std::max(ry - 17, dy + 28);
      rrect_fill(ctx, rx, ty, rx + vesk_text::text_buffer_width(t) + 8, ty + 15, 3, 0xDDF59E0B);
      ctx.draw_text(t, rx + 4, ty + 1, 0xFF0F172A);
    }
  }
  const float cx = x + w / 2, cy = y + h / 2;
  // Without a picture, crosshairs and an empty frame mark the place. The frame turns green once
  // the station reports a gesture.
  if (!has_frame && overlays) {
    line(ctx, x + 12, cy, b.right - 12, cy, 1, 0x4460A5FA);
    line(ctx, cx, y + 30, cx, b.bottom - 12, 1, 0x4460A5FA);
    const float bw = std::max(0.58f * w, 40.0f), bh = std::max(0.54f * h, 36.0f);
    rrect_stroke(ctx, cx - bw / 2, cy + 8 - bh / 2, cx + bw / 2, cy + 8 + bh / 2, 6, 1.8f,
                 gesture.empty() ? 0xFF38BDF8 : 0xFF22C55E);
  }
  // Drawn after the overlays, so the title strip covers whatever reaches into the top 26 units.
  ctx.fill_rect(Rect{x, y, b.right, y + 26}, 0x990D121A);
  std::string title = "RizuDurize · ";
  // Without a station the title shows the control's own name and says that none is bound; with one
  // it shows the station, followed by the recipe if that is set.
  if (station.empty()) title += n.name + " (未绑定工位)";
  else if (!recipe.empty()) title += station + " [" + recipe + "]";
  else title += station;
  ctx.draw_text(semibold_text(ctx, title, 12, std::max(w - 20, 10.0f)), x + 10, y + 6, 0xFF93C5FD);
  std::string status_line;
  // A gesture takes precedence over the waiting texts. With a picture and no gesture the line
  // stays empty and nothing is drawn.
  if (!gesture.empty()) status_line = "Gesture: " + gesture + "  (" + status + ")";
  else if (!has_frame) status_line = ctx.form.design_mode ? "视觉画面 · ROI 区域" : "正在连接摄像头 / 等待手势触发 (OK / 1-5)";
  if (!status_line.empty()) {
    const auto t = semibold_text(ctx, status_line, 14, std::max(w - 24, 10.0f));
    const float width = vesk_text::text_buffer_width(t);
    // Near the lower edge when there is a picture, so as not to cover its middle, and around the
    // centre of the box otherwise.
    const float left = x + (w - width) / 2, top = has_frame ? y + h - 34 : y + h / 2 - 2;
    if (!gesture.empty()) rrect_fill(ctx, left - 10, top - 4, left + width + 10, top + 22, 6, 0xCC16A34A);
    ctx.draw_text(t, left, top, gesture.empty() ? 0xFF94A3B8 : 0xFFFFFFFF);
  }
  ctx.restore();
  // Comes after the restore, as the clip would cut away the outer half of the border.
  rrect_stroke(ctx, x, y, b.right, b.bottom, 8, 1.2f, 0xFF2D3A4B);
}

// Pairs each control type name with its drawing function; a new face in this file needs an entry
// here to be part of video_faces.
constexpr KindFace kFaces[] = {{"Video", &draw_video}, {"VisionView", &draw_vision_view}};

}  // namespace

// The table has static storage, so the returned span stays valid for the whole run.
std::span<const KindFace> video_faces() { return kFaces; }

}  // namespace vesk_ui
